// TAnimationDef: the default script and the frame size bounds shared by both readers.
#include "animationdef.h"

#include <algorithm>

void TAnimationDef::BuildDefaultScript() {
  TString text = "function DoAnim()\n";
  text += "    delay(60);\n";
  if (mFrameCount > 0) {
    text += "    frames{";
    for (int32_t i = 1; i <= mFrameCount; ++i) text += TString::Format(i == 1 ? "%d" : ",%d", i);
    text += "};\n";
  }
  text += "end\n";
  mScriptText = text;
}

void TAnimationDef::UpdateMaxSize() {
  mMaxWidth = 0;
  mMaxHeight = 0;
  for (const TAnimFrame& frame : mFrames) {
    mMaxWidth = std::max(mMaxWidth, frame.mWidth);
    mMaxHeight = std::max(mMaxHeight, frame.mHeight);
  }
}
