// TTexture: the engine's picture asset, shared by cache key, with its device data TTextureData.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "asset.h"
#include "displayhandler.h"
#include "tstring.h"

struct TRect;
class TTexture;
typedef boost::shared_ptr<TTexture> TTexturePtr;

struct TPointF {
  float x = 0, y = 0;
};

// The device side of a texture. The texture reads the fields directly.
class TTextureData {
 public:
  // Flag bits.
  enum : uint8_t {
    kRenderTarget = 0x01,    // the surface can be drawn into
    kAlpha = 0x02,           // the surface has an alpha channel
    kAlphaFromImage = 0x04,  // alpha is present when the image file has alpha
    kMipmaps = 0x08,         // mipmapped surface
    kSimple = 0x10,          // plain surface without the texture-format search
    kSlow = 0x20,            // a simple texture in system memory
    kPalettized = 0x40       // 8-bit palettized surface
  };

  virtual ~TTextureData() = default;
  virtual void ReleaseSurface() = 0;
  virtual bool Restore() = 0;
  // mask: empty for none.
  virtual bool Load(const TString& name, const TString& mask) = 0;
  virtual bool CreateSurface(int32_t width, int32_t height) = 0;
  virtual void DrawFast(int32_t x, int32_t y, const TRect* source, TTexture* destination) = 0;
  virtual void Draw(float x, float y, float alpha, float scale, const TRect* source) = 0;
  // matrix: 2 x 2 (a, b, c, d) or null.
  virtual void DrawSprite(const TPointF& position, float alpha, float scaleX, float scaleY, float angle,
                          const TPointF* pivot, const TDisplayColor* color, int32_t flags, const float* matrix) = 0;
  virtual void Clear() = 0;
  // 32-bit pixels: alpha in the top byte, then red, green, blue.
  virtual bool Lock(uint32_t** pixels, int32_t* width, int32_t* height, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
  virtual void GetSurfaceSize(int32_t* width, int32_t* height) = 0;
  virtual void LoadPalette(const TString& name) = 0;

  bool IsAlpha() const { return (mFlags & kAlpha) != 0; }
  bool IsPalettized() const { return (mFlags & kPalettized) != 0; }

  TString mFileName;      // as given to the loader, options included; empty for blank textures
  TString mMaskFileName;  // empty when none
  int32_t mWidth = 0;     // image size
  int32_t mHeight = 0;
  uint8_t mFlags = 0;
};

class TTexture : public TAsset {
  TB_ASSET_CLASS(TTexture, TAsset)

 public:
  // Get flags.
  enum : int32_t { kGetMipmaps = 1, kGetAlpha = 2, kGetNoAlpha = 4 };
  // DrawSprite flags.
  enum : int32_t { kMirrorX = 1, kMirrorY = 2 };

  ~TTexture() override;

  static TTexturePtr Get(const TString& fileName, int32_t flags = 0);
  static TTexturePtr GetWithMask(const TString& fileName, const TString& maskName, int32_t flags = 0);
  static TTexturePtr GetSimple(const TString& fileName);
  static TTexturePtr Create(int32_t width, int32_t height, bool alpha);
  static TTexturePtr CreateRenderTarget(int32_t width, int32_t height);
  // Constructs and registers a texture; an empty key becomes a unique "%x:tex:r" key.
  static TTexturePtr CreateRegistered(const TString& key);
  static TString MakeTextureKey(const TString& name, bool alpha, bool mipmaps, bool simple);
  static TString MakeMaskedTextureKey(const TString& name, const TString& mask, bool mipmaps, bool simple);
  TString MakeUniqueKey() const;

  void Release() override { ReleaseSurface(); }
  void Restore() override;
  virtual void ReleaseSurface();
  virtual void DrawSprite(const TPointF& position, float alpha, float scaleX, float scaleY, float angle,
                          const TPointF* pivot, const TDisplayColor* color, int32_t flags);
  virtual void DrawSprite(const TPointF& position, float alpha, float scale, float angle, const TPointF* pivot,
                          int32_t flags);
  virtual void DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags);
  virtual void Draw(float x, float y, float alpha = 1.0f, float scale = 1.0f, const TRect* source = nullptr);
  virtual void DrawFast(int32_t x, int32_t y, const TRect* source = nullptr, TTexture* destination = nullptr);
  virtual void LoadPalette(const TString& name);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  void GetSurfaceSize(int32_t* width, int32_t* height) const;
  bool IsSimple() const;
  TString GetName() const;
  bool Lock(uint32_t** pixels, int32_t* width, int32_t* height, int32_t* pitch);
  void Unlock();
  void Clear();
  TTextureData* GetData() const { return mData; }

 protected:
  TTexture();
  // Whether drawing is allowed now; logs the assertion text when outside 2D.
  bool CanDraw(const char* assertion) const;

  TTextureData* mData = nullptr;

 private:
  bool mRegisteredUnique = false;
  TString mKey;
};
