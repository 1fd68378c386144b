// TAnimatedTexture: the cache entry point, loading a file and its sheet, and drawing the frame.
#include "animatedtexture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "asset.h"
#include "debug.h"
#include "platform.h"

namespace {
// Appends the file to out in blocks of up to 64 KB. An empty file counts as success; after a read
// error the result is false, though out may already hold part of the data.
bool ReadWholeFile(const TString& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.CStr(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Everything up to and including the last "\" or "/"; empty without one.
TString FolderOf(const TString& name) {
  // The later of the two separators wins: "a/b\c.xml" gives "a/b\". Without either, both searches
  // are negative and the result is empty.
  int slash = std::max(name.FindChar('/', TString::kBackwards), name.FindChar('\\', TString::kBackwards));
  return slash >= 0 ? name.Mid(0, slash + 1) : TString();
}
}  // namespace

TString MakeAnimationKey(const TString& a, const TString& b, const TString& c) {
  return a + TString(":") + b + TString(":") + c;
}

// The overrides are part of the key, so one file with two different images gives two textures.
// Users with the same key share one object, its current frame included, so each must set its frame
// before drawing.
TAnimatedTexturePtr GetAnimatedTexture(const TString& name, const TString& image, const TString& mask) {
  TString key = MakeAnimationKey(name, image, mask);
  if (TAnimatedTexturePtr cached = GetAsset<TAnimatedTexture>(key)) return cached;
  TAnimatedTexturePtr texture(new TAnimatedTexture(name));
  if (TAssetRegistry* registry = GetAssetRegistry()) registry->Set(key, texture);
  if (!texture->Load(image, mask) || !texture->LoadTextures()) return TAnimatedTexturePtr();
  return texture;
}

TAnimatedTexture::TAnimatedTexture(const TString& fileName) : mDef(new TAnimationDef(fileName)) {}

TAnimatedTexture::~TAnimatedTexture() { delete mDef; }

void TAnimatedTexture::Restore() {
  // Forgets which frame the surface holds, so that the next SelectFrame copies it from the sheet
  // again.
  mDef->mDrawnFrame = -1;
  TTexture::Restore();
}

bool TAnimatedTexture::Load(const TString& image, const TString& mask) {
  TPlatform* platform = GetPlatform();
  // Without a platform the path stays empty and the load fails as if the file were missing.
  TString path = platform ? platform->FindFile(mDef->mFileName) : TString();
  if (path.IsEmpty()) {
    LogPrintf("Animation %s not found", mDef->mFileName.CStr());
    return false;
  }
  bool ok;
  if (path.Find(".xml", TString::kIgnoreCase) >= 0) ok = LoadXml(path);
  else if (path.Find(".anm", TString::kIgnoreCase) >= 0) ok = LoadBinary(path);
  else return false;
  // The folder comes from the name as requested, not from the resolved path, because LoadTextures
  // puts it before the image name to form another name to look up. The overrides follow the
  // parsing so that they win over the names in the file.
  mDef->mFolder = FolderOf(mDef->mFileName);
  if (!image.IsEmpty()) mDef->mImageName = image;
  if (!mask.IsEmpty()) mDef->mMaskName = mask;
  return ok;
}

bool TAnimatedTexture::LoadXml(const TString& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    LogPrintf("Animation %s cannot be read", mDef->mFileName.CStr());
    return false;
  }
  return ReadAnimationXml(reinterpret_cast<const char*>(bytes.data()), bytes.size(), *mDef);
}

bool TAnimatedTexture::LoadBinary(const TString& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    LogPrintf("Animation %s cannot be read", mDef->mFileName.CStr());
    return false;
  }
  return ReadAnimationBinary(bytes.data(), bytes.size(), *mDef);
}

// Needs the names and sizes that Load put into mDef. It fetches the sheet with all the pictures,
// then creates this texture's own surface, into which SelectFrame copies one frame at a time.
bool TAnimatedTexture::LoadTextures() {
  TString path = mDef->mFolder + mDef->mImageName;
  // Options follow a "?" and are separated by commas: "run.png" becomes
  // "run.png?slow,alpha,simple", while a name that already has a "?" is continued with a comma.
  bool hasQuery = path.FindChar('?') >= 0;
  TTexturePtr sheet;
  if (mDef->mMaskName.IsEmpty()) {
    path += TString(hasQuery ? ",slow,alpha,simple" : "?slow,alpha,simple");
    LogPrintf("TAnimatedTexture::LoadTextures: %s", path.CStr());
    sheet = TTexture::GetSimple(path);
  } else {
    path += TString(hasQuery ? ",slow,simple" : "?slow,simple");
    LogPrintf("TAnimatedTexture::LoadTextures: %s", path.CStr());
    sheet = TTexture::GetWithMask(path, mDef->mFolder + mDef->mMaskName, 0);
  }
  mDef->mSourceTexture = sheet;
  bool created = false;
  if (mData) {
    TTextureData* sheetData = sheet ? sheet->GetData() : nullptr;
    // The surface gets an alpha channel only if the sheet has one; the flag must be set before the
    // surface is created.
    mData->mFlags = (sheetData && sheetData->IsAlpha()) ? TTextureData::kAlpha : 0;
    created = mData->CreateSurface(mDef->mMaxWidth, mDef->mMaxHeight);
  }
  if (!created) {
    LogPrintf("ERROR: Unable to create destination texture for animation %s!", mDef->mFileName.CStr());
    return false;
  }
  if (!sheet) {
    LogPrintf("ERROR: Unable to load image %s for animation %s!", mDef->mImageName.CStr(), mDef->mFileName.CStr());
    return false;
  }
  // The new surface holds no frame yet, so the first SelectFrame must copy one.
  mDef->mDrawnFrame = -1;
  return true;
}

// Returns null for an index outside the list, which includes -1, the setting for no frame.
const TAnimFrame* TAnimatedTexture::CurrentFrame() const {
  int32_t n = mDef->mFrameIndex;
  if (n < 0 || n >= mDef->mFrameCount) return nullptr;
  return &mDef->mFrames[static_cast<size_t>(n)];
}

bool TAnimatedTexture::SelectFrame() {
  TAnimationDef& def = *mDef;
  const TAnimFrame* frame = CurrentFrame();
  if (!frame) return false;
  if (def.mFrameIndex != def.mDrawnFrame) {
    // Null when the surface holds no known frame, which forces a copy below.
    const TAnimFrame* old = def.mDrawnFrame >= 0 && def.mDrawnFrame < def.mFrameCount
                                ? &def.mFrames[static_cast<size_t>(def.mDrawnFrame)]
                                : nullptr;
    // The whole rectangle decides: two frames at one spot but of other sizes are other pictures.
    bool same = old && old->mSrcX == frame->mSrcX && old->mSrcY == frame->mSrcY && old->mWidth == frame->mWidth &&
                old->mHeight == frame->mHeight;
    if (!same && frame->mWidth != 0 && def.mSourceTexture) {
      // Frames differ in size, so without clearing, the rim of a larger frame would show around a
      // smaller one.
      Clear();
      TRect source(frame->mSrcX, frame->mSrcY, frame->mSrcX + frame->mWidth, frame->mSrcY + frame->mHeight);
      // Centres the frame: 40 pixels wide in a surface of 64, it starts at (64 - 40) / 2 = 12.
      def.mSourceTexture->DrawFast((def.mMaxWidth - frame->mWidth) / 2, (def.mMaxHeight - frame->mHeight) / 2,
                                   &source, this);
    }
    // Recorded even if the copy was skipped because both frames show the same rectangle, so the
    // next call returns early.
    def.mDrawnFrame = def.mFrameIndex;
  }
  return frame->mWidth != 0;
}

void TAnimatedTexture::DrawSprite(const TPointF& position, float alpha, float scale, float angle,
                                  const TPointF* pivot, int32_t flags) {
  if (!CanDraw("false&&\"Attempt to call TAnimatedTexture::DrawSprite outside of Begin2d/End2d\"")) return;
  if (!SelectFrame()) return;
  // SelectFrame returned true, so CurrentFrame cannot be null here.
  const TAnimFrame& frame = *CurrentFrame();
  TPointF hotspot;
  if (pivot) {
    hotspot = *pivot;
  } else {
    // The registration point is relative to the frame, so the centring offset from SelectFrame is
    // added: 20 in a 40 wide frame on a 64 wide surface becomes 32. Both formulas must change
    // together.
    hotspot.x = static_cast<float>(frame.mRegX + (mDef->mMaxWidth - frame.mWidth) / 2);
    hotspot.y = static_cast<float>(frame.mRegY + (mDef->mMaxHeight - frame.mHeight) / 2);
  }
  // A kNoTransform in the first element of the image matrix switches the matrices off for all
  // frames.
  const float* matrix = mDef->mImageXform[0] == kNoTransform ? nullptr : frame.mXform;
  TDisplayColor white{1, 1, 1, 1};
  mData->DrawSprite(position, alpha, scale, scale, angle, &hotspot, &white, flags, matrix);
}

void TAnimatedTexture::DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) {
  DrawSprite(TPointF{x, y}, alpha, scale, angle, nullptr, flags);
}

void TAnimatedTexture::Draw(float x, float y, float alpha, float scale, const TRect* source) {
  // The base class draws from this texture's surface, so the frame has to be copied there first.
  if (SelectFrame()) TTexture::Draw(x, y, alpha, scale, source);
}

void TAnimatedTexture::DrawFast(int32_t x, int32_t y, const TRect* source, TTexture* destination) {
  if (SelectFrame()) TTexture::DrawFast(x, y, source, destination);
}

void TAnimatedTexture::LoadPalette(const TString& name) {
  if (mDef->mSourceTexture) mDef->mSourceTexture->LoadPalette(name);
  // The surface still shows the old colours, so a new palette name forces a fresh copy from the
  // sheet.
  if (name != mDef->mPaletteName) mDef->mDrawnFrame = -1;
  mDef->mPaletteName = name;
}

void TAnimatedTexture::SetFrame(int32_t n) {
  if (n >= -1 && n < mDef->mFrameCount) mDef->mFrameIndex = n;
}

void TAnimatedTexture::GetRegistration(int32_t* x, int32_t* y) const {
  if (x) *x = mDef->mImageRegX;
  if (y) *y = mDef->mImageRegY;
}

TRect TAnimatedTexture::GetFrameBounds(int32_t n) const {
  if (n < 0 || n >= mDef->mFrameCount) return TRect();
  const TAnimFrame& f = mDef->mFrames[static_cast<size_t>(n)];
  // The registration point is the origin: a 40x50 frame registered at (10, 20) gives (-10, -20,
  // 30, 30).
  return TRect(-f.mRegX, -f.mRegY, f.mWidth - f.mRegX, f.mHeight - f.mRegY);
}

TRect TAnimatedTexture::GetBounds() const {
  TRect bounds;
  for (int32_t i = 0; i < mDef->mFrameCount; ++i) bounds.SetUnion(bounds, GetFrameBounds(i));
  return bounds;
}

// The first anchor with the name wins. Either output may be null, and both stay untouched when the
// result is false.
bool TAnimatedTexture::FindAnchor(int32_t n, const TString& name, int32_t* x, int32_t* y) const {
  if (n < 0 || n >= mDef->mFrameCount) return false;
  for (const TAnimAnchor& anchor : mDef->mFrames[static_cast<size_t>(n)].mAnchors)
    if (anchor.mAnchorName == name) {
      if (x) *x = anchor.mAnchorX;
      if (y) *y = anchor.mAnchorY;
      return true;
    }
  return false;
}

bool TAnimatedTexture::GetAnchor(const TString& name, int32_t* x, int32_t* y) const {
  // With no current frame the index is -1, which FindAnchor answers with false.
  return FindAnchor(mDef->mFrameIndex, name, x, y);
}
