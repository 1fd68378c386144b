// Widgets: text-edit typing, limits, filters, paste, password and caret; button masks, toggle
// looks and firing; the default button on Enter.
#include <SDL.h>
#include <gtest/gtest.h>

#include "bitmapwindow.h"
#include "button.h"
#include "message.h"
#include "script_fixture.h"
#include "textedit.h"
#include "textwindow.h"

namespace {
// Counts untargeted messages by type, and lets them go on.
struct Counter : TMessageListener {
  std::map<int, int>* mCounts;
  explicit Counter(std::map<int, int>* counts) : mCounts(counts) {}
  bool OnMessage(TMessage* m) override {
    ++(*mCounts)[m->GetType()];
    return false;
  }
};

class WidgetTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Wm()->AddListener(new Counter(&mCounts));
  }
  TTextEdit* MakeEdits() {
    Run("PushModal('d'); MakeDialog{ SetStyle({font = {'font.mvec', 12, {1, 1, 1, 1}}}),"
        " TextEdit{name = 'e1', x = 10, y = 10, w = 200, h = 30, ignore = '#'},"
        " TextEdit{name = 'e2', x = 10, y = 50, w = 200, h = 30},"
        " TextEdit{name = 'e3', x = 10, y = 90, w = 200, h = 30, password = true, length = 4} }");
    TTextEdit* e1 = AsTextEdit(Find("e1"));
    if (e1) Wm()->SetFocus(e1);
    return e1;
  }
  void Char(int c) {
    Send(kEventChar, c);
    Pump(1);
  }
  std::map<int, int> mCounts;
};

TEST_F(WidgetTest, TypingRespectsTheLimitAndTheIgnoredSet) {
  TTextEdit* e1 = MakeEdits();
  ASSERT_NE(e1, nullptr);
  Type("0123456789");
  EXPECT_EQ(e1->GetText(), TString("0123456789"));
  EXPECT_EQ(mCounts[kTextChanged], 10);
  Char('a');  // the eleventh character
  EXPECT_EQ(e1->GetText(), TString("0123456789"));
  EXPECT_EQ(mCounts[kTextChanged], 10);
  Char('#');  // ignored: swallowed, but reported
  EXPECT_EQ(mCounts[kTextChanged], 11);
  Char('<');  // never reaches the markup display
  EXPECT_EQ(e1->GetText(), TString("0123456789"));
  Char(8);
  EXPECT_EQ(e1->GetText(), TString("012345678"));
  Send(kEventKeyDown, 37);  // left arrow, then insert before the last character
  Char('x');
  EXPECT_EQ(e1->GetText(), TString("01234567x8"));
}

TEST_F(WidgetTest, PasteIsFilteredAndLimited) {
  TTextEdit* e1 = MakeEdits();
  ASSERT_NE(e1, nullptr);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no clipboard";
  ASSERT_TRUE(mPlatform->StringToClipboard("ab#<i>\ncdefghijklmnopqrstuvwxyz0123"));
  Send(kEventKeyDown, 86, 0, 0, kModControl);
  EXPECT_EQ(e1->GetText(), TString("abicdefghi"));  // no '#', '<', '>' or newline; 10 at most
  EXPECT_EQ(e1->GetCaret(), 10);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(WidgetTest, TabRingPasswordAndCaret) {
  TTextEdit* e1 = MakeEdits();
  ASSERT_NE(e1, nullptr);
  TTextEdit* e3 = AsTextEdit(Find("e3"));
  EXPECT_EQ(e1->GetTabRing(), e3->GetTabRing());
  EXPECT_EQ(e1->GetTabRing()->size(), 3u);
  Wm()->SetFocus(e3);
  Char(9);  // the last edit wraps to the first
  EXPECT_EQ(Wm()->GetFocus(), e1);
  e3->SetText("abc");
  EXPECT_EQ(e3->BuildDisplay(false), TString("***"));
  Send(kEventKeyDown, 37);
  Wm()->SetFocus(e3);
  Send(kEventKeyDown, 37);
  EXPECT_EQ(e3->BuildDisplay(true), TString("**<cursor>*"));
  e1->SetText("a<b>");
  EXPECT_EQ(e1->BuildDisplay(false), TString("a b "));  // outside text never becomes a tag
  // The caret shows from 401 to 799 ms of each 800 ms blink period, while focused.
  Wm()->SetFocus(e1);
  int32_t phase = e1->GetBlinkClock().GetTime() % 800;
  Advance(static_cast<uint32_t>(800 - phase + 100));
  Advance(200);  // the 200 ms animation rebuilds the display
  EXPECT_EQ(e1->GetGraphic()->GetText().Find("<cursor>"), -1);
  Advance(400);
  EXPECT_NE(e1->GetGraphic()->GetText().Find("<cursor>"), -1);
}

TEST_F(WidgetTest, ButtonMasksAndLooks) {
  // A mask 4 x 2: left half near-black (19,19,19) holes, right half (20,0,0) solid.
  std::vector<uint8_t> px;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      if (x < 2)
        px.insert(px.end(), {19, 19, 19, 255});
      else
        px.insert(px.end(), {20, 0, 0, 255});
    }
  WritePng((mAssets / "mask.png").string(), 4, 2, 6, px);
  TTexturePtr mask = TTexture::Get((mDir + "/mask.png").c_str());
  ASSERT_TRUE(mask);

  TButton button(TButton::kPush);
  button.SetMask(mask);
  ASSERT_TRUE(button.HasMask());
  button.Resize(8, 4);  // drawn at scale 2: the mask is read at half the window coordinates
  EXPECT_TRUE(button.CheckLeave(TPoint(3, 1)));
  EXPECT_FALSE(button.CheckLeave(TPoint(4, 1)));
  EXPECT_FALSE(button.CheckLeave(TPoint(7, 3)));
  button.Resize(0, 0);  // a zero-size button with a mask is never hit
  EXPECT_TRUE(button.CheckLeave(TPoint(0, 0)));
  // Rows are copied by the lock's pitch: a 3-pixel-wide mask, holes above, solid below.
  std::vector<uint8_t> odd;
  for (int i = 0; i < 3; ++i) odd.insert(odd.end(), {0, 0, 0, 255});
  for (int i = 0; i < 3; ++i) odd.insert(odd.end(), {255, 255, 255, 255});
  WritePng((mAssets / "odd.png").string(), 3, 2, 6, odd);
  TButton narrow(TButton::kPush);
  narrow.SetMask(TTexture::Get((mDir + "/odd.png").c_str()));
  narrow.Resize(3, 2);
  for (int x = 0; x < 3; ++x) {
    EXPECT_TRUE(narrow.CheckLeave(TPoint(x, 0))) << x;
    EXPECT_FALSE(narrow.CheckLeave(TPoint(x, 1))) << x;
  }
  TButton none(TButton::kPush);
  none.SetMask(TTexturePtr());  // a failed mask load leaves no mask
  EXPECT_FALSE(none.HasMask());

  // A toggle shows layer 1 while pressed when unchecked and layer 0 when checked.
  TButton toggle(TButton::kToggle);
  toggle.SetState(TButton::kPressed);
  EXPECT_EQ(toggle.GetLayer(), 1);
  toggle.Toggle();
  toggle.SetState(TButton::kPressed);
  EXPECT_EQ(toggle.GetLayer(), 0);
  toggle.OnStateChange(TButton::kReleased, TButton::kPressed);  // no sound slot 3: nothing
  EXPECT_EQ(toggle.GetLayer(), 0);
}

// Records the blended draws it is asked for.
class RecordingTexture : public TTexture {
 public:
  RecordingTexture(int w, int h) {
    if (mData) {
      mData->mWidth = w;
      mData->mHeight = h;
    }
  }
  void Draw(float x, float y, float, float scale, const TRect* source) override {
    mDraws.push_back({x, y, scale, source ? *source : TRect()});
  }
  struct Call {
    float mX, mY, mScale;
    TRect mSource;
  };
  std::vector<Call> mDraws;
};

TEST_F(WidgetTest, ScaledBitmapRedrawsTheTexelsUnderTheDirtyArea) {
  auto* raw = new RecordingTexture(20, 10);
  TTexturePtr texture(raw);
  TBitmap bitmap;
  bitmap.SetTexture(texture, 2.0f);
  ASSERT_EQ(bitmap.GetWidth(), 40);
  bitmap.DrawTree();  // draws and forgets the dirty area of the resize
  raw->mDraws.clear();
  ASSERT_TRUE(!bitmap.GetDirtyRects() || bitmap.GetDirtyRects()->empty());
  TRect dirty(21, 3, 40, 20);  // window pixels
  bitmap.AddDirtyRect(&dirty);
  bitmap.Draw();
  ASSERT_EQ(raw->mDraws.size(), 1u);
  EXPECT_EQ(raw->mDraws[0].mSource, TRect(10, 1, 20, 10));  // texels, rounded outward
  EXPECT_EQ(raw->mDraws[0].mX, 20.0f);
  EXPECT_EQ(raw->mDraws[0].mY, 2.0f);
}

TEST_F(WidgetTest, FiringCloseDefaultAndSendToParent) {
  Run("PushModal('under'); MakeDialog{ Button{name = 'cmd', w = 20, h = 20, command = function() end},"
      " Button{name = 'up', w = 20, h = 20, sendToParent = true, command = function() end} }");
  Run("PushModal('top'); MakeDialog{ Button{name = 'def', w = 20, h = 20, default = true, close = true} }");
  mCounts.clear();
  Wm()->RemoveListener(nullptr);
  // A command button in a dialog that is not on top posts no kButtonPress; with sendToParent it does.
  TModalWindow* under = static_cast<TModalWindow*>(Wm()->GetTopModal()->GetParent());
  TButton* cmd = AsButton(under->FindChild("cmd", -1));
  TButton* up = AsButton(under->FindChild("up", -1));
  ASSERT_TRUE(cmd && up);
  int before = Wm()->GetQueuedCount();
  EXPECT_TRUE(cmd->SendCommand());
  EXPECT_EQ(Wm()->GetQueuedCount(), before);
  EXPECT_TRUE(up->SendCommand());
  EXPECT_EQ(Wm()->GetQueuedCount(), before + 1);
  Pump();
  // Enter fires the default close button: the top dialog closes and gReturnValue names it.
  Wm()->SetFocus(Wm()->GetTopModal());
  Send(kEventChar, 13);
  Pump(3);
  EXPECT_EQ(String("gReturnValue"), "def");
  EXPECT_EQ(Wm()->GetTopModal(), under);
}
}  // namespace

namespace {
TEST_F(WidgetTest, TextLinksFireTheButtonOfTheirName) {
  Run("PushModal('d'); pressed = 0; MakeDialog{ SetStyle({font = {'font.mvec', 20, {1, 1, 1, 1}}}),"
      " Button{name = 'go', x = 300, y = 300, w = 20, h = 20, command = function() pressed = pressed + 1 end},"
      " Text{name = 'link', x = 10, y = 10, w = 300, h = 40, label = \"<a id='go'>GO GO GO</a>\"} }");
  TText* link = AsText(Find("link"));
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->GetGraphic(), nullptr);
  TTextPoint on;
  on.mX = 5;
  on.mY = 10;
  ASSERT_EQ(link->GetGraphic()->GetLinkAt(on, 0), TString("go"));
  Click(15, 20);
  EXPECT_EQ(Number("pressed"), 1);
  // Pressing on the link and releasing elsewhere does nothing.
  Send(kEventMouseDown, 0, 15, 20);
  Send(kEventMouseUp, 0, 290, 45);
  Pump();
  EXPECT_EQ(Number("pressed"), 1);
}
}  // namespace
