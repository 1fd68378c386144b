// Basic internal types and the fixed limits of the script language.
#ifndef TB_LLIMITS_H
#define TB_LLIMITS_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include <lua/lua.h>

typedef unsigned int lu_hash;      // string and key hashes (32 bits)
typedef unsigned char lu_byte;     // small natural numbers
typedef size_t lu_mem;             // counts of bytes in use
typedef long ls_mem;               // signed byte counts
typedef uint32_t Instruction;      // one virtual-machine instruction word

#define MAX_SIZET (~(size_t)0 - 2)
#define MAX_LUMEM (~(lu_mem)0)
#define MAX_INT (INT_MAX - 2)

#define cast(t, exp) ((t)(exp))

#ifdef TB_LUA_ASSERT
#include <cassert>
#define lua_assert(c) assert(c)
#else
#define lua_assert(c) ((void)0)
#endif
#define check_exp(c, e) (lua_assert(c), (e))
#define api_check(L, o) lua_assert(o)

// Alignment of allocated blocks.
union L_Umaxalign { double u; void* s; long l; };

// Limits of the compiler and the interpreter.
#define MAXSTACK 250          // registers of one function; RK operands at or above it are constants
#define MAXVARS 200           // active local variables of one function
#define MAXUPVALUES 32        // upvalues of one function
#define MAXPARAMS 100         // parameters of one function
#define LUA_MAXPARSERLEVEL 200 // nested syntactic levels
#define LUA_MAXCCALLS 200     // nested C calls (and syntax levels)
#define LUA_MAXCALLS 4096     // call records of one thread ("stack overflow" beyond)
#define LUA_MAXCSTACK 2048    // lua_checkstack limit
#define MAXTAGLOOP 100        // nested __index/__newindex steps
#define MINSTRTABSIZE 32      // initial size of the string table
#define LUA_MINBUFFER 32      // minimum size of the scratch buffer
#define MAXBITS 24            // largest table part is 2^MAXBITS slots
#define MAXASIZE (1 << MAXBITS)
#define LFIELDS_PER_FLUSH 32  // array items per OP_SETLIST
#define MAX_BLOCKSIZE (~(size_t)0 - 2) // largest single allocation

#endif
