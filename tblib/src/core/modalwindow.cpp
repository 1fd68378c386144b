// TModalWindow: task list, focus child, closing on kCloseWindow and the kModalClosed notice.
#include "modalwindow.h"

#include "button.h"
#include "message.h"
#include "windowmanager.h"

namespace {
// Gives a window the behaviour of a modal layer: its own task list, a numbered identity, a child
// that receives the focus, and handling of Enter and the close message. Closing runs through the
// window manager, as OnMessage asks it to pop the top modal; the destructor then reports the end
// with kModalClosed, naming the window by its id text.
uint32_t NextWindowId() {
  static uint32_t next = 0;
  if (++next == 0) ++next;  // 0 is never an id
  return next;
}
}  // namespace

TWindow* TModalWindow::Create() { return new TModalWindow; }

TModalWindow::TModalWindow() : mTasks(std::make_unique<TTaskList>()), mWindowId(NextWindowId()) {
  SetFlags(kWindowModal | kWindowFocusOnClick);
}

bool TModalWindow::IsKindOf(TWindowClassId id) const { return id == ClassId() || TWindow::IsKindOf(id); }

TModalWindow::~TModalWindow() {
  if (TWindowManager* manager = GetWindowManager()) {
    manager->ForgetModalLayer(this);
    // The notice carries the id as text and no target, so it holds no pointer to the window being
    // destroyed.
    manager->PostMessage(new TMessage(kModalClosed, GetIdText(), nullptr));
  }
  // Resetting here destroys the tasks while the other members and the base part still exist.
  mTasks.reset();
}

// The number is padded with blanks to eight places: id 26 gives six blanks and then 1a.
TString TModalWindow::GetIdText() const { return TString::Format("%8x", mWindowId); }

bool TModalWindow::OnMessage(TMessage* message) {
  if (message->GetType() != kCloseWindow) return false;
  if (TWindowManager* manager = GetWindowManager()) manager->PopModal();
  return true;
}

namespace {
// Depth first in child order.
TButton* FindDefaultButton(TWindow* window) {
  for (TWindow* child : window->GetChildren()) {
    TButton* button = AsButton(child);
    if (button && button->IsShown() && button->IsDefault()) return button;
    if (TButton* found = FindDefaultButton(child)) return found;
  }
  return nullptr;
}
}  // namespace

bool TModalWindow::OnChar(int character) {
  if (character != 13) return false;
  TButton* button = FindDefaultButton(this);
  if (button && button->SendCommand()) return true;
  TWindowManager* manager = GetWindowManager();
  // When no default button takes Enter, the action starts at the focused window, or here if
  // nothing has the focus.
  TWindow* from = manager && manager->GetFocus() ? manager->GetFocus() : this;
  from->SendMessage(new TMessage(kDefaultAction, TString(""), nullptr));
  return true;
}

void TModalWindow::OnFocus(TWindow* previous) {
  if (!mFocusChild) return;
  if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(mFocusChild);
}

void TModalWindow::SetFocusChild(TWindow* window) {
  mFocusChild = window;
  TWindowManager* manager = GetWindowManager();
  // The focus moves at once only if this window holds it; otherwise the child waits for the next
  // OnFocus.
  if (manager && manager->GetFocus() == this) manager->SetFocus(window);
}
