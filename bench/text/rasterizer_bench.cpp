// Benchmark: our glyph rasteriser against FreeType's smooth rasteriser, both producing
// anti-aliased spans from the same outlines (printable ASCII of the default font).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "vecrasterizer.h"
#include "vectorfont.h"

namespace {

// Discards the geometry and only adds up vertices, so the time measured is the rasteriser's and
// not that of drawing.
struct CountingDevice : TTextDevice {
  void DrawLines(const TTextVertex*, int count) override { mVertices += count; }
  long mVertices = 0;
};

// Loads the font on the first call and keeps it for the whole run. An unreadable file is reported
// on stderr, but the font object is still returned.
const TVectorFont& Font() {
  static std::unique_ptr<TVectorFont> font = [] {
    SetVectorFontMetrics(0.05f, 0.05f, true);
    std::ifstream in(TB_BENCH_FONT, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto f = std::make_unique<TVectorFont>(data);
    if (!f->IsValid()) std::fprintf(stderr, "cannot read %s\n", TB_BENCH_FONT);
    return f;
  }();
  return *font;
}

// Characters without a glyph are left out, so averages must divide by the size of this list and
// not by the 94 codes tried.
std::vector<int> AsciiGlyphs() {
  std::vector<int> glyphs;
  for (uint32_t c = 33; c < 127; ++c)
    if (int g = Font().FindGlyph(c); g >= 0) glyphs.push_back(g);
  return glyphs;
}

// Quarter pixels per font unit at a pixel size, as the layout computes it.
float RunScale(int size) {
  // The factor 4 turns pixels into quarter pixels. With a height factor of 1, size 20 and ascent
  // plus descent of 1000, one unit is 20 * 4 / 1000 = 0.08 quarter pixels.
  return GetFontHeightFactor() * float(size) * 4.0f / (Font().GetAscent() + Font().GetDescent());
}

// Joins two bytes, low byte first, and reads them as signed: FF FF is -1. Going byte by byte, it
// works at odd addresses, which the one-byte commands in a path cause.
int16_t S16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// The same path as an FT_Outline in 26.6 pixels (y up), curves as conic arcs.
struct FtGlyph {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline outline{};
};

// Walks the path as command bytes, each followed by its operands. The pointer must advance by
// exactly the operand size, or later coordinates would be taken for commands.
FtGlyph ToFreeType(const uint8_t* path, float pixelsPerUnitX, float pixelsPerUnitY) {
  FtGlyph g;
  auto point = [&](const uint8_t* p, char tag) {
    // Coordinates are stored in 1/128 units and FreeType wants 1/64 pixels. A stored 1280 is 10
    // units; at 0.5 pixels per unit that is 5 pixels, or 320. The sign of y flips because
    // FreeType's axis points up.
    g.points.push_back(FT_Vector{FT_Pos(S16(p) / 128.0f * pixelsPerUnitX * 64),
                                 FT_Pos(-S16(p + 2) / 128.0f * pixelsPerUnitY * 64)});
    g.tags.push_back(tag);
  };
  for (const uint8_t* p = path;;) {
    const uint8_t cmd = *p++;
    if (cmd == kPathNewGroup) continue;
    // Fill commands carry one operand byte, which has no counterpart in the outline and is
    // skipped.
    if (cmd == kPathLeftFill || cmd == kPathRightFill) { ++p; continue; }
    if (cmd == kPathMoveTo) {
      // A contour's closing point repeats its start; FreeType closes contours itself.
      if (!g.points.empty()) {
        g.points.pop_back();
        g.tags.pop_back();
        // FreeType wants the index of each contour's last point. A square stored as five points
        // keeps four, so the first contour ends at 3.
        g.contours.push_back(short(g.points.size() - 1));
      }
      point(p, FT_CURVE_TAG_ON);
      p += 4;
    } else if (cmd == kPathLineTo) {
      point(p, FT_CURVE_TAG_ON);
      p += 4;
    } else if (cmd == kPathCurveTo) {
      // The control point comes first, then the end point on the curve: four bytes each, eight in
      // all.
      point(p, FT_CURVE_TAG_CONIC);
      point(p + 4, FT_CURVE_TAG_ON);
      p += 8;
    } else {
      break;
    }
  }
  // No MoveTo follows the last contour, so it is closed here in the same way; an empty path adds
  // nothing.
  if (!g.points.empty()) {
    g.points.pop_back();
    g.tags.pop_back();
    g.contours.push_back(short(g.points.size() - 1));
  }
  g.outline.n_points = short(g.points.size());
  g.outline.n_contours = short(g.contours.size());
  // Pointers are taken only now that the vectors have stopped growing, as adding a point could
  // move their storage.
  g.outline.points = g.points.data();
  g.outline.tags = g.tags.data();
  g.outline.contours = g.contours.data();
  g.outline.flags = FT_OUTLINE_EVEN_ODD_FILL;
  return g;
}

// All glyphs per iteration; uncached, every call scan-converts, else replays from the span cache.
void DrawGlyphs(benchmark::State& state, bool cache) {
  const int size = int(state.range(0));
  const std::vector<int> glyphs = AsciiGlyphs();
  CountingDevice device;
  TVecRasterizer r(&device);
  r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
  r.SetPen(400, 300);
  const float scale = RunScale(size);
  for (auto _ : state) {
    for (int g : glyphs) {
      // The glyph's own scale applies to the second factor only, so it has to be set again before
      // each glyph.
      r.SetScale(scale, scale * Font().GetGlyphScale(g));
      r.DrawPath(Font().GetOutline(g), 0, 0, cache);
    }
    r.Finish();
  }
  benchmark::DoNotOptimize(device.mVertices);
  state.SetItemsProcessed(state.iterations() * int64_t(glyphs.size()));
  // A span is a line of two vertices, hence the halving.
  state.counters["spans/glyph"] = double(device.mVertices / 2) / double(state.iterations() * glyphs.size());
}

void OurRasterizer(benchmark::State& state) { DrawGlyphs(state, false); }

// For comparison only: the same glyphs replayed from the span cache, as text is drawn per frame.
void OurRasterizerCached(benchmark::State& state) { DrawGlyphs(state, true); }

struct SpanCount {
  long spans = 0;
};

// FreeType hands over a batch of spans per call. Only their number is kept, so the callback costs
// about as little as CountingDevice.
void CountSpans(int, int count, const FT_Span*, void* user) { static_cast<SpanCount*>(user)->spans += count; }

void FreeTypeRasterizer(benchmark::State& state) {
  const int size = int(state.range(0));
  FT_Library library;
  FT_Init_FreeType(&library);
  // ToFreeType expects whole pixels per unit, so the quarter pixel factor is taken out again.
  const float pixelsPerUnit = RunScale(size) / 4.0f;
  std::vector<FtGlyph> glyphs;
  // The outlines are converted before the loop, so FreeType is timed on rendering alone.
  for (int g : AsciiGlyphs()) glyphs.push_back(ToFreeType(Font().GetOutline(g), pixelsPerUnit, pixelsPerUnit * Font().GetGlyphScale(g)));
  // Each outline points into its own glyph's vectors, so the pointers are set again once the
  // glyphs are in their final place.
  for (FtGlyph& g : glyphs) {
    g.outline.points = g.points.data();
    g.outline.tags = g.tags.data();
    g.outline.contours = g.contours.data();
  }
  SpanCount count;
  FT_Raster_Params params{};
  // Direct mode sends spans to the callback instead of filling a bitmap, which matches what our
  // rasteriser puts out.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = CountSpans;
  params.user = &count;
  for (auto _ : state) {
    for (FtGlyph& g : glyphs) FT_Outline_Render(library, &g.outline, &params);
  }
  benchmark::DoNotOptimize(count.spans);
  state.SetItemsProcessed(state.iterations() * int64_t(glyphs.size()));
  state.counters["spans/glyph"] = double(count.spans) / double(state.iterations() * glyphs.size());
  FT_Done_FreeType(library);
}

// Both rasterisers in turn within each iteration; the fastest pass of each is kept, so that a
// loaded machine slows both alike. Counters: microseconds per glyph and FreeType / ours.
void SideBySide(benchmark::State& state) {
  const int size = int(state.range(0));
  const std::vector<int> ids = AsciiGlyphs();
  CountingDevice device;
  TVecRasterizer r(&device);
  r.SetSlotColor(1, TTextColor{1, 1, 1, 1}, 1.0f);
  r.SetPen(400, 300);
  const float scale = RunScale(size);
  FT_Library library;
  FT_Init_FreeType(&library);
  std::vector<FtGlyph> glyphs;
  for (int g : ids) glyphs.push_back(ToFreeType(Font().GetOutline(g), scale / 4, scale / 4 * Font().GetGlyphScale(g)));
  for (FtGlyph& g : glyphs) {
    g.outline.points = g.points.data();
    g.outline.tags = g.tags.data();
    g.outline.contours = g.contours.data();
  }
  SpanCount count;
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = CountSpans;
  params.user = &count;
  using Clock = std::chrono::steady_clock;
  // Starts far above any real time, so the first pass always replaces it.
  double ours = 1e30, theirs = 1e30;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int g : ids) {
      r.SetScale(scale, scale * Font().GetGlyphScale(g));
      // Caching is off, so every pass converts the outlines anew, as FreeType does.
      r.DrawPath(Font().GetOutline(g), 0, 0, false);
    }
    r.Finish();
    auto t1 = Clock::now();
    for (FtGlyph& g : glyphs) FT_Outline_Render(library, &g.outline, &params);
    auto t2 = Clock::now();
    ours = std::min(ours, std::chrono::duration<double, std::micro>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["ours_us/glyph"] = ours / double(ids.size());
  state.counters["freetype_us/glyph"] = theirs / double(ids.size());
  // Above 1 our rasteriser is the faster: 60 us for FreeType against 40 us for ours gives 1.5.
  state.counters["freetype/ours"] = theirs / ours;
  FT_Done_FreeType(library);
}

}  // namespace

// At least a second per size gives the minimum more passes to settle on.
BENCHMARK(SideBySide)->Arg(12)->Arg(20)->Arg(30)->Arg(64)->MinTime(1.0);
BENCHMARK(OurRasterizer)->Arg(12)->Arg(20)->Arg(30)->Arg(64);
BENCHMARK(FreeTypeRasterizer)->Arg(12)->Arg(20)->Arg(30)->Arg(64);
BENCHMARK(OurRasterizerCached)->Arg(12)->Arg(64);
BENCHMARK_MAIN();
