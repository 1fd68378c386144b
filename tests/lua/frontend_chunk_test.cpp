// Precompiled chunk tests: dump/load round trips, byte orders, and rejection of malformed chunks.
#include <gtest/gtest.h>

#include <variant>

#include "frontend_support.h"

namespace {

using tbtest::Load;
using tbtest::TState;

// Writes chunks field by field in either byte order, for hand-made and malformed input.
struct TChunkFunc;
using TConst = std::variant<std::monostate, double, std::string, std::u16string>;

// Feeds Lua 5.0 binary chunks to the loader, some dumped by the library and some built by hand.
// TChunkFunc describes one function, TChunkWriter turns it into bytes in either byte order, and
// Chunk puts the header in front. Load returns an empty string on success and leaves the function
// on the stack, so a test must then call or pop it. Bad input comes from wrong field values or
// from patching finished bytes at known offsets, which ties those tests to the exact layout
// written here.
struct TChunkFunc {
  std::string source = "=t";
  int line = 0;
  int nups = 0, nparams = 0, vararg = 0, maxstack = 2;
  std::vector<int> lines;
  std::vector<std::string> upnames;
  std::vector<TConst> consts;
  std::vector<TChunkFunc> protos;
  std::vector<Instruction> code;
  int badConstType = -1;  // when >= 0, written instead of the first constant
};

struct TChunkWriter {
  bool mBig = false;
  std::string mOut;

  void Byte(int b) { mOut += static_cast<char>(b); }
  void U32(uint32_t v) {
    // Shifting makes the output independent of the host: 0x01020304 is written as 04 03 02 01, or
    // 01 02 03 04 when mBig is set.
    for (int i = 0; i < 4; i++) Byte(mBig ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
  }
  void Number(double d) {
    uint64_t bits;
    // Copies the bit pattern into an integer so that its bytes can be shifted out in either order.
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; i++) Byte(mBig ? (bits >> (56 - 8 * i)) & 0xFF : (bits >> (8 * i)) & 0xFF);
  }
  void String(const std::string& s) {
    // The size includes the closing zero, so "=t" is written as 3 and takes seven bytes in all. An
    // empty string has size 1; size 0, meaning no string, cannot be written here.
    U32(static_cast<uint32_t>(s.size() + 1));
    mOut += s;
    Byte(0);
  }
  void Header(int version = 0x50, int sizeInt = 4) {
    mOut += "\x1bLua";
    Byte(version);
    Byte(mBig ? 0 : 1);
    // The sizes of int, size_t and Instruction in bytes, the widths of OP, A, B and C in bits,
    // then the size of a number in bytes.
    for (int b : {sizeInt, 4, 4, 6, 8, 9, 9, 8}) Byte(b);
    // A known number lets the loader notice a different number format. With it the header is 4 + 1
    // + 1 + 8 + 8 = 22 bytes long.
    Number(TEST_NUMBER);
  }
  // The format has no field tags, so this order must match the loader's exactly; a missing or
  // extra field would shift everything after it.
  void Function(const TChunkFunc& f) {
    String(f.source);
    U32(f.line);
    Byte(f.nups);
    Byte(f.nparams);
    Byte(f.vararg);
    Byte(f.maxstack);
    U32(static_cast<uint32_t>(f.lines.size()));
    for (int l : f.lines) U32(l);
    U32(0);  // locals
    U32(static_cast<uint32_t>(f.upnames.size()));
    for (const auto& n : f.upnames) String(n);
    U32(static_cast<uint32_t>(f.consts.size()));
    for (size_t i = 0; i < f.consts.size(); i++) {
      const TConst& k = f.consts[i];
      // Writes only the type byte, with no value after it, so the loader has to stop at the type
      // itself.
      if (i == 0 && f.badConstType >= 0) {
        Byte(f.badConstType);
      } else if (std::holds_alternative<std::monostate>(k)) {
        Byte(0);
      } else if (auto* d = std::get_if<double>(&k)) {
        Byte(3);
        Number(*d);
      } else if (auto* s = std::get_if<std::string>(&k)) {
        Byte(4);
        String(*s);
      } else {
        const std::u16string& w = std::get<std::u16string>(k);
        Byte(9);
        // The count is in 16-bit units and includes the closing zero: two characters give 3 and
        // six bytes. Each unit follows the chunk's byte order.
        U32(static_cast<uint32_t>(w.size() + 1));
        for (char16_t u : w) {
          Byte(mBig ? u >> 8 : u & 0xFF);
          Byte(mBig ? u & 0xFF : u >> 8);
        }
        Byte(0);
        Byte(0);
      }
    }
    U32(static_cast<uint32_t>(f.protos.size()));
    // Nested functions use the same layout, each with its own source, lines and constants.
    for (const auto& p : f.protos) Function(p);
    U32(static_cast<uint32_t>(f.code.size()));
    for (Instruction i : f.code) U32(i);
  }
};

std::string Chunk(const TChunkFunc& f, bool big = false) {
  TChunkWriter w;
  w.mBig = big;
  w.Header();
  w.Function(f);
  return w.mOut;
}

// return L"hé"
TChunkFunc WideReturn() {
  TChunkFunc f;
  f.consts = {std::u16string(u"h\u00e9")};
  // In OP_RETURN, B is the number of values plus one, so 2 returns one value and 1 returns none.
  // The last instruction must be a return even though it is never reached here.
  f.code = {CREATE_ABx(OP_LOADK, 0, 0), CREATE_ABC(OP_RETURN, 0, 2, 0), CREATE_ABC(OP_RETURN, 0, 1, 0)};
  // One line number for each of the three instructions.
  f.lines = {1, 1, 1};
  return f;
}

// Loads and calls the chunk; returns the units of its wide result or the error.
std::string RunWide(lua_State* L, const std::string& chunk) {
  std::string err = Load(L, chunk);
  // Load errors come back through the same string as results, so callers can compare either with
  // one check.
  if (!err.empty()) return err;
  if (lua_pcall(L, 0, 1, 0) != 0) return lua_tostring(L, -1);
  const lua_WChar* u = lua_towstring(L, -1);
  std::string out = u ? tbtest::Units(u, lua_strlen(L, -1)) : "not wide";
  lua_pop(L, 1);
  return out;
}

TEST(FrontendChunk, HeaderLayout) {
  TState L;
  ASSERT_EQ(Load(L, "return 1"), "");
  std::string d = tbtest::Dump(L);
  const unsigned char expected[] = {0x1b, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, 6, 8, 9, 9, 8};
  // The header's 14 single bytes plus the 8 of the test number.
  ASSERT_GE(d.size(), 22u);
  EXPECT_EQ(std::memcmp(d.data(), expected, sizeof expected), 0);
  double x;
  std::memcpy(&x, d.data() + 14, 8);
  EXPECT_EQ(x, 31415926.535897933);
  // Then the main function: its source "=t" as size 3 plus bytes.
  EXPECT_EQ(d.substr(22, 7), std::string("\x03\x00\x00\x00=t\x00", 7));
  lua_pop(L, 1);
}

TEST(FrontendChunk, RoundTripEveryConstantKind) {
  TState L;
  const char* text =
      "local n, s, w = 1.5, 'str', L\"h\\xe9llo\\x263A\" "
      "local function f(a, ...) local e = a == nil return function() return n, s, w, e, arg end end "
      "local t = {f(nil)()} "
      "return t[3]";
  ASSERT_EQ(Load(L, text), "");
  std::string first = tbtest::Dump(L);
  lua_pop(L, 1);
  ASSERT_EQ(Load(L, first), "");
  std::string second = tbtest::Dump(L);
  // Dumping, loading and dumping again must give the same bytes, so a field lost or altered on the
  // way shows up here.
  EXPECT_EQ(first, second);  // every field survives the trip
  // The inner function returns n, s, w, e, arg, so t[3] is the wide string w.
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  const lua_WChar units[] = {'h', 0xe9, 'l', 'l', 'o', 0x263a};
  lua_pushlwstring(L, units, 6);
  // Raw equality compares strings by identity, so this needs the loaded constant to be interned
  // like one pushed through the API.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));  // the same interned object
  lua_pop(L, 2);
  // Nil, number and string constants, nested functions and upvalues run after loading.
  ASSERT_EQ(Load(L, "local u = 'up' local function g(x) return x == nil, u .. 2.5 end return g"), "");
  std::string d = tbtest::Dump(L);
  lua_pop(L, 1);
  EXPECT_EQ(tbtest::RunChunk(L, d), "function");
}

TEST(FrontendChunk, BothByteOrders) {
  TState L;
  EXPECT_EQ(RunWide(L, Chunk(WideReturn(), false)), "0x0068 0x00e9");
  EXPECT_EQ(RunWide(L, Chunk(WideReturn(), true)), "0x0068 0x00e9");
  // Numbers and code words are swapped too.
  TChunkFunc f;
  f.consts = {40.25};
  // No line numbers are given here: an empty line list is accepted.
  f.code = {CREATE_ABx(OP_LOADK, 0, 0), CREATE_ABC(OP_RETURN, 0, 2, 0), CREATE_ABC(OP_RETURN, 0, 1, 0)};
  EXPECT_EQ(tbtest::RunChunk(L, Chunk(f, true)), "40.25");
  // Reading in one-byte blocks gives the same result.
  std::string err = tbtest::Load(L, Chunk(WideReturn(), true), "=t", 1);
  // One-byte blocks put a block boundary inside every field longer than a byte.
  EXPECT_EQ(err, "");
  lua_pop(L, 1);
}

TEST(FrontendChunk, HeaderErrors) {
  TState L;
  std::string good = Chunk(WideReturn());
  // Offsets into the header: 0 to 3 signature, 4 version, 5 byte order, 6 to 13 sizes, 14 to 21
  // test number. The version byte holds major and minor in its two halves, so 0x4f reads as 4.15.
  // Offset 21 is the number's top byte, where a change alters the exponent and not just the last
  // digits.
  struct {
    size_t offset;
    int value;
    const char* message;
  } cases[] = {
      {1, 'l', "bad signature in t"},
      {4, 0x51, "t too new: read version 5.1; expected at most 5.0"},
      {4, 0x4f, "t too old: read version 4.15; expected at least 5.0"},
      {6, 8, "virtual machine mismatch in t: size of int is 4 but read 8"},
      {7, 8, "virtual machine mismatch in t: size of size_t is 4 but read 8"},
      {8, 2, "virtual machine mismatch in t: size of Instruction is 4 but read 2"},
      {9, 7, "virtual machine mismatch in t: size of OP is 6 but read 7"},
      {10, 9, "virtual machine mismatch in t: size of A is 8 but read 9"},
      {11, 8, "virtual machine mismatch in t: size of B is 9 but read 8"},
      {12, 8, "virtual machine mismatch in t: size of C is 9 but read 8"},
      {13, 4, "virtual machine mismatch in t: size of number is 8 but read 4"},
      {21, 0x42, "unknown number format in t"},
  };
  for (const auto& c : cases) {
    // Each case starts from the good chunk, so exactly one byte is wrong.
    std::string bad = good;
    bad[c.offset] = static_cast<char>(c.value);
    EXPECT_EQ(Load(L, bad), c.message) << c.offset;
  }
  // The name drops a leading '@'; a name starting with byte 27 is "binary string".
  std::string bad = good;
  bad[1] = 'x';
  EXPECT_EQ(Load(L, bad, "@file.luc"), "bad signature in file.luc");
  EXPECT_EQ(Load(L, bad, "\x1bLua"), "bad signature in binary string");
}

TEST(FrontendChunk, RecordErrors) {
  TState L;
  {
    TChunkFunc f = WideReturn();
    f.badConstType = 5;
    EXPECT_EQ(Load(L, Chunk(f)), "bad constant type (5) in t");
  }
  {
    TChunkFunc f = WideReturn();
    // The list of upvalue names may be empty or must match nups, which is 0 here.
    f.upnames = {"a", "b"};
    EXPECT_EQ(Load(L, Chunk(f)), "bad nupvalues in t: read 2; expected 0");
  }
  {
    std::string c = Chunk(WideReturn());
    // the line-info count sits after source (4 + 3), line (4) and four bytes
    size_t at = 22 + 7 + 4 + 4;
    // In little-endian order this is the count's top byte, so 0x80 sets the sign bit and the count
    // becomes negative.
    c[at + 3] = static_cast<char>(0x80);
    EXPECT_EQ(Load(L, c), "bad integer in t");
    c = Chunk(WideReturn());
    c[at] = static_cast<char>(0xff);
    c[at + 1] = static_cast<char>(0xff);
    c[at + 2] = static_cast<char>(0xff);
    // The count is now 0x7fffffff, which is positive and passes the sign check, so the loader must
    // fail on the missing data instead.
    c[at + 3] = static_cast<char>(0x7f);  // a huge count with no data behind it
    EXPECT_EQ(Load(L, c), "unexpected end of file in t");
  }
}

TEST(FrontendChunk, VerifierRejectsBadCode) {
  TState L;
  auto abc = [](OpCode o, int a, int b, int c) { return CREATE_ABC(o, a, b, c); };
  auto abx = [](OpCode o, int a, int bx) { return CREATE_ABx(o, a, bx); };
  // Signed jumps are stored with MAXARG_sBx added, so -2 is written as MAXARG_sBx - 2.
  auto asbx = [](OpCode o, int a, int sbx) { return CREATE_ABx(o, a, sbx + MAXARG_sBx); };
  Instruction ret = abc(OP_RETURN, 0, 1, 0);
  // Every case is loaded with maxstack 2, constants 0 and 1, and no prototypes, so only registers
  // 0 and 1 are valid. Jumps count from the next instruction: 5 at index 0 aims at 6 in code of
  // length 2. RK operands from 250 up mean constants, so 252 asks for constant 2.
  struct {
    const char* what;
    std::vector<Instruction> code;
    int nups = 0;
  } cases[] = {
      {"no final return", {abx(OP_LOADK, 0, 0)}},
      {"empty code", {}},
      {"unknown opcode", {static_cast<Instruction>(39), ret}},
      {"register beyond the stack", {abc(OP_MOVE, 2, 0, 0), ret}},
      {"source register beyond the stack", {abc(OP_MOVE, 0, 5, 0), ret}},
      {"constant index out of range", {abx(OP_LOADK, 0, 2), ret}},
      {"RK constant out of range", {abc(OP_ADD, 0, 252, 0), ret}},
      {"global name not a string", {abx(OP_GETGLOBAL, 0, 1), ret}},
      {"upvalue out of range", {abc(OP_GETUPVAL, 0, 0, 0), ret}},
      {"jump out of range", {asbx(OP_JMP, 0, 5), ret}},
      {"jump before the start", {asbx(OP_JMP, 0, -2), ret}},
      {"for loop out of range", {asbx(OP_FORLOOP, 0, 9), ret}},
      {"tforprep out of range", {asbx(OP_TFORPREP, 0, -9), ret}},
      {"test not followed by a jump", {abc(OP_EQ, 0, 0, 1), ret, ret}},
      {"loadbool skipping the end", {abc(OP_LOADBOOL, 0, 1, 1), ret}},
      {"concat of one operand", {abc(OP_CONCAT, 0, 1, 1), ret}},
      {"call arguments beyond the stack", {abc(OP_CALL, 0, 4, 1), ret}},
      {"open call then a plain instruction", {abc(OP_CALL, 0, 1, 0), abc(OP_MOVE, 0, 1, 0), ret}},
      {"open call consumed from above", {abc(OP_CALL, 0, 1, 0), abc(OP_RETURN, 1, 0, 0), ret}},
      {"closure of a missing prototype", {abx(OP_CLOSURE, 0, 0), ret}},
      {"tforloop results beyond the stack", {abc(OP_TFORLOOP, 0, 0, 0), asbx(OP_JMP, 0, -2), ret}},
      {"setlist beyond the stack", {abx(OP_SETLIST, 0, 3), ret}},
      {"huge table size", {abc(OP_NEWTABLE, 0, 0, 40), ret}},
  };
  for (const auto& c : cases) {
    TChunkFunc f;
    // Both constants are numbers, which is what makes constant 1 a bad global name.
    f.consts = {1.0, 2.0};
    f.code = c.code;
    EXPECT_EQ(Load(L, Chunk(f)), "bad code in t") << c.what;
  }
  // A closure whose pseudo-instructions are not MOVE or GETUPVAL.
  TChunkFunc child;
  // With one upvalue, each OP_CLOSURE for this function must be followed by one pseudo-instruction
  // saying where to capture it from.
  child.nups = 1;
  child.code = {abc(OP_GETUPVAL, 0, 0, 0), abc(OP_RETURN, 0, 2, 0), ret};
  TChunkFunc parent;
  parent.protos = {child};
  parent.code = {abx(OP_CLOSURE, 0, 0), abx(OP_LOADK, 0, 0), ret};
  parent.consts = {1.0};
  EXPECT_EQ(Load(L, Chunk(parent)), "bad code in t");
  // The same parent with a MOVE in that place loads, which shows that the LOADK alone caused the
  // refusal.
  parent.code = {abx(OP_CLOSURE, 0, 0), abc(OP_MOVE, 0, 1, 0), abc(OP_RETURN, 0, 2, 0), ret};
  EXPECT_EQ(Load(L, Chunk(parent)), "");
  lua_pop(L, 1);
  // A main function that expects upvalues would read past its closure.
  child.code = {abc(OP_GETUPVAL, 0, 0, 0), abc(OP_RETURN, 0, 2, 0), ret};
  EXPECT_EQ(Load(L, Chunk(child)), "bad code in t");
  // Too many parameters for the stack, and a string constant without a string.
  TChunkFunc f = WideReturn();
  // Parameters live in registers, and three do not fit into a stack of two.
  f.nparams = 3;
  EXPECT_EQ(Load(L, Chunk(f)), "bad code in t");
  f = WideReturn();
  f.consts = {std::string()};
  std::string c = Chunk(f);
  // An empty string constant as written above: type 4, size 1 and the closing zero, six bytes.
  size_t at = c.find(std::string("\x04\x01\x00\x00\x00\x00", 6));
  ASSERT_NE(at, std::string::npos);
  // Size 0 with no bytes after it stands for no string at all. The explicit length 5 is needed
  // because the literal contains zeros.
  c.replace(at, 6, std::string("\x04\x00\x00\x00\x00", 5));
  EXPECT_EQ(Load(L, c), "bad code in t");
}

TEST(FrontendChunk, TruncatedAndCorruptedChunksFailCleanly) {
  TState L;
  ASSERT_EQ(Load(L, "local a = {L\"w\", 'x', 2, nil} local function f(...) return a, arg end "
                    "for k, v in pairs(a) do while k do k = k - 1 end end return f"), "");
  std::string good = tbtest::Dump(L);
  lua_pop(L, 1);
  // Runs from one byte to one short of the full chunk, so every prefix lacks something. The
  // shortest ones may fail on the signature instead.
  for (size_t n = 1; n < good.size(); n++) {
    std::string msg = Load(L, good.substr(0, n));
    EXPECT_TRUE(msg == "unexpected end of file in t" || msg == "bad signature in t") << n << ": " << msg;
  }
  // Every single-byte change loads or fails with a message; none may crash.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; round++) {
    std::string bad = good;
    seed = seed * 1103515245 + 12345;
    // Positions run from 4 to the last byte. The signature stays whole, so the input is still read
    // as a binary chunk.
    size_t pos = 4 + (seed >> 8) % (bad.size() - 4);
    seed = seed * 1103515245 + 12345;
    bad[pos] = static_cast<char>(seed >> 16);
    // A change that still loads leaves a function behind; popping it keeps the stack from growing
    // over 3000 rounds. The function is never called.
    if (Load(L, bad).empty()) lua_pop(L, 1);
  }
}

}  // namespace
