// Auxiliary library: loading chunks from files and memory buffers.
#include <lua/lauxlib.h>

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Reader state for files. Text mode turns CR LF into LF, as the text streams of the
// target platform did; binary mode (precompiled or UTF-16 chunks) passes bytes unchanged.
struct TLoadFile {
  FILE *mFile = nullptr;
  bool mText = true;
  bool mPendingCr = false;  // a CR ended the previous block
  char mBuff[LUAL_BUFFERSIZE + 1];
};

const char *ReadFileBlock(lua_State *, void *ud, size_t *size) {
  auto *lf = static_cast<TLoadFile *>(ud);
  if (std::feof(lf->mFile)) {
    if (lf->mPendingCr) {
      lf->mPendingCr = false;
      lf->mBuff[0] = '\r';
      *size = 1;
      return lf->mBuff;
    }
    return nullptr;
  }
  size_t start = 0;
  if (lf->mPendingCr) {
    lf->mBuff[0] = '\r';
    start = 1;
    lf->mPendingCr = false;
  }
  size_t n = start + std::fread(lf->mBuff + start, 1, LUAL_BUFFERSIZE - start, lf->mFile);
  if (lf->mText) {
    size_t out = 0;
    for (size_t i = 0; i < n; i++) {
      if (lf->mBuff[i] == '\r') {
        if (i + 1 == n && !std::feof(lf->mFile)) {
          lf->mPendingCr = true;  // decide with the next block
          continue;
        }
        if (i + 1 < n && lf->mBuff[i + 1] == '\n') continue;
      }
      lf->mBuff[out++] = lf->mBuff[i];
    }
    n = out;
    if (n == 0 && lf->mPendingCr) return ReadFileBlock(nullptr, ud, size);
  }
  *size = n;
  return n > 0 ? lf->mBuff : nullptr;
}

int FileError(lua_State *L, int fnameindex) {
  const char *filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot read %s", filename);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

// Drops the trailing spaces and dots of a path component, as the target platform's file
// system does ("a.lua " names "a.lua").
std::string TrimComponent(const std::string &c) {
  if (c == "." || c == "..") return c;
  size_t e = c.size();
  while (e > 0 && (c[e - 1] == ' ' || c[e - 1] == '.')) e--;
  return c.substr(0, e);
}

// Script file names follow the target platform's rules: "\" separates folders, trailing
// spaces and dots are dropped, and a name not found exactly is matched case-insensitively.
FILE *OpenScriptFile(const char *name, const char *mode) {
  if (FILE *f = std::fopen(name, mode)) return f;
  std::string path;
  std::string comp;
  std::string in(name);
  for (char &ch : in)
    if (ch == '\\') ch = '/';
  bool absolute = !in.empty() && in[0] == '/';
  std::string dir = absolute ? "/" : "";
  size_t pos = absolute ? 1 : 0;
  while (pos <= in.size()) {
    size_t next = in.find('/', pos);
    if (next == std::string::npos) next = in.size();
    comp = TrimComponent(in.substr(pos, next - pos));
    pos = next + 1;
    if (comp.empty()) continue;
    std::string candidate = dir + comp;
    if (FILE *probe = std::fopen(candidate.c_str(), "r")) {
      std::fclose(probe);
    } else if (comp != "." && comp != "..") {
      DIR *d = opendir(dir.empty() ? "." : dir.c_str());
      if (d == nullptr) return nullptr;
      std::string found;
      while (dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, comp.c_str()) == 0) {
          found = e->d_name;
          break;
        }
      }
      closedir(d);
      if (found.empty()) return nullptr;
      candidate = dir + found;
    }
    dir = candidate + "/";
  }
  if (dir.size() < 2) return nullptr;
  dir.pop_back();
  return std::fopen(dir.c_str(), mode);
}

struct TLoadString {
  const char *mData;
  size_t mSize;
};

const char *ReadStringBlock(lua_State *, void *ud, size_t *size) {
  auto *ls = static_cast<TLoadString *>(ud);
  if (ls->mSize == 0) return nullptr;
  *size = ls->mSize;
  ls->mSize = 0;
  return ls->mData;
}

}  // namespace

LUALIB_API int luaL_loadfile(lua_State *L, const char *filename) {
  TLoadFile lf;
  int fnameindex = lua_gettop(L) + 1;  // the chunk name's slot
  if (filename == nullptr) {
    lua_pushstring(L, "=stdin");
    lf.mFile = stdin;
  } else {
    lua_pushfstring(L, "@%s", filename);
    lf.mFile = OpenScriptFile(filename, "r");
  }
  if (lf.mFile == nullptr) return FileError(L, fnameindex);
  int c = std::getc(lf.mFile);
  if (c != EOF) std::ungetc(c, lf.mFile);
  if (c != EOF && !(std::isspace(c) || std::isprint(c))) lf.mText = false;  // binary chunk
  int status = lua_load(L, ReadFileBlock, &lf, lua_tostring(L, -1));
  int readstatus = std::ferror(lf.mFile);
  if (lf.mFile != stdin) std::fclose(lf.mFile);
  if (readstatus) {
    lua_settop(L, fnameindex);  // drop what lua_load left
    return FileError(L, fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

LUALIB_API int luaL_loadbuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  TLoadString ls{buff, size};
  return lua_load(L, ReadStringBlock, &ls, name);
}
