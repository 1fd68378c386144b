// TWindowManager: event routing, frames, the modal stack, focus, capture and deferred deletion.
#include "windowmanager.h"

#include <algorithm>

#include "debug.h"
#include "platform.h"

namespace {
template <class C, class T>
bool Contains(const C& c, const T* item) {
  return std::find(c.begin(), c.end(), item) != c.end();
}
}  // namespace

TWindowManager* GetWindowManager() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetWindowManager() : nullptr;
}

TWindowManager::TWindowManager() : mCanvas(std::make_unique<TWindowCanvas>()) {}

// The order matters: PopModal only queues windows for deletion, so DeletePendingWindows must
// follow it. PopModal also looks through the message queue, so the messages are freed after the
// windows are gone.
TWindowManager::~TWindowManager() {
  mListeners.clear();
  mCapture.clear();
  mDirty.clear();
  while (!mModalStack.empty()) PopModal();
  DeletePendingWindows();
  // Popping and deleting invalidate the remaining windows and can fill the list again.
  mDirty.clear();
  for (TMessage* m : mQueue) delete m;
  mQueue.clear();
  mFactories.clear();
}

void TWindowManager::SetCanvas(std::unique_ptr<TWindowCanvas> canvas) {
  // Null is refused and the present canvas kept, because drawing and mouse routing use mCanvas
  // without a check.
  if (canvas) mCanvas = std::move(canvas);
}

// ---- Events ----

void TWindowManager::HandleEvent(const TEvent& event) {
  if (event.mType == kEventNone) return;
  TPlatform* platform = GetPlatform();
  bool redraw = platform && platform->ConsumeRedrawRequest();
  if (mRedrawAfterSkippedFrame) {
    mRedrawAfterSkippedFrame = false;
    redraw = true;
  }
  if (redraw && mRoot) mRoot->Invalidate(nullptr);
  // Windows queued for deletion while an earlier event ran are removed here, when no handler of
  // that event is still using them, and before this event picks a target.
  DeletePendingWindows();

  TModalWindow* top = GetTopModal();
  // An empty modal stack means there is no window left to run, so the platform is asked to quit.
  if (!top) {
    if (platform) platform->Quit(0);
    return;
  }

  switch (event.mType) {
    case kEventIdle:
      top->RunTasks(TTaskList::kIdlePass);
      DrawFrame();
      break;
    case kEventMouseDown:
    case kEventMouseButton:
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseHover:
      RouteMouseEvent(event, top);
      break;
    case kEventMouseLeave:
      if (TWindow* captured = GetCapture()) captured->OnMouseLeave();
      break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
      (mFocus ? mFocus : top)->HandleEvent(event, false);
      break;
    case kEventRedraw:
      top->Invalidate(nullptr);
      DrawFrame();
      break;
    case kEventActivate:
      break;
    default:
      top->HandleEvent(event, false);
      break;
  }
}

// A capturing window gets mouse events wherever the pointer is. Otherwise the search starts at the
// top modal window, so layers below it receive no mouse input. HitTest returns the top window
// itself if no child is under the point.
void TWindowManager::RouteMouseEvent(const TEvent& event, TModalWindow* top) {
  TPoint screen(event.mX, event.mY);
  TWindow* target = GetCapture();
  if (target) {
    int mx = 0, my = 0;
    mCanvas->GetMousePosition(mx, my);
    TRect rect;
    target->GetScreenRect(&rect);
    // The pointer position comes from the canvas, not the event. Outside its rectangle the captor
    // is told that the mouse left, yet it still receives the event below.
    if (!RectContains(rect, TPoint(mx, my))) target->OnMouseLeave();
  } else {
    target = top->HitTest(top->ScreenToLocal(screen), -1);
  }
  if (!target) return;
  TEvent local = event;
  TPoint p = target->ScreenToLocal(screen);
  local.mX = p.mX;
  local.mY = p.mY;
  target->HandleEvent(local, false);
}

// ---- Frames ----

void TWindowManager::DrawFrame() {
  // Messages run before the early returns, so they are delivered even while a movie plays or no
  // drawing is due. What their handlers invalidate can still be part of this frame.
  DispatchQueuedMessages();
  if (mMoviePlaying.load()) return;
  // In windowed mode the frame waits for the previous flip. The dirty list is left alone, so a
  // later call picks it up.
  if (!mCanvas->IsFullscreen() && !mCanvas->IsFlipDone()) return;
  if (mDirty.empty() || !GetTopModal()) return;

  if (TPlatform* platform = GetPlatform()) platform->GetPlatformTasks().Run(TTaskList::kFramePass);
  // The top window is fetched again because the platform tasks may have changed the modal stack.
  // Both task lists run before the merge so that their invalidations are included.
  if (TModalWindow* top = GetTopModal()) top->RunTasks(TTaskList::kFramePass);
  MergeDirtyRects();

  if (mCanvas->BeginDraw(!mFullRedraw)) {
    // Layers are drawn from the bottom up, so each modal window covers those opened before it.
    for (TModalWindow* layer : GetModalLayers()) layer->DrawTree();
    mCanvas->EndDraw();
  } else {
    // The windows keep their redraw flags; the next event redraws the whole screen.
    mRedrawAfterSkippedFrame = true;
  }
  mFullRedraw = false;
}

void TWindowManager::MarkDirty(TWindow* window) {
  // Each window is listed once, however often it is invalidated during a frame.
  if (window && !Contains(mDirty, window)) mDirty.push_back(window);
}

bool TWindowManager::IsDirty(const TWindow* window) const { return Contains(mDirty, window); }

void TWindowManager::MergeDirtyRects() {
  // If one dirty rectangle of the root covers the whole screen, consolidating the root is enough:
  // modal layers are linked as children, so they are reached through it.
  if (mRoot && Contains(mDirty, static_cast<TWindow*>(mRoot))) {
    TRect screen;
    mRoot->GetScreenRect(&screen);
    if (const std::vector<TRect>* rects = mRoot->GetDirtyRects()) {
      for (const TRect& r : *rects) {
        if (r.mX1 <= screen.mX1 && r.mY1 <= screen.mY1 && r.mX2 >= screen.mX2 && r.mY2 >= screen.mY2) {
          mRoot->ConsolidateDirtyRects();
          mDirty.clear();
          return;
        }
      }
    }
  }
  // Consolidation marks more windows; those are drawn by their flags.
  std::vector<TWindow*> windows = mDirty;
  for (TWindow* w : windows)
    if (Contains(mDirty, w)) w->ConsolidateDirtyRects();
  mDirty.clear();
}

// ---- Modal stack ----

std::vector<TModalWindow*> TWindowManager::GetModalLayers() const {
  // The front of the stack is the top window; reversing it gives the drawing order.
  return std::vector<TModalWindow*>(mModalStack.rbegin(), mModalStack.rend());
}

bool TWindowManager::SetRootWindow(TModalWindow* window) {
  // A manager accepts one root in its lifetime: mHadRoot stays set even after that root has been
  // forgotten.
  if (!window || mHadRoot) return false;
  mRoot = window;
  mHadRoot = true;
  PushModal(window);
  TRect viewport = mCanvas->GetViewport();
  window->Resize(RectWidth(viewport), RectHeight(viewport));
  return window->Init();
}

// Makes the window the new top layer, as a child of the previous top one. A failed Init only
// triggers the assertion; the window stays on the stack and the result is still true.
bool TWindowManager::PushModal(TWindow* w) {
  if (!w) return false;
  ASSERT(w->IsModal());
  TModalWindow* window = w->AsModalWindow();
  if (!window || !w->IsModal() || Contains(mModalStack, window)) return false;

  if (!mCapture.empty()) {
    std::list<TWindow*> captured;
    // The list is emptied before the callbacks run, so OnMouseLeave already sees no capture. The
    // clear afterwards drops any capture a callback took.
    captured.swap(mCapture);
    for (TWindow* c : captured) c->OnMouseLeave();
    mCapture.clear();
  }
  TModalWindow* previous = GetTopModal();
  mModalStack.push_front(window);
  if (previous) previous->AddChild(window, false);
  SetFocus(window);
  if (mScript) mScript->PushModalLayer(window);
  bool success = window->Init();
  ASSERT(success && "w->Init()");
  // This comes after Init so that a window which sizes itself there keeps its size; one still at
  // width 0 fills its parent.
  if (window->GetWidth() == 0 && window->GetParent())
    window->Resize(window->GetParent()->GetWidth(), window->GetParent()->GetHeight());
  window->Invalidate(nullptr);
  return true;
}

void TWindowManager::PopModal() {
  TModalWindow* top = GetTopModal();
  if (!top) return;
  TRect screen;
  // The rectangle must be read while the window is still linked, because its screen position
  // depends on its parents.
  top->GetScreenRect(&screen);
  if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
  // Deletion is deferred because the window may be closing itself from one of its own handlers.
  DestroyWindowLater(top);
  mModalStack.pop_front();
  top->ClearTasks();  // its timers stop now, the window goes before the next event
  if (mScript) mScript->PopModalLayer(top);
  if (TModalWindow* next = GetTopModal()) SetFocus(next);
  if (mRoot) mRoot->Invalidate(&screen);
}

// ---- Focus and capture ----

void TWindowManager::SetFocus(TWindow* window) {
  TWindow* previous = mFocus;
  mFocus = window;
  if (window) window->OnFocus(previous);
}

// Captures form a stack, and the return value is the window that held the capture before. Null
// only asks for the current one, and a window already in front is not added twice.
TWindow* TWindowManager::SetCapture(TWindow* window) {
  if (!window) return GetCapture();
  if (!mCapture.empty() && mCapture.front() == window) return window;
  TWindow* previous = GetCapture();
  mCapture.push_front(window);
  return previous;
}

void TWindowManager::ReleaseCapture(TWindow* window) {
  // Only the front entry can be released. After captures by A and then B, releasing A does
  // nothing, while releasing B makes A the captor again.
  if (!mCapture.empty() && mCapture.front() == window) mCapture.pop_front();
}

// ---- Lifetime ----

void TWindowManager::DestroyWindowLater(TWindow* window) {
  if (!window || Contains(mPendingDeletions, window)) return;
  mPendingDeletions.push_back(window);
  // Queued messages aimed at the window or at a descendant lose their target. They are not
  // dropped: DispatchMessage then treats them as untargeted.
  for (TMessage* m : mQueue) {
    for (TWindow* w = m->GetTarget(); w; w = w->GetParent()) {
      if (w == window) {
        m->SetTarget(nullptr);
        break;
      }
    }
  }
}

bool TWindowManager::IsPendingDeletion(const TWindow* window) const { return Contains(mPendingDeletions, window); }

void TWindowManager::DeletePendingWindows() {
  if (mPendingDeletions.empty()) return;
  std::vector<TWindow*> batch;
  // Windows queued by destructors land in the emptied list and wait for the next call, so the
  // batch does not grow while it is walked.
  batch.swap(mPendingDeletions);
  // ForgetWindow reaches the running batch through mDeleting. The outer pointer is restored at the
  // end so that nested calls work.
  std::vector<TWindow*>* outer = mDeleting;
  mDeleting = &batch;
  for (size_t i = 0; i < batch.size(); ++i) {
    TWindow* w = batch[i];
    if (!w) continue;  // deleted with an earlier window of the batch
    // Cleared before the delete, so the batch no longer holds the pointer while the destructor
    // runs.
    batch[i] = nullptr;
    // A window still linked would leave its parent a dangling child.
    if (TWindow* parent = w->GetParent()) parent->RemoveChild(w);
    delete w;
  }
  mDeleting = outer;
  mDirty.clear();
  if (TModalWindow* top = GetTopModal()) top->Invalidate(nullptr);
}

void TWindowManager::ForgetModalLayer(TModalWindow* window) {
  mModalStack.remove(window);
  if (mRoot == window) mRoot = nullptr;
}

// Removes every reference the manager holds to the window: dirty list, focus, captures, modal
// stack, root, focus children, pending deletions, script and message targets. A new member that
// stores window pointers has to be cleared here too.
void TWindowManager::ForgetWindow(TWindow* window) {
  if (!window) return;
  mDirty.erase(std::remove(mDirty.begin(), mDirty.end(), window), mDirty.end());
  if (mFocus == window) mFocus = nullptr;
  // Every entry: a stacked capture of a dead window must never come to the front.
  mCapture.remove(window);
  mModalStack.remove_if([window](TModalWindow* m) { return static_cast<TWindow*>(m) == window; });
  if (static_cast<TWindow*>(mRoot) == window) mRoot = nullptr;
  for (TModalWindow* modal : mModalStack)
    if (modal->GetFocusChild() == window) modal->ForgetFocusChild();
  mPendingDeletions.erase(std::remove(mPendingDeletions.begin(), mPendingDeletions.end(), window),
                          mPendingDeletions.end());
  // Entries are set to null, not erased, because DeletePendingWindows is stepping through the
  // batch by index.
  if (mDeleting) std::replace(mDeleting->begin(), mDeleting->end(), window, static_cast<TWindow*>(nullptr));
  if (mScript) mScript->ForgetWindow(window);
  TMessage::ForgetTarget(window);
}
