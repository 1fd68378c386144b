// A screen script builds a dialog with every widget kind, takes clicks, keys and typed text,
// waits for the close button and returns its name; the frame shows the widgets.
#include <gtest/gtest.h>

#include "bitmapwindow.h"
#include "button.h"
#include "script_fixture.h"
#include "textedit.h"
#include "textwindow.h"

namespace {
class DialogTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    std::string d = mDir + "/";
    Image("pic.png", 40, 20, 255, 0, 0);
    for (int i = 0; i < 4; ++i) Image("b" + std::to_string(i) + ".png", 30, 20, 0, static_cast<uint8_t>(60 * i + 60), 0);
    std::string graphics3 = "{'" + d + "b0.png','" + d + "b1.png','" + d + "b2.png'}";
    std::string graphics4 = "{'" + d + "b0.png','" + d + "b1.png','" + d + "b2.png','" + d + "b3.png'}";
    Asset("dialog.lua",
          "SetDefaultStyle({font = {'font.mvec', 12, {1, 1, 1, 1}}})\n"
          "MakeDialog{\n"
          "  Window{name = 'panel', x = kCenter, y = kCenter, w = 400, h = 300,\n"
          "    Bitmap{name = 'pic', image = '" + d + "pic.png', x = 10, y = 10},\n"
          "    Text{name = 'title', label = 'Hello', x = 10, y = 40, w = 300, h = 30},\n"
          "    TextEdit{name = 'edit', x = 10, y = 80, w = 200, h = 30, length = 5, ignore = 'x'},\n"
          "    Button{name = 'ok', graphics = " + graphics3 + ", x = 10, y = 200, close = true, label = 'OK'},\n"
          "    BeginGroup(),\n"
          "    Button{name = 'r1', type = kRadio, graphics = " + graphics4 + ", x = 100, y = 200},\n"
          "    Button{name = 'r2', type = kRadio, graphics = " + graphics4 + ", x = 150, y = 200},\n"
          "    BeginGroup(),\n"
          "    Button{name = 'r3', type = kRadio, graphics = " + graphics4 + ", x = 200, y = 200},\n"
          "    Button{name = 't1', type = kToggle, graphics = " + graphics4 + ", x = 250, y = 200,\n"
          "           command = function() toggles = (toggles or 0) + 1 end},\n"
          "  }\n"
          "}\n");
    Asset("main.lua",
          "return function()\n"
          "  depthInside = nil\n"
          "  result = DoModal('" + d + "dialog.lua')\n"
          "  done = true\n"
          "end\n");
  }
  TButton* ButtonNamed(const char* name) { return AsButton(Find(name)); }
};

TEST_F(DialogTest, BuildsTheDialogTakesInputAndReturnsTheCloseButton) {
  int depth = Script()->GetStackDepth();
  ASSERT_TRUE(Script()->DoLuaFile((mDir + "/main.lua").c_str()));
  Pump();
  TModalWindow* dialog = Wm()->GetTopModal();
  ASSERT_NE(dialog, Wm()->GetRootWindow());
  EXPECT_EQ(dialog->GetName(), TString((mDir + "/dialog.lua").c_str()));
  EXPECT_EQ(Script()->GetStackDepth(), depth + 1);  // only the dialog: every creator was popped

  // Placement: the panel is centred in the 800 x 600 dialog; the button has its image's size.
  TWindow* panel = Find("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetRect(), TRect(200, 150, 600, 450));
  TButton* ok = ButtonNamed("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetWidth(), 30);
  EXPECT_EQ(ok->GetHeight(), 20);
  EXPECT_EQ(ok->GetLabel(), TString("OK"));
  ASSERT_NE(AsBitmap(Find("pic")), nullptr);
  EXPECT_EQ(Find("pic")->GetWidth(), 40);

  // Typing into the edit: the ignored "x" is swallowed, the length stops at 5.
  ClickOn("edit");
  EXPECT_EQ(Wm()->GetFocus(), Find("edit"));
  Type("abxcdefg");
  EXPECT_EQ(AsTextEdit(Find("edit"))->GetText(), TString("abcde"));

  // Radio groups: r2 unchecks r1 but not r3 of the next group.
  ClickOn("r3");
  ClickOn("r1");
  ClickOn("r2");
  EXPECT_FALSE(ButtonNamed("r1")->IsChecked());
  EXPECT_TRUE(ButtonNamed("r2")->IsChecked());
  EXPECT_TRUE(ButtonNamed("r3")->IsChecked());

  // A toggle with a command runs it; the dialog is on top, so the toggle flips too.
  ClickOn("t1");
  EXPECT_EQ(Number("toggles"), 1);
  EXPECT_TRUE(ButtonNamed("t1")->IsChecked());

  // A press dragged off fires nothing.
  TPoint p = Centre(ok);
  Send(kEventMouseMove, 0, p.mX, p.mY);
  Send(kEventMouseDown, 0, p.mX, p.mY);
  Send(kEventMouseMove, 0, 5, 5);
  Send(kEventMouseUp, 0, 5, 5);
  Pump();
  EXPECT_EQ(String("done"), "<nil>");
  EXPECT_EQ(ok->GetState(), TButton::kNormal);

  // The frame shows the bitmap, the button image and the text.
  Wm()->RequestFullRedraw();
  dialog->Invalidate(nullptr);
  Pump();
  TSwSurfacePtr screen = Screen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(PixelAt(screen, 215, 165) & 0xFFFFFF, 0xFF0000u);  // the bitmap
  EXPECT_EQ(PixelAt(screen, 212, 352) & 0xFF0000, 0u);
  EXPECT_NE(PixelAt(screen, 212, 352) & 0x00FF00, 0u);  // the button's normal image
  // Kept beside the test for a look: build/tests/script/dialog_screenshot.png.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t c = PixelAt(screen, x, y);
      rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
    }
  WritePng(std::string(TB_TEST_BINARY_DIR) + "/dialog_screenshot.png", 800, 600, 6, rgba);
  TText* title = AsText(Find("title"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(title->GetGraphic(), nullptr);
  ASSERT_EQ(title->GetGraphic()->GetLines().size(), 1u);
  EXPECT_EQ(title->GetGraphic()->GetLines()[0]->mRuns.size(), 1u);
  if (mPlatform->GetData()->mTextRasterizer) {  // the platform draws text once it has a rasteriser
    bool ink = false;
    for (int y = 190; y < 220 && !ink; ++y)
      for (int x = 210; x < 300 && !ink; ++x) ink = (PixelAt(screen, x, y) & 0xFFFFFF) != 0;
    EXPECT_TRUE(ink);  // "Hello"
  }

  ClickOn("ok");
  Pump(4);
  EXPECT_EQ(String("result"), "ok");
  lua_getglobal(L(), "done");
  EXPECT_TRUE(lua_toboolean(L(), -1));
  lua_pop(L(), 1);
  EXPECT_EQ(Wm()->GetTopModal(), Wm()->GetRootWindow());
  EXPECT_EQ(Script()->GetStackDepth(), depth);
}
}  // namespace

namespace {
// The same road through the platform: window messages from a scripted source become events.
class SourceDialogTest : public ScriptFixture {
 protected:
  TScriptedSource* Source() { return static_cast<TScriptedSource*>(mPlatform->GetData()->GetMessageSource()); }
  void PumpSource() {
    for (int i = 0; i < 100; ++i) {
      TEvent e;
      mPlatform->GetEvent(e);
      if (e.mType == kEventMouseDown || e.mType == kEventMouseUp || e.mType == kEventMouseMove) {
        mCanvas->mX = e.mX;
        mCanvas->mY = e.mY;
      }
      Wm()->HandleEvent(e);
      if (e.mType == kEventIdle) return;
    }
  }
  void ClickAt(TPoint p) {
    Source()->mMouseX = p.mX;  // the display reads the pointer from the window
    Source()->mMouseY = p.mY;
    Source()->Post(kWmMouseMove, 0, MakeLParam(p.mX, p.mY));
    Source()->Post(kWmLButtonDown, 1, MakeLParam(p.mX, p.mY));
    Source()->Post(kWmLButtonUp, 0, MakeLParam(p.mX, p.mY));
    PumpSource();
    PumpSource();
  }
};

TEST_F(SourceDialogTest, ClicksAndCharactersFromWindowMessages) {
  Image("b.png", 40, 20, 0, 0, 255);
  std::string b = mDir + "/b.png";
  Asset("dlg.lua", "MakeDialog{ TextEdit{name = 'name', x = 100, y = 100, w = 200, h = 30,"
                   " font = {'font.mvec', 12, {1, 1, 1, 1}}},"
                   " Button{name = 'done', x = 100, y = 200, close = true, graphics = {'" + b + "'}} }");
  std::string main = Asset("main.lua", "return function() answer = DoModal('" + mDir +
                                           "/dlg.lua'); typed = entered end");
  ASSERT_TRUE(Script()->DoLuaFile(main.c_str()));
  PumpSource();
  ASSERT_NE(Find("name"), nullptr);
  ClickAt(Centre(Find("name")));
  EXPECT_EQ(Wm()->GetFocus(), Find("name"));
  for (char c : std::string("Ann")) Source()->Post(kWmChar, static_cast<uint64_t>(c));
  PumpSource();
  Run("entered = GetLabel('name')");
  EXPECT_EQ(String("entered"), "Ann");
  ClickAt(Centre(Find("done")));
  PumpSource();
  PumpSource();
  EXPECT_EQ(String("answer"), "done");
  EXPECT_EQ(String("typed"), "Ann");
}
}  // namespace
