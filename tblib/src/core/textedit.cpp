// TTextEdit: typing, caret and blink, password display, Tab ring and clipboard paste.
#include "textedit.h"

#include <algorithm>

#include "event.h"
#include "message.h"
#include "modalwindow.h"
#include "platform.h"
#include "windowmanager.h"

namespace {
// Provides a single-line text field that shows its content as markup. Keys and characters change
// mText and mCaret, after asking CanAccept where a change may be refused, and UpdateDisplay then
// rebuilds the shown text with a cursor tag at the caret. Animate calls UpdateDisplay as well,
// which makes the caret blink. Edits of the same modal window share a ring of pointers that Tab
// walks through; Init joins it and the destructor leaves it.
const int kBlinkPeriod = 800;    // ms of one caret blink cycle
const int kCaretShownFrom = 401;  // ms into the cycle where the caret appears
const int kKeyLeft = 37, kKeyRight = 39, kKeyInsert = 45, kKeyV = 86;

// The first text edit other than self in the window, depth first in child order.
TTextEdit* FindOtherEdit(TWindow* window, const TTextEdit* self) {
  for (TWindow* child : window->GetChildren()) {
    TTextEdit* edit = AsTextEdit(child);
    // Edits without a ring are passed over, since the caller is looking for a ring to join.
    if (edit && edit != self && edit->GetTabRing()) return edit;
    if (TTextEdit* found = FindOtherEdit(child, self)) return found;
  }
  return nullptr;
}
}  // namespace

TWindow* TTextEdit::Create() { return new TTextEdit; }

TTextEdit::TTextEdit() {
  TWindow::SetFlags(kWindowFocusOnClick);
  mBlink.Reset();
  // Reset leaves the clock paused at 0, so Resume is needed to start the blinking.
  mBlink.Resume();
}

bool TTextEdit::IsKindOf(TWindowClassId id) const { return id == ClassId() || TText::IsKindOf(id); }

TTextEdit::~TTextEdit() {
  // The ring is shared and holds plain pointers, so an edit left in it would be a dead Tab target
  // for the others.
  if (mTabRing) mTabRing->erase(std::remove(mTabRing->begin(), mTabRing->end(), this), mTabRing->end());
}

bool TTextEdit::Init() {
  StartWindowAnimation(200, true, true, false);
  if (!mTabRing) {
    TWindowManager* manager = GetWindowManager();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    TTextEdit* other = top ? FindOtherEdit(top, this) : nullptr;
    mTabRing = other ? other->GetTabRing() : std::make_shared<TTabRing>();
  }
  // The check keeps a second Init from entering the edit twice.
  if (std::find(mTabRing->begin(), mTabRing->end(), this) == mTabRing->end()) mTabRing->push_back(this);
  UpdateDisplay();
  return true;
}

bool TTextEdit::Animate() {
  UpdateDisplay();
  return true;
}

void TTextEdit::SetText(const TString& text) {
  mText = text;
  mCaret = mText.Length();
  UpdateDisplay();
}

void TTextEdit::SetPassword(bool on) {
  mPassword = on;
  UpdateDisplay();
}

void TTextEdit::DeleteBeforeCaret() {
  if (mCaret <= 0) return;
  mText.Erase(mCaret - 1, 1);
  --mCaret;
  UpdateDisplay();
}

// Shows one character for each character of mText, so mCaret is valid in both. With "ab" and the
// caret at 1, the cursor tag lands between a and b; in a password field the letters become stars.
TString TTextEdit::BuildDisplay(bool caretShown) const {
  TString shown;
  for (int i = 0; i < mText.Length(); ++i) {
    char c = mText.CharAt(i);
    // The display is markup: text from the player never becomes a tag.
    if (c == '<' || c == '>') c = ' ';
    shown += mPassword ? '*' : c;
  }
  if (!caretShown || !mEditable) return shown;
  int caret = std::clamp(mCaret, 0, shown.Length());
  return shown.Mid(0, caret) + "<cursor>" + shown.Mid(caret);
}

void TTextEdit::UpdateDisplay() {
  TWindowManager* manager = GetWindowManager();
  bool focused = manager && manager->GetFocus() == this;
  if (!focused) {
    SetGraphicText(BuildDisplay(false));
    return;
  }
  // In each cycle of 800 ms the caret is hidden from 0 to 400 and shown from 401 to 799.
  bool show = mBlink.GetTime() % kBlinkPeriod >= kCaretShownFrom;
  if (show != mCaretShown) {
    mCaretShown = show;
    Invalidate(nullptr);
  }
  SetGraphicText(BuildDisplay(show));
}

bool TTextEdit::CanAccept(int kind, int character) {
  switch (kind) {
    case kAcceptInsert:
      if (mText.Length() >= mMaxLength) {
        // Reports the refusal through CanAccept with its own kind; the answer is not used.
        CanAccept(kAcceptRefused, character);
        return false;
      }
      return true;
    case kAcceptMove: return true;
    default: return false;
  }
}

bool TTextEdit::Accepts(char c) const {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u > 127) return false;
  if (c == '<' || c == '>') return false;
  return mIgnored.FindChar(c) < 0;
}

void TTextEdit::PostTextChanged() {
  if (TWindowManager* manager = GetWindowManager()) manager->PostMessage(new TMessage(kTextChanged, GetName(), nullptr));
}

// Handles Backspace (8), Tab (9), Enter (13) and the characters 32 to 127. Paths that end with
// handled set post kTextChanged; the early returns post nothing.
bool TTextEdit::OnChar(int character) {
  if (!mEditable) return false;
  bool handled = false;
  if (character == 8) {
    if (mCaret > 0) {
      if (!CanAccept(kAcceptMove, character)) return false;
      DeleteBeforeCaret();
      handled = true;
    } else {
      // With nothing before the caret, Backspace counts as handled only if CanAccept takes the
      // refusal.
      handled = CanAccept(kAcceptRefused, character);
    }
  } else if (character == 9) {
    if (CanAccept(kAcceptTab, character)) {
      handled = true;
    } else {
      if (mTabRing && !mTabRing->empty()) {
        auto it = std::find(mTabRing->begin(), mTabRing->end(), this);
        // Wraps around the ring: from index 2 of three edits the next is 0. An edit missing from
        // the ring goes to the first entry.
        size_t next = it == mTabRing->end() ? 0 : static_cast<size_t>(it - mTabRing->begin() + 1) % mTabRing->size();
        TTextEdit* target = (*mTabRing)[next];
        if (TWindowManager* manager = GetWindowManager()) manager->SetFocus(target);
        // Both edits are redrawn at once, so the caret leaves one and can appear in the other
        // without waiting for Animate.
        UpdateDisplay();
        target->UpdateDisplay();
      }
      return false;
    }
  } else if (character == 13) {
    if (!CanAccept(kAcceptEnter, character)) return false;
    handled = true;
  } else if (character < 32 || character > 127) {
    return false;
  } else {
    char c = static_cast<char>(character);
    if (!Accepts(c)) {
      handled = true;  // an ignored character is swallowed
    } else {
      if (!CanAccept(kAcceptInsert, character)) return false;
      // Inserts at the caret: b typed into "ac" with the caret at 1 gives "abc" and moves the
      // caret to 2.
      mText = mText.Mid(0, mCaret) + TString(&c, 1) + mText.Mid(mCaret);
      ++mCaret;
      UpdateDisplay();
      handled = true;
    }
  }
  if (handled) PostTextChanged();
  return handled;
}

void TTextEdit::Paste() {
  TPlatform* platform = GetPlatform();
  TString clip = platform ? platform->GetClipboardString() : TString();
  // Pasted text passes the filters of typed text and the length limit.
  TString text;
  // The limit counts accepted characters only, so filtered ones take up no room. The result
  // replaces the whole text, and SetText puts the caret at its end.
  for (int i = 0; i < clip.Length() && text.Length() < mMaxLength; ++i) {
    char c = clip.CharAt(i);
    if (Accepts(c)) text += c;
  }
  SetText(text);
}

bool TTextEdit::OnKeyDown(int key, int modifiers) {
  if (key == kKeyLeft || key == kKeyRight) {
    bool atLimit = key == kKeyLeft ? mCaret <= 0 : mCaret >= mText.Length();
    if (atLimit) {
      CanAccept(kAcceptRefused, 0);
      // At either end of the text the arrow key is still used up, so it goes no further.
      return true;
    }
    if (!CanAccept(kAcceptMove, 0)) return false;
    mCaret += key == kKeyLeft ? -1 : 1;
    UpdateDisplay();
    return true;
  }
  if (key == kKeyInsert || (key == kKeyV && (modifiers & kModControl))) {
    TPlatform* platform = GetPlatform();
    // With nothing to paste, the key is reported as unhandled and the text stays as it is.
    if (!platform || platform->GetClipboardString().IsEmpty()) return false;
    Paste();
    return true;
  }
  return false;
}
