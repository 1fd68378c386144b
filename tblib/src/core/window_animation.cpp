// TWindowAnimation: a window's animation timer on its modal parent's task list.
#include "debug.h"
#include "modalwindow.h"
#include "window.h"

TWindowAnimation::~TWindowAnimation() {
  if (mWindow) mWindow->mAnimation = nullptr;
}

bool TWindowAnimation::OnTimer() { return mWindow ? mWindow->Animate() : false; }

TWindowAnimation* TWindow::GetWindowAnimation() {
  if (mAnimation) return mAnimation;
  TModalWindow* modal = GetModalParent();
  ASSERT(modal && "GetWindowAnimation or StartWindowAnimation called on a window outside of the hierarchy");
  // Outside the hierarchy no task list would own the animation.
  if (!modal) return nullptr;
  mAnimation = new TWindowAnimation(this);
  modal->AddTask(mAnimation);
  return mAnimation;
}

void TWindow::StartWindowAnimation(int32_t delay, bool repeat, bool fromNow, bool catchUp) {
  if (TWindowAnimation* animation = GetWindowAnimation()) animation->Start(delay, repeat, fromNow, catchUp);
}
