// TButton: push, toggle and radio buttons with layers per state, sounds, masks and actions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layeredwindow.h"
#include "sound.h"
#include "texture.h"

class TButton;
class TLuaFunctionRef;

// What a button runs when it fires.
class TAction {
 public:
  virtual ~TAction() = default;
  virtual void Do(TButton* button) = 0;
};

// Hands "LuaAction:"+name with the script function to the window script.
class TLuaAction : public TAction {
 public:
  explicit TLuaAction(std::unique_ptr<TLuaFunctionRef> function);
  ~TLuaAction() override;
  void Do(TButton* button) override;

 private:
  std::unique_ptr<TLuaFunctionRef> mFunction;
};

class TButton : public TLayeredWindow {
 public:
  // Kinds (bits 0-3 of the kind and state word).
  enum Kind : int {
    kPush = 0,    // fires on click; 3 layers
    kToggle = 1,  // flips its checked bit on click; 4 layers
    kRadio = 2    // checks itself and unchecks its group on click; 4 layers
  };
  // States (bits 4-6).
  enum State : int {
    kNormal = 0,    // the pointer is elsewhere
    kPressed = 1,   // pressed and held over the button
    kRollover = 2,  // the pointer is over the button
    kReleased = 3   // reported once when a press ends in a click; never stored
  };
  // Creation flags (TButton::SetFlags).
  enum : int {
    kBeginGroup = 1,    // starts a radio group (window flag 0x10)
    kSendToParent = 2,  // kButtonPress goes to the parent of the top dialog
    kClose = 4,         // closes the dialog and names the return value
    kDefault = 8        // fired by Enter in its dialog
  };
  // Sound slots.
  enum : int {
    kSoundNormal = 0,   // played on returning to normal
    kSoundClick = 1,    // played on a click
    kSoundRollover = 2  // played when the pointer enters
  };

  static TWindow* Create();
  static TWindowClassId ClassId() { return &TButton::Create; }

  explicit TButton(int kind = kPush);
  bool IsKindOf(TWindowClassId id) const override;
  ~TButton() override;
  bool Init() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  virtual void OnStateChange(int newState, int oldState);
  virtual void SetState(int state);

  void SetFlags(int creationFlags);
  void SetSound(int slot, const TString& fileName);
  // Copies the texture's pixels; an empty or unlockable texture leaves no mask.
  void SetMask(const TTexturePtr& texture);
  void SetAction(TAction* action);
  void SetLabel(const TString& text);
  TString GetLabel();
  void SetChecked(bool checked);
  void Toggle() { mButtonFlags ^= kFlagChecked; }
  // Fires the button; true when its message was consumed or posted past the top dialog.
  bool SendCommand();
  // True (and leaves) when the point is off the button or a hole of its mask.
  bool CheckLeave(const TPoint& point);

  int GetKind() const { return mKindState & 0xF; }
  int GetState() const { return (mKindState >> 4) & 0x7; }
  bool IsChecked() const { return (mButtonFlags & kFlagChecked) != 0; }
  bool IsDefault() const { return (mButtonFlags & kFlagDefault) != 0; }
  bool HasMask() const { return !mMask.empty(); }

 private:
  // Bits of mButtonFlags.
  enum : uint32_t {
    kFlagSendToParent = 1,  // see kSendToParent
    kFlagChecked = 2,       // toggle or radio button is checked
    kFlagClose = 4,         // see kClose
    kFlagDefault = 8        // see kDefault
  };
  bool IsMaskHole(const TPoint& point) const;

  int mKindState;
  uint32_t mButtonFlags = 0;
  std::shared_ptr<TAction> mAction;  // shared: an action may replace itself while it runs
  TSoundPtr mSounds[3];
  std::vector<uint32_t> mMask;  // 4 bytes per pixel, rows of mMaskWidth
  int32_t mMaskWidth = 0, mMaskHeight = 0;
};

inline TButton* AsButton(TWindow* w) {
  return w && w->IsKindOf(TButton::ClassId()) ? static_cast<TButton*>(w) : nullptr;
}
