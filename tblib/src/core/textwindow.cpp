// TText: the text graphic of a window, its drawing, scrolling and links.
#include "textwindow.h"

#include "button.h"
#include "debug.h"
#include "modalwindow.h"
#include "platform.h"
#include "windowmanager.h"

// Shows one text graphic in a window and turns clicks on its links into button commands.
// CreateGraphic has to succeed first; until then the other methods do nothing or return empty
// results. New text goes through SetGraphicText, which lays it out and asks for a redraw. The
// mouse handlers share two pieces of state: the hovered link, kept in the graphic, and
// mPressedLink, kept here between press and release.
TWindow* TText::Create() { return new TText; }

bool TText::IsKindOf(TWindowClassId id) const { return id == ClassId() || TWindow::IsKindOf(id); }

TText::~TText() {
  // OnMouseMove may have taken the capture, and the manager must not go on sending input to a
  // window that is gone.
  if (TWindowManager* manager = GetWindowManager()) manager->ReleaseCapture(this);
}

bool TText::CreateGraphic(const TString& text, int width, int height, int flags, const TString& fontName, int size,
                          const TTextColor& color) {
  if (width == 0) LogPrintf("ASSERT(%s) FAILED!! %s, %d", "w", "text", 63);
  if (height == 0) LogPrintf("ASSERT(%s) FAILED!! %s, %d", "h", "text", 64);
  if (width == 0 || height == 0) return false;
  // Starts with empty text; the real text follows through SetText once the size is set, so it
  // takes the same path as later changes, redraw included.
  mGraphic = TTextGraphic::Create(TString(), width, height, flags, fontName, size, color);
  if (!mGraphic) return false;
  Resize(width, height);
  SetText(text);
  return true;
}

void TText::SetGraphicText(const TString& text) {
  if (!mGraphic || mGraphic->GetText() == text) return;
  mGraphic->SetText(text);
  // Also when the old text was empty: a text appearing in an empty window must show.
  Invalidate(nullptr);
}

void TText::SetText(const TString& text) { SetGraphicText(text); }

TString TText::GetText() { return mGraphic ? mGraphic->GetText() : TString(""); }

void TText::SetOutsideText(const TString& text) {
  if (!mGraphic) return;
  // Comes before the new text, so that text is not read as markup. Plain mode stays on for later
  // SetText calls as well.
  mGraphic->SetPlainText(true);
  SetGraphicText(text);
}

void TText::SetRotation(float angle, int x, int y) {
  if (mGraphic) mGraphic->SetRotation(angle, x, y);
}

void TText::SetScroll(float fraction) {
  if (!mGraphic) return;
  mGraphic->SetFirstLine(static_cast<int>(static_cast<float>(mGraphic->GetMaxScroll(mScale, mPadding)) * fraction));
  Invalidate(nullptr);
}

void TText::Draw() {
  TPlatform* platform = GetPlatform();
  if (!mGraphic || !platform) return;
  TVecRasterizer* rasterizer = platform->GetData()->mTextRasterizer;
  // These tests come before drawing starts, so that each successful Begin2d is matched by the
  // End2d below.
  if (!rasterizer || !platform->Begin2d()) return;
  TRect screen;
  GetScreenRect(&screen);
  TTextRect rect;
  rect.mX1 = screen.mX1;
  rect.mY1 = screen.mY1;
  rect.mX2 = screen.mX2;
  rect.mY2 = screen.mY2;
  mGraphic->Draw(*rasterizer, rect, mScale, mPadding, mAlpha);
  platform->End2d();
}

bool TText::AddDirtyRect(TRect* rect) {
  if (!rect) return false;
  *rect = TRect(0, 0, GetWidth(), GetHeight());
  return true;
}

bool TText::OnMouseDown(const TPoint& point) {
  if (!mGraphic) return false;
  TTextPoint p;
  p.mX = point.mX;
  p.mY = point.mY;
  // Remembers the link under the press for OnMouseUp. A press beside the links stores an empty id,
  // which also clears an older one.
  mPressedLink = mGraphic->GetLinkAt(p, mPadding);
  return !mPressedLink.IsEmpty();
}

bool TText::OnMouseMove(const TPoint& point) {
  if (!mGraphic) return false;
  TTextPoint p;
  p.mX = point.mX;
  p.mY = point.mY;
  // Goes on only when the hovered link has changed, so moving within one link causes no redraws.
  if (!mGraphic->UpdateHoverLink(&p, mPadding)) return false;
  Invalidate(nullptr);
  // Taken when the pointer enters a link and also when it moves off one; OnMouseLeave gives it
  // back.
  if (TWindowManager* manager = GetWindowManager()) manager->SetCapture(this);
  return true;
}

bool TText::OnMouseLeave() {
  // The null point clears the hover, and the redraw follows only if a link was lit.
  if (mGraphic && mGraphic->UpdateHoverLink(nullptr, mPadding)) Invalidate(nullptr);
  if (TWindowManager* manager = GetWindowManager()) manager->ReleaseCapture(this);
  return true;
}

bool TText::OnMouseUp(const TPoint& point) {
  if (mPressedLink.IsEmpty() || !mGraphic) return false;
  TTextPoint p;
  p.mX = point.mX;
  p.mY = point.mY;
  TString pressed = mPressedLink;
  // Cleared before any command is sent, so one press cannot fire twice. The local copy keeps the
  // id for the lookup and the log.
  mPressedLink = TString();
  // A click counts only if press and release are on the same link; dragging off cancels it.
  if (mGraphic->GetLinkAt(p, mPadding) == pressed) {
    TModalWindow* modal = GetModalParent();
    // The link id doubles as the name of a window under the modal parent, and only a button found
    // there can take the command.
    TWindow* window = modal ? modal->FindChild(pressed, -1) : nullptr;
    if (TButton* button = AsButton(window))
      button->SendCommand();
    else if (window)
      LogPrintf("ERROR: Command window %s not a derived class of TButton", pressed.CStr());
    else
      LogPrintf("ERROR: Command window %s not found", pressed.CStr());
  }
  return true;
}
