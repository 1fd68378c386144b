// TTextEdit: one-line text entry with caret, password display, length limit, filters and paste.
#pragma once

#include <memory>
#include <vector>

#include "tasks.h"
#include "textwindow.h"

class TTextEdit;
// The text edits of one dialog, in Tab order.
using TTabRing = std::vector<TTextEdit*>;

class TTextEdit : public TText {
 public:
  // CanAccept kinds.
  enum : int {
    kAcceptInsert = 0,  // insert a character
    kAcceptMove = 1,    // move the caret or delete
    kAcceptEnter = 2,   // Enter
    kAcceptTab = 3,     // Tab
    kAcceptRefused = 4  // report of a refused key; the answer is ignored
  };

  static TWindow* Create();
  static TWindowClassId ClassId() { return &TTextEdit::Create; }

  TTextEdit();
  bool IsKindOf(TWindowClassId id) const override;
  ~TTextEdit() override;
  bool Init() override;
  bool Animate() override;
  bool OnChar(int character) override;
  bool OnKeyDown(int key, int modifiers) override;
  void SetText(const TString& text) override;
  TString GetText() override { return mText; }
  virtual bool CanAccept(int kind, int character);

  void SetPassword(bool on);
  void SetIgnoredChars(const TString& characters) { mIgnored = characters; }
  void SetMaxLength(int length) { mMaxLength = length; }
  int GetMaxLength() const { return mMaxLength; }
  int GetCaret() const { return mCaret; }
  void SetEditable(bool on) { mEditable = on; }
  void DeleteBeforeCaret();
  // The text the graphic shows now (stars, caret marker).
  TString BuildDisplay(bool caretShown) const;
  TClock& GetBlinkClock() { return mBlink; }
  const std::shared_ptr<TTabRing>& GetTabRing() const { return mTabRing; }

 private:
  void UpdateDisplay();
  // Typed and pasted characters pass the same filter; false = refused.
  bool Accepts(char c) const;
  void PostTextChanged();
  void Paste();

  int mMaxLength = 10;
  std::shared_ptr<TTabRing> mTabRing;
  TString mText;
  int mCaret = 0;
  bool mEditable = true;
  bool mPassword = false;
  bool mCaretShown = false;
  TString mIgnored;
  TClock mBlink;
};

inline TTextEdit* AsTextEdit(TWindow* w) {
  return w && w->IsKindOf(TTextEdit::ClassId()) ? static_cast<TTextEdit*>(w) : nullptr;
}
