// TAnimScript, deferred disposal of retired script states, and the animation prelude chunk.
#include "animscript.h"

#include <algorithm>
#include <vector>

#include "debug.h"
#include "lua/lauxlib.h"
#include "platform.h"

extern const unsigned char kAnimationPrelude[];
extern const size_t kAnimationPreludeSize;

namespace {
// Retired scripts that could not be deleted yet. Reachable until deleted.
std::vector<TAnimScript*>& Disposed() {
  static std::vector<TAnimScript*>* list = new std::vector<TAnimScript*>;
  return *list;
}

// A pass of the platform task list unlinks removed tasks by address when it ends; deleting one
// before that would let a new script at the same address be unlinked instead.
bool TaskPassRunning() {
  TPlatform* platform = GetPlatform();
  return platform && platform->GetPlatformTasks().IsRunning();
}
}  // namespace

bool TAnimScript::OnTimer() {
  TBusy busy(*this);
  return TScript::OnTimer();
}

void DisposeAnimScript(TAnimScript* script) {
  if (!script) return;
  if (!script->IsBusy() && !TaskPassRunning()) {
    delete script;
    return;
  }
  Disposed().push_back(script);
}

void FlushDisposedAnimScripts() {
  std::vector<TAnimScript*>& list = Disposed();
  if (list.empty() || TaskPassRunning()) return;
  std::vector<TAnimScript*> ready;
  auto busy = std::stable_partition(list.begin(), list.end(), [](TAnimScript* s) { return s->IsBusy(); });
  ready.assign(busy, list.end());
  list.erase(busy, list.end());
  for (TAnimScript* s : ready) delete s;
}

bool RunAnimationPrelude(lua_State* L) {
  int top = lua_gettop(L);
  int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(kAnimationPrelude), kAnimationPreludeSize,
                               "ganimationscript");
  if (status == 0) {
    int handler = PushErrorHandler(L, 0);
    status = lua_pcall(L, 0, 0, handler);
  }
  if (status != 0) LogPrintf("ganimationscript: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "error");
  lua_settop(L, top);
  return status == 0;
}
