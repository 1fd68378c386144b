// TXmlNode: the element tree, its accessors and the indented writer.
#include "xmlnode.h"

#include <algorithm>
#include <cstring>

// Holds an element tree in which each node owns its children, and writes it out as indented text.
// Attributes and children keep their insertion order, which lookups, cursors and the writer all
// follow. The First and Next pairs share a cursor stored in the node, so a First call has to come
// before a walk. Writing escapes names, text and values in a form that XmlUnescape in the reader
// turns back into the same bytes.
TXmlNode::~TXmlNode() = default;

TXmlNode* TXmlNode::CreateChild(const TString& name) {
  mChildren.push_back(std::make_unique<TXmlNode>(name));
  return mChildren.back().get();
}

void TXmlNode::AddText(const char* text, int length) {
  if (length <= 0) return;
  // Separate runs are joined by one space: "a" followed by "b" gives "a b". Empty runs were
  // rejected above, so they add no space.
  if (mTextLength != 0) mText += ' ';
  mText += TString(text, length);
  mTextLength = mText.Length();
}

void TXmlNode::CreateAttribute(const TString& name, const TString& value, bool quoted) {
  // Appends without looking for the name; if it occurs twice, GetAttribute finds the first.
  mAttributes.push_back(TXmlAttribute{name, value, quoted});
}

// Looks at direct children only and returns the first match; null if there is none.
TXmlNode* TXmlNode::FindChild(const TString& name) const {
  for (const auto& child : mChildren)
    if (child->mName == name) return child.get();
  return nullptr;
}

TXmlNode* TXmlNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return mChildren[static_cast<size_t>(index)].get();
}

// Restarts the cursor kept in the node, so two walks over the same node cannot be interleaved.
bool TXmlNode::FirstChild(TString* name, TXmlNode** node) {
  mChildCursor = 0;
  return NextChild(name, node);
}

bool TXmlNode::NextChild(TString* name, TXmlNode** node) {
  if (mChildCursor >= mChildren.size()) return false;
  TXmlNode* child = mChildren[mChildCursor++].get();
  if (name) *name = child->mName;
  if (node) *node = child;
  return true;
}

// The qualified call creates a plain TXmlNode child even if a derived class overrides CreateChild.
TXmlNode* TXmlNode::AddChild(const TString& name) { return TXmlNode::CreateChild(name); }

// The returned owner is dropped at once, which destroys the child and its whole subtree. A node
// that is not a direct child is left alone.
void TXmlNode::DeleteChild(TXmlNode* node) { TakeChild(node); }

// Hands ownership of a direct child to the caller, or returns null if the node is not found.
std::unique_ptr<TXmlNode> TXmlNode::TakeChild(TXmlNode* node) {
  auto it = std::find_if(mChildren.begin(), mChildren.end(), [node](const auto& c) { return c.get() == node; });
  if (it == mChildren.end()) return nullptr;
  size_t index = static_cast<size_t>(it - mChildren.begin());
  // Keeps a running walk in step. With children A, B, C and the cursor at 2 after B, removing A
  // moves it to 1, where C now is; otherwise C would be skipped.
  if (mChildCursor > index) --mChildCursor;
  std::unique_ptr<TXmlNode> taken = std::move(*it);
  mChildren.erase(it);
  return taken;
}

TXmlNode* TXmlNode::AdoptChild(std::unique_ptr<TXmlNode> child) {
  if (!child) return nullptr;
  mChildren.push_back(std::move(child));
  return mChildren.back().get();
}

// A missing attribute gives an empty string and leaves the quoted flag untouched, so the caller
// should set it beforehand.
TString TXmlNode::GetAttribute(const TString& name, bool* quoted) const {
  for (const TXmlAttribute& a : mAttributes) {
    if (a.mName == name) {
      if (quoted) *quoted = a.mQuoted;
      return a.mValue;
    }
  }
  return TString("");
}

bool TXmlNode::FirstAttribute(TString& name, TString& value) {
  mAttributeCursor = 0;
  return NextAttribute(name, value);
}

bool TXmlNode::NextAttribute(TString& name, TString& value) {
  if (mAttributeCursor >= mAttributes.size()) return false;
  const TXmlAttribute& a = mAttributes[mAttributeCursor++];
  name = a.mName;
  value = a.mValue;
  return true;
}

// Replaces the first attribute of that name in place, keeping its position, or appends a new one.
// Either way the value will be written in quotes.
void TXmlNode::SetAttribute(const TString& name, const TString& text) {
  for (TXmlAttribute& a : mAttributes) {
    if (a.mName == name) {
      a.mValue = text;
      a.mQuoted = true;
      return;
    }
  }
  mAttributes.push_back(TXmlAttribute{name, text, true});
}

void TXmlNode::SetAttribute(const TString& name, int value) { SetAttribute(name, TString::Format("%d", value)); }

// ---- writer ----

std::string XmlEscape(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 32 || c >= 0x80) {
          out += "&#";
          // The number is the signed value of one byte, not a character code: byte 233 becomes
          // "&#-23;", and the reader's mask with 0xFF turns -23 back into 233. UTF-8 text is
          // therefore written as one reference per byte.
          out += std::to_string(static_cast<int>(static_cast<signed char>(c)));
          out += ';';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

TString XmlEscape(const TString& text) {
  std::string out = XmlEscape(text.CStr(), static_cast<size_t>(text.Length()));
  return TString(out.c_str());
}

namespace {
std::string Escaped(const TString& s) { return XmlEscape(s.CStr(), static_cast<size_t>(s.Length())); }
}  // namespace

// The first two names must match fully; a comment needs only its "!--" prefix, since its text may
// follow without a blank.
bool IsSpecialXmlName(const char* name) {
  return std::strcmp(name, "?xml") == 0 || std::strcmp(name, "!DOCTYPE") == 0 || std::strncmp(name, "!--", 3) == 0;
}

// Writes the start tag, one attribute per line, the text, the children four columns deeper, and
// the closing tag. All text comes before all children, so the original mixture of the two is not
// kept.
void TXmlNode::WriteTo(std::string& out, int indent) const {
  std::string pad(static_cast<size_t>(indent), ' ');
  std::string attrPad(static_cast<size_t>(indent + 4), ' ');
  out += pad;
  out += '<';
  out += mName.CStr();  // the opening name is written as it is
  for (const TXmlAttribute& a : mAttributes) {
    out += '\n';
    out += attrPad;
    out += Escaped(a.mName);
    out += '=';
    if (a.mQuoted) out += '"';
    out += Escaped(a.mValue);
    if (a.mQuoted) out += '"';
  }
  out += ">\n";
  if (mTextLength != 0) {
    out += pad;
    out += Escaped(mText);
    out += '\n';
  }
  for (const auto& child : mChildren) child->WriteTo(out, indent + 4);
  // The reader closes a declaration, document type or comment at its ">", so a closing tag
  // would end the enclosing element early and lose everything after it.
  if (IsSpecialXmlName(mName.CStr()) && mChildren.empty() && mTextLength == 0) return;
  out += pad;
  out += "</";
  out += Escaped(mName);
  out += ">\n";
}

// Writes at pos and moves pos to what WriteAt returns, so successive calls can continue in one
// buffer.
void TXmlNode::Write(TString& buffer, int& pos, int indent) const {
  std::string out;
  WriteTo(out, indent);
  pos = buffer.WriteAt(pos, out.data(), static_cast<int>(out.size()), true);
}

TString TXmlNode::ToString() const {
  std::string out;
  out.reserve(256);
  WriteTo(out, 0);
  return TString(out.c_str(), static_cast<int>(out.size()));
}
