// The software cursor of TDXContext: drawn by the cursor thread on the front surface and into
// every presented frame, with the pixels under it saved and put back; presentation.
#include <algorithm>
#include <atomic>

#include "debug.h"
#include "platform/directx.h"
#include "platform/dxcontext.h"
#include "platform/dxhost.h"
#include "platform/dxtexturelink.h"
#include "tasks.h"

namespace {

// Re-entry guard of RestoreMouseImage (process-wide).
std::atomic<bool> gRestoringMouseImage{false};

// The restore task: restores the cursor picture after a display restore, while its context lives.
class TCursorRestoreTask : public TTask {
 public:
  explicit TCursorRestoreTask(std::shared_ptr<TDXContext*> context) : mContext(std::move(context)) {}
  bool Run() override {
    // The cell is shared with the context, whose destructor nulls it, so the task holds no pointer
    // that can dangle.
    if (*mContext) (*mContext)->RestoreMouseImage();
    return *mContext != nullptr;
  }

 private:
  std::shared_ptr<TDXContext*> mContext;
};

bool Overlap(const TSwRect& a, const TSwRect& b, TSwRect* out) {
  // Right and bottom are exclusive, so rectangles that only touch do not overlap: 0..10 and 10..20
  // give left 10, right 10 and false. The output is written even then and may be inverted.
  TSwRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (out) *out = r;
  return r.left < r.right && r.top < r.bottom;
}

TSwRect Offset(TSwRect r, int32_t dx, int32_t dy) {
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  return r;
}

}  // namespace

void TDXContext::ResetCursorState() {
  // With mShown false, a DrawCursor call without a position leaves the screen without a cursor
  // until a call with an explicit position sets it again.
  mShown = false;
  mCursorDrawn = false;
  mSaveIndex = 0;
  mMouseX = mMouseY = -1;
  mDrawnX = mDrawnY = -1;
  mDrawnRect = TSwRect{};
}

void TDXContext::RecomputeMousePosition() {
  int32_t x = 0, y = 0;
  mHost->GetMouseCanvas(&x, &y);
  float scale = mHost->HostScale();
  if (scale <= 0.0f) scale = 1.0f;  // a zero-width host
  // Turns host pixels into canvas units: 400 at scale 0.5 is 800. The cast drops the fraction.
  mMouseX = static_cast<int32_t>(x / scale);
  mMouseY = static_cast<int32_t>(y / scale);
}

TDisplayPoint TDXContext::GetMousePosition() {
  TMouseMutexLock lock(mMouseMutex, true);
  RecomputeMousePosition();
  return TDisplayPoint{mMouseX, mMouseY};
}

void TDXContext::UpdateWindowBounds() {
  TMouseMutexLock lock(mMouseMutex, true);
  // A copy, because UpdateBounds can change the rectangle and the old one is needed for the
  // comparison.
  const TSwRect old = mDisplay.GetWindowRect();
  mDisplay.UpdateBounds();
  const TSwRect& now = mDisplay.GetWindowRect();
  if (old.left != now.left || old.top != now.top || old.right != now.right || old.bottom != now.bottom) {
    // The saved pixels belong to the window's former place. Putting them back at the new one would
    // leave a wrong patch, so they are forgotten rather than restored.
    mCursorDrawn = false;
    RecomputeMousePosition();
  }
}

bool TDXContext::HideSystemCursor() {
  if (!HasCursorPicture()) return false;
  mHost->ShowSystemCursor(false);
  return true;
}

// Cursor rectangle at window-relative (mx, my), clipped to `area` (window-relative too).
bool TDXContext::CursorRects(int32_t mx, int32_t my, bool toBackBuffer, const TSwRect& area, TSwRect* dst,
                             TSwRect* src) const {
  float scale = mHost->HostScale();
  if (scale <= 0.0f) scale = 1.0f;
  const bool hosted = mHost->IsHosted();
  const int32_t ox = hosted ? static_cast<int32_t>(mHotX * scale + 0.5f) : mHotX.load();
  const int32_t oy = hosted ? static_cast<int32_t>(mHotY * scale + 0.5f) : mHotY.load();
  // The hot spot is stored negated, so it is added: unhosted, a mouse at 100 with hot spot 5 puts
  // the left edge at 95.
  TSwRect r{mx + ox, my + oy, mx + ox + mCursorWidth, my + oy + mCursorHeight};
  TSwRect s{0, 0, mCursorWidth, mCursorHeight};
  TSwRect c;
  if (!Overlap(r, area, &c)) return false;
  const float div = toBackBuffer && hosted ? scale : 1.0f;
  // Whatever is clipped off the target is also cut from the picture, which keeps it from shifting
  // or stretching. Unscaled, a left edge at -5 against an area starting at 0 makes the source
  // start at 5.
  s.left += static_cast<int32_t>((c.left - r.left) / div);
  s.top += static_cast<int32_t>((c.top - r.top) / div);
  s.right -= static_cast<int32_t>((r.right - c.right) / div);
  s.bottom -= static_cast<int32_t>((r.bottom - c.bottom) / div);
  *dst = c;
  *src = s;
  // Rounding can leave no source pixels even when the target rectangle has some, so the source is
  // tested as well.
  return s.left < s.right && s.top < s.bottom;
}

// Draws into the back buffer for Present and straight onto the front surface otherwise; -1, -1
// stands for the mouse's own position. Two save-unders take turns: the idle one receives the
// pixels under the new cursor while the current one still holds those under the old. The index
// flips once the blits are through, so an early return leaves the current save-under in its role.
TDisplayPoint TDXContext::DrawCursor(int32_t x, int32_t y, bool fromPresent) {
  // After a lost surface nothing is drawn until RestoreMouseImage has run.
  if (mRestoreNeeded.load() || !mHost->IsActive()) return TDisplayPoint{mMouseX, mMouseY};
  const bool explicitPos = x != -1 || y != -1;
  const TSwRect window = mDisplay.GetWindowRect();
  if (!fromPresent) {
    // The stand-in answers a system version below 6: explicit positions are drawn in a window too.
    const int32_t px = explicitPos ? x : mMouseX.load(), py = explicitPos ? y : mMouseY.load();
    const int32_t left = px + mHotX + window.left, top = py + mHotY + window.top;
    // A cursor crossing the desktop's edge is left to the next full redraw: on a 1920-wide
    // desktop, left 1900 plus width 32 is 1932. The cursor is likewise not drawn directly when its
    // save-unders could not be made.
    const bool leaves = left < 0 || top < 0 || left + mCursorWidth > mDesktopWidth || top + mCursorHeight > mDesktopHeight;
    if (mCursorDisabled || leaves) {
      if (explicitPos) {
        RecomputeMousePosition();
        // Set here because Present passes no position, and DrawCursor stops before the picture
        // while mShown is false.
        mShown = true;
      }
      mHost->RequestFullRedraw();
      return TDisplayPoint{mMouseX, mMouseY};
    }
  }
  // A call with neither a position nor a Present behind it waits about 5 ms at most and then gives
  // up, so a long Present cannot hold it up.
  TMouseMutexLock lock(mMouseMutex, fromPresent || explicitPos);
  if (!lock.Locked()) return TDisplayPoint{x, y};
  if (x == -1) RecomputeMousePosition();
  if (!mCursorSurface || mCursorWidth <= 0 || mCursorHeight <= 0) return TDisplayPoint{x, y};

  TSwSurfacePtr target;
  if (fromPresent) {
    target = mDisplay.GetBackBuffer();
    // The back buffer holds a new frame without a cursor, so there is nothing to put back; leaving
    // this set would make step 2 copy old pixels into it.
    mCursorDrawn = false;
  } else {
    TSwSurfacePtr front = mDisplay.GetFrontBuffer();
    // In full screen the front surface is left alone unless its flip status is kSwOk.
    if (front && (mDisplay.IsWindowed() || front->GetFlipStatus() == kSwOk)) target = front;
  }
  const int32_t mx = explicitPos && !fromPresent ? x : mMouseX.load();
  const int32_t my = explicitPos && !fromPresent ? y : mMouseY.load();
  if (!target) return TDisplayPoint{mMouseX, mMouseY};
  // Nothing to do when the cursor is already drawn at this very place; Present is exempt, since
  // its frame is new.
  if (!(mx != mDrawnX || my != mDrawnY || !mCursorDrawn || fromPresent || !mShown))
    return TDisplayPoint{mMouseX, mMouseY};

  const bool windowed = mDisplay.IsWindowed();
  const int32_t winW = window.right - window.left, winH = window.bottom - window.top;
  // A window's front surface is the whole desktop, so drawing outside the window would paint over
  // other programs.
  if (!fromPresent && windowed && (mx < 0 || my < 0 || mx >= winW || my >= winH)) {
    EraseCursor();
    RecomputeMousePosition();
    return TDisplayPoint{mMouseX, mMouseY};
  }
  float scale = mHost->HostScale();
  if (scale <= 0.0f) scale = 1.0f;
  const TSwRect area = fromPresent ? TSwRect{0, 0, static_cast<int32_t>(800 * scale + 0.5f), static_cast<int32_t>(600 * scale + 0.5f)}
                                   : TSwRect{0, 0, winW, winH};
  // Window-relative rectangles; the front surface of a window is addressed in desktop pixels.
  const int32_t tx = !fromPresent && windowed ? window.left : 0, ty = !fromPresent && windowed ? window.top : 0;
  TSwRect dst, src;
  if (!CursorRects(mx, my, fromPresent, area, &dst, &src)) return TDisplayPoint{mMouseX, mMouseY};
  const int32_t other = 1 - mSaveIndex;
  if (!mSaveUnder[other] || !mSaveUnder[mSaveIndex]) return TDisplayPoint{mMouseX, mMouseY};

  // 1. Save what the new cursor will cover.
  const TSwRect saveRect{0, 0, dst.right - dst.left, dst.bottom - dst.top};
  const TSwRect targetRect = Offset(dst, tx, ty);
  TSwResult hr = mSaveUnder[other]->Blt(&saveRect, target.get(), &targetRect, kBltWait);
  if (hr == kSwErrSurfaceLost) {
    // The flag stops further drawing until the next Present or restore task runs
    // RestoreMouseImage. The saved pixels no longer match the surface, so the cursor also counts
    // as not drawn.
    mRestoreNeeded = true;
    mCursorDrawn = false;
    return TDisplayPoint{mMouseX, mMouseY};
  }
  DXCHECK(hr);
  // 2. Put back what the old cursor covered.
  if (mCursorDrawn) {
    // Saved pixels start at 0, 0 of the save-under, whatever part of the cursor was clipped.
    const TSwRect oldSave{0, 0, mDrawnRect.right - mDrawnRect.left, mDrawnRect.bottom - mDrawnRect.top};
    const TSwRect oldTarget = Offset(mDrawnRect, tx, ty);
    hr = target->Blt(&oldTarget, mSaveUnder[mSaveIndex].get(), &oldSave, kBltWait);
    if (hr == kSwErrSurfaceLost) {
      mRestoreNeeded = true;
      mCursorDrawn = false;
      return TDisplayPoint{mMouseX, mMouseY};
    }
    DXCHECK(hr);
  }
  if (!mShown) {
    // No position has been given yet, so the old cursor is removed and no new one is drawn.
    if (x == -1) {
      mCursorDrawn = false;
      return TDisplayPoint{-1, -1};
    }
    RecomputeMousePosition();
    mShown = true;
  }
  // 3. The picture, white transparent.
  hr = target->Blt(&targetRect, mCursorSurface.get(), &src, kBltWait | kBltKeySrc);
  if (hr == kSwErrSurfaceLost) {
    mRestoreNeeded = true;
    mCursorDrawn = false;
    return TDisplayPoint{mMouseX, mMouseY};
  }
  DXCHECK(hr);
  // 4. The new save-under caught part of the old picture: take those pixels from the old one.
  TSwRect common;
  if (mCursorDrawn && Overlap(mDrawnRect, dst, &common)) {
    // Both rectangles are moved to the origin of their own save-under. With the old cursor at
    // 100..132 and the new at 110..142, the common 110..132 is read from 10..32 and written to
    // 0..22.
    const TSwRect from = Offset(common, -mDrawnRect.left, -mDrawnRect.top);
    const TSwRect to = Offset(common, -dst.left, -dst.top);
    DXCHECK(mSaveUnder[other]->Blt(&to, mSaveUnder[mSaveIndex].get(), &from, kBltWait));
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (mSaveUnder[other]->Lock(nullptr, &bits, &pitch) == kSwOk) mSaveUnder[other]->Unlock();
  }
  // Position, rectangle and index change together: mDrawnRect must describe the pixels held in
  // mSaveUnder[mSaveIndex], because erasing and presenting copy them back by it.
  mDrawnX = mx, mDrawnY = my;
  mDrawnRect = dst;
  mCursorDrawn = true;
  mSaveIndex = other;
  return TDisplayPoint{mMouseX, mMouseY};
}

void TDXContext::EraseCursor() {
  TMouseMutexLock lock(mMouseMutex, true);
  if (mCursorSurface && mCursorDrawn && mSaveUnder[mSaveIndex]) {
    TSwSurfacePtr front = mDisplay.GetFrontBuffer();
    const TSwRect window = mDisplay.GetWindowRect();
    // mDrawnRect is relative to the window, so the window's corner is added for the desktop-wide
    // front surface; full screen needs no shift.
    const int32_t tx = mDisplay.IsWindowed() ? window.left : 0, ty = mDisplay.IsWindowed() ? window.top : 0;
    if (front) {
      const TSwRect save{0, 0, mDrawnRect.right - mDrawnRect.left, mDrawnRect.bottom - mDrawnRect.top};
      const TSwRect at = Offset(mDrawnRect, tx, ty);
      if (front->Blt(&at, mSaveUnder[mSaveIndex].get(), &save, kBltWait) == kSwErrSurfaceLost) mRestoreNeeded = true;
    }
    mCursorDrawn = false;
  }
  // Also forgets the position, so the cursor stays away until DrawCursor gets an explicit one.
  if (mShown) {
    ResetCursorState();
    mDisplay.UpdateBounds();
  }
}

TSwResult TDXContext::Present() {
  TMouseMutexLock lock(mMouseMutex, true);
  mDisplay.UpdateBounds();
  if (mRestoreNeeded.load()) {
    // Has to come before DrawCursor, which returns at once while the flag is set. The calls below
    // take the mutex again on this thread.
    RestoreMouseImage();
    mRestoreNeeded = false;
  }
  DrawCursor(-1, -1, true);
  TSwResult hr = mDisplay.Present();
  if (mDisplay.IsWindowed() && mCursorDrawn && mSaveUnder[mSaveIndex]) {
    // The back buffer keeps the clean frame; the front one shows the cursor.
    TSwSurfacePtr back = mDisplay.GetBackBuffer();
    // The back buffer is addressed without the window's offset. mCursorDrawn stays set, because
    // the front surface now shows the cursor and the next move needs these saved pixels.
    const TSwRect save{0, 0, mDrawnRect.right - mDrawnRect.left, mDrawnRect.bottom - mDrawnRect.top};
    if (back) DXCHECK(back->Blt(&mDrawnRect, mSaveUnder[mSaveIndex].get(), &save, kBltWait));
  }
  return hr;
}

TSwResult TDXContext::RestorePreviousFrame() {
  TMouseMutexLock lock(mMouseMutex, true);
  // In a window the back buffer already holds the frame, since Present takes the cursor out of it
  // again.
  if (mDisplay.IsWindowed()) return kSwOk;
  TSwSurfacePtr front = mDisplay.GetFrontBuffer(), back = mDisplay.GetBackBuffer();
  if (!front || !back) return kSwOk;
  TSwResult hr = DXCHECK(back->BltFast(0, 0, front.get(), nullptr, kBltFastWait));
  if (hr != kSwOk) return hr;
  // The copied front surface may include the cursor; its saved pixels go over the copy, while the
  // screen keeps the cursor.
  if (mCursorDrawn && mSaveUnder[mSaveIndex]) {
    const TSwRect save{0, 0, mDrawnRect.right - mDrawnRect.left, mDrawnRect.bottom - mDrawnRect.top};
    DXCHECK(back->Blt(&mDrawnRect, mSaveUnder[mSaveIndex].get(), &save, kBltWait));
  }
  return kSwOk;
}

bool TDXContext::MakeSaveUnders() {
  mSaveUnder[0].reset();
  mSaveUnder[1].reset();
  if (mCursorDisabled) return true;
  TSwDirectDrawPtr dd = mDisplay.GetDirectDraw();
  if (!dd) return true;  // made at the next SetCursor after a display exists
  TSwSurfaceDesc desc;
  mCursorSurface->GetSurfaceDesc(&desc);
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  // Same memory kind, size and format as the picture. The clipped cursor rectangle is at most that
  // size, so it fits.
  d.mCaps = kCapsOffscreenPlain | (desc.mCaps & (kCapsSystemMemory | kCapsVideoMemory));
  d.mWidth = desc.mWidth;
  d.mHeight = desc.mHeight;
  d.mFormat = desc.mFormat;
  for (TSwSurfacePtr& s : mSaveUnder) {
    TSwResult hr = DXCHECK(dd->CreateSurface(d, &s));
    if (hr == kSwErrOutOfVideoMemory) {
      // Running out of video memory still counts as success: the picture is accepted, but both
      // save-unders stay empty and DrawCursor draws nothing without them.
      mCursorDisabled = true;
      mSaveUnder[0].reset();
      mSaveUnder[1].reset();
      return true;
    }
    if (hr != kSwOk) return false;
  }
  return true;
}

bool TDXContext::SetCursor(const TDisplayTexturePtr& texture, int32_t hotX, int32_t hotY) {
  // A null texture gives a null surface, which removes the cursor; a texture without a surface is
  // refused.
  return SetCursorSurface(texture, texture ? DxTextureSurface(texture.get()) : nullptr, hotX, hotY);
}

bool TDXContext::SetCursorSurface(const TDisplayTexturePtr& texture, const TSwSurfacePtr& surface, int32_t hotX,
                                  int32_t hotY) {
  TMouseMutexLock lock(mMouseMutex, true);
  // Comes before any member changes, because erasing needs the old picture's save-under and
  // rectangle.
  EraseCursor();
  // A picture is a texture, or a surface given directly.
  const bool hadTexture = mCursorTexture != nullptr || mCursorPictureSet;
  mCursorTexture = texture;
  mCursorPictureSet = texture != nullptr || surface != nullptr;
  if (!mRestoreTask) {
    TRACE("TDXContext::SetCursor");
    // Made once per context, at the first call. The task and the context share this cell, and the
    // host's list receives the raw task pointer.
    auto self = std::make_shared<TDXContext*>(this);
    mRestoreTask = new TCursorRestoreTask(self);
    mRestoreTaskSelf = self;
    mHost->AddRestoreTask(mRestoreTask);
  }
  if (RestorePreviousFrame() != kSwOk) return false;
  // Zero width keeps DrawCursor from drawing and makes HasCursorPicture false, so a failure return
  // further down leaves no half-set cursor in use.
  mCursorWidth = mCursorHeight = 0;
  if (!texture && !surface) {
    // The system cursor is hidden only while a software cursor is set.
    if (hadTexture) mHost->ShowSystemCursor(true);
    return true;
  }
  if (!surface) {
    LogPrintf("Cursor surface missing!");
    return false;
  }
  // The same surface still needs save-unders when it was set before a display existed.
  if (surface != mCursorSurface || !mSaveUnder[0]) {
    mCursorSurface = surface;
    if (!MakeSaveUnders()) return false;
  }
  // Equal low and high values make just one colour transparent.
  const TSwColorKey key{mColorKey, mColorKey};
  if (DXCHECK(mCursorSurface->SetColorKey(kColorKeySrcBlt, &key))) return false;
  mHotX = -hotX;
  mHotY = -hotY;
  mCursorWidth = mCursorSurface->Width();
  mCursorHeight = mCursorSurface->Height();
  mDisplay.UpdateBounds();
  if (hadTexture) {
    // Replacing a picture redraws at once, while a first picture waits for a DrawCursor call. The
    // reset puts the position at -1, so it is read again before being passed on.
    ResetCursorState();
    RecomputeMousePosition();
    DrawCursor(mMouseX, mMouseY, false);
  }
  return true;
}

void TDXContext::RestoreMouseImage() {
  // exchange returns the former value, so a nested or concurrent call, even for another context,
  // sees true and leaves.
  if (gRestoringMouseImage.exchange(true)) {
    LogPrintf("Second concurrent call to RestoreMouseImage");
    return;
  }
  if (mCursorSurface) {
    TRACE("TDXContext::RestoreMouseImage");
    // Cleared first so that the redraw inside SetCursor is not skipped; a failure sets it again.
    const bool wasNeeded = mRestoreNeeded.exchange(false);
    // The stored hot spot is negated back: 5 is kept as -5 and passed as 5.
    const bool ok = mCursorTexture ? SetCursor(mCursorTexture, -mHotX, -mHotY)
                                   : SetCursorSurface(nullptr, mCursorSurface, -mHotX, -mHotY);
    if (!ok && wasNeeded) mRestoreNeeded = true;
    if (HasCursorPicture()) mHost->ShowSystemCursor(false);
  }
  // Each path that set the guard has to reach this line; a return above it would block later
  // restores for the whole process.
  gRestoringMouseImage = false;
}
