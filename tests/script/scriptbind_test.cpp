// Binding template: argument checks, conversions, results and the error text scripts see.
#include <gtest/gtest.h>

#include "message.h"
#include "script.h"

namespace {
// The receiver behind the bound script functions, with methods that differ in parameter and result
// types. SetPosition and PostCreate also record what arrived and count the call, so a test can
// tell a refused call from a completed one.
struct Target {
  int mInt = 0;
  TString mText = "unset";
  int mCalls = 0;
  void SetPosition(TString name, int x, int y) {
    mText = name;
    mInt = x + y;
    ++mCalls;
  }
  void PostCreate(TString name) {
    mText = name;
    ++mCalls;
  }
  // Values beyond a million come back undoubled, because doubling a clamped 2147483647 would
  // overflow int.
  int Twice(int v) { return v > 1000000 || v < -1000000 ? v : 2 * v; }
  bool Not(bool b) { return !b; }
  TString Echo(TString s) { return s + "!"; }
  double Half(double d) const { return d / 2; }
  float Sum(float a, float b) { return a + b; }
  int Raw(lua_State* L) {
    // A method taking the lua_State reads its own arguments and returns the number of results it
    // pushed, so Raw(1, 2, 3) sees a top of 3.
    lua_pushnumber(L, lua_gettop(L));
    return 1;
  }
  int TableFirst(TLuaTable* t) { return static_cast<int>(t->GetNumberAt(1, -1)); }
  bool IsNull(TMessage* m) { return m == nullptr; }
  // Holds the pointer, not a copy, so it is read right after the call.
  const char* mSeen = nullptr;
  void Text(const char* t) { mSeen = t; }
  void Throws(int) { throw std::runtime_error("engine failure"); }
};

// The caller gets a new object; once it is handed to a script, the Lua collector deletes it.
TMessage* MakeMessage(int type, TString name) { return new TMessage(type, name); }

class BindTest : public ::testing::Test {
 protected:
  BindTest() {
    // Members are constructed before this body runs, so the script state and the address of
    // mTarget both exist when they are bound.
    lua_State* L = mScript.GetState();
    RegisterMessageMetatable(L);
    BindMember(L, "SetPosition", &mTarget, &Target::SetPosition);
    BindMember(L, "PostCreate", &mTarget, &Target::PostCreate);
    BindMember(L, "Twice", &mTarget, &Target::Twice);
    BindMember(L, "Not", &mTarget, &Target::Not);
    BindMember(L, "Echo", &mTarget, &Target::Echo);
    BindMember(L, "Half", &mTarget, &Target::Half);
    BindMember(L, "Sum", &mTarget, &Target::Sum);
    BindMember(L, "Raw", &mTarget, &Target::Raw);
    BindMember(L, "TableFirst", &mTarget, &Target::TableFirst);
    BindMember(L, "IsNull", &mTarget, &Target::IsNull);
    BindMember(L, "Text", &mTarget, &Target::Text);
    BindMember(L, "Throws", &mTarget, &Target::Throws);
    BindFunction(L, "MakeMessage", &MakeMessage);
  }
  // Runs the text protected; returns the error message, or "" on success.
  std::string Run(const char* text) {
    lua_State* L = mScript.GetState();
    TLuaStackGuard guard(L);
    // Syntax errors come back the same way as run-time ones. The returned string is built while
    // the message is still on the Lua stack, before the guard's destructor runs.
    if (luaL_loadbuffer(L, text, strlen(text), "test") != 0) return lua_tostring(L, -1);
    if (lua_pcall(L, 0, 0, 0) != 0) return lua_tostring(L, -1);
    return "";
  }
  double Number(const char* global) {
    lua_State* L = mScript.GetState();
    lua_getglobal(L, global);
    double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
  }
  TScript mScript;
  Target mTarget;
};

// Checking is stricter than Lua's own conversions: '10' is refused as a number. Passing nil
// differs from leaving an argument out for PostCreate, while a message pointer accepts both as
// null. With several wrong arguments, as in SetPosition(1, 'x', {}), the lowest position is
// reported.
TEST_F(BindTest, WrongKindsRaiseBadArgumentForTheFirstOne) {
  struct Case {
    const char* code;
    const char* expected;  // text the error must contain; "" = no error
  } cases[] = {
      {"SetPosition('n', '10', 5)", "bad argument #2"},
      {"SetPosition(1, 'x', {})", "bad argument #1"},
      {"SetPosition('n', 1)", "bad argument #3"},  // a missing number is a wrong kind
      {"PostCreate(nil)", "bad argument #1"},
      {"PostCreate(5)", "bad argument #1"},
      {"Not(1)", "bad argument #1"},
      {"Not(nil)", "bad argument #1"},
      {"Text(nil)", "bad argument #1"},
      {"TableFirst('t')", "bad argument #1"},
      {"IsNull({})", "bad argument #1"},
      {"PostCreate()", ""},
      {"IsNull()", ""},
      {"IsNull(nil)", ""},
  };
  for (const Case& c : cases) {
    // Reset for each case, since an accepted PostCreate() raises the count.
    mTarget.mCalls = 0;
    std::string error = Run(c.code);
    if (*c.expected) {
      EXPECT_NE(error.find(c.expected), std::string::npos) << c.code << " gave " << error;
      EXPECT_NE(error.find("(bad argument)"), std::string::npos) << error;
      // No call may be counted, even when the wrong argument is the last one: arguments are
      // checked before the target runs.
      EXPECT_EQ(mTarget.mCalls, 0) << c.code;
    } else {
      EXPECT_EQ(error, "") << c.code;
    }
  }
}

TEST_F(BindTest, ConversionsAndResults) {
  // Fractions are cut towards zero: -2.9 becomes -2 and doubles to -4, where rounding down would
  // have given -6.
  ASSERT_EQ(Run("a = Twice(2.9); b = Twice(-2.9); c = Twice(1e12)"), "");
  EXPECT_EQ(Number("a"), 4);
  EXPECT_EQ(Number("b"), -4);
  EXPECT_EQ(Number("c"), 2147483647.0);  // clamped to the int range
  ASSERT_EQ(Run("PostCreate()"), "");
  // The text started as "unset", so an empty string proves that the call ran and the missing
  // argument became "".
  EXPECT_EQ(mTarget.mText, TString(""));
  ASSERT_EQ(Run("SetPosition('win', 3, 4)"), "");
  EXPECT_EQ(mTarget.mText, TString("win"));
  EXPECT_EQ(mTarget.mInt, 7);
  ASSERT_EQ(Run("assert(Not(false) == true); assert(Echo('a') == 'a!'); assert(Half(3) == 1.5)"), "");
  // 0.5, 0.25 and 0.75 are exact in binary, so the trip through float allows a comparison with ==.
  ASSERT_EQ(Run("assert(Sum(0.5, 0.25) == 0.75); assert(Raw(1, 2, 3) == 3)"), "");
  ASSERT_EQ(Run("t = TableFirst({42})"), "");
  EXPECT_EQ(Number("t"), 42);
  EXPECT_EQ(mScript.GetPendingDeleteCount(), 1);  // tables go before the next resume
  ASSERT_EQ(Run("Text('hello')"), "");
  EXPECT_STREQ(mTarget.mSeen, "hello");
}

TEST_F(BindTest, MessageObjects) {
  ASSERT_EQ(Run("m = MakeMessage(3, 'ok'); assert(m.type == 3); assert(m.name == 'ok'); assert(m.other == nil)"), "");
  ASSERT_EQ(Run("assert(IsNull(m) == false)"), "");
  // The count is compared with its earlier value, so messages alive elsewhere do not matter. The
  // global m keeps this one alive between runs until it is set to nil.
  int live = TMessage::LiveCount();
  ASSERT_EQ(Run("m = nil; collectgarbage()"), "");
  EXPECT_EQ(TMessage::LiveCount(), live - 1);  // the script's collector owns the message
}

TEST_F(BindTest, CppFailuresBecomeScriptErrors) {
  std::string error = Run("Throws(1)");
  EXPECT_NE(error.find("engine failure"), std::string::npos) << error;
  EXPECT_EQ(Run("x = 1"), "");  // the state is still usable
}
}  // namespace
