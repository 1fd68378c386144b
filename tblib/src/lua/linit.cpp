// Opens the standard libraries of the script language on a state.
#include <lua/lauxlib.h>
#include <lua/lualib.h>

LUALIB_API void luaL_openlibs(lua_State *L) {
  static const lua_CFunction kOpeners[] = {luaopen_base, luaopen_string, luaopen_table};
  const int top = lua_gettop(L);
  for (lua_CFunction open : kOpeners) {
    open(L);
    lua_settop(L, top);
  }
}
