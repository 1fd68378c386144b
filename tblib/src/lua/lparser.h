// Parser: expression descriptors, per-function compile state and the chunk entry point.
#pragma once

#include "llimits.h"
#include "lobject.h"
#include "lzio.h"

// Kinds of expression descriptors.
enum expkind {
  VVOID,       // no value
  VNIL,        // constant nil
  VTRUE,       // constant true
  VFALSE,      // constant false
  VK,          // info = index of the constant in `k'
  VLOCAL,      // info = local register
  VUPVAL,      // info = index of the upvalue in `upvalues'
  VGLOBAL,     // info = index of the global's name in `k'
  VINDEXED,    // info = table register, aux = index register or constant
  VJMP,        // info = pc of the conditional jump
  VRELOCABLE,  // info = pc of the instruction whose A is still to be set
  VNONRELOC,   // info = register holding the value
  VCALL        // info = pc of the OP_CALL
};

struct expdesc {
  expkind k;
  int info;
  int aux;
  int t;  // patch list of `exit when true'
  int f;  // patch list of `exit when false'
};

struct BlockCnt;
struct LexState;

// State of one function being compiled.
struct FuncState {
  Proto* f;                         // current function header
  Table* h;                         // finds (and reuses) entries of `k'
  FuncState* prev;                  // enclosing function
  LexState* ls;
  lua_State* L;
  BlockCnt* bl;                     // innermost open block
  int pc;                           // next instruction position
  int lasttarget;                   // pc of the last jump target
  int jpc;                          // jumps pending to `pc'
  int freereg;                      // first free register
  int nk;                           // entries used in `k'
  int np;                           // entries used in `p'
  int nlocvars;                     // entries used in `locvars'
  int nactvar;                      // number of active locals
  expdesc upvalues[MAXUPVALUES];
  int actvar[MAXVARS];              // indices into `locvars' of the active locals
};

// Compiles the chunk text read from z; the caller has ruled out a precompiled chunk.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);
