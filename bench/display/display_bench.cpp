// Times a typical frame on the software device (an opaque 800x600 background, 100 alpha-blended
// 64x64 sprites as textured fans, 2,000 untextured line spans), the same sprites on SDL2's
// software renderer, and one 800x600x4 memcpy as the floor.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/os/swdevice.h"
#include "platform/os/swdirectdraw.h"

namespace {

// Vertices go to DrawPrimitive as raw memory, so the field order and sizes must stay in step with
// the format code 452 passed with them.
struct TVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

constexpr int kWidth = 800, kHeight = 600, kSprites = 100, kSpans = 2000;

// mFlags tells which descriptor fields are filled in, so a newly set field needs its flag here as
// well.
TSwSurfacePtr MakeSurface(TSwFormatKind kind, int w, int h, uint32_t caps) {
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = caps | kCapsSystemMemory;
  d.mWidth = w, d.mHeight = h;
  d.mFormat = SwMakeFormat(kind);
  return TSwSurface::Make(d);
}

// Round sprite: opaque inside, a soft alpha edge, transparent corners.
uint32_t SpritePixel(int x, int y) {
  // 31.5 is the middle of pixel indices 0 to 63, which keeps the sprite symmetric.
  const float dx = x - 31.5f, dy = y - 31.5f;
  const float d = std::sqrt(dx * dx + dy * dy);
  // The edge fades over six pixels: a distance of 29 gives (32 - 29) / 6 * 255 = 127, and a
  // corner, about 44.5 away, gives 0.
  const uint32_t a = d < 26 ? 255u : d < 32 ? static_cast<uint32_t>((32 - d) / 6 * 255) : 0u;
  // x and y stop at 63, so times 4 they reach 252 and stay within their colour bytes.
  return (a << 24) | ((x * 4) << 16) | ((y * 4) << 8) | 0x80;
}

// Positions and colours are drawn once and then shared by both renderers, so they are timed on the
// same work.
struct TScene {
  std::vector<std::pair<int, int>> mSprites;
  struct TSpan {
    float x1, x2, y;
    uint32_t color;
  };
  std::vector<TSpan> mSpans;
  TScene() {
    // The fixed seed repeats the same scene from run to run, which keeps timings comparable.
    std::mt19937 rng(7);
    // The remainders keep sprites wholly inside the frame: x is at most 735 and y at most 535, so
    // neither renderer has to clip.
    for (int i = 0; i < kSprites; ++i) mSprites.emplace_back(rng() % (kWidth - 64), rng() % (kHeight - 64));
    for (int i = 0; i < kSpans; ++i) {
      float x = static_cast<float>(rng() % 760), y = static_cast<float>(rng() % 600);
      float len = 1.0f + static_cast<float>(rng() % 40);
      // Spans also stay inside: x is at most 759 and the length at most 40, so the end is at most
      // 798.75. The alpha byte runs from 64 to 255, so nearly all spans really blend.
      mSpans.push_back({x - 0.25f, x + len - 0.25f, y, (static_cast<uint32_t>(64 + rng() % 192) << 24) | 0x101010});
    }
  }
};

// Corners go round the rectangle in order, as a fan needs. The half pixel shift lines pixels up
// with texels: with a 64 wide sprite at x = 0, pixel 0 lies 0.5 / 64 into the texture, the centre
// of texel 0. White diffuse leaves the texture colour unchanged when multiplied.
void Quad(TSwDevice& d, float x, float y, float w, float h, float u2, float v2) {
  TVertex q[4] = {{x - 0.5f, y - 0.5f, 0.1f, 0.5f, 0xFFFFFFFF, 0xFF000000, 0, 0},
                  {x + w - 0.5f, y - 0.5f, 0.1f, 0.5f, 0xFFFFFFFF, 0xFF000000, u2, 0},
                  {x + w - 0.5f, y + h - 0.5f, 0.1f, 0.5f, 0xFFFFFFFF, 0xFF000000, u2, v2},
                  {x - 0.5f, y + h - 0.5f, 0.1f, 0.5f, 0xFFFFFFFF, 0xFF000000, 0, v2}};
  d.DrawPrimitive(6, 452, q, 4);
}

// Returns the mean milliseconds per call, with the first call left out of the timing.
template <typename F>
double TimeMs(int runs, F&& f) {
  f();  // warm up
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count() / runs;
}

}  // namespace

int main() {
  const TScene scene;
  const int runs = 200;

  // The software device, in the engine's 2D state.
  TSwSurfacePtr target = MakeSurface(kFmtX8R8G8B8, kWidth, kHeight, kCaps3dDevice);
  TSwSurfacePtr background = MakeSurface(kFmtX8R8G8B8, 1024, 1024, kCapsTexture);
  TSwSurfacePtr sprite = MakeSurface(kFmtA8R8G8B8, 64, 64, kCapsTexture);
  // Rows are reached through the pitch in bytes, which may be larger than width * 4.
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) reinterpret_cast<uint32_t*>(background->Bits() + y * background->Pitch())[x] = (x ^ y) * 0x010101u;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) reinterpret_cast<uint32_t*>(sprite->Bits() + y * sprite->Pitch())[x] = SpritePixel(x, y);
  TSwDevice device(SwDeviceDescForProfile(), target);
  device.SetRenderState(kRsCullMode, kCullNone);
  device.SetRenderState(kRsLighting, 0);
  device.SetRenderState(kRsZEnable, 0);
  device.SetRenderState(kRsAlphaBlendEnable, 1);
  device.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  device.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  // With the reference 1 and greater-or-equal, pixels of alpha 0, such as the sprite corners, are
  // rejected before blending.
  device.SetRenderState(kRsAlphaTestEnable, 1);
  device.SetRenderState(kRsAlphaRef, 1);
  device.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
  device.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  device.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  // The vertices, two per span, are built once outside the timing, so only the drawing is
  // measured.
  std::vector<TVertex> lines;
  for (const auto& s : scene.mSpans) {
    lines.push_back({s.x1, s.y, 0.1f, 0.5f, s.color, 0xFF000000, 0, 0});
    lines.push_back({s.x2, s.y, 0.1f, 0.5f, s.color, 0xFF000000, 0, 0});
  }
  // Shared by the full frame and the sprites-only run so both time the same calls; the texture is
  // bound once for all the sprites.
  auto drawSprites = [&] {
    device.SetTexture(0, sprite);
    for (const auto& p : scene.mSprites) Quad(device, static_cast<float>(p.first), static_cast<float>(p.second), 64, 64, 1, 1);
  };
  const double frame = TimeMs(runs, [&] {
    device.BeginScene();
    device.SetTexture(0, background);
    // 800 / 1024 and 600 / 1024 as texture limits map one texel to one pixel, with no scaling.
    Quad(device, 0, 0, kWidth, kHeight, kWidth / 1024.0f, kHeight / 1024.0f);
    drawSprites();
    // The sprite texture must be unbound here, or the spans would be drawn with it.
    device.SetTexture(0, nullptr);
    device.DrawPrimitive(2, 452, lines.data(), static_cast<uint32_t>(lines.size()));
    device.EndScene();
  });
  // The next three runs time the parts of the frame alone, to show where its time goes.
  const double backgroundOnly = TimeMs(runs, [&] {
    device.BeginScene();
    device.SetTexture(0, background);
    Quad(device, 0, 0, kWidth, kHeight, kWidth / 1024.0f, kHeight / 1024.0f);
    device.EndScene();
  });
  const double spansOnly = TimeMs(runs, [&] {
    device.BeginScene();
    device.SetTexture(0, nullptr);
    device.DrawPrimitive(2, 452, lines.data(), static_cast<uint32_t>(lines.size()));
    device.EndScene();
  });
  const double spritesOnly = TimeMs(runs, [&] {
    device.BeginScene();
    drawSprites();
    device.EndScene();
  });

  // SDL2's software renderer on a surface: the same background and sprites.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* bgTex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1024, 1024);
  // Both SDL textures are copied from the software device's surfaces, so the two renderers read
  // the same pixels.
  SDL_UpdateTexture(bgTex, nullptr, background->Bits(), background->Pitch());
  // The background's top byte is a by-product of the pattern and no real alpha, so blending must
  // be off for an opaque copy.
  SDL_SetTextureBlendMode(bgTex, SDL_BLENDMODE_NONE);
  SDL_Texture* spTex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 64, 64);
  SDL_UpdateTexture(spTex, nullptr, sprite->Bits(), sprite->Pitch());
  SDL_SetTextureBlendMode(spTex, SDL_BLENDMODE_BLEND);
  auto sdlSprites = [&] {
    for (const auto& p : scene.mSprites) {
      SDL_Rect dst{p.first, p.second, 64, 64};
      SDL_RenderCopy(renderer, spTex, nullptr, &dst);
    }
  };
  const double sdlSpritesOnly = TimeMs(runs, [&] {
    sdlSprites();
    // SDL may queue render commands; flushing inside the timed function makes the drawing itself
    // count.
    SDL_RenderFlush(renderer);
  });
  const double sdlFrame = TimeMs(runs, [&] {
    // Cuts an 800x600 piece from the 1024x1024 texture; the null destination is the whole target,
    // so the copy is unscaled.
    SDL_Rect src{0, 0, kWidth, kHeight};
    SDL_RenderCopy(renderer, bgTex, &src, nullptr);
    sdlSprites();
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    for (const auto& s : scene.mSpans) {
      SDL_SetRenderDrawColor(renderer, 0x10, 0x10, 0x10, static_cast<Uint8>(s.color >> 24));
      // Undoes the quarter pixel shift and makes the end inclusive, as SDL draws both end points.
      // For x = 10 and length 5, x1 = 9.75 gives 10 and x2 = 14.75 gives 14: five pixels.
      SDL_RenderDrawLine(renderer, static_cast<int>(s.x1 + 0.25f), static_cast<int>(s.y), static_cast<int>(s.x2 - 0.75f),
                         static_cast<int>(s.y));
    }
    SDL_RenderFlush(renderer);
  });

  // The floor: one frame's worth of memory traffic.
  std::vector<uint8_t> a(kWidth * kHeight * 4, 1), b(kWidth * kHeight * 4);
  // One copy is short, so five times as many passes steady the mean.
  const double copy = TimeMs(runs * 5, [&] {
    std::memcpy(b.data(), a.data(), a.size());
    // Tells the compiler that the copied bytes are read, so it cannot drop the memcpy.
    asm volatile("" : : "r"(b.data()) : "memory");
  });

  std::printf("software device, full frame:      %8.3f ms\n", frame);
  std::printf("software device, 100 sprites:     %8.3f ms\n", spritesOnly);
  std::printf("software device, background:      %8.3f ms\n", backgroundOnly);
  std::printf("software device, 2,000 spans:     %8.3f ms\n", spansOnly);
  std::printf("SDL software renderer, same frame: %7.3f ms\n", sdlFrame);
  std::printf("SDL software renderer, sprites:   %8.3f ms\n", sdlSpritesOnly);
  std::printf("memcpy 800x600x4:                 %8.3f ms\n", copy);
  std::printf("ratios: frame/SDL frame %.2f, sprites/SDL sprites %.2f, frame/memcpy %.1f\n", frame / sdlFrame,
              spritesOnly / sdlSpritesOnly, frame / copy);
  // Textures go before their renderer, and the renderer before the surface it draws on.
  SDL_DestroyTexture(spTex);
  SDL_DestroyTexture(bgTex);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return 0;
}
