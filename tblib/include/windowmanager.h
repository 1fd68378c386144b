// TWindowManager: the modal stack, focus, capture, dirty set, deferred deletion and message queue.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "event.h"
#include "message.h"
#include "modalwindow.h"
#include "tstring.h"
#include "window.h"
#include "windowcanvas.h"
#include "windowscriptlink.h"

class TWindowSpec;
class TLuaRef;

// Makes a window for a creation table; registered by name.
class TWindowFactory {
 public:
  virtual ~TWindowFactory() = default;
  virtual TWindow* Create(TWindowSpec* spec) = 0;
};

// Offered untargeted messages before any window; true = taken.
class TMessageListener {
 public:
  virtual ~TMessageListener() = default;
  virtual bool OnMessage(TMessage* message) = 0;
};

class TWindowManager {
 public:
  TWindowManager();
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  void HandleEvent(const TEvent& event);
  void DrawFrame();

  // ---- Modal stack ----
  // Pushes the root as the first layer, sizes it to the viewport, returns its Init again.
  bool SetRootWindow(TModalWindow* window);
  // Null once the root was popped and deleted.
  TModalWindow* GetRootWindow() const { return mRoot; }
  // The root is set once; a later display set-up makes no new one.
  bool HasHadRootWindow() const { return mHadRoot; }
  // False when the window is not modal.
  bool PushModal(TWindow* window);
  void PopModal();
  TModalWindow* GetTopModal() const { return mModalStack.empty() ? nullptr : mModalStack.front(); }
  // Bottom to top.
  std::vector<TModalWindow*> GetModalLayers() const;

  // ---- Focus and capture ----
  void SetFocus(TWindow* window);
  TWindow* GetFocus() const { return mFocus; }
  // Returns the window that had the capture before (null), or the window itself when unchanged.
  TWindow* SetCapture(TWindow* window);
  void ReleaseCapture(TWindow* window);
  TWindow* GetCapture() const { return mCapture.empty() ? nullptr : mCapture.front(); }
  int GetCaptureDepth() const { return static_cast<int>(mCapture.size()); }

  // ---- Redraw ----
  void MarkDirty(TWindow* window);
  bool IsDirty(const TWindow* window) const;
  int GetDirtyCount() const { return static_cast<int>(mDirty.size()); }
  void RequestFullRedraw() { mFullRedraw = true; }
  bool IsFullRedrawRequested() const { return mFullRedraw; }
  void MergeDirtyRects();

  // ---- Lifetime ----
  // Deleted before the next event; queued messages aimed inside the window lose their target.
  void DestroyWindowLater(TWindow* window);
  void DeletePendingWindows();
  bool IsPendingDeletion(const TWindow* window) const;
  // Every window destructor calls this.
  void ForgetWindow(TWindow* window);
  // A modal window destructor calls this before its own members go.
  void ForgetModalLayer(TModalWindow* window);

  // ---- Messages ----
  // Takes ownership; delivered at the start of the next frame.
  void PostMessage(TMessage* message);
  void DispatchQueuedMessages();
  void DispatchMessage(TMessage* message);
  // Takes ownership: the window script gets it, or it is deleted.
  void PostToScript(TMessage* message, TLuaRef* callback);
  int GetQueuedCount() const { return static_cast<int>(mQueue.size()); }
  // Takes ownership; offered messages in adding order.
  void AddListener(TMessageListener* listener);
  // Ownership returns to the caller.
  bool RemoveListener(TMessageListener* listener);

  // ---- Factories, window types and the window script ----
  // Takes ownership; replaces (and deletes) a factory registered before under the name.
  void RegisterFactory(const TString& name, TWindowFactory* factory);
  TWindowFactory* FindFactory(const TString& name) const;
  // The registered factory's window; without one, or when it makes none, the fallback class's.
  TWindow* CreateFromFactory(const TString& name, TWindowSpec* spec, TWindowCreateFunction fallback);
  void SetScript(TWindowScriptLink* script);
  // Detaches the window script (and its task from the platform list); the caller owns it.
  TWindowScriptLink* TakeScript();
  TWindowScriptLink* GetScript() const { return mScript; }
  bool RunScript(TWindow* window, const TString& fileName);
  void RegisterWindowType(const TString& typeName, TWindowCreateFunction create);
  bool SetUseStringTable(bool on);

  // ---- Display ----
  // Takes ownership.
  void SetCanvas(std::unique_ptr<TWindowCanvas> canvas);
  TWindowCanvas* GetCanvas() const { return mCanvas.get(); }
  // Read by the cursor thread as well.
  bool IsMoviePlaying() const { return mMoviePlaying.load(); }
  void SetMoviePlaying(bool on) { mMoviePlaying.store(on); }

 private:
  void RouteMouseEvent(const TEvent& event, TModalWindow* top);

  std::map<TString, std::unique_ptr<TWindowFactory>> mFactories;
  TModalWindow* mRoot = nullptr;
  bool mHadRoot = false;
  std::list<TModalWindow*> mModalStack;  // front = top
  std::vector<TWindow*> mPendingDeletions;
  std::vector<TWindow*>* mDeleting = nullptr;  // the batch being deleted right now
  std::atomic<bool> mMoviePlaying{false};
  std::list<TWindow*> mCapture;  // front = the window that has the mouse
  std::vector<TWindow*> mDirty;  // insertion order, no duplicates
  TWindow* mFocus = nullptr;
  TWindowScriptLink* mScript = nullptr;
  bool mFullRedraw = false;
  bool mRedrawAfterSkippedFrame = false;  // a frame could not begin: redraw everything next
  std::deque<TMessage*> mQueue;           // posting order
  std::vector<std::unique_ptr<TMessageListener>> mListeners;
  std::unique_ptr<TWindowCanvas> mCanvas;
};

// The platform's window manager, or null.
TWindowManager* GetWindowManager();
