// TWindow: a node of the window tree with its rectangle, flags, event handlers and dirty areas.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "event.h"
#include "tasks.h"
#include "windowgeometry.h"
#include "tstring.h"

class TWindow;
class TMessage;
class TModalWindow;
class TWindowAnimation;

// A class id is the address of the class's static create function.
using TWindowCreateFunction = TWindow* (*)();
using TWindowClassId = TWindowCreateFunction;

// Bits of TWindow::mFlags.
enum : uint32_t {
  kWindowModal = 0x001,           // a TModalWindow: the root of a modal layer
  kWindowFocusOnClick = 0x002,    // takes the focus when clicked
  kWindowStopInvalidate = 0x008,  // invalidations are not passed on to the parent
  kWindowRadioGroup = 0x010,      // this button starts a new radio group
  kWindowShown = 0x100,           // only shown windows are hit and drawn
  kWindowNeedsRedraw = 0x800      // Draw runs for this window in the next frame
};

class TWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TWindow::Create; }

  TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual bool IsKindOf(TWindowClassId id) const;
  // Detaches the animation, invalidates the rect in the parent, deletes the children, then
  // tells the window manager to forget the window. Callers unlink the window first.
  virtual ~TWindow();
  virtual bool Init() { return true; }
  // Reads the window's own keys from the creation table on top of the script stack.
  virtual void ReadSpec() {}
  virtual void PostCreate() {}
  virtual void Draw() {}
  // New children go to the front (topmost). When Init fails the child is unlinked again.
  virtual bool AddChild(TWindow* child, bool callInit);
  // Unlinks without deleting; always clears the child's parent.
  virtual void RemoveChild(TWindow* child);
  virtual void SetScroll(float fraction) {}
  virtual bool OnMessage(TMessage* message) { return false; }
  virtual bool Animate() { return false; }
  // Mouse points are in the receiving window's coordinates; true = handled.
  virtual bool OnMouseDown(const TPoint& point) { return false; }
  virtual bool OnMouseButton(const TPoint& point, int button) { return false; }
  virtual bool OnMouseUp(const TPoint& point) { return false; }
  virtual bool OnMouseMove(const TPoint& point) { return false; }
  virtual bool OnMouseLeave() { return false; }
  virtual bool ReservedHandler() { return false; }  // a slot nothing calls
  virtual bool OnChar(int character) { return false; }
  virtual bool OnKeyDown(int key, int modifiers) { return false; }
  virtual bool OnKeyUp(int key) { return false; }
  virtual bool OnHover(const TPoint& point) { return false; }
  virtual void OnFocus(TWindow* previous) {}
  virtual void ReservedNotice(void* argument) {}  // a slot nothing calls
  // Records a dirty rect (local; null = whole window). May widen rect in place and return true.
  virtual bool AddDirtyRect(TRect* rect);

  // ---- Tree ----
  // For each child in list order: RemoveChild, then deferred destruction.
  void DestroyChildren();
  // depth 0 = only this window, 1 = it and its children, -1 = unlimited.
  TWindow* FindChild(const TString& name, int depth = -1);
  // Calls f on each child (front to back, or back to front) until it returns false; f may
  // remove the child it was called for.
  void ForEachChild(const std::function<bool(TWindow*)>& f, bool backwards = false);
  const std::list<TWindow*>& GetChildren() const { return mChildren; }

  // ---- Geometry ----
  const TRect& GetRect() const { return mRect; }
  int32_t GetWidth() const { return RectWidth(mRect); }
  int32_t GetHeight() const { return RectHeight(mRect); }
  TWindow* GetParent() const { return mParent; }
  // Sets the rect as stored (parent coordinates) without invalidating.
  void SetRect(const TRect& rect) { mRect = rect; }
  void GetLocalRect(TRect* rect) const;
  void GetScreenRect(TRect* rect) const;
  TPoint LocalToParent(const TPoint& p) const { return TPoint(p.mX + mRect.mX1, p.mY + mRect.mY1); }
  TPoint LocalToScreen(const TPoint& p) const;
  TPoint ScreenToLocal(const TPoint& p) const;
  TRect LocalRectToScreen(const TRect& r) const;
  void Move(int32_t x, int32_t y);
  void Resize(int32_t width, int32_t height);

  // ---- Names and flags ----
  const TString& GetName() const { return mName; }
  void SetName(const TString& name) { mName = name; }
  uint32_t GetFlags() const { return mFlags; }
  void SetFlags(uint32_t bits) { mFlags |= bits; }
  void ClearFlags(uint32_t bits) { mFlags &= ~bits; }
  bool IsShown() const { return (mFlags & kWindowShown) != 0; }
  bool IsModal() const { return (mFlags & kWindowModal) != 0; }

  // ---- Redraw ----
  // Marks the rect (local; null = whole window) for redraw; a rect with x2 or y2 of 0 is ignored.
  void Invalidate(const TRect* rect = nullptr);
  // Returns true when the rect was widened; then *rect holds the wider area.
  bool InvalidateInternal(TRect* rect, bool propagate);
  // Pushes the dirty list down to the children before drawing.
  void ConsolidateDirtyRects();
  // Draws the window and its non-modal children under a viewport of their screen rect.
  bool DrawTree();
  // The window's own dirty rects in local coordinates; null until first use.
  const std::vector<TRect>* GetDirtyRects() const { return mDirtyRects.get(); }

  // ---- Hit testing and events ----
  TModalWindow* GetModalParent() const;
  // The first shown child containing the point (edges inclusive); this window when none.
  TWindow* HitTestChildren(const TPoint& point);
  TWindow* HitTest(const TPoint& point, int depth = -1);
  // The event's point is in this window's coordinates.
  bool HandleEvent(const TEvent& event, bool focusGiven);
  // Offers the message from this window upwards at once; takes ownership.
  void SendMessage(TMessage* message);

  // ---- Animation ----
  // Created on first use on the task list of the modal parent; null outside the hierarchy.
  TWindowAnimation* GetWindowAnimation();
  void StartWindowAnimation(int32_t delay, bool repeat, bool fromNow = true, bool catchUp = false);

  TModalWindow* AsModalWindow();

 private:
  friend class TWindowAnimation;

  TWindow* HitTestChildrenFrom(const TPoint& point, std::list<TWindow*>::iterator from);
  // Marks area (parent coordinates) on this window and its children; true when widened.
  bool PushDirtyArea(TRect& area);
  void MarkTreeDirty();
  // A window clipped away entirely: flags and dirty lists are cleared without drawing.
  void SkipDrawTree();

  TWindow* mParent = nullptr;
  std::list<TWindow*> mChildren;  // front = topmost: hit first, drawn last
  TRect mRect;                    // in the parent's coordinates
  TString mName;
  uint32_t mFlags = kWindowShown;
  std::unique_ptr<std::vector<TRect>> mDirtyRects;  // local coordinates
  TWindowAnimation* mAnimation = nullptr;           // owned by a modal window's task list
};

// Runs Animate of its window on a timer; false once the window is gone.
class TWindowAnimation : public TTimerTask {
 public:
  explicit TWindowAnimation(TWindow* window) : mWindow(window) {}
  ~TWindowAnimation() override;
  bool OnTimer() override;
  TWindow* GetWindow() const { return mWindow; }

 private:
  friend class TWindow;
  TWindow* mWindow;
};

// Calls the create function and checks that the result is of that class.
TWindow* DynamicCreate(TWindowCreateFunction create);
