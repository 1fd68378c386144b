// The animation script functions, bound into each animation's own script state.
#include <algorithm>

#include "animation.h"
#include "animscript.h"
#include "debug.h"
#include "platform.h"
#include "scriptbind.h"

void TAnimation::ScriptSetCurrentFrame(int n) { SetCurrentFrame(n); }

void TAnimation::ScriptSpin(float, float, float) {}

// Raw: the argument count decides. One number arms the timer that far from now on the script's
// clock; anything else stops it. Then the script yields.
int TAnimation::ScriptWaitLuaNextFrame(lua_State* L) {
  TScript* script = TScript::FromState(L);
  if (script) {
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER)
      script->Start(tbbind::ToInt(lua_tonumber(L, 1)), false, true, false);
    else
      script->Stop();
  }
  lua_settop(L, 0);
  return lua_yield(L, 0);
}

namespace {
// A child's sequence starts inside its parent's call; a file that spawns itself at once would
// recurse without end.
constexpr int kMaxSpawnNesting = 32;
int gSpawnNesting = 0;
}  // namespace

int TAnimation::ScriptSpawnChild(TString name, TString sequence, int x, int y, TString image, TString mask) {
  if (gSpawnNesting >= kMaxSpawnNesting) {
    LogPrintf("SpawnChild: %s refused, children nested %d deep", name.CStr(), gSpawnNesting);
    return 0;  // names no child
  }
  struct TNesting {
    TNesting() { ++gSpawnNesting; }
    ~TNesting() { --gSpawnNesting; }
  } nesting;
  TAnimChild* child = new TAnimChild();
  child->mOffsetX = static_cast<float>(x);
  child->mOffsetY = static_cast<float>(y);
  child->mChildId = mData->mNextChildId++;
  mData->mChildList.push_back(child);
  TAnimation& animation = child->mChildAnimation;
  animation.SetClock(mData->mClock);
  if (name.Find(".lua") >= 0) {
    animation.RunScript(name, sequence);
  } else if (animation.Load(name, image, mask)) {
    animation.Play(sequence, false);
  }
  return child->mChildId;
}

void TAnimation::ScriptDone() {
  mData->StopScript();
  mData->mTexture.reset();
}

void TAnimation::ScriptHalt() { HaltTimers(); }

bool TAnimation::ScriptChildIsPlaying(int id) {
  TAnimChild* child = mData->FindChild(id);
  return child && child->mChildAnimation.IsPlaying();
}

bool TAnimation::ScriptLoad(TString name, TString image, TString mask) { return Load(name, image, mask); }

TString TAnimation::ScriptGetScript() { return mData->mTexture ? mData->mTexture->GetScript() : TString(); }

void TAnimation::ScriptStopChildren() { mData->DeleteChildren(); }

void TAnimation::ScriptSetAlpha(float a) { mData->mAlpha = a; }

// Equal bounds give the bound; reversed bounds draw from [b, a). 64-bit so that no span overflows.
int TAnimation::ScriptRandom(int a, int b) {
  if (a == b) return a;
  TPlatform* platform = GetPlatform();
  int64_t r = platform ? platform->Rand() : 0;
  int64_t low = std::min(a, b), high = std::max(a, b);
  return static_cast<int>(low + r % (high - low));
}

int TAnimation::ScriptLayered(lua_State* L) {
  if (!mData->mRunningScript) InitScript();
  mData->LayerInfo();
  RegisterLayerFunctions(L);
  return 0;
}

void TAnimation::RegisterScriptFunctions(lua_State* L) {
  BindMember(L, "SetCurrentFrame", this, &TAnimation::ScriptSetCurrentFrame);
  BindMember(L, "Spin", this, &TAnimation::ScriptSpin);
  BindMember(L, "WaitLuaNextFrame", this, &TAnimation::ScriptWaitLuaNextFrame);
  BindMember(L, "SpawnChild", this, &TAnimation::ScriptSpawnChild);
  BindMember(L, "Done", this, &TAnimation::ScriptDone);
  BindMember(L, "Halt", this, &TAnimation::ScriptHalt);
  BindMember(L, "ChildIsPlaying", this, &TAnimation::ScriptChildIsPlaying);
  BindMember(L, "Load", this, &TAnimation::ScriptLoad);
  BindMember(L, "GetScript", this, &TAnimation::ScriptGetScript);
  BindMember(L, "StopChildren", this, &TAnimation::ScriptStopChildren);
  BindMember(L, "SetAlpha", this, &TAnimation::ScriptSetAlpha);
  BindMember(L, "Random", this, &TAnimation::ScriptRandom);
  BindMember(L, "layered", this, &TAnimation::ScriptLayered);
}
