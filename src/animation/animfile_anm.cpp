// The ".anm" reader: little-endian chunks "ANIM", "IMGN", "FRMS" and an optional "SCRP".
#include <cstring>

#include "animationdef.h"
#include "debug.h"

namespace {
// Smallest encodings, used to bound counts by the bytes left.
constexpr size_t kMinFrameBytes = 6 * 4 + 6 * 4 + 4 + 4;  // integers, transform, name length, anchor count
// An anchor with an empty name is the shortest one possible, 12 bytes.
constexpr size_t kMinAnchorBytes = 3 * 4;                  // x, y, name length

// Each read checks the bytes left before it touches the data, so mPos cannot pass mSize and Left()
// cannot wrap below zero. The cursor neither copies nor owns the buffer, which has to outlive it.
class TAnmCursor {
 public:
  TAnmCursor(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  size_t Left() const { return mSize - mPos; }
  bool AtEnd() const { return mPos >= mSize; }

  bool Int(int32_t& out) {
    if (Left() < 4) return false;
    // Building the value byte by byte works at any alignment and on any host byte order: 2C 01 00
    // 00 gives 300. The unsigned casts keep the top byte from being shifted into a sign bit.
    uint32_t v = static_cast<uint32_t>(mData[mPos]) | static_cast<uint32_t>(mData[mPos + 1]) << 8 |
                 static_cast<uint32_t>(mData[mPos + 2]) << 16 | static_cast<uint32_t>(mData[mPos + 3]) << 24;
    mPos += 4;
    out = static_cast<int32_t>(v);
    return true;
  }
  bool Float(float& out) {
    int32_t bits = 0;
    if (!Int(bits)) return false;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }
  bool String(TString& out) {
    int32_t n = 0;
    if (!Int(n)) return false;
    // A zero or negative length means an empty string and uses up just its four length bytes. This
    // test must come before the cast below, which would turn -1 into a huge size.
    if (n <= 0) {
      out = TString();
      return true;
    }
    if (static_cast<size_t>(n) > Left()) return false;
    out = TString(reinterpret_cast<const char*>(mData + mPos), n);
    mPos += static_cast<size_t>(n);
    return true;
  }
  // The four bytes are consumed even when they do not match, so a caller cannot try a second tag
  // at the same position.
  bool Tag(const char* tag) {
    if (Left() < 4) return false;
    bool match = std::memcmp(mData + mPos, tag, 4) == 0;
    mPos += 4;
    return match;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

bool Fail(const TAnimationDef& def, const char* what) {
  LogPrintf("Animation %s: %s", def.mFileName.CStr(), what);
  return false;
}

// The order of the reads is the file layout: registration point, rectangle, transform, name,
// anchors. It logs nothing itself; the caller does.
bool ReadFrame(TAnmCursor& in, TAnimFrame& frame) {
  if (!in.Int(frame.mRegX) || !in.Int(frame.mRegY) || !in.Int(frame.mSrcX) || !in.Int(frame.mSrcY) ||
      !in.Int(frame.mWidth) || !in.Int(frame.mHeight))
    return false;
  for (float& v : frame.mXform)
    if (!in.Float(v)) return false;
  if (!in.String(frame.mFrameName)) return false;
  int32_t count = 0;
  if (!in.Int(count)) return false;
  if (count < 0) count = 0;
  // Bounds the count before resize allocates for it: with 30 bytes left, at most 30 / 12 = 2
  // anchors are accepted.
  if (static_cast<size_t>(count) > in.Left() / kMinAnchorBytes) return false;
  frame.mAnchorCount = count;
  frame.mAnchors.resize(static_cast<size_t>(count));
  for (TAnimAnchor& anchor : frame.mAnchors)
    if (!in.Int(anchor.mAnchorX) || !in.Int(anchor.mAnchorY) || !in.String(anchor.mAnchorName)) return false;
  return true;
}
}  // namespace

bool ReadAnimationBinary(const uint8_t* data, size_t size, TAnimationDef& def) {
  TAnmCursor in(data, size);
  int32_t unused = 0;
  if (!in.Tag("ANIM")) return Fail(def, "not an animation file (no ANIM tag)");
  // The two integers are read only to move past them.
  if (!in.Int(unused) || !in.Int(unused) || !in.String(def.mSequenceName) || !in.String(def.mSourceName))
    return Fail(def, "file ends inside the header");
  if (!in.Tag("IMGN")) return Fail(def, "no IMGN tag");
  if (!in.Int(def.mImageRegX) || !in.Int(def.mImageRegY) || !in.Int(def.mImageWidth) || !in.Int(def.mImageHeight))
    return Fail(def, "file ends inside the image block");
  for (float& v : def.mImageXform)
    if (!in.Float(v)) return Fail(def, "file ends inside the image block");
  if (!in.String(def.mImageName) || !in.String(def.mMaskName)) return Fail(def, "file ends inside the image block");
  if (!in.Tag("FRMS")) return Fail(def, "no FRMS tag");
  int32_t count = 0;
  if (!in.Int(count)) return Fail(def, "file ends before the frame count");
  if (count < 0) count = 0;
  // A frame takes at least 56 bytes, so with 1000 bytes left a count of 18 is refused and 17 goes
  // on to be read.
  if (static_cast<size_t>(count) > in.Left() / kMinFrameBytes) return Fail(def, "frame count exceeds the file");
  def.mFrames.assign(static_cast<size_t>(count), TAnimFrame());
  def.mFrameCount = count;
  for (TAnimFrame& frame : def.mFrames)
    if (!ReadFrame(in, frame)) {
      // Half-read frames are dropped and the count zeroed with them, so mFrameCount keeps matching
      // mFrames.
      def.mFrames.clear();
      def.mFrameCount = 0;
      return Fail(def, "file ends inside a frame");
    }
  def.UpdateMaxSize();
  // Bytes after the frames that do not start with SCRP are ignored. The default script lists the
  // frames by mFrameCount, which has to be set by now.
  if (in.AtEnd() || !in.Tag("SCRP")) {
    def.BuildDefaultScript();
    return true;
  }
  // A present but empty script is kept empty. A truncated one fails the read, though def still
  // receives the default script.
  if (!in.String(def.mScriptText)) {
    def.BuildDefaultScript();
    return Fail(def, "file ends inside the script");
  }
  return true;
}
