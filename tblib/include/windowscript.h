// TWindowScript: the one script that runs every screen: the window stack, window types, waiting
// for messages, creation from window-spec tables, and the window-scripting functions.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "script.h"
#include "windowscriptlink.h"

class TFlashHost;
class TModalWindow;
class TMessage;

// A creation table handed to window factories.
class TWindowSpec {
 public:
  // Takes the table on the stack top (and pops it).
  TWindowSpec(TScript& script, lua_State* state);
  // The key by the script's inherited lookup.
  double GetNumber(const char* key, double fallback) const;
  TString GetString(const char* key, const TString& fallback) const;
  TLuaTable& GetTable() { return *mTable; }

 private:
  TScript& mScript;
  std::unique_ptr<TLuaTable> mTable;
};

class TWindowScript : public TScript, public TWindowScriptLink {
 public:
  static constexpr int kCenter = 80000;  // layout value: centred
  static constexpr int kMax = 160000;    // layout value: the far edge
  // Wait states.
  enum : int {
    kWaitFailed = 0,   // a delivery's resume failed: callbacks run at once from now on
    kWaitCreated = 1,  // the script never waited
    kWaiting = 3       // the script waits through HandleGetMessage
  };

  explicit TWindowScript(lua_State* state = nullptr);
  ~TWindowScript() override;

  // ---- TWindowScriptLink ----
  void PushWindow(TWindow* window) override;
  void PopWindow() override;
  void PushModalLayer(TWindow* window) override;
  void PopModalLayer(TWindow* window) override;
  bool PostMessageToScript(TMessage* message, TLuaRef* callback) override;
  bool DoLuaFile(const TString& fileName) override;
  void DefineWindowType(const TString& typeName, TWindowCreateFunction create) override;
  bool SetUseStringTable(bool on) override;
  TTask* GetTask() override { return this; }
  void ForgetWindow(TWindow* window) override;

  bool DeliverClosure() override;
  bool StartMovie(const TString& fileName);
  bool IsMoviePlaying();
  void StopMovie();

  // Places the window into the top of the window stack by the creation table on the stack top.
  bool PlaceWindow(TWindow* window);
  TWindow* GetCurrentWindow() const { return mWindowStack.back(); }
  int GetStackDepth() const { return static_cast<int>(mWindowStack.size()); }
  int GetWaitState() const { return mWaitState; }
  bool UsesStringTable() const { return mUseStringTable; }

 private:
  // ---- Script functions (raw ones take the state) ----
  int CreateButton(lua_State* L);
  int CreateBitmap(lua_State* L);
  int CreateWindow(lua_State* L);
  int CreateText(lua_State* L);
  int CreateTextEdit(lua_State* L);
  int GenericCreate(lua_State* L);
  int SetCommand(lua_State* L);
  int HandleGetMessage(lua_State* L);
  int PostMessage(lua_State* L);
  int PostMessageToParent(lua_State* L);
  void PostCreate(TString name);
  TString GetLabel(TString name);
  void SetLabel(TString name, TString text);
  void SetBitmap(TString name, TString image, float scale);
  void SetPosition(TString name, int x, int y);
  int GetTimer();
  void DoSelectLayer(int layer);
  void ScriptPopWindow();
  void RealSetFocus(TString name);
  bool StringToClipboard(TString text);
  TString PushModal(TString name);
  void ClearModalChildren();
  void DoPopModal();
  TString ScriptGetString(TString label, TString a1, TString a2, TString a3, TString a4, TString a5);
  bool ScriptStartMovie(TString name);
  bool ScriptIsMoviePlaying();
  void ScriptStopMovie();
  bool ImageLoaded(TString name);
  void DestroyWindow(TString name);

  void RegisterFunctions();
  void RegisterFactories();
  void RunPrelude();
  // Lookups by name under the top modal window, or under the top of the window stack.
  TWindow* FindInModal(const TString& name);
  TWindow* FindInStack(const TString& name);
  // The creation table as argument 1, copied to the stack top; raises for anything else.
  void TakeCreationTable(lua_State* L);
  // Places a window made by a creator; on failure deletes it and keeps the stack balanced.
  bool PlaceCreated(TWindow* window);
  TTextStyle ReadTextStyle();
  TString TranslateLabel(const TString& label);
  // A failed call leaves no entries it pushed on the window stack.
  void TrimStack(size_t depth);

  std::vector<TWindow*> mWindowStack;  // never empty; back = the current window
  std::vector<std::pair<TWindow*, size_t>> mModalDepths;  // stack depth below each pushed modal
  std::map<TString, TWindowCreateFunction> mWindowTypes;
  int mWaitState = kWaitCreated;
  bool mUseStringTable = false;
  std::unique_ptr<TFlashHost> mMovie;
};

// Resolves a coordinate value against the parent size.
int LayoutCoordinate(int position, int size, int parentSize);
// Resolves a size above kCenter whose position is centred.
void LayoutCentredSize(int* position, int* size, int parentSize);
// Resolves one axis; hasParent false leaves the values (a kMax size is reported).
void LayoutAxis(bool hasParent, int* position, int* size, int parentSize, bool centre, bool farEdge);
