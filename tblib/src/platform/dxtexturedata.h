// TDxTextureData: the device side of a texture on the software device: one surface, built from
// image files with "?" options, drawn as quads, copied, locked, recoloured and rebuilt after a reset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "imagereaders.h"
#include "platform/os/swformat.h"
#include "platform/os/swsurface.h"
#include "texture.h"

class TDxDisplayHandler;
struct TDxDisplayHandlerData;

// Options of a texture file name: the flags they set and the palette file they name.
struct TTextureOptions {
  uint8_t mFlags = 0;
  TString mPaletteName;  // resolved through the data files; empty when none or missing
};
// Parses the text after the first "?" (each option word found by substring search).
TTextureOptions ParseTextureOptions(const TString& options);

class TDxTextureData : public TTextureData {
 public:
  using TPaletteTable = std::vector<uint32_t>;  // 256 ARGB entries

  TDxTextureData() = default;
  ~TDxTextureData() override;

  void ReleaseSurface() override;
  bool Restore() override;
  bool Load(const TString& name, const TString& mask) override;
  bool CreateSurface(int32_t width, int32_t height) override;
  void DrawFast(int32_t x, int32_t y, const TRect* source, TTexture* destination) override;
  void Draw(float x, float y, float alpha, float scale, const TRect* source) override;
  void DrawSprite(const TPointF& position, float alpha, float scaleX, float scaleY, float angle, const TPointF* pivot,
                  const TDisplayColor* color, int32_t flags, const float* matrix) override;
  void Clear() override;
  bool Lock(uint32_t** pixels, int32_t* width, int32_t* height, int32_t* pitch) override;
  void Unlock() override;
  void GetSurfaceSize(int32_t* width, int32_t* height) override;
  void LoadPalette(const TString& name) override;

  const TSwSurfacePtr& GetSurface() const { return mSurface; }
  int32_t GetPaddingX() const { return mPaddingX; }
  int32_t GetPaddingY() const { return mPaddingY; }
  int32_t GetSurfaceWidth() const { return mSurfaceWidth; }
  int32_t GetSurfaceHeight() const { return mSurfaceHeight; }
  bool IsMadeByD3dx() const { return mMadeByD3dx; }
  const TPaletteTable* GetCurrentPalette() const { return mCurrentPalette; }

  // Forgets the alpha texture format chosen by the last search (at every display set-up).
  static void ForgetAlphaFormat();

 private:
  bool LoadResolved(const TString& name, const TString& mask);
  bool WritePixels(const uint8_t* bgra, int32_t rowPixels, int32_t width, int32_t height, bool allowD3dx);
  bool CreatePlainSurface(int32_t width, int32_t height);
  bool CreateAlphaSurface(int32_t width, int32_t height, uint32_t caps);
  bool CreateD3dxSurface(int32_t width, int32_t height);
  void ReadSurfaceSize();
  void DrawQuad(float x1, float y1, float x2, float y2, float u2, float v2, float alpha, const TDisplayColor* color,
                bool filtered, const float* corners);

  TSwSurfacePtr mSurface;
  int32_t mMipLevels = 0;  // -1 for a mipmapped surface made by D3DX
  int32_t mSurfaceWidth = 0;
  int32_t mSurfaceHeight = 0;
  int32_t mPaddingX = 0;
  int32_t mPaddingY = 0;
  bool mMadeByD3dx = false;
  TPaletteTable* mCurrentPalette = nullptr;
  std::map<TString, std::unique_ptr<TPaletteTable>> mPalettes;  // "default" is the image's own
  std::vector<uint32_t> mLockCopy;                              // while locked through a conversion
  bool mLockedThroughCopy = false;
};

// The installed software display handler and its data; null when another handler (or none) is in.
TDxDisplayHandler* DxHandler();
TDxDisplayHandlerData* DxHandlerData();
