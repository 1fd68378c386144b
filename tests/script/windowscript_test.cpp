// Window script: placement rules, the window stack, waiting and delivery, names and ids, and
// script values that outlive their windows.
#include <gtest/gtest.h>

#include "bitmapwindow.h"
#include "button.h"
#include "message.h"
#include "script_fixture.h"
#include "textwindow.h"

namespace {
TEST(Layout, AxisRules) {
  const int C = TWindowScript::kCenter, M = TWindowScript::kMax;
  struct Case {
    int pos, size;
    bool centre, far;
    int wantPos, wantSize;
  } cases[] = {
      {C, 100, false, false, 350, 100},       // centred
      {C + 10, 100, false, false, 360, 100},  // centred and shifted
      {-10, 100, false, false, 790, 100},     // from the far edge
      {M - 50, 100, false, false, 750, 100},  // far-edge band
      {20, M, false, false, 20, 780},         // kMax fills to the far edge
      {20, M - 30, false, false, 20, 750},
      {700, 100, false, true, 600, 100},      // right-aligned
      {400, 100, true, false, 350, 100},      // centre-aligned
      {300, -100, false, false, 200, 100},    // negative size extends toward the near edge
      {C, M, false, false, 0, 800},           // centred and as large as the parent allows
      {40000, 10, false, false, 40000, 10},   // band edges: 40000 is still pixels
      {40001, 10, false, false, 395 - 39999, 10},
  };
  for (const Case& c : cases) {
    int pos = c.pos, size = c.size;
    LayoutAxis(true, &pos, &size, 800, c.centre, c.far);
    EXPECT_EQ(pos, c.wantPos) << c.pos << "," << c.size;
    EXPECT_EQ(size, c.wantSize) << c.pos << "," << c.size;
  }
}

class WindowScriptTest : public ScriptFixture {
 protected:
  bool Global(const char* name) {
    lua_getglobal(L(), name);
    bool b = lua_toboolean(L(), -1) != 0;
    lua_pop(L(), 1);
    return b;
  }
  void Body(const std::string& code) {
    std::string file = Asset("body.lua", "return function()\n" + code + "\nend\n");
    ASSERT_TRUE(Script()->DoLuaFile(file.c_str()));
  }
};

TEST_F(WindowScriptTest, ParentsGrowToTheirChildren) {
  Run("PushModal('d'); ClearModalChildren()");  // a dialog of size 0 x 0
  Run("MakeDialog{ Window{name = 'box', x = 0, y = 0, w = 0, h = 0,"
      "  Window{name = 'a', x = 10, y = 5, w = 200, h = 50} } }");
  TWindow* box = Find("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetWidth(), 210);
  EXPECT_EQ(box->GetHeight(), 55);
  EXPECT_EQ(Number("gDialogWidth"), 200);  // the last placement's size
  Run("MakeDialog{ Window{name = 'wide', x = 0, y = 0, w = 100, h = 100,"
      "  Window{name = 'b', x = -10, y = 0, w = 100, h = 10} } }");
  EXPECT_EQ(Find("b")->GetRect().mX1, 90);
  EXPECT_EQ(Find("wide")->GetWidth(), 190);  // overflow widens the parent
}

TEST_F(WindowScriptTest, WindowStackStaysBalanced) {
  int depth = Script()->GetStackDepth();
  // An undefined window type creates nothing, yet DoWindow's PopWindow must not pop the parent.
  Run("PushModal('d'); MakeDialog{ Window{name = 'outer', w = 50, h = 50,"
      "  Window{create = GenericCreate, typename = 'NoSuchType'},"
      "  Window{name = 'inner', w = 10, h = 10} } }");
  ASSERT_NE(Find("inner"), nullptr);
  EXPECT_EQ(Find("inner")->GetParent(), Find("outer"));
  EXPECT_EQ(Script()->GetStackDepth(), depth + 1);

  // A script error in mid-dialog (a font error) leaves no stale entries behind.
  std::string bad = Asset("bad.lua", "MakeDialog{ Window{name = 'p', w = 50, h = 50,"
                                     " Text{name = 't', label = 'x', w = 10, h = 10, font = {'', 10}} } }");
  EXPECT_FALSE(Script()->DoLuaFile(bad.c_str()));
  EXPECT_EQ(Script()->GetStackDepth(), depth + 1);

  // Entries pushed inside a dialog and never popped go when the dialog is popped.
  Run("DestroyWindow('d')");  // a dialog on the modal stack is popped, never destroyed
  EXPECT_FALSE(Wm()->IsPendingDeletion(Wm()->GetTopModal()));
  EXPECT_NE(Wm()->GetTopModal(), Wm()->GetRootWindow());
  Run("CreateWindow({name = 'open', w = 5, h = 5})");  // pushed, never popped
  EXPECT_EQ(Script()->GetStackDepth(), depth + 2);
  Run("DoPopModal()");
  EXPECT_EQ(Script()->GetStackDepth(), depth);
  Pump();
  EXPECT_EQ(Script()->GetCurrentWindow(), Wm()->GetRootWindow());
}

TEST_F(WindowScriptTest, NamesLabelsAndIds) {
  Image("pic.png", 100, 50, 1, 2, 3);
  Run("id = PushModal('dlg')");
  Run("MakeDialog{ Bitmap{name = 'pic', image = '" + mDir + "/pic.png', scale = 1.5},"
      " Bitmap{name = 'small', image = '" + mDir + "/pic.png', scale = 0.333},"
      " Text{name = 'zero', label = 'z', w = 0, h = 10}, Text{name = 't', label = '#lit', w = 50, h = 20} }");
  EXPECT_EQ(Find("pic")->GetWidth(), 150);
  EXPECT_EQ(Find("pic")->GetHeight(), 75);
  EXPECT_EQ(Find("small")->GetWidth(), 33);
  EXPECT_EQ(Find("small")->GetHeight(), 17);
  Run("a = GetLabel('missing'); b = GetLabel('pic'); c = GetLabel('zero'); d = GetLabel('t')");
  EXPECT_EQ(String("a"), "missing_is_not_found");
  EXPECT_EQ(String("b"), "pic_is_not_a_TText_window_or_TButton");
  EXPECT_EQ(String("c"), "");
  EXPECT_EQ(String("d"), "#lit");  // without the string table the label stays as written
  EXPECT_EQ(String("id").size(), 8u);
  Run("e = ImageLoaded('pic'); f = ImageLoaded('t')");
  EXPECT_TRUE(Global("e"));
  EXPECT_FALSE(Global("f"));

  // The id names the kModalClosed message of that window; ids are never reused.
  Body("WaitForCloseMessage(id); closed = true; id2 = PushModal('again')");
  Run("DoPopModal()");
  Pump(3);
  EXPECT_TRUE(Global("closed"));
  EXPECT_NE(String("id2"), String("id"));
}

TEST_F(WindowScriptTest, DeliveryBeforeWaitingRunsTheCallbackAndDropsTheMessage) {
  Run("ran = 0; f = function() ran = ran + 1 end");
  lua_getglobal(L(), "f");
  TLuaFunctionRef callback(L());
  EXPECT_FALSE(Script()->PostMessageToScript(new TMessage(kButtonPress, "x"), &callback));
  EXPECT_EQ(Number("ran"), 1);

  // Once it waits, messages resume it; WaitForMessage() has no time limit.
  Body("m = WaitForMessage(); got = m.name; t = WaitForMessage(0); timedOut = (t == nil)");
  EXPECT_EQ(Script()->GetWaitState(), TWindowScript::kWaiting);
  Advance(10000);
  EXPECT_EQ(String("got"), "<nil>");
  Wm()->PostMessage(new TMessage(kButtonPress, "hello"));
  Pump();
  EXPECT_EQ(String("got"), "hello");
  Advance(1);
  EXPECT_TRUE(Global("timedOut"));
}

TEST_F(WindowScriptTest, FunctionsRunWhileTheScriptWaitsGoToTheWaitingScript) {
  Body("while true do WaitForMessage() end");
  ASSERT_TRUE(Script()->IsYielded());
  Run("function Mark(v) marked = v end");
  lua_getglobal(L(), "Mark");
  lua_pushnumber(L(), 7);
  EXPECT_EQ(Script()->RunFunction(1, 0), 0);
  EXPECT_EQ(Number("marked"), 7);
  EXPECT_TRUE(Script()->IsYielded());  // the waiting script ran it and waits again
}

TEST_F(WindowScriptTest, HeldMessagesAndBoundFunctionsOutliveTheirWindows) {
  Run("PushModal('d'); MakeDialog{ Window{name = 'panel', w = 100, h = 100,"
      " Button{name = 'b', w = 20, h = 20} } }");
  TWindow* panel = Find("panel");
  Body("held = WaitForMessage()");
  AsButton(Find("b"))->SendCommand();  // kButtonPress aimed at the panel
  Pump();
  Run("heldName = held and held.name");
  EXPECT_EQ(String("heldName"), "b");
  Run("DestroyWindow('panel')");
  Pump();
  EXPECT_EQ(Find("panel"), nullptr);
  (void)panel;
  Run("PostMessage(held)");  // the target is gone: the message goes untargeted
  Pump();
  Run("heldName = held.name");
  EXPECT_EQ(String("heldName"), "b");

  // A function bound to a window that is destroyed raises a script error instead of calling it.
  auto* box = new TBitmap;
  Wm()->GetTopModal()->AddChild(box, true);
  BindMember(L(), "BoxLoaded", box, &TBitmap::GetScale);
  Run("before = BoxLoaded()");
  EXPECT_EQ(Number("before"), 1);
  Wm()->GetTopModal()->RemoveChild(box);
  delete box;
  Run("ok, err = pcall(BoxLoaded)");
  EXPECT_FALSE(Global("ok"));
  EXPECT_NE(String("err").find("destroyed"), std::string::npos);
}

TEST_F(WindowScriptTest, ScriptHostReadsValues) {
  lua_State* s = L();
  Run("gCurrentDefaultStyle = {size = 3, parent = {colour = 'c'}}; spec = {parent = {size = 99}}");
  lua_getglobal(s, "spec");
  EXPECT_EQ(Script()->GetNumber("size", 0), 3);  // the default style, not the table's parent
  EXPECT_EQ(Script()->GetString("colour", "none"), TString("c"));
  EXPECT_EQ(Script()->GetString("missing", "none"), TString("none"));
  lua_pop(s, 1);
  Run("gCurrentDefaultStyle = {}");
  lua_newtable(s);
  EXPECT_FALSE(Script()->PopBool());  // a table: false, popped, reported
  Run("style = {'f.mvec'}");
  lua_getglobal(s, "style");
  TTextStyle style = Script()->PopTextStyle();
  EXPECT_EQ(style.mFont, TString("f.mvec"));
  EXPECT_EQ(style.mSize, 0);
  EXPECT_EQ(lua_gettop(s), 0);
  Run("t = {10, 20}; DumpTable(t); k = next(t); kind = type(k)");  // keys stay numbers
  EXPECT_EQ(String("kind"), "number");
  EXPECT_EQ(SplitSearchPath(TScript::kSearchPath).size(), 4u);
  EXPECT_EQ(SplitSearchPath("?;../../? ;assets/?")[1], TString("../../?"));
}
}  // namespace
