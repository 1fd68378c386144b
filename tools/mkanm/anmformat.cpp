// Encoding and decoding of ".anm" files: little-endian int32 and float32, length-prefixed strings.
#include "anmformat.h"

#include <cstring>

namespace mkanm {
namespace {

// Encodes an animation to bytes and decodes it again. Writer appends primitives to a growing
// buffer, and Reader walks a byte vector with a cursor, refusing any read that would pass the end.
// WriteAnm and ReadAnm list the same fields in the same order, and nothing but the tags marks a
// position in the file, so a field added to one must be added at the same place in the other.
class Writer {
 public:
  void Tag(const char* t) { mOut.insert(mOut.end(), t, t + 4); }
  void Int(int32_t v) {
    // Shifting the unsigned copy gives the same bytes on every host: 0x01020304 is stored as 04 03
    // 02 01.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) mOut.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  void Float(float f) {
    // Copies the bit pattern, so a float comes back exactly as it was written, including the
    // kNoTransform marker.
    int32_t v;
    std::memcpy(&v, &f, 4);
    Int(v);
  }
  void Str(const std::string& s) {
    // The length counts bytes, and no terminator follows the text.
    Int(static_cast<int32_t>(s.size()));
    mOut.insert(mOut.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> mOut;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : mBytes(b) {}
  // Cannot wrap below zero, because mPos only advances after a check that enough bytes are left.
  size_t Left() const { return mBytes.size() - mPos; }
  // On a mismatch the cursor stays where it was.
  bool Tag(const char* t) {
    if (Left() < 4 || std::memcmp(mBytes.data() + mPos, t, 4) != 0) return false;
    mPos += 4;
    return true;
  }
  bool Int(int32_t& v) {
    if (Left() < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(mBytes[mPos + static_cast<size_t>(i)]) << (8 * i);
    mPos += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Float(float& f) {
    int32_t v;
    if (!Int(v)) return false;
    std::memcpy(&f, &v, 4);
    return true;
  }
  bool Str(std::string& s) {
    int32_t n;
    if (!Int(n)) return false;
    // A negative length reads as an empty string.
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) > Left()) return false;
    s.assign(reinterpret_cast<const char*>(mBytes.data() + mPos), static_cast<size_t>(n));
    mPos += static_cast<size_t>(n);
    return true;
  }

 private:
  // Only a reference: the byte vector must outlive the reader.
  const std::vector<uint8_t>& mBytes;
  size_t mPos = 0;
};

}  // namespace

std::vector<uint8_t> WriteAnm(const Animation& a) {
  Writer w;
  w.Tag("ANIM");
  w.Int(1);  // format version (readers ignore it)
  w.Int(0);  // reserved
  w.Str(a.sequence);
  w.Str(a.source);
  w.Tag("IMGN");
  w.Int(a.regX);
  w.Int(a.regY);
  w.Int(a.width);
  w.Int(a.height);
  for (float f : a.imageXform) w.Float(f);
  w.Str(a.image);
  w.Str(a.mask);
  w.Tag("FRMS");
  w.Int(static_cast<int32_t>(a.frames.size()));
  for (const Frame& f : a.frames) {
    w.Int(f.regX);
    w.Int(f.regY);
    w.Int(f.x);
    w.Int(f.y);
    w.Int(f.w);
    w.Int(f.h);
    for (float v : f.xform) w.Float(v);
    w.Str(f.name);
    w.Int(static_cast<int32_t>(f.anchors.size()));
    for (const Anchor& an : f.anchors) {
      w.Int(an.x);
      w.Int(an.y);
      w.Str(an.name);
    }
  }
  // The chunk depends on the flag and not on the text, so an empty script stays distinct from no
  // script.
  if (a.hasScript) {
    w.Tag("SCRP");
    w.Str(a.script);
  }
  return w.mOut;
}

bool ReadAnm(const std::vector<uint8_t>& bytes, Animation& a, std::string& error) {
  Reader r(bytes);
  int32_t ignored;
  // Clears earlier content; after a failure the model holds whatever was read up to that point.
  a = Animation();
  auto fail = [&](const char* why) {
    error = why;
    return false;
  };
  if (!r.Tag("ANIM")) return fail("no ANIM tag");
  if (!r.Int(ignored) || !r.Int(ignored) || !r.Str(a.sequence) || !r.Str(a.source)) return fail("short header");
  if (!r.Tag("IMGN")) return fail("no IMGN tag");
  if (!r.Int(a.regX) || !r.Int(a.regY) || !r.Int(a.width) || !r.Int(a.height)) return fail("short image block");
  for (float& f : a.imageXform)
    if (!r.Float(f)) return fail("short image block");
  if (!r.Str(a.image) || !r.Str(a.mask)) return fail("short image block");
  if (!r.Tag("FRMS")) return fail("no FRMS tag");
  int32_t count;
  if (!r.Int(count)) return fail("no frame count");
  if (count < 0) count = 0;
  // A frame takes at least 56 bytes: six ints, six floats, the name length and the anchor count.
  // With 100 bytes left only one frame is possible, so a false count is refused before the resize
  // allocates for it.
  if (static_cast<size_t>(count) > r.Left() / 56) return fail("frame count beyond the file");
  a.frames.resize(static_cast<size_t>(count));
  for (Frame& f : a.frames) {
    if (!r.Int(f.regX) || !r.Int(f.regY) || !r.Int(f.x) || !r.Int(f.y) || !r.Int(f.w) || !r.Int(f.h))
      return fail("short frame");
    for (float& v : f.xform)
      if (!r.Float(v)) return fail("short frame");
    int32_t anchors;
    if (!r.Str(f.name) || !r.Int(anchors)) return fail("short frame");
    if (anchors < 0) anchors = 0;
    // Same check for anchors, whose minimum is 12 bytes: x, y and the name length.
    if (static_cast<size_t>(anchors) > r.Left() / 12) return fail("anchor count beyond the file");
    f.anchors.resize(static_cast<size_t>(anchors));
    for (Anchor& an : f.anchors)
      if (!r.Int(an.x) || !r.Int(an.y) || !r.Str(an.name)) return fail("short anchor");
  }
  // A file that ends right after the frames is complete and has no script.
  if (r.Left() == 0) return true;
  if (!r.Tag("SCRP")) return fail("unknown chunk after the frames");
  if (!r.Str(a.script)) return fail("short script");
  a.hasScript = true;
  return true;
}

}  // namespace mkanm
