// TModalWindow: a layer of the window tree with its own task list and focus child.
#pragma once

#include <memory>

#include "tasks.h"
#include "window.h"

class TModalWindow : public TWindow {
 public:
  static TWindow* Create();
  static TWindowClassId ClassId() { return &TModalWindow::Create; }

  TModalWindow();
  bool IsKindOf(TWindowClassId id) const override;
  // Posts kModalClosed named with GetIdText, then deletes the task list.
  ~TModalWindow() override;
  // kCloseWindow pops the top modal window, whichever it is.
  bool OnMessage(TMessage* message) override;
  // Enter fires the first shown default button, else sends kDefaultAction from the focus.
  bool OnChar(int character) override;
  // Passes the focus on to the focus child.
  void OnFocus(TWindow* previous) override;

  void AddTask(TTask* task) { mTasks->Add(task); }
  bool RemoveTask(TTask* task) { return mTasks->Remove(task); }
  void ClearTasks() { mTasks->Clear(); }
  // 0 = idle pass (due timers), 1 = frame pass.
  void RunTasks(int pass) { mTasks->Run(pass); }
  const TTaskList& GetTasks() const { return *mTasks; }

  void SetFocusChild(TWindow* window);
  TWindow* GetFocusChild() const { return mFocusChild; }
  // Clears the focus child without moving the focus (the child is being destroyed).
  void ForgetFocusChild() { mFocusChild = nullptr; }

  // A never-reused number; its "%8x" text names the window to scripts.
  uint32_t GetWindowId() const { return mWindowId; }
  TString GetIdText() const;

 private:
  std::unique_ptr<TTaskList> mTasks;
  TWindow* mFocusChild = nullptr;
  uint32_t mWindowId;
};
