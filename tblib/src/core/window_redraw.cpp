// TWindow redraw: invalidation, dirty rectangles, their consolidation and drawing the tree.
#include "window.h"

#include "windowmanager.h"

// Records which areas of a window are out of date and later draws the window tree. Invalidation
// merges an area into the window's dirty list, sets its redraw flag, reports it to the window
// manager and passes the area to the parent in the parent's coordinates. Before a frame,
// ConsolidateDirtyRects pushes the dirty areas down so that overlapping descendants are flagged
// too. DrawTree then draws flagged windows, parents before children, and clears the flags and
// lists it used.
void TWindow::Invalidate(const TRect* rect) {
  if (rect && (rect->mX2 == 0 || rect->mY2 == 0)) return;
  if (!rect) {
    InvalidateInternal(nullptr, true);
    return;
  }
  TRect copy = *rect;
  InvalidateInternal(&copy, true);
}

// A null rectangle means the whole window. The parent is called with propagate off, so a plain
// invalidation marks this window and its direct parent without climbing further.
bool TWindow::InvalidateInternal(TRect* rect, bool propagate) {
  TRect before = rect ? *rect : TRect();
  bool added = AddDirtyRect(rect);
  bool widened = rect && added && *rect != before;

  mFlags |= kWindowNeedsRedraw;
  TWindowManager* manager = GetWindowManager();
  if (manager) {
    manager->MarkDirty(this);
    TModalWindow* root = manager->GetRootWindow();
    // Invalidating all of a window that has the root's rectangle amounts to the whole screen, so a
    // full redraw is requested.
    if (!rect && root && mRect == root->GetRect()) manager->RequestFullRedraw();
  }

  if ((propagate || widened) && !(mFlags & kWindowStopInvalidate) && mParent) {
    if (rect) {
      TRect inParent = *rect;
      OffsetRect(inParent, mRect.mX1, mRect.mY1);
      if (mParent->InvalidateInternal(&inParent, false)) {
        TRect clipped;
        clipped.SetIntersection(inParent, mRect);
        OffsetRect(clipped, -mRect.mX1, -mRect.mY1);
        *rect = clipped;
        widened = true;
      }
    } else {
      TRect inParent = mRect;
      mParent->InvalidateInternal(&inParent, false);
    }
  }
  return widened;
}

// Keeps a single rectangle by growing the first entry: (0,0,10,10) followed by (20,20,30,30)
// leaves (0,0,30,30). Returns false when the list was empty or already held the same area.
bool TWindow::AddDirtyRect(TRect* rect) {
  if (!mDirtyRects) mDirtyRects = std::make_unique<std::vector<TRect>>();
  TRect r;
  if (rect)
    r = *rect;
  else
    GetLocalRect(&r);
  if (mDirtyRects->empty()) {
    mDirtyRects->push_back(r);
    return false;
  }
  TRect& first = mDirtyRects->front();
  if (first == r) return false;
  first.SetUnion(first, r);
  return true;
}

void TWindow::MarkTreeDirty() {
  InvalidateInternal(nullptr, false);
  for (TWindow* child : mChildren) child->MarkTreeDirty();
}

// The area comes in the parent's coordinates and is cut to this window before the children get it
// in local ones.
bool TWindow::PushDirtyArea(TRect& area) {
  if (!RectsIntersect(area, mRect)) return false;
  TRect local;
  local.SetIntersection(area, mRect);
  OffsetRect(local, -mRect.mX1, -mRect.mY1);
  // Propagation is off because the pass runs from parent to child; sending the area back up would
  // mark the parent again.
  InvalidateInternal(&local, false);
  for (TWindow* child : mChildren) {
    TRect childArea = local;
    if (child->PushDirtyArea(childArea)) {
      local.SetUnion(local, childArea);
      break;  // the first child that widened the area ends the visit
    }
  }
  OffsetRect(local, mRect.mX1, mRect.mY1);
  TRect merged;
  merged.SetUnion(area, local);
  if (merged == area) return false;
  area = merged;
  return true;
}

void TWindow::ConsolidateDirtyRects() {
  if (!(mFlags & kWindowNeedsRedraw) || mChildren.empty()) return;
  if (mDirtyRects) {
    for (size_t i = 0; i < mDirtyRects->size(); ++i) {
      // Works on a copy, since PushDirtyArea on this same window adds to the list being walked.
      TRect entry = (*mDirtyRects)[i];
      OffsetRect(entry, mRect.mX1, mRect.mY1);
      TRect area = entry;
      PushDirtyArea(area);
      TRect merged;
      merged.SetUnion(entry, area);
      if (merged != entry) {
        // A child widened the area: the whole window and its descendants are redrawn.
        mDirtyRects.reset();
        break;
      }
      if (!mDirtyRects || i >= mDirtyRects->size()) break;
      OffsetRect(merged, -mRect.mX1, -mRect.mY1);
      (*mDirtyRects)[i] = merged;
    }
    if (mDirtyRects) return;
  }
  MarkTreeDirty();
}

// Clears flags and lists as if the windows had been drawn, because nothing of them is visible in
// the current viewport. Hidden windows keep theirs.
void TWindow::SkipDrawTree() {
  if (!(mFlags & kWindowShown)) return;
  mFlags &= ~kWindowNeedsRedraw;
  for (TWindow* child : mChildren)
    if (!(child->mFlags & kWindowModal)) child->SkipDrawTree();
  if (mDirtyRects) mDirtyRects->clear();
}

bool TWindow::DrawTree() {
  if (!(mFlags & kWindowShown)) return false;
  TWindowManager* manager = GetWindowManager();
  TWindowCanvas* canvas = manager ? manager->GetCanvas() : nullptr;
  if (canvas) {
    TRect screen;
    GetScreenRect(&screen);
    TRect clip;
    clip.SetIntersection(canvas->GetViewport(), screen);
    if (RectIsEmpty(clip)) {
      SkipDrawTree();
      return true;
    }
    // Children are clipped to this viewport as well, so it must stay pushed until they are drawn
    // and be popped exactly once.
    canvas->PushViewport(clip.mX1, clip.mY1, clip.mX2, clip.mY2);
  }
  if (mFlags & kWindowNeedsRedraw) {
    Draw();
    mFlags &= ~kWindowNeedsRedraw;
  }
  // Drawing runs from the back of the list, so the first child ends up on top, matching the hit
  // test, which takes the first child. Modal children are left out because DrawFrame draws each
  // modal layer itself.
  for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
    if (!((*it)->mFlags & kWindowModal)) (*it)->DrawTree();
  if (canvas) canvas->PopViewport();
  if (mDirtyRects) mDirtyRects->clear();
  return true;
}
