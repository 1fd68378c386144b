// TAnimatedTexture: a texture whose picture is the current frame of an animation file, shared by
// every user of the file through the asset registry.
#pragma once

#include <boost/shared_ptr.hpp>

#include "animationdef.h"
#include "rect.h"
#include "texture.h"

class TAnimatedTexture;
typedef boost::shared_ptr<TAnimatedTexture> TAnimatedTexturePtr;

// a + ":" + b + ":" + c: the cache key of a file with its image and mask overrides.
TString MakeAnimationKey(const TString& a, const TString& b, const TString& c);
// The shared texture of the file with the overrides (empty strings for none); empty on failure.
TAnimatedTexturePtr GetAnimatedTexture(const TString& name, const TString& image, const TString& mask);

class TAnimatedTexture : public TTexture {
 public:
  static TAssetClassId ClassId() { return reinterpret_cast<TAssetClassId>(&TAnimatedTexture::ClassId); }
  bool IsKindOf(TAssetClassId id) const override { return id == ClassId() || TAsset::IsKindOf(id); }

  ~TAnimatedTexture() override;
  void Restore() override;
  using TTexture::DrawSprite;
  // Draws the current frame; without a hotspot the frame's registration point lands on the position.
  void DrawSprite(const TPointF& position, float alpha, float scale, float angle, const TPointF* pivot,
                  int32_t flags) override;
  void DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) override;
  void Draw(float x, float y, float alpha = 1.0f, float scale = 1.0f, const TRect* source = nullptr) override;
  void DrawFast(int32_t x, int32_t y, const TRect* source = nullptr, TTexture* destination = nullptr) override;
  void LoadPalette(const TString& name) override;

  bool Load(const TString& image, const TString& mask);
  bool LoadXml(const TString& path);
  bool LoadBinary(const TString& path);
  bool LoadTextures();
  void BuildDefaultScript() { mDef->BuildDefaultScript(); }
  // Copies the current frame into the surface when another picture is there; false when the
  // current frame shows nothing.
  bool SelectFrame();

  int32_t GetFrameCount() const { return mDef->mFrameCount; }
  int32_t GetFrame() const { return mDef->mFrameIndex; }
  // -1 <= n < frame count; anything else is ignored.
  void SetFrame(int32_t n);
  const TString& GetScript() const { return mDef->mScriptText; }
  void GetRegistration(int32_t* x, int32_t* y) const;
  TRect GetFrameBounds(int32_t n) const;
  TRect GetBounds() const;
  bool FindAnchor(int32_t n, const TString& name, int32_t* x, int32_t* y) const;
  bool GetAnchor(const TString& name, int32_t* x, int32_t* y) const;
  const TAnimationDef& GetDef() const { return *mDef; }

 private:
  explicit TAnimatedTexture(const TString& fileName);
  friend TAnimatedTexturePtr GetAnimatedTexture(const TString&, const TString&, const TString&);
  const TAnimFrame* CurrentFrame() const;

  TAnimationDef* mDef;
};
