// Code verifier: checks that a prototype's instructions are safe for the virtual machine.
#include "ldebug.h"
#include "lobject.h"
#include "lopcodes.h"

namespace {

// Largest hash-size exponent and array-size byte a constructor may ask for; larger ones
// cannot come from the compiler.
constexpr int kMaxNewTableC = 31;
constexpr int kMaxNewTableB = 231;  // fb2int(231) = 7 << 28

bool isreg(const Proto* pt, int reg) { return reg >= 0 && reg < pt->maxstacksize; }

bool isRK(const Proto* pt, int r) {
  return isreg(pt, r) || (r >= MAXSTACK && r - MAXSTACK < pt->sizek);
}

// The prototype's sizes and limits, before any instruction is looked at.
bool precheck(const Proto* pt) {
  if (pt->maxstacksize > MAXSTACK) return false;
  if (pt->is_vararg > 1) return false;
  if (pt->numparams + pt->is_vararg > pt->maxstacksize) return false;
  if (pt->sizecode < 1 || pt->code == nullptr) return false;
  if (pt->sizelineinfo != pt->sizecode && pt->sizelineinfo != 0) return false;
  if (pt->sizeupvalues != pt->nups && pt->sizeupvalues != 0) return false;
  if (GET_OPCODE(pt->code[pt->sizecode - 1]) != OP_RETURN) return false;
  for (int i = 0; i < pt->sizek; i++) {
    const TObject* k = &pt->k[i];
    switch (ttype(k)) {
      case LUA_TNIL:
      case LUA_TNUMBER:
        break;
      case LUA_TSTRING:
      case LUA_TWSTRING:
        if (k->value.gc == nullptr) return false;
        break;
      default:
        return false;
    }
  }
  for (int i = 0; i < pt->sizep; i++) {
    if (pt->p[i] == nullptr) return false;
  }
  for (int i = 0; i < pt->sizelocvars; i++) {
    if (pt->locvars[i].varname == nullptr) return false;
  }
  for (int i = 0; i < pt->sizeupvalues; i++) {
    if (pt->upvalues[i] == nullptr) return false;
  }
  return pt->source != nullptr;
}

// After an open call (results up to the stack top) only an instruction that consumes the top
// may follow, and it must start at or below the first result.
bool checkopenop(const Proto* pt, int pc, int firstResult) {
  if (pc + 1 >= pt->sizecode) return false;
  Instruction i = pt->code[pc + 1];
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_SETLISTO:
      return (GET_OPCODE(i) == OP_SETLISTO || GETARG_B(i) == 0) && GETARG_A(i) + 1 <= firstResult;
    case OP_RETURN:
      return GETARG_B(i) == 0 && GETARG_A(i) <= firstResult;
    default:
      return false;
  }
}

bool checkjump(const Proto* pt, int pc, int offset) {
  int dest = pc + 1 + offset;
  return dest >= 0 && dest < pt->sizecode;
}

bool checkinstruction(const Proto* pt, int pc) {
  const Instruction i = pt->code[pc];
  int opnum = static_cast<int>(i & ((1u << SIZE_OP) - 1));
  if (opnum >= NUM_OPCODES) return false;
  OpCode op = static_cast<OpCode>(opnum);
  int a = GETARG_A(i);
  int b = 0;
  int c = 0;
  if (!isreg(pt, a)) return false;
  switch (getOpMode(op)) {
    case iABC:
      b = GETARG_B(i);
      c = GETARG_C(i);
      if (testOpMode(op, OpModeBreg) && !isreg(pt, b)) return false;
      if (testOpMode(op, OpModeBrk) && !isRK(pt, b)) return false;
      if (testOpMode(op, OpModeCrk) && !isRK(pt, c)) return false;
      break;
    case iABx:
      b = GETARG_Bx(i);
      if (testOpMode(op, OpModeK) && b >= pt->sizek) return false;
      break;
    case iAsBx:
      b = GETARG_sBx(i);
      break;
  }
  if (testOpMode(op, OpModeT)) {  // a test skips or takes the jump that follows
    if (pc + 2 >= pt->sizecode) return false;
    if (GET_OPCODE(pt->code[pc + 1]) != OP_JMP) return false;
  }
  switch (op) {
    case OP_LOADBOOL:
      if (c != 0 && pc + 2 >= pt->sizecode) return false;  // the skipped instruction
      break;
    case OP_GETUPVAL:
    case OP_SETUPVAL:
      if (b >= pt->nups) return false;
      break;
    case OP_GETGLOBAL:
    case OP_SETGLOBAL:
      if (!ttisstring(&pt->k[b])) return false;
      break;
    case OP_NEWTABLE:
      if (b > kMaxNewTableB || c > kMaxNewTableC) return false;
      break;
    case OP_SELF:
      if (!isreg(pt, a + 1)) return false;
      break;
    case OP_CONCAT:
      if (!isreg(pt, c) || b >= c) return false;  // at least two operands
      break;
    case OP_JMP:
      if (!checkjump(pt, pc, b)) return false;
      break;
    case OP_TFORLOOP:
      if (!isreg(pt, a + c + 5)) return false;  // results and the call's copy of the triple
      break;
    case OP_FORLOOP:
      if (!isreg(pt, a + 2) || !checkjump(pt, pc, b)) return false;
      break;
    case OP_TFORPREP:
      if (!isreg(pt, a + 1) || !checkjump(pt, pc, b)) return false;
      break;
    case OP_CALL:
    case OP_TAILCALL:
      if (b != 0 && !isreg(pt, a + b - 1)) return false;
      if (c == 0) {  // open call
        if (!checkopenop(pt, pc, a)) return false;
      } else if (c >= 2 && !isreg(pt, a + c - 2)) {
        return false;
      }
      break;
    case OP_RETURN:
      if (b >= 2 && !isreg(pt, a + b - 2)) return false;
      break;
    case OP_SETLIST:
    case OP_SETLISTO:
      // OP_SETLISTO stores up to the stack top instead of a count.
      if (op == OP_SETLIST && !isreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1)) return false;
      break;
    case OP_CLOSURE: {
      if (b >= pt->sizep) return false;
      int nup = pt->p[b]->nups;
      if (pc + nup >= pt->sizecode) return false;
      for (int j = 1; j <= nup; j++) {  // the pseudo-instructions that name the upvalues
        OpCode op1 = GET_OPCODE(pt->code[pc + j]);
        if (op1 != OP_GETUPVAL && op1 != OP_MOVE) return false;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

int luaG_checkcode(const Proto* pt) {
  if (!precheck(pt)) return 0;
  for (int pc = 0; pc < pt->sizecode; pc++) {
    if (!checkinstruction(pt, pc)) return 0;
  }
  return 1;
}
