// TTexture: getters and cache keys, the asset lifecycle and the drawing entry points.
#include "texture.h"

#include "debug.h"
#include "displayhandler.h"
#include "platform.h"

namespace {
// Wraps the display handler's texture data and shares textures through the asset registry. The
// loading functions build a key from the file name and options, return a registered texture if
// there is one, and otherwise register a new object, set its flags and load it. Textures made from
// a size instead of a file get a key built from their own address. The drawing calls first pass
// through CanDraw, which requires data and an open 2D section. Without data, the getters return
// zeros and the other forwarding calls do nothing or return false.
TDisplayHandler* Handler() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetDisplayHandler() : nullptr;
}

// Also false when there is no platform, so drawing is refused then as well.
bool In2d() {
  TPlatform* platform = GetPlatform();
  return platform && platform->IsIn2d();
}
}  // namespace

TTexture::TTexture() {
  // Without a display handler no data object is made, which is why the methods below test mData
  // first.
  if (TDisplayHandler* handler = Handler()) mData = handler->CreateTextureData();
}

TTexture::~TTexture() {
  // A unique key holds this object's address, which the allocator may hand out again, so the entry
  // is taken out before the memory goes. This has to come before the delete, because the test
  // reads mFileName from the data.
  if (mData && mData->mFileName.IsEmpty() && mRegisteredUnique) {
    if (TAssetRegistry* registry = GetAssetRegistry()) registry->Remove(mKey);
  }
  delete mData;
  mData = nullptr;
}

// Options become part of the key so that one file loaded in two ways gives two entries. The name
// "a.png" with alpha and mipmaps becomes "a.png:a:m:tex".
TString TTexture::MakeTextureKey(const TString& name, bool alpha, bool mipmaps, bool simple) {
  TString key = name;
  if (alpha) key += TString(":a");
  if (mipmaps) key += TString(":m");
  if (simple) key += TString(":s");
  key += TString(":tex");
  return key;
}

// There is no alpha mark here because GetWithMask sets kAlpha on each texture it makes. The name
// "a" with mask "b" and mipmaps gives "a:b:m:tex".
TString TTexture::MakeMaskedTextureKey(const TString& name, const TString& mask, bool mipmaps, bool simple) {
  TString key = name + TString(":") + mask;
  if (mipmaps) key += TString(":m");
  if (simple) key += TString(":s");
  key += TString(":tex");
  return key;
}

// The full address: keys of two live textures never collide, also on 64-bit.
TString TTexture::MakeUniqueKey() const {
  return TString::Format("%llx:tex:r", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
}

TTexturePtr TTexture::CreateRegistered(const TString& key) {
  TTexturePtr texture(new TTexture());
  texture->mKey = key;
  // An empty key asks for a unique one. It can only be made once the object exists, since it is
  // built from the address, and the flag tells the destructor to remove it.
  if (key.IsEmpty()) {
    texture->mKey = texture->MakeUniqueKey();
    texture->mRegisteredUnique = true;
  }
  if (TAssetRegistry* registry = GetAssetRegistry()) registry->Set(texture->mKey, texture);
  return texture;
}

TTexturePtr TTexture::Get(const TString& fileName, int32_t flags) {
  TString key = MakeTextureKey(fileName, (flags & kGetAlpha) != 0, (flags & kGetMipmaps) != 0, false);
  // A hit is returned as it stands, without loading the file again.
  if (TTexturePtr cached = GetAsset<TTexture>(key)) return cached;
  TTexturePtr texture = CreateRegistered(key);
  if (!texture->mData) return TTexturePtr();
  uint8_t dataFlags = 0;
  // kGetAlpha wins if both alpha flags are given. With neither, kAlphaFromImage is set; with
  // kGetNoAlpha alone, no alpha flag is.
  if (flags & kGetAlpha) dataFlags = TTextureData::kAlpha;
  else if (!(flags & kGetNoAlpha)) dataFlags = TTextureData::kAlphaFromImage;
  if (flags & kGetMipmaps) dataFlags |= TTextureData::kMipmaps;
  // Load is passed only file names, so the caller's choices have to be in mFlags before the call.
  texture->mData->mFlags = dataFlags;
  if (!texture->mData->Load(fileName, TString())) return TTexturePtr();
  return texture;
}

TTexturePtr TTexture::GetWithMask(const TString& fileName, const TString& maskName, int32_t flags) {
  // The mask name is part of the key, so one image under two masks gives two textures.
  TString key = MakeMaskedTextureKey(fileName, maskName, (flags & kGetMipmaps) != 0, false);
  if (TTexturePtr cached = GetAsset<TTexture>(key)) return cached;
  TTexturePtr texture = CreateRegistered(key);
  if (!texture->mData) return TTexturePtr();
  texture->mData->mFlags = TTextureData::kAlpha | ((flags & kGetMipmaps) ? TTextureData::kMipmaps : 0);
  if (!texture->mData->Load(fileName, maskName)) return TTexturePtr();
  return texture;
}

TTexturePtr TTexture::GetSimple(const TString& fileName) {
  // The ":s" mark keeps a simple texture apart from one that Get loads from the same file.
  TString key = MakeTextureKey(fileName, false, false, true);
  if (TTexturePtr cached = GetAsset<TTexture>(key)) return cached;
  TTexturePtr texture = CreateRegistered(key);
  if (!texture->mData) return TTexturePtr();
  texture->mData->mFlags = TTextureData::kSimple | TTextureData::kAlphaFromImage;
  if (!texture->mData->Load(fileName, TString())) return TTexturePtr();
  return texture;
}

TTexturePtr TTexture::Create(int32_t width, int32_t height, bool alpha) {
  // The empty key gives each call its own texture, even when size and alpha are the same.
  TTexturePtr texture = CreateRegistered(TString());
  if (!texture->mData) return TTexturePtr();
  texture->mData->mFlags = alpha ? TTextureData::kAlpha : 0;
  // A surface that cannot be made gives a null pointer, not a texture without pixels.
  if (!texture->mData->CreateSurface(width, height)) return TTexturePtr();
  return texture;
}

TTexturePtr TTexture::CreateRenderTarget(int32_t width, int32_t height) {
  TTexturePtr texture = CreateRegistered(TString());
  if (!texture->mData) return TTexturePtr();
  // A render target also counts as simple, so IsSimple returns true for it. No alpha flag is set.
  texture->mData->mFlags = TTextureData::kRenderTarget | TTextureData::kSimple;
  if (!texture->mData->CreateSurface(width, height)) return TTexturePtr();
  return texture;
}

void TTexture::ReleaseSurface() {
  if (mData) mData->ReleaseSurface();
}

void TTexture::Restore() {
  if (mData) mData->Restore();
}

// Missing data returns false silently, while a call outside the 2D section is logged. The message
// comes from the caller, so the log names the entry point that was misused.
bool TTexture::CanDraw(const char* assertion) const {
  if (!mData) return false;
  if (!In2d()) {
    LogPrintf("ASSERT(%s) FAILED!! %s, %d", assertion, __FILE__, __LINE__);
    return false;
  }
  return true;
}

void TTexture::DrawSprite(const TPointF& position, float alpha, float scaleX, float scaleY, float angle,
                          const TPointF* pivot, const TDisplayColor* color, int32_t flags) {
  if (!CanDraw("false&&\"Attempt to call TTexture::DrawSprite outside of Begin2d/End2d\"")) return;
  mData->DrawSprite(position, alpha, scaleX, scaleY, angle, pivot, color, flags, nullptr);
}

void TTexture::DrawSprite(const TPointF& position, float alpha, float scale, float angle, const TPointF* pivot,
                          int32_t flags) {
  TDisplayColor white{1, 1, 1, 1};
  // One scale serves both axes, and a colour of all ones is passed along. The call ends in the
  // full overload, which makes the CanDraw check.
  DrawSprite(position, alpha, scale, scale, angle, pivot, &white, flags);
}

void TTexture::DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) {
  // The null pivot leaves the choice of the turning point to the texture data.
  DrawSprite(TPointF{x, y}, alpha, scale, angle, nullptr, flags);
}

void TTexture::Draw(float x, float y, float alpha, float scale, const TRect* source) {
  if (!CanDraw("false&&\"Attempt to call TTexture::Draw outside of Begin2d/End2d\"")) return;
  mData->Draw(x, y, alpha, scale, source);
}

void TTexture::DrawFast(int32_t x, int32_t y, const TRect* source, TTexture* destination) {
  if (!CanDraw("false&&\"Attempt to call TTexture::DrawFast outside of Begin2d/End2d\"")) return;
  if (destination) {
    // A mismatch in alpha is logged and the copy still goes ahead. A destination without data
    // skips this comparison but is passed on all the same.
    if (destination->mData && destination->mData->IsAlpha() != mData->IsAlpha())
      LogPrintf("ASSERT(%s) FAILED!! %s, %d",
                "_dst->mData->mbAlpha == mData->mbAlpha && \"Alpha of source and destination must match in DrawFast\"",
                __FILE__, __LINE__);
  } else if (mData->IsAlpha()) {
    LogPrintf("ASSERT(%s) FAILED!! %s, %d",
              "!mData->mbAlpha && \"DrawFast to the screen must be done from a surface without alpha.\"", __FILE__,
              __LINE__);
  }
  // A null destination stands for the screen, for which the source is expected to have no alpha.
  mData->DrawFast(x, y, source, destination);
}

void TTexture::LoadPalette(const TString& name) {
  if (!mData) return;
  // Only reports the wrong kind of texture; the palette is still passed on.
  if (!mData->IsPalettized())
    LogPrintf("ASSERT(%s) FAILED!! %s, %d",
              "mData->mbPalettized && \"TTexture::LoadPalette can only be called on palettized textures!\"", __FILE__,
              __LINE__);
  mData->LoadPalette(name);
}

int32_t TTexture::GetWidth() const { return mData ? mData->mWidth : 0; }
int32_t TTexture::GetHeight() const { return mData ? mData->mHeight : 0; }

void TTexture::GetSurfaceSize(int32_t* width, int32_t* height) const {
  if (mData) {
    mData->GetSurfaceSize(width, height);
    return;
  }
  // Either pointer may be null here, so a caller can ask for one dimension alone.
  if (width) *width = 0;
  if (height) *height = 0;
}

bool TTexture::IsSimple() const { return mData && (mData->mFlags & TTextureData::kSimple); }

TString TTexture::GetName() const {
  // The dot is there even without a mask: "a.png" gives "a.png." and a texture without data gives
  // ".".
  return mData ? mData->mFileName + TString(".") + mData->mMaskFileName : TString(".");
}

bool TTexture::Lock(uint32_t** pixels, int32_t* width, int32_t* height, int32_t* pitch) {
  // Without data this returns false and leaves the output values untouched, so callers must test
  // the result before using them.
  return mData && mData->Lock(pixels, width, height, pitch);
}

void TTexture::Unlock() {
  if (mData) mData->Unlock();
}

void TTexture::Clear() {
  if (mData) mData->Clear();
}
