// TString: shared buffer management, searching, building and in-place editing.
#include "tstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug.h"

namespace {
// Implements a string whose copies share one counted buffer until one of them is changed. Copying
// raises the count, Release lowers it and frees the buffer at zero, and editing methods call
// MakeUnique before they write, so other holders keep their text. A null mData is valid and reads
// as an empty string. The text ends at its first zero byte, whatever the capacity, and capacities
// include room for the terminator.
constexpr int kMinCapacity = 16;
const char kEmptyText[1] = {0};

// Works on unsigned bytes because toupper is undefined for negative values other than EOF, which a
// plain char above 127 could give.
inline unsigned char Fold(unsigned char c, bool ignoreCase) {
  return ignoreCase ? static_cast<unsigned char>(std::toupper(c)) : c;
}
}  // namespace

// Zero-filled, so text written by WriteAt without a terminator is still terminated.
TStringData::TStringData(int capacity) : mChars(new char[capacity]()), mRefCount(1), mCapacity(capacity) {}

TStringData::~TStringData() {
  // A new buffer starts with a count of one for its maker, and Release lowers the count before
  // deleting, so anything but zero here means a holder is left.
  if (mRefCount != 0) {
    LogPrintf("ASSERT(%s) FAILED!! %s, %d", "mRefCount == 0", "str", 66);
  }
  delete[] mChars;
}

// A buffer of `capacity` bytes (at least one) holding the first n bytes of text.
TStringData* TString::MakeBuffer(const char* text, int n, int capacity) {
  // Makes room for the terminator: 5 bytes of text need a capacity of at least 6.
  if (capacity < n + 1) capacity = n + 1;
  auto* data = new TStringData(capacity);
  if (text && n > 0) std::memcpy(data->mChars, text, static_cast<size_t>(n));
  data->mChars[n > 0 ? n : 0] = 0;
  return data;
}

TString::TString(const char* text) {
  if (!text) {
    mData = MakeBuffer(nullptr, 0, kMinCapacity);
  } else {
    int n = static_cast<int>(std::strlen(text));
    // The buffer fits the text exactly, so the first append has to move to a larger one.
    mData = MakeBuffer(text, n, n + 1);
  }
}

// n is an upper limit. For the bytes "ab", zero, "cd" with n = 5, copy is 2, the capacity is 16
// and Length gives 2.
TString::TString(const char* text, int n) {
  if (n < 0) n = 0;
  int copy = 0;
  if (text) {
    // Copy stops at a zero byte inside the first n bytes; the rest stays zero.
    const void* z = std::memchr(text, 0, static_cast<size_t>(n));
    copy = z ? static_cast<int>(static_cast<const char*>(z) - text) : n;
  }
  int capacity = n + 1 < kMinCapacity ? kMinCapacity : n + 1;
  mData = MakeBuffer(text, copy, capacity);
  std::memset(mData->mChars + copy, 0, static_cast<size_t>(n + 1 - copy));
}

TString::TString(const TString& other) : mData(other.mData) {
  if (mData) ++mData->mRefCount;
}

TString& TString::operator=(const TString& other) {
  // Covers assignment to itself as well as two strings that already share a buffer or are both
  // null.
  if (other.mData == mData) return *this;
  TStringData* data = other.mData;
  if (data) ++data->mRefCount;
  Release();
  mData = data;
  return *this;
}

TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    Release();
    mData = other.mData;
    // The source is left null, which reads as empty, so it can still be used or destroyed.
    other.mData = nullptr;
  }
  return *this;
}

TString& TString::operator=(const char* text) {
  TString fresh(text);  // the text may point into our own buffer
  *this = std::move(fresh);
  return *this;
}

void TString::Release() {
  if (!mData) return;
  if (--mData->mRefCount == 0) delete mData;
  mData = nullptr;
}

// The copy has room for the text and its terminator only, so a method that grows the text must
// call Reserve afterwards.
void TString::MakeUnique() {
  if (!mData || mData->mRefCount <= 1) return;
  int n = Length();
  TStringData* copy = MakeBuffer(mData->mChars, n, n + 1);
  Release();
  mData = copy;
}

void TString::Reserve(int n) {
  // Returns even if the buffer is shared, so callers that go on to write must call MakeUnique
  // first. n counts the terminator.
  if (mData && mData->mCapacity >= n) return;
  int capacity = n < kMinCapacity ? kMinCapacity : n;
  int len = Length();
  if (len > capacity - 1) len = capacity - 1;
  TStringData* fresh = MakeBuffer(mData ? mData->mChars : nullptr, len, capacity);
  Release();
  mData = fresh;
}

// Counts the bytes on each call, so the cost grows with the text; the methods below keep the
// result in a local.
int TString::Length() const { return mData ? static_cast<int>(std::strlen(mData->mChars)) : 0; }

const char* TString::CStr() const { return mData ? mData->mChars : kEmptyText; }

char TString::CharAt(int i) const {
  if (i < 0 || i >= Length()) return 0;
  return mData->mChars[i];
}

int TString::ToInt() const { return mData ? std::atoi(mData->mChars) : 0; }

int TString::Compare(const TString& other) const {
  if (mData == other.mData) return 0;
  // A null string and an empty one compare as equal.
  if (!mData) return other.mData->mChars[0] ? -1 : 0;
  if (!other.mData) return mData->mChars[0] ? 1 : 0;
  int c = std::strcmp(mData->mChars, other.mData->mChars);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TString::FindChar(char ch, int flags, int start) const {
  int len = Length();
  if (!mData || start < 0 || start >= len) return -1;
  bool fold = (flags & kIgnoreCase) != 0;
  unsigned char want = Fold(static_cast<unsigned char>(ch), fold);
  const auto* s = reinterpret_cast<const unsigned char*>(mData->mChars);
  if (flags & kBackwards) {
    // Going backwards, start counts from the end, but the result is still an index from the front.
    // In "hello" with start 1, the search begins at index 3.
    for (int i = len - 1 - start; i >= 0; --i)
      if (Fold(s[i], fold) == want) return i;
  } else {
    for (int i = start; i < len; ++i)
      if (Fold(s[i], fold) == want) return i;
  }
  return -1;
}

int TString::Find(const TString& sub, int flags, int start) const {
  int len = Length();
  if (!mData || start < 0 || start >= len) return -1;
  int subLen = sub.Length();
  bool fold = (flags & kIgnoreCase) != 0;
  const auto* s = reinterpret_cast<const unsigned char*>(mData->mChars);
  const auto* p = reinterpret_cast<const unsigned char*>(sub.CStr());
  auto matchAt = [&](int at) {
    for (int k = 0; k < subLen; ++k)
      if (Fold(s[at + k], fold) != Fold(p[k], fold)) return false;
    return true;
  };
  // The last place where sub still fits. It is negative when sub is longer than the text, and then
  // neither loop runs. Backwards, start is taken off it: "abc" in "abcabc" with start 1 begins at
  // index 2 and finds 0.
  int last = len - subLen;
  if (flags & kBackwards) {
    for (int at = last - start; at >= 0; --at)
      if (matchAt(at)) return at;
  } else {
    for (int at = start; at <= last; ++at)
      if (matchAt(at)) return at;
  }
  return -1;
}

TString TString::operator+(const TString& other) const {
  int a = Length(), b = other.Length();
  int capacity = a + b + 1 < kMinCapacity ? kMinCapacity : a + b + 1;
  TStringData* data = MakeBuffer(CStr(), a, capacity);
  // The extra byte brings the terminator along.
  std::memcpy(data->mChars + a, other.CStr(), static_cast<size_t>(b) + 1);
  return TString(data);
}

TString TString::operator+(char ch) const {
  int a = Length();
  int capacity = a + 2 < kMinCapacity ? kMinCapacity : a + 2;
  TStringData* data = MakeBuffer(CStr(), a, capacity);
  data->mChars[a] = ch;
  data->mChars[a + 1] = 0;
  return TString(data);
}

TString TString::Mid(int start, int count) const {
  int len = Length();
  // -1 means up to the end of the text.
  if (count == -1) count = len - start;
  if (count < 0) count = 0;
  int capacity = count + 1 < kMinCapacity ? kMinCapacity : count + 1;
  TStringData* data = MakeBuffer(nullptr, 0, capacity);
  std::memset(data->mChars, 0, static_cast<size_t>(capacity));
  if (mData && start >= 0 && start < len && count != 0) {
    // A count past the end is cut to what is there: Mid(3, 10) of "hello" gives "lo". A start
    // outside the text gives an empty string.
    int avail = len - start;
    std::memcpy(data->mChars, mData->mChars + start, static_cast<size_t>(count < avail ? count : avail));
  }
  return TString(data);
}

TString TString::FormatV(const char* format, va_list args) {
  char buffer[kFormatLimit + 1];
  // Longer output is cut at kFormatLimit bytes, and a formatting error gives an empty string.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) buffer[0] = 0;
  return TString(buffer);
}

TString TString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TString result = FormatV(format, args);
  va_end(args);
  return result;
}

TString& TString::operator+=(const TString& other) {
  TString keep(other);  // holds the text alive when other is this string (s += s)
  MakeUnique();
  int a = Length(), b = keep.Length();
  // A null string goes on even with nothing to add, so it has a buffer of its own afterwards.
  if (b == 0 && mData) return *this;
  // A shared buffer (keep shares ours when s += s) must not be grown in place.
  if (mData && mData == keep.mData) {
    TStringData* data = MakeBuffer(mData->mChars, a, a + b + 1);
    std::memcpy(data->mChars + a, keep.CStr(), static_cast<size_t>(b) + 1);
    Release();
    mData = data;
    return *this;
  }
  // Grows to just the size needed, so beyond the minimum of 16 repeated appends copy the text each
  // time.
  Reserve(a + b + 1);
  std::memcpy(mData->mChars + a, keep.CStr(), static_cast<size_t>(b) + 1);
  return *this;
}

TString& TString::operator+=(char ch) {
  char text[2] = {ch, 0};
  return *this += TString(text);
}

void TString::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is complete before this string is changed, so the arguments may point into its own
  // text.
  TString result = FormatV(format, args);
  va_end(args);
  *this = std::move(result);
}

void TString::Erase(int start, int count) {
  int len = Length();
  if (!mData || start < 0 || start >= len) return;
  MakeUnique();
  // An erase that reaches the end needs no move; a new terminator cuts the text.
  if (count == -1 || start + count >= len) {
    mData->mChars[start] = 0;
    return;
  }
  if (count <= 0) return;
  // The tail moves together with its terminator. For "abcdef", Erase(1, 2) moves the 4 bytes of
  // "def" and its zero to index 1 and gives "adef".
  std::memmove(mData->mChars + start, mData->mChars + start + count, static_cast<size_t>(len - start - count) + 1);
}

void TString::Replace(const TString& find, const TString& with, int flags, int start) {
  TString what(find), repl(with);  // either may share our buffer
  MakeUnique();
  int findLen = what.Length(), withLen = repl.Length();
  if (!mData) {
    if (findLen != 0) return;
    Reserve(withLen);
    return;
  }
  if (findLen == 0) return;  // an empty pattern would match everywhere forever
  int searchFlags = flags & (kIgnoreCase | kBackwards);
  int from = start;
  for (;;) {
    int off = Find(what, searchFlags, from);
    if (off < 0) break;
    int len = Length();
    int d = withLen - findLen;
    // Has to come before the move, since growing may replace the buffer. The tail is then moved
    // first, so the new text does not overwrite it.
    if (d > 0) Reserve(len + d + 1);
    if (d != 0)
      std::memmove(mData->mChars + off + withLen, mData->mChars + off + findLen,
                   static_cast<size_t>(len - off - findLen) + 1);
    std::memcpy(mData->mChars + off, repl.CStr(), static_cast<size_t>(withLen));
    if (!(flags & kReplaceAll)) break;
    // Goes on after the inserted text. Replacing "-" by "--" in "a-b-c" continues at index 3, so
    // the new dashes are not matched again.
    from = off + withLen;
    if (searchFlags & kBackwards) break;  // callers replace forwards; a backwards loop would not end
  }
}

int TString::WriteAt(int pos, const void* bytes, int n, bool terminate) {
  MakeUnique();
  if (pos < 0) pos = 0;
  if (n < 0) n = 0;
  // Room for the terminator is counted even if terminate is false. Capacity then doubles to reach
  // it: from 16, a need of 40 gives 64.
  int needed = pos + n + 1;
  int capacity = needed;
  if (mData) {
    capacity = mData->mCapacity > 0 ? mData->mCapacity : 1;
    while (capacity < needed) capacity *= 2;
  }
  int len = Length();
  Reserve(capacity);
  // Bytes between the old end and pos are zero so the text stays well-defined.
  if (pos > len) std::memset(mData->mChars + len, 0, static_cast<size_t>(pos - len));
  if (n > 0) std::memmove(mData->mChars + pos, bytes, static_cast<size_t>(n));
  // Cuts the text after the written bytes. Without it, a write in the middle keeps what follows.
  if (terminate) mData->mChars[pos + n] = 0;
  // The end position can be passed as pos to the next write.
  return pos + n;
}
