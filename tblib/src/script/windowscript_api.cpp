// The window-scripting functions and the engine's window factories.
#include <memory>

#include "bitmapwindow.h"
#include "button.h"
#include "debug.h"
#include "message.h"
#include "modalwindow.h"
#include "platform.h"
#include "scriptmessage.h"
#include "stringtable.h"
#include "textedit.h"
#include "windowmanager.h"
#include "windowscript.h"

namespace {
// Supplies the functions that screen scripts call to build, find and change windows, post messages
// and control the movie. RegisterFunctions() binds them to the script object, and
// RegisterFactories() gives the window manager creators for the basic window kinds. Calls that
// name a window search either the top modal window or the top of the script's own window stack,
// and the two can differ. Modal layers, focus and message posting go through the window manager,
// and calls that find no manager or window mostly do nothing.
class TButtonFactory : public TWindowFactory {
 public:
  // A table without a type, here or in the default style, gives button type 0.
  TWindow* Create(TWindowSpec* spec) override { return new TButton(tbbind::ToInt(spec->GetNumber("type", 0))); }
};
class TTextFactory : public TWindowFactory {
 public:
  TWindow* Create(TWindowSpec*) override { return new TText; }
};
class TTextEditFactory : public TWindowFactory {
 public:
  TWindow* Create(TWindowSpec*) override { return new TTextEdit; }
};

// The message has no target; PostMessage() passes that null on, while PostMessageToParent() puts
// in its own target.
TMessage* CreateNamedMessage(int type, TString name) { return new TMessage(type, name, nullptr); }
}  // namespace

// Without a window manager no factory is registered, and this function does not try again later.
void TWindowScript::RegisterFactories() {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return;
  manager->RegisterFactory("_button", new TButtonFactory);
  manager->RegisterFactory("_text", new TTextFactory);
  manager->RegisterFactory("_textedit", new TTextEditFactory);
}

// Script names and method names are not always the same: "PopWindow" reaches ScriptPopWindow() and
// "_GetString" reaches ScriptGetString(). Methods taking a lua_State read their own arguments from
// the stack and return the number of results, while the others have typed parameters. Renaming a
// string here breaks the scripts that call it.
void TWindowScript::RegisterFunctions() {
  lua_State* L = GetState();
  BindMember(L, "CreateButton", this, &TWindowScript::CreateButton);
  BindMember(L, "CreateBitmap", this, &TWindowScript::CreateBitmap);
  BindMember(L, "CreateWindow", this, &TWindowScript::CreateWindow);
  BindMember(L, "CreateText", this, &TWindowScript::CreateText);
  BindMember(L, "CreateTextEdit", this, &TWindowScript::CreateTextEdit);
  BindMember(L, "GenericCreate", this, &TWindowScript::GenericCreate);
  BindMember(L, "PostCreate", this, &TWindowScript::PostCreate);
  BindMember(L, "GetLabel", this, &TWindowScript::GetLabel);
  BindMember(L, "SetLabel", this, &TWindowScript::SetLabel);
  BindMember(L, "_SetBitmap", this, &TWindowScript::SetBitmap);
  BindMember(L, "SetPosition", this, &TWindowScript::SetPosition);
  BindMember(L, "SetCommand", this, &TWindowScript::SetCommand);
  BindMember(L, "GetTimer", this, &TWindowScript::GetTimer);
  BindMember(L, "DoSelectLayer", this, &TWindowScript::DoSelectLayer);
  BindMember(L, "PopWindow", this, &TWindowScript::ScriptPopWindow);
  BindMember(L, "RealSetFocus", this, &TWindowScript::RealSetFocus);
  BindMember(L, "StringToClipboard", this, &TWindowScript::StringToClipboard);
  BindMember(L, "PushModal", this, &TWindowScript::PushModal);
  BindMember(L, "ClearModalChildren", this, &TWindowScript::ClearModalChildren);
  BindMember(L, "DoPopModal", this, &TWindowScript::DoPopModal);
  BindMember(L, "HandleGetMessage", this, &TWindowScript::HandleGetMessage);
  BindFunction(L, "CreateNamedMessage", &CreateNamedMessage);
  BindMember(L, "PostMessage", this, &TWindowScript::PostMessage);
  BindMember(L, "PostMessageToParent", this, &TWindowScript::PostMessageToParent);
  BindMember(L, "_GetString", this, &TWindowScript::ScriptGetString);
  BindMember(L, "StartMovie", this, &TWindowScript::ScriptStartMovie);
  BindMember(L, "IsMoviePlaying", this, &TWindowScript::ScriptIsMoviePlaying);
  BindMember(L, "StopMovie", this, &TWindowScript::ScriptStopMovie);
  BindMember(L, "ImageLoaded", this, &TWindowScript::ImageLoaded);
  BindMember(L, "DestroyWindow", this, &TWindowScript::DestroyWindow);
}

// Searches below the top modal window, whatever the script has pushed on its own stack.
TWindow* TWindowScript::FindInModal(const TString& name) {
  TWindowManager* manager = GetWindowManager();
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  return top ? top->FindChild(name, -1) : nullptr;
}

// Searches below the window the script is currently working on. back() is valid because the stack
// keeps at least one entry, but that entry may be null.
TWindow* TWindowScript::FindInStack(const TString& name) {
  TWindow* top = mWindowStack.back();
  return top ? top->FindChild(name, -1) : nullptr;
}

// The name is ignored; the call always goes to the top of the window stack.
void TWindowScript::PostCreate(TString) {
  if (TWindow* top = mWindowStack.back()) top->PostCreate();
}

// Problems come back as text: for the name "score", a missing window gives "score_is_not_found".
// With no modal window at all the result is empty.
TString TWindowScript::GetLabel(TString name) {
  TWindowManager* manager = GetWindowManager();
  if (!manager || !manager->GetTopModal()) return TString("");
  TWindow* window = FindInModal(name);
  if (!window) return name + "_is_not_found";
  if (TText* text = AsText(window)) return text->GetText();
  if (TButton* button = AsButton(window)) return button->GetLabel();
  return name + "_is_not_a_TText_window_or_TButton";
}

// Works on text windows only, although GetLabel() reads button labels as well.
void TWindowScript::SetLabel(TString name, TString text) {
  if (TText* window = AsText(FindInModal(name))) window->SetText(text);
}

void TWindowScript::SetBitmap(TString name, TString image, float scale) {
  if (TBitmap* bitmap = AsBitmap(FindInModal(name))) bitmap->SetTexture(TTexture::Get(image), scale);
}

void TWindowScript::SetPosition(TString name, int x, int y) {
  TWindow* window = FindInModal(name);
  if (!window) return;
  TWindow* parent = window->GetParent();
  // LayoutAxis() receives pointers to these copies, so any change it makes to the size is dropped
  // and only the position is applied. Without a parent the available extent is 0.
  int w = window->GetWidth(), h = window->GetHeight();
  LayoutAxis(parent != nullptr, &x, &w, parent ? parent->GetWidth() : 0, false, false);
  LayoutAxis(parent != nullptr, &y, &h, parent ? parent->GetHeight() : 0, false, false);
  window->Move(x, y);
}

int TWindowScript::SetCommand(lua_State* L) {
  // An absent name is let through, but an explicit nil is an error, since LUA_TNIL differs from
  // LUA_TNONE.
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNONE) tbbind::RaiseBadArgument(L, 1);
  TString name = lua_isstring(L, 1) ? TString(lua_tostring(L, 1)) : TString();
  TButton* button = AsButton(FindInModal(name));
  if (!button || !lua_isfunction(L, 2)) return 0;
  // Extra arguments are cut off so that the function is on top, where the reference takes it from.
  lua_settop(L, 2);
  button->SetAction(new TLuaAction(std::make_unique<TLuaFunctionRef>(L)));
  return 0;
}

int TWindowScript::GetTimer() { return static_cast<int>(TPlatform::GetTime()); }

void TWindowScript::DoSelectLayer(int layer) {
  TWindow* top = mWindowStack.back();
  // The class check has to come before the cast, because the top of the stack can be any kind of
  // window.
  if (top && top->IsKindOf(TLayeredWindow::ClassId())) static_cast<TLayeredWindow*>(top)->SelectLayer(layer);
}

void TWindowScript::ScriptPopWindow() { PopWindow(); }

void TWindowScript::RealSetFocus(TString name) {
  TWindowManager* manager = GetWindowManager();
  // If no window is found, null is passed to SetFocus().
  if (manager) manager->SetFocus(FindInStack(name));
}

bool TWindowScript::StringToClipboard(TString text) {
  TPlatform* platform = GetPlatform();
  return platform && platform->StringToClipboard(text);
}

// Returns the new window's id text, or an empty string if there is no manager or the push is
// refused.
TString TWindowScript::PushModal(TString name) {
  TWindowManager* manager = GetWindowManager();
  if (!manager) return TString("");
  auto* window = new TModalWindow;
  window->SetName(name);
  // Read before the push, so the window is not touched again once the manager has accepted it.
  TString id = window->GetIdText();
  if (!manager->PushModal(window)) {
    // A refused window still belongs to this function and has to be freed here.
    delete window;
    return TString("");
  }
  return id;
}

// Empties the top modal window but leaves it on the modal stack, with zero size at the origin.
// Tasks are cleared before the children are destroyed.
void TWindowScript::ClearModalChildren() {
  LogPrintf("ClearModalChildren");
  TWindowManager* manager = GetWindowManager();
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  if (!top) return;
  top->ClearTasks();
  top->DestroyChildren();
  top->Resize(0, 0);
  top->Move(0, 0);
}

void TWindowScript::DoPopModal() {
  if (TWindowManager* manager = GetWindowManager()) manager->PopModal();
}

// Queues a TScriptMessage that copies the type, name and target and carries a reference to the
// script's own message object. The original still belongs to Lua; the registry reference keeps it
// from being collected until delivery, when PostMessageToScript() pushes that same object for the
// script.
int TWindowScript::PostMessage(lua_State* L) {
  if (!IsMessageArg(L, 1)) tbbind::RaiseBadArgument(L, 1);
  TMessage* message = ToMessage(L, 1);
  TWindowManager* manager = GetWindowManager();
  if (!message || !manager) return 0;
  // The TLuaRef built below takes the top value, so the message must be the only thing left.
  lua_settop(L, 1);
  manager->PostMessage(
      new TScriptMessage(message->GetType(), message->GetName(), message->GetTarget(), std::make_unique<TLuaRef>(L)));
  return 0;
}

int TWindowScript::PostMessageToParent(lua_State* L) {
  if (!IsMessageArg(L, 1)) tbbind::RaiseBadArgument(L, 1);
  TMessage* message = ToMessage(L, 1);
  TWindowManager* manager = GetWindowManager();
  if (!message || !manager) return 0;
  TModalWindow* top = manager->GetTopModal();
  // Replaces the message's own target with the parent of the top modal window. With no modal
  // window the target is null and the message is still posted.
  TWindow* target = top ? top->GetParent() : nullptr;
  lua_settop(L, 1);
  manager->PostMessage(new TScriptMessage(message->GetType(), message->GetName(), target, std::make_unique<TLuaRef>(L)));
  return 0;
}

// Without a platform or string table the result is the kMissing text rather than an error.
TString TWindowScript::ScriptGetString(TString label, TString a1, TString a2, TString a3, TString a4, TString a5) {
  TPlatform* platform = GetPlatform();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label, a1, a2, a3, a4, a5) : TString(TStringTable::kMissing);
}

bool TWindowScript::ScriptStartMovie(TString name) { return StartMovie(name); }
bool TWindowScript::ScriptIsMoviePlaying() { return IsMoviePlaying(); }
void TWindowScript::ScriptStopMovie() { StopMovie(); }

// A bitmap counts as loaded only when its texture exists and has a width above 0.
bool TWindowScript::ImageLoaded(TString name) {
  TBitmap* bitmap = AsBitmap(FindInModal(name));
  return bitmap && bitmap->GetTexture() && bitmap->GetTexture()->GetWidth() > 0;
}

void TWindowScript::DestroyWindow(TString name) {
  TWindow* window = FindInStack(name);
  TWindowManager* manager = GetWindowManager();
  // A window without a parent cannot be detached, so it is left alone.
  if (!window || !window->GetParent() || !manager) return;
  // Modal layers may also have a parent, so they are ruled out explicitly; destroying one here
  // would bypass PopModal().
  for (TModalWindow* layer : manager->GetModalLayers()) {
    if (layer == window) {
      LogPrintf("DestroyWindow: %s is on the modal stack; pop it instead", name.CStr());
      return;
    }
  }
  // Detached first, so the parent no longer lists it when the manager takes over. The window is
  // not deleted here, as the calling script may be running from one of its own handlers.
  window->GetParent()->RemoveChild(window);
  manager->DestroyWindowLater(window);
}
