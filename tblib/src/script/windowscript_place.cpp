// Window-spec placement: layout values, parents growing to their children, and the creators.
#include <algorithm>
#include <cstdlib>

#include "bitmapwindow.h"
#include "button.h"
#include "debug.h"
#include "lua/lauxlib.h"
#include "platform.h"
#include "stringtable.h"
#include "textedit.h"
#include "windowmanager.h"
#include "windowscript.h"

namespace {
// Turns Lua creation tables into placed child windows. A creator keeps its table in Lua stack slot
// 1, reads values from it, makes a window and hands it to PlaceCreated, which uses PlaceWindow to
// attach it to the window on top of mWindowStack, decode x, y, w and h, and grow the parent.
// Layout numbers share one integer range: plain pixels, values around kCenter and values around
// kMax, told apart by these limits. Work that needs the final size, such as building text
// graphics, has to come after placement.
const int kPixelLimit = 40000;     // coordinates up to here are pixels from the near edge
const int kCentredLimit = 106666;  // coordinates up to here are centred
const int kSizeLimit = 80000;      // sizes up to here are pixels

int Truncate(double n) { return tbbind::ToInt(n); }
}  // namespace

// Bands are tested from the top down. In a parent of 800, kMax - 10 gives 790, kCenter + 5 with
// size 100 gives 400 - 50 + 5 = 355, -10 gives 790 and 20 stays 20. The size matters only in the
// centred band.
int LayoutCoordinate(int position, int size, int parentSize) {
  if (position > kCentredLimit) return position - TWindowScript::kMax + parentSize;
  if (position > kPixelLimit) return parentSize / 2 - size / 2 + position - TWindowScript::kCenter;
  if (position < 0) return position + parentSize;
  return position;
}

// For a centred position, finds the largest span whose middle lies p away from the parent's
// middle. With a parent of 800 and size kMax, p = 50 gives position 100 and size 700 (middle 450),
// while p = -50 gives position 0 and size 700 (middle 350).
void LayoutCentredSize(int* position, int* size, int parentSize) {
  int p = *position > kCentredLimit ? *position - TWindowScript::kMax + parentSize : *position - TWindowScript::kCenter;
  if (p >= 0) {
    *size += parentSize - 2 * p - TWindowScript::kMax;
    *position = 2 * p;
  } else {
    *size += parentSize + 2 * p - TWindowScript::kMax;
    *position = 0;
  }
}

void LayoutAxis(bool hasParent, int* position, int* size, int parentSize, bool centre, bool farEdge) {
  // Alignment shifts the still encoded position, before its band is chosen below. Centre wins when
  // both flags are set, and the division truncates: a size of 5 moves the position by -2.
  if (centre)
    *position += *size / -2;
  else if (farEdge)
    *position -= *size;
  // With no parent there is nothing to measure against, so the aligned raw values stand; a size of
  // kMax is logged and kept.
  if (!hasParent) {
    if (*size == TWindowScript::kMax) LogPrintf("ASSERT(%s) FAILED!! %s, %d", "(*size) != TWindowScript::kMax", "windowscript", 313);
    return;
  }
  // A size in this band reaches for the far edge. In a parent of 800, position 20 with size kMax
  // gives 780, and kMax - 30 gives 750, which leaves 30 free.
  if (*size > kSizeLimit) {
    if (*position > kPixelLimit) {
      LayoutCentredSize(position, size, parentSize);
    } else {
      *position = LayoutCoordinate(*position, *size, parentSize);
      *size += parentSize - *position - TWindowScript::kMax;
    }
  } else if (*size >= 0) {
    *position = LayoutCoordinate(*position, *size, parentSize);
  } else {
    // A negative size reaches back from the position: position 100 with size -30 becomes position
    // 70 with size 30.
    int a = -*size;
    *size = a;
    if (a <= kSizeLimit) {
      *position = LayoutCoordinate(*position, a, parentSize) - a;
      if (*position < 0) LogPrintf("ASSERT(%s) FAILED!! %s, %d", "*pos >=0", "windowscript", 302);
    } else if (*position > kPixelLimit) {
      LayoutCentredSize(position, size, parentSize);
    } else {
      // A far-reaching size toward the near edge: fill from the near edge to the position.
      int end = LayoutCoordinate(*position, 0, parentSize);
      *position = 0;
      *size = std::max(0, end);
    }
  }
}

// Both false returns come before PushWindow, so a false result means the stack is unchanged;
// PlaceCreated relies on that to add its own entry. The parent is fetched before the push, while
// it is still the last entry.
bool TWindowScript::PlaceWindow(TWindow* window) {
  ASSERT(mWindowStack.size() > 0);
  TWindow* parent = mWindowStack.back();
  if (!parent) {
    LogPrintf("PlaceWindow: no window to place into");
    return false;
  }
  if (!parent->AddChild(window, true)) return false;
  int x = Truncate(GetNumber("x", 0));
  int y = Truncate(GetNumber("y", 0));
  PushWindow(window);
  window->SetName(GetString("name", ""));
  // An absent w or h falls back to the size the window already has, so a creator should set
  // size-giving content before placing.
  int w = Truncate(GetNumber("w", window->GetWidth()));
  int h = Truncate(GetNumber("h", window->GetHeight()));
  // A parent without a size takes the size of its first child.
  if (parent->GetWidth() == 0 && w > 0 && w < kCenter)
    parent->Resize(w + (x > kPixelLimit ? x - kCenter : x), parent->GetHeight());
  // Sizes from kCenter up depend on the parent and so cannot define it. A child with y = 5 and h =
  // 20 makes an unsized parent 25 high.
  if (parent->GetHeight() == 0 && h > 0 && h < kCenter)
    parent->Resize(parent->GetWidth(), h + (y > kPixelLimit ? y - kCenter : y));
  int align = Truncate(GetNumber("align", 0));
  // Bits 1 and 2 of align act on x (centre, far edge), bits 4 and 8 on y, so 5 centres the window
  // both ways.
  LayoutAxis(true, &x, &w, parent->GetWidth(), (align & 1) != 0, (align & 2) != 0);
  LayoutAxis(true, &y, &h, parent->GetHeight(), (align & 4) != 0, (align & 8) != 0);
  window->Move(x, y);
  window->Resize(w, h);
  const TRect& r = window->GetRect();
  // The parent only ever grows here: a child ending at 120 by 40 turns a parent of 100 by 50 into
  // 120 by 50.
  if (r.mX2 > parent->GetWidth() || r.mY2 > parent->GetHeight())
    parent->Resize(std::max(parent->GetWidth(), r.mX2), std::max(parent->GetHeight(), r.mY2));
  // Scripts see the decoded pixel size of the window placed last, since each placement overwrites
  // both globals.
  DoLuaString(TString::Format("gDialogWidth = %d; gDialogHeight= %d ;", w, h));
  return true;
}

// On false the window may already be deleted, so a caller must not touch it again. The stack must
// hold an entry, as the failure path repeats the last one.
bool TWindowScript::PlaceCreated(TWindow* window) {
  if (window && PlaceWindow(window)) return true;
  // Every creator leaves exactly one entry, so the prelude's PopWindow pops the right one.
  PushWindow(mWindowStack.back());
  // A window that never got a parent has no other owner here.
  if (window && !window->GetParent()) delete window;
  return false;
}

// Dropping extra arguments leaves the table both at index 1 and on top, and the creators address
// it by index 1 from then on.
void TWindowScript::TakeCreationTable(lua_State* L) {
  if (!lua_istable(L, 1)) tbbind::RaiseBadArgument(L, 1);
  lua_settop(L, 1);
}

// A successful lookup leaves its value on the Lua stack: PopTextStyle takes a table, and any other
// type is popped here before the built-in style is used.
TTextStyle TWindowScript::ReadTextStyle() {
  if (LookupInherited("font", true)) {
    if (lua_istable(GetState(), -1)) return PopTextStyle();
    lua_pop(GetState(), 1);
  }
  return TTextStyle{TString("font.mvec"), 16, TTextColor{0, 1, 0, 1}};
}

// With the string table in use, "#Play" gives "Play" without a lookup and "12.5" comes back as it
// is, while "3rd" is looked up. With it off, even the "#" stays.
TString TWindowScript::TranslateLabel(const TString& label) {
  if (!mUseStringTable || label.IsEmpty()) return label;
  if (label.CharAt(0) == '#') return label.Mid(1);
  bool numeric = true;
  for (int i = 0; i < label.Length() && numeric; ++i) numeric = TString("0123456789.").FindChar(label.CharAt(i)) >= 0;
  if (numeric) return label;
  TPlatform* platform = GetPlatform();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : label;
}

// ---- Creators ----

int TWindowScript::CreateWindow(lua_State* L) {
  TakeCreationTable(L);
  TWindowManager* manager = GetWindowManager();
  TString factory = GetString("factory", "_window");
  TWindow* window = nullptr;
  if (manager) {
    // A second reference to the table goes on top for the spec, and slot 1 keeps the first.
    lua_pushvalue(L, 1);
    TWindowSpec spec(*this, L);
    window = manager->CreateFromFactory(factory, &spec, &TWindow::Create);
  } else {
    window = new TWindow;
  }
  PlaceCreated(window);
  return 0;
}

int TWindowScript::CreateBitmap(lua_State* L) {
  ASSERT(L == GetState());
  TakeCreationTable(L);
  int flags = (GetBool("alpha", false) ? TTexture::kGetAlpha : 0) | (GetNumber("mipmap", 0) != 0 ? TTexture::kGetMipmaps : 0);
  TString image = GetString("image", "");
  TString mask = GetString("mask", "");
  TTexturePtr texture;
  // A mask counts only together with an image; with no image the bitmap gets an empty texture.
  if (!image.IsEmpty() && !mask.IsEmpty())
    texture = TTexture::GetWithMask(image, mask, flags);
  else if (!image.IsEmpty())
    texture = TTexture::Get(image, flags);
  auto* bitmap = new TBitmap;
  bitmap->SetTexture(texture, static_cast<float>(GetNumber("scale", 1.0)));
  PlaceCreated(bitmap);
  return 0;
}

int TWindowScript::CreateButton(lua_State* L) {
  ASSERT(L == GetState());
  TakeCreationTable(L);
  TWindowManager* manager = GetWindowManager();
  int kind = Truncate(GetNumber("type", 0));
  TString factory = GetString("factory", "_button");
  TWindow* made = nullptr;
  // Falls through to a plain TButton of the requested kind when the factory is not registered, as
  // no default creator is passed.
  if (manager && manager->FindFactory(factory)) {
    lua_pushvalue(L, 1);
    TWindowSpec spec(*this, L);
    made = manager->CreateFromFactory(factory, &spec, nullptr);
  }
  TButton* button = AsButton(made);
  // A factory product of the wrong type is dropped and replaced below, so the script still gets a
  // button.
  if (made && !button) {
    LogPrintf("Factory %s made no button", factory.CStr());
    delete made;
  }
  if (!button) button = new TButton(kind);
  button->SetName(GetString("name", ""));
  button->SetFlags((GetBool("beginGroup", false) ? TButton::kBeginGroup : 0) |
                   (GetBool("sendToParent", false) ? TButton::kSendToParent : 0) |
                   (GetBool("close", false) ? TButton::kClose : 0) | (GetBool("default", false) ? TButton::kDefault : 0));
  button->SetSound(TButton::kSoundClick, GetString("sound", ""));
  button->SetSound(TButton::kSoundRollover, GetString("rolloversound", ""));
  TString mask = GetString("mask", "");
  if (!mask.IsEmpty()) button->SetMask(TTexture::Get(mask));
  float scale = static_cast<float>(GetNumber("scale", 1.0));
  if (LookupInherited("graphics", true)) {
    if (lua_istable(L, -1)) {
      // The count follows the button's real kind, which a factory may have chosen without regard
      // to "type".
      int layers = button->GetKind() == TButton::kPush ? 3 : 4;
      TBitmap* previous = nullptr;
      for (int n = 0; n < layers; ++n) {
        lua_rawgeti(L, -1, n + 1);
        // An entry that is not a string repeats the previous bitmap: {"a", nil, "b"} on a push
        // button gives a, a, b. Layers before the first string stay without one.
        TBitmap* bitmap = previous;
        if (lua_isstring(L, -1)) {
          bitmap = new TBitmap;
          bitmap->SetName(TString::Format("image%d", n));
          bitmap->SetTexture(TTexture::Get(TString(lua_tostring(L, -1))), scale);
        }
        lua_pop(L, 1);
        if (!bitmap) continue;
        button->SelectLayer(n);
        button->AddChild(bitmap, true);
        previous = bitmap;
      }
    }
    lua_pop(L, 1);
  }
  // Must come before the command and cleanup steps, which keep hold of the button.
  if (!PlaceCreated(button)) return 0;
  if (LookupInherited("command", true)) {
    if (lua_isfunction(L, -1))
      button->SetAction(new TLuaAction(std::make_unique<TLuaFunctionRef>(L)));
    else
      lua_pop(L, 1);
  }
  // Ends the single-layer selection left by the graphics loop.
  button->SelectLayer(TLayeredWindow::kAllLayers);
  // Init is not called here but stored, bound to this button, in the creation table as "cleanup"
  // for the script to run later.
  lua_pushstring(L, "cleanup");
  PushBoundMember(L, button, &TButton::Init);
  lua_settable(L, 1);
  return 0;
}

int TWindowScript::CreateText(lua_State* L) {
  ASSERT(L == GetState());
  TakeCreationTable(L);
  TTextStyle style = ReadTextStyle();
  // luaL_error does not return, so a bad font ends the creation before any window exists.
  if (style.mFont.IsEmpty()) luaL_error(L, "Font error: Font has no name!");
  if (style.mSize == 0) luaL_error(L, "Font error: Font has zero height!");
  TString label = TranslateLabel(GetString("label", ""));
  int defflags = Truncate(GetNumber("defflags", 0));
  int flags = Truncate(GetNumber("flags", defflags));
  int padding = Truncate(GetNumber("padding", 0));
  double rotation = GetNumber("rotation", 0);
  int originX = Truncate(GetNumber("rotationOriginX", 0));
  int originY = Truncate(GetNumber("rotationOriginY", 0));
  TString factory = GetString("factory", "_text");
  TWindowManager* manager = GetWindowManager();
  TWindow* made = nullptr;
  if (manager) {
    lua_pushvalue(L, 1);
    TWindowSpec spec(*this, L);
    made = manager->CreateFromFactory(factory, &spec, &TText::Create);
  }
  TText* text = AsText(made);
  if (made && !text) {
    LogPrintf("Factory %s made no text window", factory.CStr());
    delete made;
  }
  if (!text) text = new TText;
  if (!PlaceCreated(text)) return 0;
  // One zero side is enough to skip the graphic. The window stays placed with its stack entry, so
  // nesting is unaffected.
  if (text->GetWidth() == 0 || text->GetHeight() == 0) {
    LogPrintf("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", text->GetName().CStr(),
              label.CStr());
    return 0;
  }
  text->SetPadding(padding);
  text->CreateGraphic(label, text->GetWidth(), text->GetHeight(), flags, style.mFont, style.mSize, style.mColor);
  // The origin uses the same encoding as positions, measured against the placed size: -10 in a
  // text 100 wide means 90.
  if (rotation != 0)
    text->SetRotation(static_cast<float>(rotation), LayoutCoordinate(originX, 0, text->GetWidth()),
                      LayoutCoordinate(originY, 0, text->GetHeight()));
  return 0;
}

int TWindowScript::CreateTextEdit(lua_State* L) {
  ASSERT(L == GetState());
  TakeCreationTable(L);
  TTextStyle style = ReadTextStyle();
  TString label = GetString("label", "");
  bool password = GetBool("password", false);
  int length = Truncate(GetNumber("length", 10));
  TString ignore = GetString("ignore", "");
  int flags = Truncate(GetNumber("flags", 0));
  TString factory = GetString("factory", "_textedit");
  TWindowManager* manager = GetWindowManager();
  TWindow* made = nullptr;
  if (manager) {
    lua_pushvalue(L, 1);
    TWindowSpec spec(*this, L);
    made = manager->CreateFromFactory(factory, &spec, &TTextEdit::Create);
  }
  TTextEdit* edit = AsTextEdit(made);
  if (made && !edit) {
    LogPrintf("Factory %s made no text edit", factory.CStr());
    delete made;
  }
  if (!edit) edit = new TTextEdit;
  edit->SetPassword(password);
  if (!PlaceCreated(edit)) return 0;
  edit->SetMaxLength(length);
  edit->SetIgnoredChars(ignore);
  // Without an area no graphic is built, but the label is still stored as the text. Unlike
  // CreateText, the label is not translated.
  if (edit->GetWidth() > 0 && edit->GetHeight() > 0)
    edit->CreateGraphic(label, edit->GetWidth(), edit->GetHeight(), flags, style.mFont, style.mSize, style.mColor);
  else
    edit->SetText(label);
  return 0;
}

int TWindowScript::GenericCreate(lua_State* L) {
  TakeCreationTable(L);
  TString type = GetString("typename", "");
  auto it = mWindowTypes.find(type);
  TWindow* window = it != mWindowTypes.end() ? DynamicCreate(it->second) : nullptr;
  // An unknown type is logged, and the null window still goes to PlaceCreated so that the stack
  // gets its entry.
  if (!window)
    LogPrintf("ASSERT(%s) FAILED!! %s, %d",
              "window && \"Window must be defined with PTYPEDEF_DC and PTYPEIMPL_DC for dynamic create to work\"",
              "windowscript", 914);
  if (!PlaceCreated(window)) return 0;
  // Leaves the creation table alone on the stack, and so on top, before the window reads its own
  // values.
  lua_settop(L, 1);
  window->ReadSpec();
  return 0;
}
