// Animation file readers: ".anm" round trips with mkanm's format code, truncated and corrupt
// files, XML inheritance rules and missing nodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "animationdef.h"
#include "anmformat.h"
#include "log_capture.h"

namespace {

// Checks the two animation readers against data whose right answer is known. The binary tests
// build a sample, serialise it with mkanm::WriteAnm, then read it back whole, cut short or with
// patched bytes; the XML tests feed literal documents. ExpectAgree compares the tool's structure
// with the engine's field by field, and PutInt patches integers into serialised bytes. Offsets and
// expected maxima are derived from the sample, so changing its names, sizes or anchors affects
// several tests.
mkanm::Animation Sample() {
  mkanm::Animation a;
  a.sequence = "walk";
  a.source = "art/walk";
  a.regX = 3;
  a.regY = -4;
  a.width = 64;
  a.height = 32;
  a.image = "walk.png";
  a.mask = "walk_mask.png";
  for (int i = 0; i < 3; ++i) {
    mkanm::Frame f;
    f.name = "f" + std::to_string(i);
    f.regX = i;
    f.regY = 10 + i;
    f.x = 20 * i;
    f.y = 1;
    // Widths run 20, 19, 18 and heights 30, 31, 32, so the largest width and the largest height
    // come from different frames.
    f.w = 20 - i;
    f.h = 30 + i;
    // The values 0, 0.5 and 1 are exact in binary, which lets the comparison use plain equality.
    f.xform[4] = 0.5f * static_cast<float>(i);
    // Only the middle frame has anchors; the corruption test needs the first frame's anchor count
    // to be 0.
    if (i == 1) f.anchors = {{"hand1", 5, -6}, {"hand2", 7, 8}};
    a.frames.push_back(f);
  }
  a.hasScript = true;
  a.script = "function DoAnim()\n frames{1,2,3}\nend\n";
  return a;
}

// Leaves out the script text, which callers compare themselves. A failed ASSERT here ends only
// this helper, not the calling test.
void ExpectAgree(const mkanm::Animation& a, const TAnimationDef& d) {
  EXPECT_EQ(a.sequence, d.mSequenceName.CStr());
  EXPECT_EQ(a.source, d.mSourceName.CStr());
  EXPECT_EQ(a.image, d.mImageName.CStr());
  EXPECT_EQ(a.mask, d.mMaskName.CStr());
  EXPECT_EQ(a.regX, d.mImageRegX);
  EXPECT_EQ(a.regY, d.mImageRegY);
  EXPECT_EQ(a.width, d.mImageWidth);
  EXPECT_EQ(a.height, d.mImageHeight);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.imageXform[i], d.mImageXform[i]);
  // Both the stored count and the vector's length must match before the loop indexes the frames.
  ASSERT_EQ(static_cast<int32_t>(a.frames.size()), d.mFrameCount);
  ASSERT_EQ(a.frames.size(), d.mFrames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const mkanm::Frame& f = a.frames[i];
    const TAnimFrame& g = d.mFrames[i];
    EXPECT_EQ(f.name, g.mFrameName.CStr());
    EXPECT_EQ(f.x, g.mSrcX);
    EXPECT_EQ(f.y, g.mSrcY);
    EXPECT_EQ(f.w, g.mWidth);
    EXPECT_EQ(f.h, g.mHeight);
    EXPECT_EQ(f.regX, g.mRegX);
    EXPECT_EQ(f.regY, g.mRegY);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f.xform[k], g.mXform[k]);
    ASSERT_EQ(static_cast<int32_t>(f.anchors.size()), g.mAnchorCount);
    for (size_t k = 0; k < f.anchors.size(); ++k) {
      EXPECT_EQ(f.anchors[k].name, g.mAnchors[k].mAnchorName.CStr());
      EXPECT_EQ(f.anchors[k].x, g.mAnchors[k].mAnchorX);
      EXPECT_EQ(f.anchors[k].y, g.mAnchors[k].mAnchorY);
    }
  }
}

bool ReadBinary(const std::vector<uint8_t>& bytes, TAnimationDef& def) {
  return ReadAnimationBinary(bytes.data(), bytes.size(), def);
}

// Overwrites four bytes, lowest first: 4 becomes 04 00 00 00 and -5 becomes FB FF FF FF. The
// vector must already reach at + 4.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

class AnimFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from sharing a log, and removing
    // the file first drops lines left by an earlier run.
    std::string log = std::string(TB_TEST_BINARY_DIR) + "/animfile_" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    LogSetFallbackPath(log.c_str());
  }
};

TEST_F(AnimFileTest, BinaryRoundTripAgreesWithTheToolsReader) {
  mkanm::Animation a = Sample();
  a.imageXform[0] = 2.0f;  // a real transform survives too
  std::vector<uint8_t> bytes = mkanm::WriteAnm(a);
  TAnimationDef def("walk.anm");
  ASSERT_TRUE(ReadBinary(bytes, def));
  ExpectAgree(a, def);
  EXPECT_EQ(a.script, def.mScriptText.CStr());
  // Width 20 comes from the first frame and height 32 from the last, so the maxima must be tracked
  // separately.
  EXPECT_EQ(def.mMaxWidth, 20);
  EXPECT_EQ(def.mMaxHeight, 32);

  mkanm::Animation back;
  std::string error;
  // Reading the bytes with the tool as well shows that both readers agree, not just that the
  // engine matches the input.
  ASSERT_TRUE(mkanm::ReadAnm(bytes, back, error)) << error;
  ExpectAgree(back, def);
}

TEST_F(AnimFileTest, EveryTruncationFailsExceptRightAfterTheFrames) {
  mkanm::Animation a = Sample();
  std::vector<uint8_t> full = mkanm::WriteAnm(a);
  a.hasScript = false;
  // The same animation without its script gives the offset at which the script part begins in the
  // full file.
  size_t framesEnd = mkanm::WriteAnm(a).size();
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    TAnimationDef def("cut.anm");
    LogCapture log;
    bool ok = ReadBinary(cut, def);
    // The script tag cannot be read in the first three bytes after the frames: default script.
    bool expectOk = n >= framesEnd && n < framesEnd + 4;
    // Exactly four lengths may succeed: the cut right after the frames and those with one to three
    // bytes of the tag. With the whole tag present, the missing rest is an error again.
    EXPECT_EQ(ok, expectOk) << "cut at " << n << " of " << full.size();
    if (!ok) {
      EXPECT_TRUE(log.Contains("Animation cut.anm")) << "no log line at " << n;
    } else {
      EXPECT_EQ(def.mFrameCount, 3);
      EXPECT_STREQ(def.mScriptText.CStr(), "function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n");
    }
  }
}

// Each case plants one impossible count or length in an otherwise good file. Reading must fail and
// leave no frames behind.
TEST_F(AnimFileTest, CountsAndLengthsBeyondTheFileFailFast) {
  mkanm::Animation a = Sample();
  std::vector<uint8_t> good = mkanm::WriteAnm(a);
  // Offsets: sequence length at 12; frame count after the image block.
  size_t frameCountAt = 12 + 4 + a.sequence.size() + 4 + a.source.size() + 4 + 16 + 16 + 4 + a.image.size() + 4 +
                        a.mask.size() + 4;
  // With the sample's strings the frame count sits at 101. Adding its 4 bytes, 48 bytes of frame
  // data, a 4-byte length and the 2 letters of "f0" gives 159.
  size_t firstAnchorCountAt = frameCountAt + 4 + 48 + 4 + a.frames[0].name.size();
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {{"sequence length", 12, 0x7fffffff},
               {"frame count", frameCountAt, 0x7fffffff},
               {"frame count just one too many", frameCountAt, 4},
               {"anchor count", firstAnchorCountAt, 0x40000000},
               {"first frame name length", firstAnchorCountAt - 4 - a.frames[0].name.size(), 1 << 30}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    PutInt(bad, c.at, c.value);
    TAnimationDef def("bad.anm");
    EXPECT_FALSE(ReadBinary(bad, def)) << c.what;
    EXPECT_EQ(def.mFrameCount, 0) << c.what;
  }
  // Sanity of the offsets: the values found there are the real ones.
  TAnimationDef check("good.anm");
  ASSERT_TRUE(ReadBinary(good, check));
  // Looks at the lowest byte only, which is enough for values this small.
  EXPECT_EQ(good[frameCountAt], 3);
  EXPECT_EQ(good[firstAnchorCountAt], 0);
}

TEST_F(AnimFileTest, BinaryTagsAndNegativeCounts) {
  mkanm::Animation a = Sample();
  std::vector<uint8_t> bytes = mkanm::WriteAnm(a);
  std::vector<uint8_t> wrongTag = bytes;
  wrongTag[0] = 'X';
  TAnimationDef def1("x.anm");
  EXPECT_FALSE(ReadBinary(wrongTag, def1));

  a.frames.clear();
  a.hasScript = false;
  std::vector<uint8_t> none = mkanm::WriteAnm(a);
  // With neither frames nor script, the frame count is the last four bytes. A negative count reads
  // as no frames, and the default script then has no frames line.
  PutInt(none, none.size() - 4, -5);
  TAnimationDef def2("none.anm");
  EXPECT_TRUE(ReadBinary(none, def2));
  EXPECT_EQ(def2.mFrameCount, 0);
  EXPECT_STREQ(def2.mScriptText.CStr(), "function DoAnim()\n    delay(60);\nend\n");

  // Another chunk after the frames: the default script.
  a = Sample();
  a.hasScript = false;
  std::vector<uint8_t> other = mkanm::WriteAnm(a);
  const char junk[] = "JUNKxxxx";
  // Stops at eight bytes to leave out the literal's terminating zero.
  other.insert(other.end(), junk, junk + 8);
  TAnimationDef def3("other.anm");
  EXPECT_TRUE(ReadBinary(other, def3));
  EXPECT_NE(def3.mScriptText.Find("frames{1,2,3}"), -1);
}

bool ReadXml(const std::string& text, TAnimationDef& def) {
  return ReadAnimationXml(text.data(), text.size(), def);
}

// The second frame gives no registration or transform of its own. It must take 2, 3 and the matrix
// from the frame before it, not 4 and 5 from the image. The unknown elements must neither count
// nor stop the reading.
TEST_F(AnimFileTest, XmlFramesInheritRegistrationAndTransform) {
  std::string doc =
      "<sequence name=\"idle\" source=\"src\">"
      "<img name=\"idle.png\" regx=\"4\" regy=\"5\" w=\"128\" h=\"64\" xform=\"1 0 0 1\"/>"
      "<framelist>"
      "<frame x=\"0\" y=\"0\" w=\"10\" h=\"12\" regx=\"2\" regy=\"3\" xform=\"1 0.5 0 1 7 8\" name=\"a\">"
      "<anchor name=\"hand1\" x=\"1\" y=\"-2\"/><other/><anchor name=\"cup\" x=\"3\" y=\"4\"/></frame>"
      "<note/>"
      "<frame x=\"10\" y=\"0\" w=\"14\" h=\"9\" name=\"b\"/>"
      "</framelist>"
      "<script luascript=\"function DoAnim()\n frames{1,2}\nend\"/>"
      "</sequence>";
  TAnimationDef def("idle.xml");
  ASSERT_TRUE(ReadXml(doc, def));
  EXPECT_STREQ(def.mSequenceName.CStr(), "idle");
  EXPECT_STREQ(def.mImageName.CStr(), "idle.png");
  EXPECT_EQ(def.mImageRegX, 4);
  EXPECT_EQ(def.mImageXform[0], 1.0f);
  ASSERT_EQ(def.mFrameCount, 2);
  EXPECT_EQ(def.mFrames[0].mAnchorCount, 2);
  EXPECT_STREQ(def.mFrames[0].mAnchors[1].mAnchorName.CStr(), "cup");
  EXPECT_EQ(def.mFrames[1].mRegX, 2);
  EXPECT_EQ(def.mFrames[1].mRegY, 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(def.mFrames[1].mXform[i], def.mFrames[0].mXform[i]);
  EXPECT_EQ(def.mFrames[0].mXform[1], 0.5f);
  // Width 14 is from the second frame, height 12 from the first.
  EXPECT_EQ(def.mMaxWidth, 14);
  EXPECT_EQ(def.mMaxHeight, 12);
  EXPECT_NE(def.mScriptText.Find("frames{1,2}"), -1);
}

TEST_F(AnimFileTest, XmlMissingNodesAreLoggedAndFail) {
  struct Case {
    const char* doc;
    const char* message;
  } cases[] = {
      {"<other/>", "Animation a.xml does not contain a sequence node"},
      {"", "Animation a.xml does not contain a sequence node"},
      {"<sequence><framelist><frame w=\"1\"/></framelist></sequence>", "Animation a.xml does not contain an img node"},
      {"<sequence><img name=\"a.png\"/></sequence>", "Animation a.xml does not contain a framelist node"},
      {"<sequence><img name=\"a.png\"/><framelist/></sequence>", "Animation a.xml does not contain any frames!"},
  };
  for (const Case& c : cases) {
    TAnimationDef def("a.xml");
    // A fresh capture for each document, so that a message from an earlier case cannot satisfy
    // this one.
    LogCapture log;
    EXPECT_FALSE(ReadXml(c.doc, def)) << c.doc;
    EXPECT_TRUE(log.Contains(c.message)) << c.doc;
  }
  // Without a script element the default script plays the frames.
  TAnimationDef def("b.xml");
  ASSERT_TRUE(ReadXml("<sequence><img name=\"a.png\"/><framelist><frame w=\"2\" h=\"2\"/></framelist></sequence>", def));
  EXPECT_STREQ(def.mScriptText.CStr(), "function DoAnim()\n    delay(60);\n    frames{1};\nend\n");
  // An image without an xform attribute is marked by kNoTransform in the first element.
  EXPECT_EQ(def.mImageXform[0], kNoTransform);
}

}  // namespace
