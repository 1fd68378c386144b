// A platform with the software display and the window script, a scratch assets folder with a
// font, images and screen scripts, a settable clock and injected input events.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "../text/textfixture.h"
#include "../texture/image_files.h"
#include "../texture/texture_fixture.h"
#include "platform/os/ostime.h"
#include "windowmanager.h"
#include "windowscript.h"

// Forwards frames and viewports to the platform; the pointer is where the last event put it.
class TestCanvas : public TWindowCanvas {
 public:
  TRect GetViewport() override { return TWindowCanvas::GetViewport(); }
  // The canvas's own stack and the platform's move together: GetViewport answers from the base
  // class while drawing uses the platform, so PopViewport has to undo both pushes.
  void PushViewport(int x1, int y1, int x2, int y2) override {
    TWindowCanvas::PushViewport(x1, y1, x2, y2);
    GetPlatform()->PushViewport(x1, y1, x2, y2);
  }
  void PopViewport() override {
    TWindowCanvas::PopViewport();
    GetPlatform()->PopViewport();
  }
  bool BeginDraw(bool dirtyOnly) override { return GetPlatform()->BeginDraw(dirtyOnly); }
  void EndDraw() override { GetPlatform()->EndDraw(true); }
  void GetMousePosition(int& x, int& y) override {
    x = mX;
    y = mY;
  }
  int mX = 0, mY = 0;
};

class ScriptFixture : public TextureFixture {
 protected:
  void SetUp() override {
    // The clock goes in before the base SetUp, so time read during setup is already mNow. The
    // lambda holds this, which is why TearDown uninstalls it.
    OsSetTimeSource([this] { return mNow; });
    TextureFixture::SetUp();
    auto canvas = std::make_unique<TestCanvas>();
    // The raw pointer is taken before the move hands ownership to the window manager; Send later
    // uses it to place the pointer.
    mCanvas = canvas.get();
    Wm()->SetCanvas(std::move(canvas));
    // The process id keeps test processes running side by side out of each other's files. mDir is
    // relative to the assets folder, mAssets the path on disk.
    mDir = "scripttest_" + std::to_string(getpid());
    mAssets = std::filesystem::path(mPlatform->GetAssetsFolder().CStr()) / mDir;
    std::filesystem::create_directories(mAssets);
    std::u32string ascii;
    for (char32_t c = '!'; c <= '~'; ++c) ascii += c;
    texttest::WriteFile(mAssets / "font.mvec", texttest::MakeBoxFont(ascii));
    // Cleared before the folder changes, so that "font.mvec" is not answered by an entry left from
    // another test's folder.
    GetFontCache().Clear();
    GetFontCache().SetAssetsFolder((mAssets.string() + "/").c_str());
    ASSERT_NE(Script(), nullptr);
  }
  void TearDown() override {
    // The clock is removed last, after the base TearDown, so shutdown code that reads the time
    // still gets mNow.
    GetFontCache().Clear();
    std::filesystem::remove_all(mAssets);
    TextureFixture::TearDown();
    OsSetTimeSource(nullptr);
  }

  TWindowManager* Wm() const { return mPlatform->GetWindowManager(); }
  TWindowScript* Script() const { return dynamic_cast<TWindowScript*>(Wm()->GetScript()); }
  lua_State* L() const { return Script()->GetState(); }

  // Writes a file into the scratch folder; returns its name as scripts and textures use it.
  std::string Asset(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // name is returned.
    std::ofstream(mAssets / name) << text;
    return mDir + "/" + name;
  }
  // A solid image of the colour (r, g, b), alpha 255.
  std::string Image(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    WritePng((mAssets / name).string(), w, h, 6, pixels);
    return mDir + "/" + name;
  }
  void Run(const std::string& text) { Script()->DoLuaString(text.c_str()); }
  double Number(const char* global) {
    // An unset global reads as 0. The pop keeps the stack level, which the dialog test compares
    // through GetStackDepth.
    lua_getglobal(L(), global);
    double n = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return n;
  }
  std::string String(const char* global) {
    lua_getglobal(L(), global);
    // Numbers count as strings here; booleans and tables give "<nil>" just as nil does. The text
    // is copied before the pop releases it.
    std::string s = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "<nil>";
    lua_pop(L(), 1);
    return s;
  }

  // One turn of the main loop: the platform tasks (the script timer), then an idle event.
  void Pump(int turns = 2) {
    for (int i = 0; i < turns; ++i) {
      mPlatform->GetPlatformTasks().Run(TTaskList::kIdlePass);
      Send(kEventIdle);
    }
  }
  void Advance(uint32_t ms) {
    mNow += ms;
    Pump();
  }
  void Send(int type, int code = 0, int x = 0, int y = 0, int modifiers = 0) {
    TEvent e;
    e.mType = type;
    e.mCode = code;
    e.mX = x;
    e.mY = y;
    e.mModifiers = modifiers;
    // Key and idle events leave x and y at 0, so copying those would throw the pointer to (0, 0).
    if (type == kEventMouseDown || type == kEventMouseUp || type == kEventMouseMove) {
      mCanvas->mX = x;
      mCanvas->mY = y;
    }
    Wm()->HandleEvent(e);
  }
  void Click(int x, int y) {
    // All three events are delivered before any platform task runs.
    Send(kEventMouseMove, 0, x, y);
    Send(kEventMouseDown, 0, x, y);
    Send(kEventMouseUp, 0, x, y);
    Pump();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      Send(kEventKeyDown, static_cast<unsigned char>(c));
      Send(kEventChar, static_cast<unsigned char>(c));
    }
    Pump();
  }
  TWindow* Find(const char* name) {
    TModalWindow* top = Wm()->GetTopModal();
    return top ? top->FindChild(name, -1) : nullptr;
  }
  TPoint Centre(TWindow* w) {
    TRect r;
    w->GetScreenRect(&r);
    return TPoint((r.mX1 + r.mX2) / 2, (r.mY1 + r.mY2) / 2);
  }
  void ClickOn(const char* name) {
    TWindow* w = Find(name);
    // A failed assertion leaves only this helper; the calling test is marked failed but carries
    // on.
    ASSERT_NE(w, nullptr) << name;
    TPoint p = Centre(w);
    Click(p.mX, p.mY);
  }

  TestCanvas* mCanvas = nullptr;
  // Milliseconds. Pump alone leaves time standing still; Advance(400) from 1000 jumps straight to
  // 1400.
  uint32_t mNow = 1000;
  std::string mDir;
  std::filesystem::path mAssets;
};
