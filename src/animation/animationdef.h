// TAnimationDef: the content of one animation file (sheet, frames, anchors, script) and its readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "texture.h"
#include "tstring.h"

// The first image transform value that means "the file gave none".
constexpr float kNoTransform = -10000000.0f;

struct TAnimAnchor {
  TString mAnchorName;
  int32_t mAnchorX = 0;  // relative to the frame's registration point
  int32_t mAnchorY = 0;
};

struct TAnimFrame {
  TString mFrameName;
  int32_t mSrcX = 0, mSrcY = 0, mWidth = 0, mHeight = 0;  // rectangle in the sheet
  int32_t mRegX = 0, mRegY = 0;                           // registration point from the top-left corner
  int32_t mAnchorCount = 0;
  std::vector<TAnimAnchor> mAnchors;
  float mXform[6] = {0, 0, 0, 0, 0, 0};
};

struct TAnimationDef {
  explicit TAnimationDef(const TString& fileName = TString()) : mFileName(fileName) {}

  TString mSequenceName;
  TString mSourceName;
  TString mFileName;  // as the caller gave it; used in messages
  TString mImageName;
  TString mMaskName;
  TString mFolder;  // directory part of mFileName with its final separator
  TString mPaletteName;
  TString mScriptText;
  int32_t mMaxWidth = 0, mMaxHeight = 0;
  int32_t mFrameCount = 0;
  int32_t mDrawnFrame = -1;  // frame the destination surface holds; -1 none
  int32_t mFrameIndex = 0;   // shared current frame; -1 shows none
  int32_t mImageRegX = 0, mImageRegY = 0;
  int32_t mImageWidth = 0, mImageHeight = 0;
  float mImageXform[4] = {kNoTransform, 0, 0, 0};
  TTexturePtr mSourceTexture;  // the picture sheet
  std::vector<TAnimFrame> mFrames;

  // "function DoAnim()" playing every frame once, 60 ms apart.
  void BuildDefaultScript();
  void UpdateMaxSize();
};

// Reads ".anm" content. Every count and length is checked against the bytes left; a file that ends
// inside the header, the image block or a frame fails with a log line. Ending right after the
// frames gives the default script.
bool ReadAnimationBinary(const uint8_t* data, size_t size, TAnimationDef& def);
// Reads an ".xml" animation document; false (with its log lines) when a required node is missing.
bool ReadAnimationXml(const char* text, size_t size, TAnimationDef& def);
