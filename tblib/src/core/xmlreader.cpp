// The XML reader: byte streams, the tokenizer, entity decoding and the tag state machine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug.h"
#include "xmlnode.h"

// ---- streams ----

int TXmlMemoryStream::Get() {
  if (IsStopped() || mPos >= mLength) return -1;
  // The unsigned cast keeps byte 0xFF at 255; as a negative char it would look like the end marker
  // -1.
  return static_cast<unsigned char>(mText[mPos++]);
}

int TXmlMemoryStream::Unget(int byte) {
  // Only steps back: the byte passed in is returned but not stored, so the next Get reads the
  // original data again.
  if (mPos == 0) return -1;
  --mPos;
  return byte;
}

// Reads the whole file into memory and closes it at once. If it cannot be opened there is no data,
// and the first Get reports the end.
TXmlFileStream::TXmlFileStream(const TString& path) {
  FILE* f = std::fopen(path.CStr(), "r");
  if (!f) return;
  mOpen = true;
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) mData.append(chunk, n);
  std::fclose(f);
}

int TXmlFileStream::Get() {
  if (IsStopped() || mPos >= mData.size()) return -1;
  return static_cast<unsigned char>(mData[mPos++]);
}

int TXmlFileStream::Unget(int byte) {
  if (mPos == 0) return -1;
  --mPos;
  return byte;
}

// ---- entities ----

namespace {
// The names include the semicolon but not the ampersand, so "&lt" without its semicolon stays
// ordinary text.
struct TEntity {
  const char* mName;
  char mChar;
};
// Tested in this order.
const TEntity kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

// The value atoi would give for the digits at p (blanks, optional sign, digits), without overflow.
int ReadDecimal(const char* p, const char* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // Clamping after each digit keeps the next multiplication by ten far inside the range of long
    // long, however many digits follow.
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;  // only the low byte is used
  }
  return static_cast<int>(negative ? -value : value);
}
}  // namespace

// Decodes in place. Each reference is longer than the single byte it yields, so writing never
// overtakes reading. Output is not scanned again: "&amp;lt;" becomes the text "&lt;". The caller
// must use the updated length, as no terminator is written.
void XmlUnescape(char* text, int& length, bool& beganWithEntity) {
  beganWithEntity = false;
  const char* end = text + length;
  int out = 0;
  for (const char* p = text; p < end;) {
    if (*p == '&') {
      if (p + 1 < end && p[1] == '#') {
        // Without a semicolon anywhere ahead, the ampersand is copied as it stands.
        const char* semi = static_cast<const char*>(std::memchr(p + 2, ';', static_cast<size_t>(end - (p + 2))));
        if (semi) {
          if (out == 0) beganWithEntity = true;
          // Only the low byte is kept: -23 gives 233 and 300 gives 44.
          text[out++] = static_cast<char>(ReadDecimal(p + 2, semi) & 0xFF);
          p = semi + 1;
          continue;
        }
      }
      bool replaced = false;
      for (const TEntity& e : kEntities) {
        size_t n = std::strlen(e.mName);
        if (static_cast<size_t>(end - (p + 1)) >= n && std::memcmp(p + 1, e.mName, n) == 0) {
          if (out == 0) beganWithEntity = true;
          text[out++] = e.mChar;
          p += 1 + n;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    text[out++] = *p++;
  }
  length = out;
}

// ---- tokenizer and parser ----

namespace {
bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDelimiter(int c) { return c == '<' || c == '>' || c == '='; }

struct TXmlToken {
  std::string mText;
  bool mQuoted = false;
  bool mEntity = false;  // the first byte came from an entity: never markup
  bool mEnd = false;     // the input ended

  // Tells real markup from the same character in quotes or from an entity: "&lt;" decodes to "<"
  // but must not open a tag.
  bool Is(const char* markup) const { return !mQuoted && !mEntity && mText == markup; }
};

class TXmlTokenizer {
 public:
  explicit TXmlTokenizer(TXmlInputStream& stream) : mStream(stream) {}

  // Skips blanks, then returns a single delimiter, a quoted run without its quotes, or a word that
  // ends at a blank or delimiter. The end is flagged only if no token had begun; a word or quoted
  // run cut off by the end is returned first.
  TXmlToken Next() {
    TXmlToken token;
    std::string group;
    int c;
    do {
      c = ReadGroup(group);
    } while (c != -1 && IsBlank(c));
    if (c == -1) {
      token.mEnd = true;
      return token;
    }
    if (IsDelimiter(c)) {
      token.mText = group;
      return token;
    }
    if (c == '"') {
      token.mQuoted = true;
      while ((c = ReadGroup(group)) != -1 && c != '"') token.mText += group;
    } else {
      token.mText = group;
      while ((c = ReadGroup(group)) != -1) {
        if (IsBlank(c) || IsDelimiter(c)) {
          // The group that ended the word is put back, so a delimiter becomes the next token.
          PushBack(group);
          break;
        }
        token.mText += group;
      }
      // "name/>": the slash becomes a token of its own.
      if (c == '>' && token.mText.size() > 1 && token.mText.back() == '/') {
        token.mText.pop_back();
        // Pushed after the ">" and therefore read before it, since the last group pushed comes out
        // first. The size test above keeps the lone slash from being split again.
        PushBack("/");
      }
    }
    int length = static_cast<int>(token.mText.size());
    // Decoding waits until the token's limits are known, so a decoded blank or delimiter cannot
    // cut it short.
    XmlUnescape(token.mText.data(), length, token.mEntity);
    token.mText.resize(static_cast<size_t>(length));
    return token;
  }

 private:
  // One byte, or a UTF-8 lead byte with its continuation bytes; returns the first byte or -1.
  int ReadGroup(std::string& group) {
    group.clear();
    if (!mPushed.empty()) {
      group = mPushed.back();
      mPushed.pop_back();
      return static_cast<unsigned char>(group[0]);
    }
    int c = mStream.Get();
    if (c == -1) return -1;
    group += static_cast<char>(c);
    // The lead byte decides the count: 0xE2 takes two more bytes, so a three-byte character stays
    // in one group.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    for (int i = 0; i < extra; ++i) {
      int d = mStream.Get();
      if (d == -1) break;
      group += static_cast<char>(d);
    }
    return c;
  }
  void PushBack(const std::string& group) { mPushed.push_back(group); }

 public:
  // Every further read reports the end.
  void Stop() {
    mStream.Stop();
    // Groups put back earlier would otherwise still be delivered after the stream has stopped.
    mPushed.clear();
  }

 private:

  TXmlInputStream& mStream;
  std::vector<std::string> mPushed;
};

// Tells the caller whether the element was closed or the input ran out; the latter must be passed
// up through every open level.
enum class TContentEnd { kInputEnded, kEndTag };
enum class TTagResult { kDone, kEndTag, kInputEnded };

TContentEnd ParseContent(TXmlNode& node, TXmlTokenizer& tokens, int depth);

// Reads one tag after its "<" has been consumed. For <a b="c"/> the tokens are a, b, =, c, / and
// >: the first creates the child, the next three its attribute, and the slash stays in pending, so
// ">" closes the child without reading content.
TTagResult ParseTag(TXmlNode& parent, TXmlTokenizer& tokens, int depth) {
  enum { kName, kAttribute, kValue } state = kName;
  TXmlNode* child = nullptr;
  bool special = false;
  bool endTag = false;
  // Holds the latest word that has not become an attribute. A following word replaces it, so a
  // name without "=" creates no attribute.
  std::string pending;
  for (;;) {
    TXmlToken token = tokens.Next();
    if (token.mEnd) return TTagResult::kInputEnded;
    if (token.Is(">")) {
      if (endTag) return TTagResult::kEndTag;
      if (!child) return TTagResult::kDone;  // "<>": a tag without a name creates nothing
      // Declarations, document types and comments have no content, so they close at their first
      // ">", just like tags ending in "/" or "?".
      if (special || (!pending.empty() && (pending[0] == '/' || pending[0] == '?'))) {
        child->OnClose(TString(pending.c_str()));
        return TTagResult::kDone;
      }
      // ParseTag and ParseContent call each other once per nested element, so this limit bounds
      // the call stack. Stopping the tokenizer makes all outer levels see the end as well.
      if (depth >= TXmlNode::kMaxDepth) {
        LogPrintf("XML: elements nested deeper than %d levels; the rest of the input is ignored",
                  TXmlNode::kMaxDepth);
        tokens.Stop();
        return TTagResult::kInputEnded;
      }
      // An end tag met inside the child closes only that child, so this level reports a finished
      // tag.
      return ParseContent(*child, tokens, depth + 1) == TContentEnd::kInputEnded ? TTagResult::kInputEnded
                                                                                 : TTagResult::kDone;
    }
    if (endTag) continue;  // the end tag's name and anything after it are not compared
    switch (state) {
      case kName:
        // The end tag belongs to the element whose content is being read, which is the parent
        // here. OnClose gets the name with its slash.
        if (!token.mText.empty() && token.mText[0] == '/' && !token.mEntity) {
          parent.OnClose(TString(token.mText.c_str()));
          endTag = true;
          break;
        }
        child = parent.CreateChild(TString(token.mText.c_str()));
        special = IsSpecialXmlName(token.mText.c_str());
        state = kAttribute;
        break;
      case kAttribute:
        if (token.Is("=")) state = kValue;
        else pending = token.mText;
        break;
      case kValue:
        child->CreateAttribute(TString(pending.c_str()), TString(token.mText.c_str()), token.mQuoted);
        // Cleared so that an old name is not mistaken for a closing "/" or "?" when ">" arrives.
        pending.clear();
        state = kAttribute;
        break;
    }
  }
}

// Adds words to the node until its end tag or the end of the input. Each word arrives separately,
// so AddText reduces any run of blanks or line breaks between them to one space.
TContentEnd ParseContent(TXmlNode& node, TXmlTokenizer& tokens, int depth) {
  for (;;) {
    TXmlToken token = tokens.Next();
    if (token.mEnd) return TContentEnd::kInputEnded;
    if (!token.Is("<")) {
      node.AddText(token.mText.data(), static_cast<int>(token.mText.size()));
      continue;
    }
    switch (ParseTag(node, tokens, depth)) {
      case TTagResult::kInputEnded: return TContentEnd::kInputEnded;
      case TTagResult::kEndTag: return TContentEnd::kEndTag;
      case TTagResult::kDone: break;
    }
  }
}
}  // namespace

// Top-level elements become children of this node, next to any it already has. Reading stops at
// the end of the input or at an end tag that has no open element.
void TXmlNode::ParseStream(TXmlInputStream& stream) {
  TXmlTokenizer tokens(stream);
  ParseContent(*this, tokens, 0);
}

void TXmlNode::ParseString(const char* text) {
  if (!text) return;
  TXmlMemoryStream stream(text, std::strlen(text));
  ParseStream(stream);
}

bool TXmlNode::ParseFile(const TString& path) {
  TXmlFileStream stream(path);
  ParseStream(stream);
  // Tells whether the file could be opened, not whether its content was complete or well formed.
  return stream.IsOpen();
}
