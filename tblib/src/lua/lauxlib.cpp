// Auxiliary library: argument checks, error helpers, metatables, references, sizes and buffers.
#include <lua/lauxlib.h>

#include <cstdarg>
#include <cstring>

#include "lauxconv.h"

// Turns a relative stack index into an absolute one; pseudo-indices stay as they are.
#define abs_index(L, i) ((i) > 0 || (i) <= LUA_REGISTRYINDEX ? (i) : lua_gettop(L) + (i) + 1)

// Registry slots reserved by this library.
static constexpr int kFreeListRef = 1;   // head of the free list of references
static constexpr int kArraySizeRef = 2;  // weak table of explicit sizes (table.setn)
static constexpr int kReservedRefs = 2;  // references start after these

/*
** {======================================================
** Error reporting
** =======================================================
*/

LUALIB_API int luaL_argerror(lua_State *L, int narg, const char *extramsg) {
  // Level 0 is the running C function, and its call-site name goes into the message. For a method
  // call such as obj:f(x), a failure at stack index 2 is reported as argument #1, and index 1 as a
  // bad self.
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (ar.namewhat != nullptr && std::strcmp(ar.namewhat, "method") == 0) {
    narg--;  // do not count `self'
    if (narg == 0) return luaL_error(L, "calling `%s' on bad self (%s)", ar.name, extramsg);
  }
  if (ar.name == nullptr) ar.name = "?";
  return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name, extramsg);
}

LUALIB_API int luaL_typerror(lua_State *L, int narg, const char *tname) {
  const char *msg =
      lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
  // The message string remains on the stack, which keeps msg valid while the final error text is
  // being built.
  return luaL_argerror(L, narg, msg);
}

static void tag_error(lua_State *L, int narg, int tag) {
  luaL_typerror(L, narg, lua_typename(L, tag));
}

LUALIB_API void luaL_where(lua_State *L, int level) {
  lua_Debug ar;
  // Exactly one string is pushed on each path, as luaL_error joins two values. The position is
  // known only for a level with a current line; otherwise the prefix is empty.
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Snl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushstring(L, "");
}

LUALIB_API int luaL_error(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  // Level 1 is the caller of the running C function, so the position names the Lua line that made
  // the call.
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

/* }====================================================== */

LUALIB_API int luaL_findstring(const char *name, const char *const list[]) {
  // The list must end with a null pointer, which stops the loop; the match is exact and
  // case-sensitive.
  for (int i = 0; list[i]; i++)
    if (std::strcmp(list[i], name) == 0) return i;
  return -1;
}

LUALIB_API int luaL_newmetatable(lua_State *L, const char *tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1)) return 0;  // name in use: leave the old value on top
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, tname);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry.name = metatable
  // The reverse entry lets luaL_checkudata go from a value's metatable back to its type name. The
  // metatable stays on top for the caller to fill.
  lua_pushvalue(L, -1);
  lua_pushstring(L, tname);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry[metatable] = name
  return 1;
}

LUALIB_API void luaL_getmetatable(lua_State *L, const char *tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

LUALIB_API void *luaL_checkudata(lua_State *L, int ud, const char *tname) {
  // Made absolute because the metatable pushed next would shift a relative index before
  // lua_touserdata uses it.
  ud = abs_index(L, ud);
  if (!lua_getmetatable(L, ud)) return nullptr;
  lua_rawget(L, LUA_REGISTRYINDEX);  // registry[metatable]
  const char *tn = lua_tostring(L, -1);
  // A mismatch gives a null pointer and no error, so raising one is up to the caller. A table
  // carrying the same metatable also ends as null, since it is not userdata.
  void *result = (tn && std::strcmp(tn, tname) == 0) ? lua_touserdata(L, ud) : nullptr;
  lua_pop(L, 1);
  return result;
}

LUALIB_API void luaL_checkstack(lua_State *L, int space, const char *mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

LUALIB_API void luaL_checktype(lua_State *L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

LUALIB_API void luaL_checkany(lua_State *L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

LUALIB_API const char *luaL_checklstring(lua_State *L, int narg, size_t *len) {
  const char *s = lua_tostring(L, narg);
  if (!s) tag_error(L, narg, LUA_TSTRING);
  // The length is read after lua_tostring, which has by then turned a number in this slot into its
  // string.
  if (len) *len = lua_strlen(L, narg);
  return s;
}

LUALIB_API const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, narg)) {
    // A null default is allowed and gives length 0.
    if (len) *len = (def ? std::strlen(def) : 0);
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

LUALIB_API const lua_WChar *luaL_checklwstring(lua_State *L, int narg, size_t *len) {
  const lua_WChar *s = lua_towstring(L, narg);
  if (!s) tag_error(L, narg, LUA_TWSTRING);
  if (len) *len = lua_strlen(L, narg);
  return s;
}

LUALIB_API lua_Number luaL_checknumber(lua_State *L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  // lua_tonumber returns 0 for a failed conversion as well as for a real zero, so the slower type
  // test is needed only in that case. The string "0" passes it.
  if (d == 0 && !lua_isnumber(L, narg)) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

LUALIB_API lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

LUALIB_API int luaL_checkint(lua_State *L, int narg) {
  // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3. NaN and values such as 1e10 give
  // INT_MIN.
  return tblua::NumToInt(luaL_checknumber(L, narg));
}

LUALIB_API int luaL_optint(lua_State *L, int narg, int def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checkint(L, narg);
}

// The value passes through int, so the result keeps int's range even where long is wider.
LUALIB_API long luaL_checklong(lua_State *L, int narg) { return luaL_checkint(L, narg); }

LUALIB_API long luaL_optlong(lua_State *L, int narg, long def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checklong(L, narg);
}

// Pushes the field and returns 1, or returns 0 with the stack unchanged. Raw access means that a
// metatable's own metamethods do not take part.
LUALIB_API int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  obj = abs_index(L, obj);
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);  // metatable and field
    return 0;
  }
  lua_remove(L, -2);  // only the metatable
  return 1;
}

LUALIB_API int luaL_callmeta(lua_State *L, int obj, const char *event) {
  obj = abs_index(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  // The object is the only argument, and its single result replaces function and argument on the
  // stack. Errors in the metamethod pass on to the caller.
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// Expects nup upvalues on top; with a null libname the target table must already lie just below
// them. An existing global of that name is reused, so a library can be opened in several parts.
// Afterwards the upvalues are gone and the table is on top.
LUALIB_API void luaL_openlib(lua_State *L, const char *libname, const luaL_reg *l, int nup) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);  // library already there?
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_insert(L, -(nup + 1));  // library table below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    // The same index is right on every pass, because each push moves the next upvalue to that
    // position. With nup = 2, index -3 copies the first and then the second.
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    lua_pushcclosure(L, l->func, nup);
    // Below the function and its name lie nup upvalues and then the table, hence nup + 3.
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

/*
** {======================================================
** getn and setn: the field `n', then the weak table of sizes, then counting
** =======================================================
*/

// Pops `topop' values; returns the number on top when it is one, else -1.
static int checkint(lua_State *L, int topop) {
  // Both callers treat a negative result as "no size here", so a stored negative number counts as
  // missing too.
  int n = lua_isnumber(L, -1) ? tblua::NumToInt(lua_tonumber(L, -1)) : -1;
  lua_pop(L, topop);
  return n;
}

// Leaves the table of sizes on top, creating it on first use. Its weak keys mean that recording a
// size does not keep the measured table alive.
static void getsizes(lua_State *L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kArraySizeRef);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);  // the table of sizes is its own metatable
    lua_setmetatable(L, -2);
    lua_pushstring(L, "__mode");
    lua_pushstring(L, "k");
    lua_rawset(L, -3);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, kArraySizeRef);
  }
}

LUALIB_API void luaL_setn(lua_State *L, int t, int n) {
  t = abs_index(L, t);
  lua_pushstring(L, "n");
  lua_rawget(L, t);
  // The size goes to the place luaL_getn looks at first; writing to the sizes table while a field
  // n exists would have no effect on later reads.
  if (checkint(L, 1) >= 0) {  // a numeric field `n' is used
    lua_pushstring(L, "n");
    lua_pushnumber(L, static_cast<lua_Number>(n));
    lua_rawset(L, t);
  } else {
    getsizes(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, static_cast<lua_Number>(n));
    lua_rawset(L, -3);  // sizes[t] = n
    lua_pop(L, 1);
  }
}

LUALIB_API int luaL_getn(lua_State *L, int t) {
  int n;
  t = abs_index(L, t);
  lua_pushstring(L, "n");
  lua_rawget(L, t);
  if ((n = checkint(L, 1)) >= 0) return n;
  getsizes(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  // Pops both the looked-up size and the table of sizes, so the counting loop starts with a
  // balanced stack.
  if ((n = checkint(L, 2)) >= 0) return n;
  // Counts up to the first nil: with t[1] and t[2] set, the loop ends at n = 3 and returns 2,
  // whatever lies after the gap.
  for (n = 1;; n++) {
    lua_rawgeti(L, t, n);
    if (lua_isnil(L, -1)) break;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return n - 1;
}

/* }====================================================== */

/*
** {======================================================
** Generic buffer
** =======================================================
*/

#define bufflen(B) static_cast<size_t>((B)->p - (B)->buffer)
#define bufffree(B) (LUAL_BUFFERSIZE - bufflen(B))

// Upper bound for the pieces a buffer keeps on the stack, so that a long build does not use up the
// slots of a C function.
static constexpr int kLimit = LUA_MINSTACK / 2;

// Pushes the area's content as one segment; returns 0 when nothing was pushed. In wide mode
// an odd byte written by the byte functions stays in the area for the next unit.
static int emptybuffer(luaL_Buffer *B) {
  size_t l = bufflen(B);
  if (B->wide) {
    const size_t units = l / 2;
    if (units == 0) return 0;
    lua_WChar copy[LUAL_BUFFERSIZE / 2];  // the area is not aligned for 16-bit reads
    std::memcpy(copy, B->buffer, units * sizeof(lua_WChar));
    lua_pushlwstring(B->L, copy, units);
    const bool odd = (l & 1) != 0;
    // With 5 bytes in the area, 2 units are pushed, the fifth byte moves to the front and p ends
    // one past it, ready for its second half.
    if (odd) B->buffer[0] = B->buffer[l - 1];
    B->p = B->buffer + (odd ? 1 : 0);
  } else {
    if (l == 0) return 0;
    lua_pushlstring(B->L, B->buffer, l);
    B->p = B->buffer;
  }
  B->lvl++;
  return 1;
}

// Joins the top segments so that their count stays small and the sizes decrease downwards.
static void adjuststack(luaL_Buffer *B) {
  if (B->lvl > 1) {
    lua_State *L = B->L;
    int toget = 1;
    size_t toplen = lua_strlen(L, -1);
    do {
      size_t l = lua_strlen(L, -(toget + 1));
      // With three segments of 10, 8 and 50 from the top down, 10 exceeds 8 and they join to 18;
      // 18 does not exceed 50, so it stops with two segments. Once the count nears kLimit, joining
      // goes on regardless of size.
      if (B->lvl - toget + 1 >= kLimit || toplen > l) {
        toplen += l;
        toget++;
      } else {
        break;
      }
    } while (toget < B->lvl);
    lua_concat(L, toget);
    B->lvl = B->lvl - toget + 1;
  }
}

LUALIB_API char *luaL_prepbuffer(luaL_Buffer *B) {
  if (emptybuffer(B)) adjuststack(B);
  return B->buffer;
}

// Adding a byte can push a segment when the area is full, so the buffer's segments must be on top
// of the stack during the loop.
LUALIB_API void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l) {
  while (l--) luaL_putchar(B, *s++);
}

LUALIB_API void luaL_addstring(luaL_Buffer *B, const char *s) {
  luaL_addlstring(B, s, std::strlen(s));
}

LUALIB_API void luaL_addlwstring(luaL_Buffer *B, const lua_WChar *units, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (bufffree(B) < sizeof(lua_WChar)) luaL_prepbuffer(B);
    // Copied as bytes because an earlier odd byte may leave p unaligned for a 16-bit store.
    std::memcpy(B->p, &units[i], sizeof(lua_WChar));
    B->p += sizeof(lua_WChar);
  }
}

LUALIB_API void luaL_pushresult(luaL_Buffer *B) {
  emptybuffer(B);
  if (B->wide && bufflen(B) == 1) {  // a last odd byte becomes a unit of its own
    // The cast to unsigned char prevents sign extension: byte 0xE9 becomes unit 0x00E9, not
    // 0xFFE9.
    lua_WChar u = static_cast<unsigned char>(B->buffer[0]);
    B->p = B->buffer;
    luaL_addlwstring(B, &u, 1);
    emptybuffer(B);
  }
  static const lua_WChar kNoUnits[1] = {0};
  // Joining zero values pushes an empty byte string, so an empty wide buffer needs its own push to
  // give a wide result.
  if (B->lvl == 0 && B->wide)
    lua_pushlwstring(B->L, kNoUnits, 0);
  else
    lua_concat(B->L, B->lvl);
  B->lvl = 1;
}

LUALIB_API void luaL_addvalue(luaL_Buffer *B) {
  lua_State *L = B->L;
  const int type = lua_type(L, -1);
  if (type == LUA_TWSTRING && !B->wide) luaL_error(L, "wide string added to an 8-bit buffer");
  if (B->wide && type != LUA_TWSTRING) {
    // Bytes go into the wide area one by one; the value waits below the segments.
    size_t vl = 0;
    const char *s = lua_tostring(L, -1);
    if (s == nullptr) luaL_error(L, "string expected in buffer");
    vl = lua_strlen(L, -1);
    // The value moves beneath the lvl segments, as adding bytes may push and join segments on top.
    // It stays on the stack so that s remains valid, and lvl is read again for the removal since
    // it may have changed.
    lua_insert(L, -(B->lvl + 1));
    luaL_addlstring(B, s, vl);
    lua_remove(L, -(B->lvl + 1));
    return;
  }
  // lua_strlen turns a number on top into a string, so the length fits its text. Other types give
  // 0, take the copying branch and fail there on the null data pointer.
  const size_t bytes = lua_strlen(L, -1) * (B->wide ? sizeof(lua_WChar) : 1);
  if (bytes <= bufffree(B)) {
    const void *data = B->wide ? static_cast<const void *>(lua_towstring(L, -1))
                               : static_cast<const void *>(lua_tostring(L, -1));
    if (data == nullptr) luaL_error(L, "string expected in buffer");
    std::memcpy(B->p, data, bytes);
    B->p += bytes;
    lua_pop(L, 1);
  } else {
    // The area's bytes were added before the value but are pushed after it; the swap restores
    // their order before both are counted as segments.
    if (emptybuffer(B)) lua_insert(L, -2);  // area's segment below the new value
    B->lvl++;
    adjuststack(B);
  }
}

LUALIB_API void luaL_buffinit(lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 0;
}

LUALIB_API void luaL_wbuffinit(lua_State *L, luaL_Buffer *B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}

/* }====================================================== */

/*
** {======================================================
** References
** =======================================================
*/

LUALIB_API int luaL_ref(lua_State *L, int t) {
  int ref;
  t = abs_index(L, t);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;  // nil has one fixed reference
  }
  lua_rawgeti(L, t, kFreeListRef);
  ref = static_cast<int>(lua_tonumber(L, -1));  // first free element
  lua_pop(L, 1);
  if (ref != 0) {
    lua_rawgeti(L, t, ref);  // unlink it from the free list
    lua_rawseti(L, t, kFreeListRef);
  } else {
    // In an empty table the size is 0, raised to 2 to skip the reserved slots, so the first
    // reference is 3 and the next 4.
    ref = luaL_getn(L, t);
    if (ref < kReservedRefs) ref = kReservedRefs;
    ref++;
    // The size is recorded explicitly because released slots can hold nil, and counting would stop
    // at such a gap and hand out a reference still in use.
    luaL_setn(L, t, ref);
  }
  lua_rawseti(L, t, ref);
  return ref;
}

LUALIB_API void luaL_unref(lua_State *L, int t, int ref) {
  // Negative references are ignored. Releasing 3 and then 4 leaves t[4] = 3 and t[1] = 4, so
  // luaL_ref hands out 4 first and then 3. Releasing one reference twice would link the slot to
  // itself.
  if (ref >= 0) {
    t = abs_index(L, t);
    lua_rawgeti(L, t, kFreeListRef);
    lua_rawseti(L, t, ref);  // t[ref] = t[FREELIST]
    lua_pushnumber(L, static_cast<lua_Number>(ref));
    lua_rawseti(L, t, kFreeListRef);  // t[FREELIST] = ref
  }
}

/* }====================================================== */

/*
** {======================================================
** Running chunks the old way
** =======================================================
*/

static void callalert(lua_State *L, int status) {
  if (status != 0) {
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
      // Puts the handler below the message so that the message becomes its argument. Either branch
      // removes the message from the stack.
      lua_insert(L, -2);
      lua_call(L, 1, 0);
    } else {  // no _ALERT: the message goes to standard error
      const char *msg = lua_tostring(L, -2);
      std::fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
      lua_pop(L, 2);
    }
  }
}

static int aux_do(lua_State *L, int status) {
  // Runs only if loading succeeded, so a load error and a run error reach callalert the same way,
  // with a message on top. On success all results of the chunk stay on the stack.
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  callalert(L, status);
  return status;
}

LUALIB_API int lua_dofile(lua_State *L, const char *filename) {
  return aux_do(L, luaL_loadfile(L, filename));
}

LUALIB_API int lua_dobuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  return aux_do(L, luaL_loadbuffer(L, buff, size, name));
}

LUALIB_API int lua_dostring(lua_State *L, const char *str) {
  // The source text doubles as the chunk name, so messages can quote the code. The length comes
  // from strlen, so the text ends at its first zero byte.
  return lua_dobuffer(L, str, std::strlen(str), str);
}

/* }====================================================== */
