// mkanm: packs frame images into a picture sheet and writes an ".anm" animation file from a layout
// text; "dump" reads an ".anm" file back and prints it.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "anmformat.h"
#include "sheetpacker.h"

namespace {

// Turns a layout text and its PNG frames into one sheet plus an animation file, or prints such a
// file. Pack parses the layout line by line, lets PackSheet choose the positions, copies the
// pixels and writes the sheet before the animation. Frames, images and packed rectangles are three
// parallel lists joined by index, so they must grow together and keep their order. The helpers'
// results become the exit code: 0 for success, 1 for a failure, 2 for wrong usage.
constexpr int32_t kMaxSheetSide = 1024;

int Usage() {
  std::fprintf(stderr,
               "usage: mkanm pack <layout.txt> <out.anm>   pack the frames, write out.anm and its sheet\n"
               "       mkanm dump <file.anm>               print the file's content\n"
               "layout lines (frame and sheet paths relative to the layout's folder):\n"
               "  sequence <name> | source <text> | sheet <file.png> | mask <file.png>\n"
               "  registration <x> <y> | xform <a> <b> <c> <d> | script <file.lua>\n"
               "  frame <file.png> [<name> [<regx> <regy>]] | framexform <a> <b> <c> <d> <tx> <ty>\n"
               "  anchor <name> <x> <y>   (on the last frame)\n");
  return 2;
}

// Pixels are 4 bytes each, rows from top to bottom without padding, so rgba holds w * h * 4 bytes.
struct Image {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, Image& out) {
  png_image image;
  // libpng's simplified interface needs a zeroed structure with the version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, since that call fills in the file's own format. It makes libpng
  // convert each kind of PNG to 8-bit RGBA, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  out.w = static_cast<int32_t>(image.width);
  out.h = static_cast<int32_t>(image.height);
  // Checked before the pixel buffer is allocated. Leaving here skips png_image_finish_read, which
  // would release libpng's state, so it is freed by hand.
  if (out.w > kMaxSheetSide || out.h > kMaxSheetSide) {
    png_image_free(&image);
    return false;
  }
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return false;
  return true;
}

bool WritePngFile(const std::string& path, const Image& img) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.w);
  image.height = static_cast<png_uint_32>(img.h);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows, matching Image.
  return png_image_write_to_file(&image, path.c_str(), 0, img.rgba.data(), 0, nullptr) != 0;
}

bool ReadText(const std::string& path, std::string& out) {
  // Binary mode keeps line ends and zero bytes unchanged, which Dump needs because it loads the
  // animation file through this function too.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Returns the exit code, so callers can report and leave in one statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "mkanm: %s\n", what.c_str());
  return 1;
}

int Pack(const std::string& layoutPath, const std::string& outPath) {
  namespace fs = std::filesystem;
  std::string layout;
  if (!ReadText(layoutPath, layout)) return Fail("cannot read " + layoutPath);
  // Frame and script paths are resolved against the layout's folder, while the sheet goes to the
  // folder of the output file.
  fs::path base = fs::path(layoutPath).parent_path();
  fs::path outFolder = fs::path(outPath).parent_path();
  mkanm::Animation anim;
  // Default sheet name: out/hero.anm gives hero.png, unless a sheet line replaces it.
  anim.image = fs::path(outPath).stem().string() + ".png";
  std::vector<Image> images;
  std::istringstream lines(layout);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string key;
    // Blank lines and lines starting with # are skipped but still counted, so error messages show
    // the true line number.
    if (!(words >> key) || key[0] == '#') continue;
    auto bad = [&]() { return Fail(layoutPath + ":" + std::to_string(number) + ": bad line: " + line); };
    if (key == "sequence") {
      words >> anim.sequence;
    } else if (key == "source") {
      // Takes the rest of the line, spaces included; the other text values are single words.
      std::getline(words >> std::ws, anim.source);
    } else if (key == "sheet") {
      words >> anim.image;
    } else if (key == "mask") {
      // Only the name is recorded; the mask image is neither opened nor packed here.
      words >> anim.mask;
    } else if (key == "registration") {
      if (!(words >> anim.regX >> anim.regY)) return bad();
    } else if (key == "xform") {
      for (float& f : anim.imageXform)
        if (!(words >> f)) return bad();
    } else if (key == "script") {
      std::string file;
      if (!(words >> file) || !ReadText((base / file).string(), anim.script)) return bad();
      anim.hasScript = true;
    } else if (key == "frame") {
      std::string file;
      if (!(words >> file)) return bad();
      Image img;
      if (!ReadPng((base / file).string(), img)) return Fail("cannot read frame image " + (base / file).string());
      mkanm::Frame frame;
      frame.w = img.w;
      frame.h = img.h;
      // Without a name on the line the file name serves: walk/01.png becomes 01.
      frame.name = fs::path(file).stem().string();
      std::string name;
      if (words >> name) frame.name = name;
      // The registration point is optional and stays 0, 0 when left out, but an x without a y is
      // an error.
      if (words >> frame.regX && !(words >> frame.regY)) return bad();
      anim.frames.push_back(frame);
      // Pushed together with the frame, so that images[i] always belongs to anim.frames[i].
      images.push_back(std::move(img));
    } else if (key == "framexform") {
      // Applies to the latest frame, so a frame line must come first; the same holds for anchors.
      if (anim.frames.empty()) return bad();
      for (float& f : anim.frames.back().xform)
        if (!(words >> f)) return bad();
    } else if (key == "anchor") {
      mkanm::Anchor a;
      if (anim.frames.empty() || !(words >> a.name >> a.x >> a.y)) return bad();
      anim.frames.back().anchors.push_back(a);
    } else {
      return bad();
    }
  }
  if (anim.frames.empty()) return Fail("the layout has no frames");

  std::vector<mkanm::PackedRect> rects;
  for (const Image& img : images) rects.push_back(mkanm::PackedRect{img.w, img.h, 0, 0});
  int32_t sheetW = 0, sheetH = 0;
  if (!mkanm::PackSheet(rects, kMaxSheetSide, kMaxSheetSide, sheetW, sheetH))
    return Fail("the frames do not fit into one 1024 x 1024 sheet");
  Image sheet;
  sheet.w = sheetW;
  sheet.h = sheetH;
  // Zero bytes make the gaps between frames fully transparent.
  sheet.rgba.assign(static_cast<size_t>(sheetW) * static_cast<size_t>(sheetH) * 4, 0);
  // Rows are copied one by one because sheet and frame differ in width. In a sheet 64 wide, row 2
  // of a frame placed at 16, 8 starts at byte ((8 + 2) * 64 + 16) * 4 = 2624.
  for (size_t i = 0; i < images.size(); ++i) {
    anim.frames[i].x = rects[i].x;
    anim.frames[i].y = rects[i].y;
    for (int32_t row = 0; row < images[i].h; ++row)
      std::memcpy(&sheet.rgba[(static_cast<size_t>(rects[i].y + row) * static_cast<size_t>(sheetW) +
                               static_cast<size_t>(rects[i].x)) * 4],
                  &images[i].rgba[static_cast<size_t>(row) * static_cast<size_t>(images[i].w) * 4],
                  static_cast<size_t>(images[i].w) * 4);
  }
  anim.width = sheetW;
  anim.height = sheetH;
  // Written first, so a sheet that cannot be saved leaves the animation file untouched.
  if (!WritePngFile((outFolder / anim.image).string(), sheet)) return Fail("cannot write the sheet " + anim.image);
  std::vector<uint8_t> bytes = mkanm::WriteAnm(anim);
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) return Fail("cannot write " + outPath);
  return 0;
}

int Dump(const std::string& path) {
  std::string text;
  if (!ReadText(path, text)) return Fail("cannot read " + path);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  mkanm::Animation a;
  std::string error;
  if (!mkanm::ReadAnm(bytes, a, error)) return Fail(path + ": " + error);
  std::printf("sequence %s\nsource %s\nimage %s\nmask %s\nregistration %d %d\nsize %d %d\n", a.sequence.c_str(),
              a.source.c_str(), a.image.c_str(), a.mask.c_str(), a.regX, a.regY, a.width, a.height);
  // An exact comparison works because the marker is stored bit for bit.
  if (a.imageXform[0] == mkanm::kNoTransform) std::printf("xform none\n");
  else std::printf("xform %g %g %g %g\n", a.imageXform[0], a.imageXform[1], a.imageXform[2], a.imageXform[3]);
  for (const mkanm::Frame& f : a.frames) {
    std::printf("frame %s at %d %d size %d %d reg %d %d xform %g %g %g %g %g %g\n", f.name.c_str(), f.x, f.y, f.w,
                f.h, f.regX, f.regY, f.xform[0], f.xform[1], f.xform[2], f.xform[3], f.xform[4], f.xform[5]);
    for (const mkanm::Anchor& an : f.anchors) std::printf("  anchor %s %d %d\n", an.name.c_str(), an.x, an.y);
  }
  if (a.hasScript) std::printf("script %zu bytes\n%s\n", a.script.size(), a.script.c_str());
  else std::printf("script default\n");
  return 0;
}

}  // namespace

// The argument count must match exactly; everything else ends in the usage text.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return Pack(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
