// The ".xml" animation reader: sequence > img, framelist > frame > anchor, script.
#include <cstdlib>
#include <memory>

#include "animationdef.h"
#include "debug.h"
#include "xmlnode.h"

namespace {
int32_t IntAttr(const TXmlNode& node, const char* name) {
  // Text that does not start with a number gives 0, and trailing text is ignored: "12px" gives 12.
  return static_cast<int32_t>(std::atoi(node.GetAttribute(name).CStr()));
}

// Up to count numbers separated by single spaces; reading stops at the end of the text or at
// anything that is not a number.
void ReadFloats(const TString& text, float* out, int count) {
  const char* p = text.CStr();
  // Slots that are not reached keep what the caller put there, so callers fill in defaults first.
  // "1 0 0" with a count of 4 sets three slots and leaves the fourth.
  for (int i = 0; i < count && *p; ++i) {
    char* end = nullptr;
    float v = std::strtof(p, &end);
    // strtof leaves end at p when it finds no number. Without this test "1,0" would store zeros
    // for the remaining slots, stuck at the comma.
    if (end == p) break;
    out[i] = v;
    p = end;
    if (*p == ' ') ++p;
  }
}

// Direct children of the given name, in order.
template <class F>
void ForEachChild(const TXmlNode& parent, const char* name, F&& f) {
  for (int i = 0; i < parent.GetChildCount(); ++i) {
    TXmlNode* child = parent.GetChild(i);
    if (child && child->GetName() == TString(name)) f(*child);
  }
}
}  // namespace

// Without a sequence node there is nothing to read and it returns at once. A missing img or
// framelist only clears ok, so one pass logs every such problem and def still receives the parts
// that are there.
bool ReadAnimationXml(const char* text, size_t size, TAnimationDef& def) {
  TXmlNode document;
  TXmlMemoryStream stream(text, size);
  document.ParseStream(stream);
  const char* file = def.mFileName.CStr();
  TXmlNode* sequence = document.FindChild("sequence");
  if (!sequence) {
    LogPrintf("Animation %s does not contain a sequence node", file);
    return false;
  }
  bool ok = true;
  def.mSequenceName = sequence->GetAttribute("name");
  def.mSourceName = sequence->GetAttribute("source");

  if (TXmlNode* img = sequence->FindChild("img")) {
    // regx decides for the pair: a regy without a regx is ignored.
    if (!img->GetAttribute("regx").IsEmpty()) {
      def.mImageRegX = IntAttr(*img, "regx");
      def.mImageRegY = IntAttr(*img, "regy");
    }
    TString xform = img->GetAttribute("xform");
    // Without an xform the first value stays kNoTransform, which marks the transform as not given.
    if (!xform.IsEmpty()) ReadFloats(xform, def.mImageXform, 4);
    def.mImageWidth = IntAttr(*img, "w");
    def.mImageHeight = IntAttr(*img, "h");
    def.mImageName = img->GetAttribute("name");
    def.mMaskName = img->GetAttribute("mask");
  } else {
    LogPrintf("Animation %s does not contain an img node", file);
    ok = false;
  }

  if (TXmlNode* list = sequence->FindChild("framelist")) {
    int count = 0;
    // Counting first lets the vector reserve its full size and detects an empty list before any
    // frame is built.
    ForEachChild(*list, "frame", [&](const TXmlNode&) { ++count; });
    if (count == 0) {
      LogPrintf("Animation %s does not contain any frames!", file);
      ok = false;
    }
    def.mFrames.clear();
    def.mFrames.reserve(static_cast<size_t>(count));
    ForEachChild(*list, "frame", [&](const TXmlNode& node) {
      // Points into mFrames, so it may only be used until the push_back at the end of this
      // callback.
      const TAnimFrame* previous = def.mFrames.empty() ? nullptr : &def.mFrames.back();
      TAnimFrame frame;
      frame.mSrcX = IntAttr(node, "x");
      frame.mSrcY = IntAttr(node, "y");
      frame.mWidth = IntAttr(node, "w");
      frame.mHeight = IntAttr(node, "h");
      frame.mFrameName = node.GetAttribute("name");
      // A frame without regx takes over the previous frame's point, so a value given once carries
      // on: after 10,20 on frame 1, frames 2 and 3 without their own also get 10,20. An explicit
      // "0" is not empty and ends the run.
      if (!node.GetAttribute("regx").IsEmpty()) {
        frame.mRegX = IntAttr(node, "regx");
        frame.mRegY = IntAttr(node, "regy");
      } else if (previous) {
        frame.mRegX = previous->mRegX;
        frame.mRegY = previous->mRegY;
      }
      TString xform = node.GetAttribute("xform");
      if (!xform.IsEmpty() || !previous) {
        // A first frame without one gets the identity.
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        // A short list is completed from the identity, not from the previous frame: "2 0 0 2"
        // gives 2, 0, 0, 2, 0, 0.
        for (int i = 0; i < 6; ++i) frame.mXform[i] = identity[i];
        ReadFloats(xform, frame.mXform, 6);
      } else {
        for (int i = 0; i < 6; ++i) frame.mXform[i] = previous->mXform[i];
      }
      ForEachChild(node, "anchor", [&](const TXmlNode& a) {
        frame.mAnchors.push_back(TAnimAnchor{a.GetAttribute("name"), IntAttr(a, "x"), IntAttr(a, "y")});
      });
      frame.mAnchorCount = static_cast<int32_t>(frame.mAnchors.size());
      def.mFrames.push_back(std::move(frame));
    });
    // Must be set before the script part below, since the default script is written from it: three
    // frames give "frames{1,2,3};".
    def.mFrameCount = static_cast<int32_t>(def.mFrames.size());
    def.UpdateMaxSize();
  } else {
    LogPrintf("Animation %s does not contain a framelist node", file);
    ok = false;
  }

  if (TXmlNode* script = sequence->FindChild("script")) {
    TString text = script->GetAttribute("luascript");
    // The attribute wins over the node's text. A script node with neither leaves the script empty;
    // only a missing node brings the default.
    def.mScriptText = text.IsEmpty() ? script->GetText() : text;
  } else {
    def.BuildDefaultScript();
  }
  return ok;
}
