// Window tree: children, names, geometry, hit testing, bubbling and focus on click.
#include "window_fixture.h"

using namespace wintest;

namespace {

class WindowTree : public PlatformFixture {};

TEST_F(WindowTree, AddChildKeepsOneEntryAndUnlinksTheFailingChildItself) {
  TWindow parent;
  auto* a = new TestWindow("a", TRect(0, 0, 10, 10), nullptr);
  auto* b = new TestWindow("b", TRect(0, 0, 10, 10), nullptr);
  EXPECT_TRUE(parent.AddChild(a, false));
  EXPECT_TRUE(parent.AddChild(b, false));
  EXPECT_TRUE(parent.AddChild(a, true));  // again: stays once, Init still runs
  EXPECT_EQ(parent.GetChildren().size(), 2u);

  // a is not at the front; its failing Init must unlink a, not b.
  a->mInitResult = false;
  EXPECT_FALSE(parent.AddChild(a, true));
  ASSERT_EQ(parent.GetChildren().size(), 1u);
  EXPECT_EQ(parent.GetChildren().front(), b);
  EXPECT_EQ(b->GetParent(), &parent);
  EXPECT_EQ(a->GetParent(), nullptr);
  delete a;  // the caller keeps ownership
}

TEST_F(WindowTree, ParentGrowsToItsChildrenAndConvertsCoordinates) {
  auto* box = Add(mRoot, "box", TRect(100, 50, 110, 60));
  auto* inner = Add(box, "inner", TRect(5, 5, 40, 30));
  EXPECT_EQ(box->GetRect(), TRect(100, 50, 110, 60));  // x2/y2 compared as stored: 40 < 110
  auto* wide = Add(box, "wide", TRect(0, 0, 200, 90));
  EXPECT_EQ(box->GetRect(), TRect(100, 50, 200, 90));
  TRect screen;
  inner->GetScreenRect(&screen);
  EXPECT_EQ(screen, TRect(105, 55, 140, 80));
  EXPECT_EQ(inner->ScreenToLocal(TPoint(110, 60)), TPoint(5, 5));
  EXPECT_EQ(inner->LocalToScreen(TPoint(5, 5)), TPoint(110, 60));
  (void)wide;
}

TEST_F(WindowTree, FindChildByDepth) {
  auto* a = Add(mRoot, "a", TRect(0, 0, 10, 10));
  auto* b = Add(a, "b", TRect(0, 0, 5, 5));
  struct Case {
    TWindow* from;
    const char* name;
    int depth;
    TWindow* expected;
  } cases[] = {
      {a, "a", 0, a}, {a, "b", 0, nullptr}, {a, "b", 1, b},
      {mRoot, "b", 1, nullptr}, {mRoot, "b", -1, b}, {mRoot, "zz", -1, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.from->FindChild(c.name, c.depth), c.expected) << c.name << " " << c.depth;
}

TEST_F(WindowTree, HitTestFindsTheDeepestShownWindow) {
  auto* panel = Add(mRoot, "panel", TRect(100, 100, 300, 300));
  auto* button = Add(panel, "button", TRect(10, 10, 50, 50));
  EXPECT_EQ(mRoot->HitTest(TPoint(120, 120), -1), button);
  EXPECT_EQ(mRoot->HitTest(TPoint(120, 120), 1), panel);
  EXPECT_EQ(mRoot->HitTest(TPoint(120, 120), 0), nullptr);
  EXPECT_EQ(mRoot->HitTest(TPoint(200, 200), -1), panel);
  EXPECT_EQ(mRoot->HitTest(TPoint(150, 150), -1), button);  // edges are inclusive
  panel->ClearFlags(kWindowShown);  // hidden: neither it nor its shown children are hit
  EXPECT_EQ(mRoot->HitTest(TPoint(120, 120), -1), mRoot);
}

TEST_F(WindowTree, UnhandledClickGoesToOverlappingSiblingsBeneathThenToTheParent) {
  Settle();
  auto* parent = Add(mRoot, "parent", TRect(0, 0, 400, 400));
  auto* under = Add(parent, "under", TRect(100, 100, 300, 300));
  auto* top = Add(parent, "top", TRect(0, 0, 200, 200));  // added last: front, topmost
  auto* aside = Add(parent, "aside", TRect(350, 350, 390, 390));
  (void)aside;
  mLog.clear();
  Post(kWmLButtonDown, 0, MakeLParam(150, 160));
  Pump();
  std::vector<std::string> expected = {"top down 150,160", "under down 50,60", "parent down 150,160"};
  EXPECT_EQ(mLog, expected);

  // The sibling beneath takes it: the parent never sees it.
  under->mHandleDown = true;
  mLog.clear();
  Post(kWmLButtonDown, 0, MakeLParam(150, 160));
  Pump();
  expected = {"top down 150,160", "under down 50,60"};
  EXPECT_EQ(mLog, expected);
  (void)top;
}

TEST_F(WindowTree, ClickGivesFocusToTheNearestFocusTakerOnceAndKeysFollowTheFocus) {
  auto* script = InstallScript();
  auto* dialog = new TestDialog("dialog", TRect(100, 100, 500, 400));
  Wm()->PushModal(dialog);
  auto* button = Add(dialog, "button", TRect(10, 10, 60, 40));
  auto* edit = Add(dialog, "edit", TRect(100, 10, 200, 40));
  edit->SetFlags(kWindowFocusOnClick);
  Settle();

  // The button does not take the click: the dialog (focus taker) gets the focus.
  Wm()->SetFocus(nullptr);
  Post(kWmLButtonDown, 0, MakeLParam(120, 120));
  Pump();
  EXPECT_EQ(Wm()->GetFocus(), dialog);

  Post(kWmLButtonDown, 0, MakeLParam(210, 120));
  Pump();
  EXPECT_EQ(Wm()->GetFocus(), edit);
  mLog.clear();
  script->mMessages.clear();
  Post(kWmKeyDown, 'A');
  Pump();
  ASSERT_FALSE(mLog.empty());
  EXPECT_EQ(mLog[0], "edit key 65");

  // Unhandled, the key bubbles to the dialog, which posts exactly one "raw:A".
  int rawA = 0;
  for (auto& m : script->mMessages) rawA += m.first == kPressAnyKey && m.second == "raw:A";
  EXPECT_EQ(rawA, 1);

  // Nobody has the focus: keys go to the top modal window.
  Wm()->SetFocus(nullptr);
  script->mMessages.clear();
  Post(kWmKeyDown, 'B');
  Pump();
  ASSERT_EQ(script->mMessages.size(), 1u);
  EXPECT_EQ(script->mMessages[0], std::make_pair(static_cast<int>(kPressAnyKey), std::string("raw:B")));

  // A mouse move nobody handles posts nothing; a mouse up posts "mouse:up".
  script->mMessages.clear();
  Post(kWmMouseMove, 0, MakeLParam(400, 300));
  Post(kWmLButtonUp, 0, MakeLParam(400, 300));
  Pump();
  ASSERT_EQ(script->mMessages.size(), 1u);
  EXPECT_EQ(script->mMessages[0].second, "mouse:up");
  (void)button;
}

TEST_F(WindowTree, AnUnhandledClickGrantsTheFocusOnceOnItsWayUp) {
  auto* group = Add(mRoot, "group", TRect(0, 0, 200, 200));
  group->SetFlags(kWindowFocusOnClick);
  auto* inner = Add(group, "inner", TRect(0, 0, 100, 100));
  inner->SetFlags(kWindowFocusOnClick);
  auto* leaf = Add(inner, "leaf", TRect(10, 10, 50, 50));
  Settle();
  Post(kWmLButtonDown, 0, MakeLParam(20, 20));
  Pump();
  int grants = 0;
  for (const std::string& line : mLog) grants += line.find(" focus") != std::string::npos;
  EXPECT_EQ(grants, 1);
  EXPECT_EQ(Wm()->GetFocus(), inner);  // the nearest focus taker
  (void)leaf;
}

}  // namespace
