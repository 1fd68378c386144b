// tblua: runs a script file or command-line text in a fresh state with the standard libraries.
#include <lua/lauxlib.h>
#include <lua/lua.h>
#include <lua/lualib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kProgName = "tblua";

void PrintUsage() {
  std::fprintf(stderr,
               "usage: %s [-e text]... [script [args...]]\n"
               "  -e text  run text as a chunk\n"
               "  -        run standard input\n",
               kProgName);
}

// Prints the error on top of the stack as "tblua: message" and pops it.
void ReportError(lua_State *L) {
  const char *msg = lua_tostring(L, -1);
  std::fprintf(stderr, "%s: %s\n", kProgName, msg ? msg : "(error object is not a string)");
  std::fflush(stderr);
  lua_pop(L, 1);
}

// Calls the chunk on top of the stack; returns false after reporting an error.
bool RunLoaded(lua_State *L, int status) {
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  if (status != 0) {
    ReportError(L);
    return false;
  }
  return true;
}

// The script's arguments as the global table `arg': arg[0] is the script, arg.n the count.
void SetArgs(lua_State *L, char **argv, int scriptIndex, int argc) {
  lua_newtable(L);
  for (int i = scriptIndex; i < argc; i++) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - scriptIndex);
  }
  lua_pushstring(L, "n");
  lua_pushnumber(L, argc - scriptIndex - 1);
  lua_rawset(L, -3);
  lua_setglobal(L, "arg");
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<const char *> texts;
  int script = 0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-e") == 0) {
      if (i + 1 >= argc) {
        PrintUsage();
        return 1;
      }
      texts.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "-") == 0 || argv[i][0] != '-') {
      script = i;
      break;
    } else {
      PrintUsage();
      return 1;
    }
  }
  if (texts.empty() && script == 0) {
    PrintUsage();
    return 1;
  }
  lua_State *L = lua_open();
  if (L == nullptr) {
    std::fprintf(stderr, "%s: cannot create state: not enough memory\n", kProgName);
    return 1;
  }
  luaL_openlibs(L);
  bool ok = true;
  if (script != 0) SetArgs(L, argv, script, argc);
  for (const char *text : texts) {
    ok = RunLoaded(L, luaL_loadbuffer(L, text, std::strlen(text), "=(command line)"));
    if (!ok) break;
  }
  if (ok && script != 0) {
    const char *name = std::strcmp(argv[script], "-") == 0 ? nullptr : argv[script];
    ok = RunLoaded(L, luaL_loadfile(L, name));
  }
  std::fflush(stdout);
  lua_close(L);
  return ok ? 0 : 1;
}
