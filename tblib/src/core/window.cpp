// TWindow: construction and destruction, the child list, names, geometry and class identity.
#include "window.h"

#include <algorithm>

#include "debug.h"
#include "modalwindow.h"
#include "windowmanager.h"

// Maintains a tree of windows linked by raw pointers, where a parent deletes the children still on
// its list when it is destroyed. Each rectangle is stored in the parent's coordinates, so screen
// positions come from summing origins up the parent chain. Changes to position, size or membership
// invalidate the affected area. A class is identified by its creation function, which
// DynamicCreate uses to check what it made.
TWindow* TWindow::Create() { return new TWindow; }

TWindow::TWindow() = default;

bool TWindow::IsKindOf(TWindowClassId id) const { return id == ClassId(); }

TWindow::~TWindow() {
  if (mAnimation) {
    // The animation's destructor writes through mWindow, so the link must be cut before this
    // window's memory goes.
    mAnimation->mWindow = nullptr;  // its next timer action ends it
    mAnimation = nullptr;
  }
  if (mParent) mParent->Invalidate(&mRect);
  std::list<TWindow*> children;
  // Emptying the member first keeps the loop independent of any change to mChildren during the
  // deletes.
  children.swap(mChildren);
  for (TWindow* child : children) delete child;  // each invalidates its rect in this window
  mDirtyRects.reset();
  if (TWindowManager* manager = GetWindowManager()) manager->ForgetWindow(this);
}

TWindow* DynamicCreate(TWindowCreateFunction create) {
  if (!create) return nullptr;
  TWindow* p = create();
  ASSERT(p->IsKindOf(create));
  return p;
}

TModalWindow* TWindow::AsModalWindow() {
  return IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(this) : nullptr;
}

// ---- Tree ----

bool TWindow::AddChild(TWindow* child, bool callInit) {
  if (!child || child == this) return false;
  if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) {
    // A window lives in one child list only.
    if (child->mParent) child->mParent->RemoveChild(child);
    // New children go to the front, so forward walks and FindChild meet the latest one first.
    mChildren.push_front(child);
    child->mParent = this;
    // Compared as stored, each in its own parent's coordinates: a parent grows to its content.
    if (child->mRect.mX2 > mRect.mX2) mRect.mX2 = child->mRect.mX2;
    if (child->mRect.mY2 > mRect.mY2) mRect.mY2 = child->mRect.mY2;
  }
  // Init runs with the parent link already set. On failure the child is unlinked but not deleted,
  // so it stays with the caller; any growth of this window remains.
  if (callInit && !child->Init()) {
    child->mParent = nullptr;
    mChildren.remove(child);  // by identity: the child need not be at the front
    return false;
  }
  return true;
}

void TWindow::RemoveChild(TWindow* child) {
  if (!child) return;
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (it != mChildren.end()) {
    TRect r = child->mRect;
    Invalidate(&r);
    mChildren.erase(it);
  }
  child->mParent = nullptr;
}

void TWindow::DestroyChildren() {
  TWindowManager* manager = GetWindowManager();
  // A copy is walked because RemoveChild erases from mChildren.
  std::list<TWindow*> children = mChildren;
  for (TWindow* child : children) {
    RemoveChild(child);
    if (manager)
      manager->DestroyWindowLater(child);
    else
      delete child;
  }
}

TWindow* TWindow::FindChild(const TString& name, int depth) {
  if (mName == name) return this;
  // Depth 0 tests this window alone and 1 adds its direct children. A negative depth counts away
  // from zero, so it searches the whole subtree.
  if (depth == 0) return nullptr;
  for (TWindow* child : mChildren)
    if (TWindow* found = child->FindChild(name, depth - 1)) return found;
  return nullptr;
}

void TWindow::ForEachChild(const std::function<bool(TWindow*)>& f, bool backwards) {
  // Each step takes the next child before the call, so f may unlink the current one.
  if (!backwards) {
    for (auto it = mChildren.begin(); it != mChildren.end();) {
      TWindow* child = *it++;
      if (!f(child)) return;
    }
  } else {
    for (auto it = mChildren.rbegin(); it != mChildren.rend();) {
      TWindow* child = *it++;
      if (!f(child)) return;
    }
  }
}

// ---- Geometry ----

void TWindow::GetLocalRect(TRect* rect) const {
  ASSERT(rect);
  if (rect) *rect = TRect(0, 0, GetWidth(), GetHeight());
}

void TWindow::GetScreenRect(TRect* rect) const {
  ASSERT(rect);
  if (!rect) return;
  *rect = mRect;
  // Starts at the parent because mRect already includes this window's own offset.
  for (const TWindow* w = mParent; w; w = w->mParent) OffsetRect(*rect, w->mRect.mX1, w->mRect.mY1);
}

TPoint TWindow::LocalToScreen(const TPoint& p) const {
  TPoint q = p;
  for (const TWindow* w = this; w; w = w->mParent) {
    q.mX += w->mRect.mX1;
    q.mY += w->mRect.mY1;
  }
  return q;
}

// Inverse of LocalToScreen: a window at x 10 in a top-level parent at 100 has origin 110, so
// screen x 115 becomes local 5.
TPoint TWindow::ScreenToLocal(const TPoint& p) const {
  TPoint origin = LocalToScreen(TPoint(0, 0));
  return TPoint(p.mX - origin.mX, p.mY - origin.mY);
}

TRect TWindow::LocalRectToScreen(const TRect& r) const {
  TPoint origin = LocalToScreen(TPoint(0, 0));
  TRect s = r;
  OffsetRect(s, origin.mX, origin.mY);
  return s;
}

void TWindow::Move(int32_t x, int32_t y) {
  Invalidate(nullptr);
  int32_t w = GetWidth(), h = GetHeight();
  mRect = TRect(x, y, x + w, y + h);
  Invalidate(nullptr);
}

void TWindow::Resize(int32_t width, int32_t height) {
  if (mParent) {
    // The old area is invalidated through the parent, since shrinking uncovers parts outside the
    // new rectangle.
    TRect old = mRect;
    mParent->Invalidate(&old);
  }
  mRect.mX2 = mRect.mX1 + width;
  mRect.mY2 = mRect.mY1 + height;
  Invalidate(nullptr);
}

// The search starts above this window, so a modal window never finds itself. The nearest flagged
// ancestor ends it, even if AsModalWindow then yields nullptr.
TModalWindow* TWindow::GetModalParent() const {
  for (TWindow* w = mParent; w; w = w->mParent)
    if (w->mFlags & kWindowModal) return w->AsModalWindow();
  return nullptr;
}
