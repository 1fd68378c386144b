// TWindow event routing: hit testing, handlers, bubbling to siblings and parents, and messages.
#include "window.h"

#include <algorithm>

#include "message.h"
#include "modalwindow.h"
#include "windowmanager.h"

namespace {
bool IsMouseEvent(int type) {
  return type == kEventMouseDown || type == kEventMouseButton || type == kEventMouseUp ||
         type == kEventMouseMove || type == kEventMouseHover;
}

// The name of the kPressAnyKey message for an event a modal window did not handle; false: none.
bool PressAnyKeyName(const TEvent& event, TString& name) {
  switch (event.mType) {
    case kEventClose: name = "close"; return true;
    case kEventMouseUp: name = "mouse:up"; return true;
    case kEventKeyDown: name = TString("raw:") + static_cast<char>(event.mCode & 0xFF); return true;
    case kEventChar: name = TString() + static_cast<char>(event.mCode & 0xFF); return true;
    default: return false;
  }
}
}  // namespace

// Returns the first shown child, from the given position on, whose rectangle contains the point.
// The point must be in this window's coordinates, the space in which child rectangles are stored.
// The result is this window, not null, when nothing is hit, so callers compare it with the window
// they asked.
TWindow* TWindow::HitTestChildrenFrom(const TPoint& point, std::list<TWindow*>::iterator from) {
  for (auto it = from; it != mChildren.end(); ++it) {
    TWindow* child = *it;
    if ((child->mFlags & kWindowShown) && RectContains(child->mRect, point)) return child;
  }
  return this;
}

TWindow* TWindow::HitTestChildren(const TPoint& point) { return HitTestChildrenFrom(point, mChildren.begin()); }

// Depth drops by one per level and 0 gives null, which the caller replaces with its own hit: depth
// 1 therefore stops at a direct child. Starting from -1 the count moves away from 0, so the search
// goes down to the deepest window.
TWindow* TWindow::HitTest(const TPoint& point, int depth) {
  if (depth == 0) return nullptr;
  TWindow* hit = HitTestChildren(point);
  if (hit == this) return this;
  // A child at left 10, top 20 sees the parent's point (15, 25) as (5, 5).
  TPoint inChild(point.mX - hit->mRect.mX1, point.mY - hit->mRect.mY1);
  TWindow* deeper = hit->HitTest(inChild, depth - 1);
  return deeper ? deeper : hit;
}

// Tries this window's own handler first, then the siblings behind it, then the parent. The
// focusGiven flag travels with the event, so one mouse press moves the focus at most once while it
// bubbles.
bool TWindow::HandleEvent(const TEvent& event, bool focusGiven) {
  TPoint p(event.mX, event.mY);
  bool handled = false;
  switch (event.mType) {
    case kEventMouseDown: handled = OnMouseDown(p); break;
    case kEventMouseButton: handled = OnMouseButton(p, event.mCode); break;
    case kEventMouseUp: handled = OnMouseUp(p); break;
    case kEventMouseMove: handled = OnMouseMove(p); break;
    case kEventMouseHover: handled = OnHover(p); break;
    case kEventKeyDown: handled = OnKeyDown(event.mCode & 0xFF, event.mModifiers); break;
    case kEventKeyUp: handled = OnKeyUp(event.mCode & 0xFF); break;
    case kEventChar: handled = OnChar(event.mCode & 0xFF); break;
    default: break;
  }

  TWindowManager* manager = GetWindowManager();
  // The focus moves even if the handler took the press; it goes to the nearest window from here
  // upwards that has the focus flag.
  if (event.mType == kEventMouseDown && !focusGiven) {
    for (TWindow* w = this; w; w = w->mParent) {
      if (w->mFlags & kWindowFocusOnClick) {
        if (manager) manager->SetFocus(w);
        focusGiven = true;
        break;
      }
    }
  }
  if (handled) return true;

  // Bubbling ends at a modal window. The result is false even when a key message was posted for
  // the event.
  if (mFlags & kWindowModal) {
    TString name;
    if (manager && PressAnyKeyName(event, name)) manager->PostMessage(new TMessage(kPressAnyKey, name, nullptr));
    return false;
  }

  if (!mParent) return false;
  TEvent up = event;
  bool mouse = IsMouseEvent(event.mType);
  if (mouse) {
    up.mX += mRect.mX1;
    up.mY += mRect.mY1;
  }
  TPoint inParent(up.mX, up.mY);
  // Searching only after this window's own position keeps the event from coming back to it or to
  // the siblings ahead of it.
  auto self = std::find(mParent->mChildren.begin(), mParent->mChildren.end(), this);
  TWindow* sibling = self == mParent->mChildren.end()
                         ? mParent
                         : mParent->HitTestChildrenFrom(inParent, std::next(self));
  if (sibling != mParent) {
    TPoint inSibling(inParent.mX - sibling->mRect.mX1, inParent.mY - sibling->mRect.mY1);
    TWindow* target = sibling->HitTest(inSibling, -1);
    if (mouse) {
      // The target may lie several levels below the sibling, so the point goes through screen
      // coordinates instead of one offset.
      TPoint t = target->ScreenToLocal(mParent->LocalToScreen(inParent));
      up.mX = t.mX;
      up.mY = t.mY;
    }
    return target->HandleEvent(up, focusGiven);
  }
  return mParent->HandleEvent(up, focusGiven);
}

// Takes ownership of the message: each path either deletes it or hands it to PostToScript, so
// callers must not touch it afterwards.
void TWindow::SendMessage(TMessage* message) {
  if (!message) return;
  TWindowManager* manager = GetWindowManager();
  for (TWindow* w = this; w; w = w->mParent) {
    if (w->OnMessage(message)) {
      delete message;
      return;
    }
    if (w->mFlags & kWindowModal) {
      // The modal window was already asked above; its focus child gets one more chance before the
      // script does.
      TModalWindow* modal = w->AsModalWindow();
      TWindow* focusChild = modal ? modal->GetFocusChild() : nullptr;
      if (focusChild && focusChild->OnMessage(message)) {
        delete message;
        return;
      }
      // Messages never climb past the first modal window.
      if (manager)
        manager->PostToScript(message, nullptr);
      else
        delete message;
      return;
    }
  }
  delete message;
}
