// CDisplay: the display's DirectDraw object, front and back surfaces and clipper, created full
// screen (flip chain, with retries over display devices) or windowed, and presentation.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/os/swdirectdraw.h"

class TDxHost;

class CDisplay {
 public:
  explicit CDisplay(TDxHost* host) : mHost(host) {}
  ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // The upper 16 bits of flags are the index of the display device to try (0 = the default).
  TSwResult CreateFullScreenDisplay(void* window, int32_t width, int32_t height, int32_t bpp, uint32_t flags);
  TSwResult CreateWindowedDisplay(void* window, void* clipWindow, int32_t width, int32_t height, bool videoMemory,
                                  bool childWindow);
  // Drops the display mode and exclusive cooperation, then every object.
  void DestroyObjects();
  // Windowed: the client area on the desktop; full screen: the whole screen.
  void UpdateBounds();
  // Stores the destination as the window rectangle and blits the back buffer's source to it.
  TSwResult PresentRect(const TSwRect& destination, const TSwRect& source);
  // Blit to the window or flip; restores lost surfaces; repeats while still drawing.
  TSwResult Present();

  TSwDirectDrawPtr GetDirectDraw() const { return mDirectDraw; }
  TSwSurfacePtr GetFrontBuffer() const { return m_pddsFrontBuffer; }
  TSwSurfacePtr GetBackBuffer() const { return m_pddsBackBuffer; }
  // A copy: the cursor thread reads it while the main thread updates it.
  TSwRect GetWindowRect() const;
  bool IsWindowed() const { return mWindowed; }
  bool WasCreated() const { return mCreated; }

 private:
  TDxHost* mHost;
  TSwDirectDrawPtr mDirectDraw;
  TSwSurfacePtr m_pddsFrontBuffer;
  TSwSurfacePtr m_pddsBackBuffer;
  TSwClipperPtr mClipper;
  void* mWindow = nullptr;
  mutable std::mutex mRectMutex;
  TSwRect mWindowRect;
  bool mWindowed = true;
  bool mCreated = false;
};
