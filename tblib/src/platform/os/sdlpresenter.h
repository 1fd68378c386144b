// Shows the software device's front surface in an SDL2 window: uploads it to a streaming texture
// and scales it with letterboxing; maps window mouse positions back to the canvas.
#pragma once

#include <cstdint>

#include "platform/os/swsurface.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// The letterbox placement of a canvas inside an area: scale and offset.
struct TLetterbox {
  double mScale = 1.0;
  double mOffsetX = 0, mOffsetY = 0;
  int32_t mWidth = 0, mHeight = 0;  // the picture's size in the area
};
TLetterbox SwComputeLetterbox(int32_t areaWidth, int32_t areaHeight, int32_t canvasWidth, int32_t canvasHeight);
// Area position to canvas position (floor); positions in the bars map outside the canvas.
void SwAreaToCanvas(const TLetterbox& box, int32_t ax, int32_t ay, int32_t* cx, int32_t* cy);

class TSdlPresenter {
 public:
  explicit TSdlPresenter(SDL_Window* window);
  ~TSdlPresenter();
  TSdlPresenter(const TSdlPresenter&) = delete;
  TSdlPresenter& operator=(const TSdlPresenter&) = delete;

  // Uploads the whole front surface and shows it; false when nothing could be shown.
  bool Present(TSwSurface& front);
  // Presents again only when the surface changed since the last upload (the cursor thread draws
  // on it between frames).
  bool PresentIfChanged(TSwSurface& front);
  // Window coordinates (as SDL reports the mouse) to canvas pixels of the last presented size
  // (800 x 600 before the first present).
  void WindowToCanvas(int32_t wx, int32_t wy, int32_t* cx, int32_t* cy) const;
  bool HasRenderer() const { return mRenderer != nullptr; }

 private:
  bool EnsureTexture(int32_t width, int32_t height, uint32_t sdlFormat);

  SDL_Window* mWindow;
  SDL_Renderer* mRenderer = nullptr;
  SDL_Texture* mTexture = nullptr;
  int32_t mTextureWidth = 0, mTextureHeight = 0;
  uint32_t mTextureFormat = 0;
  int32_t mCanvasWidth = 800, mCanvasHeight = 600;
  const TSwSurface* mLastSurface = nullptr;
  uint32_t mLastVersion = 0;
};
