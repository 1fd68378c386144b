// TButton: states and layers, mouse handling with capture and masks, radio groups and firing.
#include "button.h"

#include <algorithm>

#include "debug.h"
#include "luaref.h"
#include "message.h"
#include "script.h"
#include "textwindow.h"
#include "windowmanager.h"

// Turns mouse events into button states, layers, sounds and commands. The mouse handlers go
// through SetState, which packs the state into mKindState and lets OnStateChange pick the sound
// and the layer. The mouse is captured when the button leaves its normal state and released when
// it returns. A release over a pressed button runs SendCommand, which posts a message, runs
// mAction or does both. TLuaAction is an action that posts a script function to the window
// manager.
TLuaAction::TLuaAction(std::unique_ptr<TLuaFunctionRef> function) : mFunction(std::move(function)) {}

TLuaAction::~TLuaAction() = default;

void TLuaAction::Do(TButton* button) {
  TWindowManager* manager = GetWindowManager();
  // The message is handed over with the post; without a manager nobody takes it, so it is deleted
  // here.
  auto* message = new TMessage(kScriptAction, TString("LuaAction:") + button->GetName(), nullptr);
  if (manager)
    manager->PostToScript(message, mFunction.get());
  else
    delete message;
}

TWindow* TButton::Create() { return new TButton; }

// Push buttons have three layers, the other kinds four. The low four bits of mKindState hold the
// kind and bits 4 to 6 the state.
TButton::TButton(int kind) : TLayeredWindow(kind == kPush ? 3 : 4), mKindState(kind & 0xF) { SelectLayer(0); }

bool TButton::IsKindOf(TWindowClassId id) const { return id == ClassId() || TLayeredWindow::IsKindOf(id); }

// OnMouseLeave releases the capture just when the state is not normal, so the release is repeated
// here: the manager must not keep a pointer to a destroyed button.
TButton::~TButton() {
  OnMouseLeave();
  if (TWindowManager* manager = GetWindowManager()) manager->ReleaseCapture(this);
}

bool TButton::Init() {
  SetState(kNormal);
  return true;
}

// The new state is stored before OnStateChange runs, which gets the old one as an argument. State
// 2 on kind 1 is kept as 0x21.
void TButton::SetState(int state) {
  int old = GetState();
  mKindState = (mKindState & ~0x70) | ((state & 0x7) << 4);
  OnStateChange(state, old);
}

void TButton::OnStateChange(int newState, int oldState) {
  // Only states 0 to 2 have sound slots.
  if (newState != oldState && newState != kPressed && newState >= 0 && newState <= 2 && mSounds[newState])
    mSounds[newState]->Play(false);
  // Stays negative when no case matches, and the current layer then remains.
  int layer = -2;
  if (GetKind() == kPush) {
    if (newState >= 0 && newState <= 2) layer = newState;
  } else if (GetKind() == kToggle || GetKind() == kRadio) {
    // Layers 0 and 1 are unchecked and checked, 2 and 3 the same under the mouse. Pressing
    // previews the other value: a checked button shows layer 0 while held.
    bool checked = IsChecked();
    if (newState == kNormal) layer = checked ? 1 : 0;
    if (newState == kPressed) layer = checked ? 0 : 1;
    if (newState == kRollover) layer = checked ? 3 : 2;
  }
  if (layer >= 0) SelectLayer(layer);
}

// Flags are just added; a later call without a flag does not clear it.
void TButton::SetFlags(int creationFlags) {
  if (creationFlags & kBeginGroup) TWindow::SetFlags(kWindowRadioGroup);
  if (creationFlags & kSendToParent) mButtonFlags |= kFlagSendToParent;
  if (creationFlags & kClose) mButtonFlags |= kFlagClose;
  if (creationFlags & kDefault) mButtonFlags |= kFlagDefault;
}

void TButton::SetSound(int slot, const TString& fileName) {
  if (slot < 0 || slot > 2) return;
  mSounds[slot] = fileName.IsEmpty() ? TSoundPtr() : TSound::Get(fileName.CStr(), true, 0);
}

void TButton::SetMask(const TTexturePtr& texture) {
  // The old mask goes first, so a null texture or a failed lock leaves no mask and the whole
  // rectangle reacts.
  mMask.clear();
  mMaskWidth = mMaskHeight = 0;
  uint32_t* pixels = nullptr;
  int32_t w = 0, h = 0, pitch = 0;
  if (!texture || !texture->Lock(&pixels, &w, &h, &pitch)) return;
  int32_t width = std::min(texture->GetWidth(), w), height = std::min(texture->GetHeight(), h);
  // The pitch is in bytes, so a row needs at least four per pixel.
  if (pixels && width > 0 && height > 0 && pitch >= width * 4) {
    mMask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Rows follow the lock's pitch, which may exceed the width.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(bytes + static_cast<size_t>(y) * static_cast<size_t>(pitch)),
                  width, mMask.begin() + static_cast<ptrdiff_t>(y) * width);
    mMaskWidth = width;
    mMaskHeight = height;
  }
  texture->Unlock();
}

// The button takes ownership and drops its hold on the previous action.
void TButton::SetAction(TAction* action) { mAction.reset(action); }

void TButton::SetLabel(const TString& text) {
  if (TText* label = AsText(FindChild("label", -1))) label->SetText(text);
}

TString TButton::GetLabel() {
  TText* label = AsText(FindChild("label", -1));
  return label ? label->GetText() : TString("");
}

bool TButton::IsMaskHole(const TPoint& p) const {
  if (mMask.empty() || mMaskWidth < 1 || mMaskHeight < 1) return false;
  // A zero-size window cannot be mapped into the mask: nothing of it is solid.
  if (GetWidth() <= 0 || GetHeight() <= 0) return true;
  // Scales window to mask coordinates, in 64 bits so the product cannot overflow: x 50 in a
  // 200-wide window with a 100-wide mask is column 25.
  int64_t mx = static_cast<int64_t>(p.mX) * mMaskWidth / GetWidth();
  int64_t my = static_cast<int64_t>(p.mY) * mMaskHeight / GetHeight();
  if (mx < 0 || my < 0 || mx >= mMaskWidth || my >= mMaskHeight) return true;
  uint32_t pixel = mMask[static_cast<size_t>(my * mMaskWidth + mx)];
  // Bytes 0, 1, 2 in memory order: blue, green, red.
  return (pixel & 0xFF) < 20 && ((pixel >> 8) & 0xFF) < 20 && ((pixel >> 16) & 0xFF) < 20;
}

// True means the button is already back to normal and the capture released, so callers must not go
// on with the event.
bool TButton::CheckLeave(const TPoint& p) {
  bool off = p.mX < 0 || p.mY < 0 || p.mX > GetWidth() || p.mY > GetHeight() || IsMaskHole(p);
  if (off) OnMouseLeave();
  return off;
}

bool TButton::OnMouseDown(const TPoint& point) {
  TWindowManager* manager = GetWindowManager();
  // Tests the old state, so this must come before SetState. CheckLeave afterwards undoes both the
  // press and the capture if the point is in a mask hole.
  if (GetState() == kNormal && manager) manager->SetCapture(this);
  SetState(kPressed);
  CheckLeave(point);
  return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
  if (CheckLeave(point)) return false;
  if (GetState() == kNormal) {
    SetState(kRollover);
    if (TWindowManager* manager = GetWindowManager()) manager->SetCapture(this);
  }
  return true;
}

bool TButton::OnMouseLeave() {
  if (GetState() != kNormal) {
    if (TWindowManager* manager = GetWindowManager()) manager->ReleaseCapture(this);
  }
  SetState(kNormal);
  return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
  if (GetState() == kNormal || CheckLeave(point)) return true;
  if (GetState() == kPressed) {
    // kReleased is passed on for its effects but not stored, so GetState still says kPressed
    // during the command.
    OnStateChange(kReleased, kPressed);
    if (mSounds[kSoundClick]) mSounds[kSoundClick]->Play(false);
    // True means an action ran and this button's modal window is no longer the top one, so the
    // check and rollover updates are skipped. They come after the command, so code run directly by
    // the action sees the check value from before the click.
    if (SendCommand()) return true;
    if (GetKind() == kRadio) SetChecked(true);
    if (GetKind() == kToggle) Toggle();
  }
  SetState(kRollover);
  return true;
}

bool TButton::SendCommand() {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return false;
  if (mButtonFlags & kFlagClose) {
    manager->PostMessage(new TMessage(kCloseWindow, GetName(), nullptr));
    if (auto* script = dynamic_cast<TScript*>(manager->GetScript())) script->SetGlobalString("gReturnValue", GetName());
  }
  TModalWindow* top = manager->GetTopModal();
  bool sendToParent = (mButtonFlags & kFlagSendToParent) != 0;
  // Chosen before the action runs, since the action can change which modal window is on top. With
  // the send-to-parent flag the target is the parent of the top modal window, or null when there
  // is none.
  TWindow* target = sendToParent ? (top ? top->GetParent() : nullptr) : GetParent();
  // Each path below must either post this message or delete it, exactly once.
  auto* message = new TMessage(kButtonPress, GetName(), target);
  if (!mAction) {
    manager->PostMessage(message);
    return false;
  }
  std::shared_ptr<TAction> action = mAction;  // the action may replace itself while it runs
  action->Do(this);
  // The modal stack still has this button's window on top, so the press is reported as usual and
  // the caller may finish its update.
  if (GetModalParent() == manager->GetTopModal()) {
    manager->PostMessage(message);
    return false;
  }
  if (sendToParent) {
    manager->PostMessage(message);
    return true;
  }
  delete message;
  return true;
}

void TButton::SetChecked(bool checked) {
  TWindow* parent = GetParent();
  if (GetKind() == kRadio && checked && parent) {
    // Creation order is from the back of the child list to the front.
    std::vector<TWindow*> order(parent->GetChildren().rbegin(), parent->GetChildren().rend());
    size_t start = order.size();
    for (size_t i = 0; i < order.size() && order[i] != this; ++i)
      if (order[i]->GetFlags() & kWindowRadioGroup) start = i;
    for (size_t i = start; i < order.size(); ++i) {
      if (i > start && (order[i]->GetFlags() & kWindowRadioGroup)) break;
      TButton* other = AsButton(order[i]);
      // Passing false skips the group walk, so the calls do not recurse further.
      if (other && other != this) other->SetChecked(false);
    }
  }
  if (checked)
    mButtonFlags |= kFlagChecked;
  else
    mButtonFlags &= ~kFlagChecked;
  // Reapplies the state to show the layer for the new check value; old and new state are equal, so
  // no sound plays.
  SetState(GetState());
}
