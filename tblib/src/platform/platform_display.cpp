// TPlatform's display forwarders: each passes its arguments to the display handler.
#include "debug.h"
#include "displayhandler.h"
#include "platform.h"
#include "rect.h"

// Takes ownership of the handler and deletes the one it replaces; null just removes it. Setting
// the current handler again must not delete it, hence the comparison.
void TPlatform::SetDisplayHandler(TDisplayHandler* handler) {
  TDisplayHandler* old = mData->mDisplayHandler.exchange(handler);
  if (old != handler) delete old;
}

bool TPlatform::SetFullscreen(bool on) {
  TDisplayHandler* h = GetDisplayHandler();
  return h && h->SetFullscreen(on);
}

bool TPlatform::IsFullscreen() {
  TDisplayHandler* h = GetDisplayHandler();
  return h && h->IsFullscreen();
}

// Without a handler, or when the handler refuses, the result is false and the restore tasks do not
// run.
bool TPlatform::BeginDraw(bool restorePrevious) {
  TDisplayHandler* h = GetDisplayHandler();
  if (!h) return false;
  const bool ok = h->BeginDraw(restorePrevious ? 1 : 0);
  // Restore tasks run only once drawing has begun. After a failed begin the flag stays set, so
  // they wait for the next frame that succeeds.
  if (ok && mData->mRestorePending) {
    mData->mRestoreTasks.Run(TTaskList::kIdlePass);
    mData->mRestorePending = false;
  }
  return ok;
}

// Each call that reaches a handler counts as a frame for the rate, even when nothing is presented.
void TPlatform::EndDraw(bool present) {
  TDisplayHandler* h = GetDisplayHandler();
  if (!h) return;
  h->EndDraw(present ? 1 : 0);
  mData->RecordFrameTime();
}

void TPlatform::PushViewport(int x1, int y1, int x2, int y2) {
  if (TDisplayHandler* h = GetDisplayHandler()) h->PushViewport(x1, y1, x2, y2);
}

void TPlatform::PopViewport() {
  if (TDisplayHandler* h = GetDisplayHandler()) h->PopViewport();
}

// Leaves the rectangle as the caller passed it when there is no handler, so it should be
// initialised beforehand.
void TPlatform::GetViewport(TRect& rect) {
  if (TDisplayHandler* h = GetDisplayHandler()) h->GetViewport(&rect.mX1, &rect.mY1, &rect.mX2, &rect.mY2);
}

void TPlatform::FillRect(const TRect& rect, const TDisplayColor& color, const boost::shared_ptr<TTexture>& target) {
  if (TDisplayHandler* h = GetDisplayHandler()) h->FillRect(rect.mX1, rect.mY1, rect.mX2, rect.mY2, color, target);
}

void TPlatform::SetTexture(const boost::shared_ptr<TTexture>& texture) {
  if (TDisplayHandler* h = GetDisplayHandler()) h->SetTexture(texture);
}

bool TPlatform::BeginRenderTarget(const boost::shared_ptr<TTexture>& texture) {
  TDisplayHandler* h = GetDisplayHandler();
  return h && h->BeginRenderTarget(texture);
}

bool TPlatform::EndRenderTarget() {
  TDisplayHandler* h = GetDisplayHandler();
  return h && h->EndRenderTarget();
}

// Answers true without a handler, so that a caller waiting for the flip is not held up by a
// display that does not exist.
bool TPlatform::IsFlipDone() {
  TDisplayHandler* h = GetDisplayHandler();
  return !h || h->IsFlipDone();
}

void TPlatform::SetDeviceLost() {
  if (TDisplayHandler* h = GetDisplayHandler()) h->SetDeviceLost();
}

// The 2D and 3D states exclude each other and do not nest. If the handler fails to begin, the flag
// stays false, and a matching End2d would only log and return.
bool TPlatform::Begin2d() {
  if (mData->mIn2d) {
    LogPrintf("Begin2d called when already in Begin2d state");
    return false;
  }
  if (mData->mIn3d) {
    LogPrintf("Begin2d called when already in Begin3d state");
    return false;
  }
  TDisplayHandler* h = GetDisplayHandler();
  mData->mIn2d = h && h->Begin2d();
  return mData->mIn2d;
}

void TPlatform::End2d() {
  if (!mData->mIn2d) {
    LogPrintf("End2d called when not in Begin2d state");
    return;
  }
  if (TDisplayHandler* h = GetDisplayHandler()) h->End2d();
  // Cleared even if the handler has been removed since Begin2d, so the state cannot get stuck and
  // block the next begin.
  mData->mIn2d = false;
}

// Accepts either state; outside both, the vertices are dropped with a log line.
void TPlatform::DrawVertices(int primitiveType, const TVertexSet& vertices) {
  if (!mData->mIn2d && !mData->mIn3d) {
    LogPrintf("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  if (TDisplayHandler* h = GetDisplayHandler()) h->DrawVertices(primitiveType, vertices);
}
