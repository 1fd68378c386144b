// tbluac: compiles a script file to a precompiled chunk, or only checks that it parses.
#include <lua/lauxlib.h>
#include <lua/lua.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Loads one script with luaL_loadfile, which compiles without running it, then either stops or
// dumps the compiled function to a file. Usage and Fail print to stderr and return 1, so main can
// use their result as its exit code. Once the state is open, each path runs down to lua_close.
constexpr const char *kProgName = "tbluac";

int Usage() {
  std::fprintf(stderr,
               "usage: %s -o output input   write the precompiled chunk of input\n"
               "       %s -p input          only parse input\n",
               kProgName, kProgName);
  return 1;
}

int Fail(const char *msg) {
  std::fprintf(stderr, "%s: %s\n", kProgName, msg ? msg : "(error object is not a string)");
  return 1;
}

int WriteChunk(lua_State *, const void *p, size_t size, void *ud) {
  return std::fwrite(p, 1, size, static_cast<FILE *>(ud)) == size ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *output = nullptr;
  const char *input = nullptr;
  bool parseOnly = false;
  if (argc == 3 && std::strcmp(argv[1], "-p") == 0) {
    parseOnly = true;
    input = argv[2];
  } else if (argc == 4 && std::strcmp(argv[1], "-o") == 0) {
    output = argv[2];
    input = argv[3];
  } else {
    return Usage();
  }
  lua_State *L = lua_open();
  if (L == nullptr) return Fail("cannot create state: not enough memory");
  int result = 0;
  if (luaL_loadfile(L, input) != 0) {
    // The message belongs to the Lua state, so it is printed before lua_close frees it.
    result = Fail(lua_tostring(L, -1));
  } else if (!parseOnly) {
    // Written next to the output and renamed, so a failed run never leaves half a chunk.
    std::string temp = std::string(output) + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
      result = Fail(("cannot open " + std::string(output)).c_str());
    } else {
      int dumped = lua_dump(L, WriteChunk, f);
      bool written = std::ferror(f) == 0;
      // fclose stands first so the file is closed even after a write error; it also flushes
      // buffered bytes, so a failure may show only here.
      written = (std::fclose(f) == 0) && written;
      if (!dumped || !written || std::rename(temp.c_str(), output) != 0) {
        std::remove(temp.c_str());
        result = Fail(("cannot write " + std::string(output)).c_str());
      }
    }
  }
  lua_close(L);
  return result;
}
