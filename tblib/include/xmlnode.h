// TXmlNode: the engine's XML element and document type, its tolerant reader and indented writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tstring.h"

struct TXmlAttribute {
  TString mName;
  TString mValue;
  bool mQuoted = false;  // the value was, or is to be, written in double quotes
};

// Byte source of the reader. Get returns 0-255, or -1 at the end (and after Stop).
class TXmlInputStream {
 public:
  virtual ~TXmlInputStream() = default;
  virtual int Get() = 0;
  // Steps back over the byte last read; returns it, or -1 when that is not possible.
  virtual int Unget(int byte) = 0;
  void Stop() { mStopped = true; }
  bool IsStopped() const { return mStopped; }

 private:
  bool mStopped = false;
};

// Reads a text of a given length; every byte value, zero included, is data.
class TXmlMemoryStream : public TXmlInputStream {
 public:
  TXmlMemoryStream(const char* text, size_t length) : mText(text), mLength(length) {}
  int Get() override;
  int Unget(int byte) override;

 private:
  const char* mText;
  size_t mLength;
  size_t mPos = 0;
};

// Reads a whole file; a file that cannot be opened reads as empty input.
class TXmlFileStream : public TXmlInputStream {
 public:
  explicit TXmlFileStream(const TString& path);
  bool IsOpen() const { return mOpen; }
  int Get() override;
  int Unget(int byte) override;

 private:
  std::string mData;
  size_t mPos = 0;
  bool mOpen = false;
};

class TXmlNode {
 public:
  static constexpr int kMaxDepth = 256;  // deeper elements end the parse (bounded stack use)

  TXmlNode() = default;
  explicit TXmlNode(const TString& name) : mName(name) {}
  virtual ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // Reading appends to this node's children. ParseFile returns false when the file did not open.
  bool ParseFile(const TString& path);
  void ParseString(const char* text);
  void ParseStream(TXmlInputStream& stream);

  // The node written at indent 0.
  TString ToString() const;
  // Appends the node's text form at *pos (advanced past it).
  void Write(TString& buffer, int& pos, int indent) const;
  void WriteTo(std::string& out, int indent) const;

  const TString& GetName() const { return mName; }
  const TString& GetText() const { return mText; }
  int GetTextLength() const { return mTextLength; }

  TXmlNode* FindChild(const TString& name) const;
  // Iterate the children in order; false at the end. Either output may be null.
  bool FirstChild(TString* name, TXmlNode** node);
  bool NextChild(TString* name, TXmlNode** node);
  int GetChildCount() const { return static_cast<int>(mChildren.size()); }
  TXmlNode* GetChild(int index) const;
  TXmlNode* AddChild(const TString& name);
  // Takes the node out of the children and deletes it; a node that is not a child is ignored.
  void DeleteChild(TXmlNode* node);
  // Takes the node out of the children and hands it over (null when it is not a child).
  std::unique_ptr<TXmlNode> TakeChild(TXmlNode* node);
  // Appends a node made elsewhere.
  TXmlNode* AdoptChild(std::unique_ptr<TXmlNode> child);

  // First attribute of that name, "" when none; *quoted receives its quoting when given.
  TString GetAttribute(const TString& name, bool* quoted = nullptr) const;
  bool FirstAttribute(TString& name, TString& value);
  bool NextAttribute(TString& name, TString& value);
  int GetAttributeCount() const { return static_cast<int>(mAttributes.size()); }
  const TXmlAttribute& GetAttributeAt(int index) const { return mAttributes[static_cast<size_t>(index)]; }
  // Replaces the first attribute of that name (and marks it quoted) or appends a quoted one.
  void SetAttribute(const TString& name, const TString& text);
  void SetAttribute(const TString& name, int value);

  // Reader callbacks.
  virtual TXmlNode* CreateChild(const TString& name);
  virtual void OnClose(const TString& endToken) {}
  // Appends character data, after one blank when the text is not empty.
  virtual void AddText(const char* text, int length);
  virtual void CreateAttribute(const TString& name, const TString& value, bool quoted);

 private:
  TString mText;
  int mTextLength = 0;
  TString mName;
  std::vector<std::unique_ptr<TXmlNode>> mChildren;
  size_t mChildCursor = 0;
  std::vector<TXmlAttribute> mAttributes;
  size_t mAttributeCursor = 0;
};

// "?xml", "!DOCTYPE" and names beginning "!--": children that take no content.
bool IsSpecialXmlName(const char* name);

// Bytes below 32 and from 0x80 become signed decimal references ("&#-61;"), the five special
// characters their named entities.
TString XmlEscape(const TString& text);
std::string XmlEscape(const char* text, size_t length);
// Decodes entities in place over text[0..length); length is updated; beganWithEntity tells
// whether the first byte came from an entity.
void XmlUnescape(char* text, int& length, bool& beganWithEntity);
