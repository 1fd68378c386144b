// SDL2 presentation of the software device's front surface.
#include "platform/os/sdlpresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// The front surface is copied into a streaming texture, scaled to the largest size that keeps its
// proportions, and centred on black. Present uploads under the surface's pixel lock and remembers
// the surface and its version, which PresentIfChanged compares to skip needless work. The same
// letterbox calculation serves both drawing and the mouse, so a click lands on the pixel drawn
// under it.
TLetterbox SwComputeLetterbox(int32_t aw, int32_t ah, int32_t cw, int32_t ch) {
  TLetterbox box;
  if (aw <= 0 || ah <= 0 || cw <= 0 || ch <= 0) {
    box.mWidth = cw, box.mHeight = ch;
    return box;
  }
  // The tighter axis decides: 800 x 600 in 1920 x 1080 gives min(2.4, 1.8) = 1.8, so a picture of
  // 1440 x 1080 with 240 pixels of bar on each side.
  box.mScale = std::min(static_cast<double>(aw) / cw, static_cast<double>(ah) / ch);
  box.mWidth = static_cast<int32_t>(std::lround(cw * box.mScale));
  box.mHeight = static_cast<int32_t>(std::lround(ch * box.mScale));
  box.mOffsetX = std::floor((aw - box.mWidth) / 2.0);
  box.mOffsetY = std::floor((ah - box.mHeight) / 2.0);
  return box;
}

void SwAreaToCanvas(const TLetterbox& box, int32_t ax, int32_t ay, int32_t* cx, int32_t* cy) {
  const double s = box.mScale > 0 ? box.mScale : 1.0;
  // Floor rather than a cast keeps the left bar outside: with offset 240 and scale 1.8, x = 239
  // gives -1, where truncation would give 0.
  if (cx) *cx = static_cast<int32_t>(std::floor((ax - box.mOffsetX) / s));
  if (cy) *cy = static_cast<int32_t>(std::floor((ay - box.mOffsetY) / s));
}

TSdlPresenter::TSdlPresenter(SDL_Window* window) : mWindow(window) {
  if (!mWindow) return;
  // A renderer already attached to the window is taken over, and the destructor destroys it like
  // one created here.
  mRenderer = SDL_GetRenderer(mWindow);
  if (!mRenderer) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED);
  if (!mRenderer) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
}

TSdlPresenter::~TSdlPresenter() {
  // The texture goes first, since destroying the renderer frees its textures too.
  if (mTexture) SDL_DestroyTexture(mTexture);
  if (mRenderer) SDL_DestroyRenderer(mRenderer);
}

bool TSdlPresenter::EnsureTexture(int32_t width, int32_t height, uint32_t format) {
  if (mTexture && width == mTextureWidth && height == mTextureHeight && format == mTextureFormat) return true;
  // After a failed creation mTexture is null, so the next call tries again whatever the remembered
  // size.
  if (mTexture) SDL_DestroyTexture(mTexture);
  mTexture = SDL_CreateTexture(mRenderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!mTexture) return false;
  SDL_SetTextureBlendMode(mTexture, SDL_BLENDMODE_NONE);
  mTextureWidth = width, mTextureHeight = height, mTextureFormat = format;
  return true;
}

bool TSdlPresenter::Present(TSwSurface& front) {
  if (!mRenderer) return false;
  const TSwFormatKind kind = SwClassify(front.Format());
  uint32_t sdlFormat;
  switch (kind) {
    case kFmtX8R8G8B8: case kFmtA8R8G8B8: sdlFormat = SDL_PIXELFORMAT_RGB888; break;
    case kFmtR5G6B5: sdlFormat = SDL_PIXELFORMAT_RGB565; break;
    case kFmtX1R5G5B5: case kFmtA1R5G5B5: sdlFormat = SDL_PIXELFORMAT_RGB555; break;
    case kFmtA4R4G4B4: sdlFormat = SDL_PIXELFORMAT_ARGB4444; break;
    default: return false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(front.PixelMutex());
    if (!EnsureTexture(front.Width(), front.Height(), sdlFormat)) return false;
    SDL_UpdateTexture(mTexture, nullptr, front.Bits(), front.Pitch());
    mLastSurface = &front;
    // Read under the same lock as the upload, so the version matches the copied pixels for writers
    // that hold this mutex.
    mLastVersion = front.Version();
  }
  mCanvasWidth = front.Width(), mCanvasHeight = front.Height();
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(mRenderer, &ow, &oh);
  const TLetterbox box = SwComputeLetterbox(ow, oh, mCanvasWidth, mCanvasHeight);
  // Whole-number scales keep sharp pixels (2.0 uses nearest); others, such as 1.8, are smoothed.
  const bool integral = std::fabs(box.mScale - std::round(box.mScale)) < 1e-9;
  SDL_SetTextureScaleMode(mTexture, integral ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
  SDL_RenderClear(mRenderer);
  SDL_Rect dst{static_cast<int>(box.mOffsetX), static_cast<int>(box.mOffsetY), box.mWidth, box.mHeight};
  SDL_RenderCopy(mRenderer, mTexture, nullptr, &dst);
  SDL_RenderPresent(mRenderer);
  return true;
}

bool TSdlPresenter::PresentIfChanged(TSwSurface& front) {
  if (mLastSurface == &front && front.Version() == mLastVersion) return false;
  return Present(front);
}

void TSdlPresenter::WindowToCanvas(int32_t wx, int32_t wy, int32_t* cx, int32_t* cy) const {
  int w = 0, h = 0;
  // The mouse is reported in window units, which can differ from the renderer's output pixels on
  // high-density displays, so the letterbox is computed again for the window size.
  if (mWindow) SDL_GetWindowSize(mWindow, &w, &h);
  SwAreaToCanvas(SwComputeLetterbox(w, h, mCanvasWidth, mCanvasHeight), wx, wy, cx, cy);
}
