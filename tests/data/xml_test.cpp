// XML reader and writer: tokenizing rules, special children, entities, layout and round trips.
#include <gtest/gtest.h>

#include <string>

#include "xmlnode.h"

namespace {
std::string Str(const TString& s) { return s.CStr(); }

// A compact dump of a tree: name[attr=value(q)...]{text}(children).
std::string Dump(const TXmlNode& n) {
  std::string out = Str(n.GetName()) + "[";
  for (int i = 0; i < n.GetAttributeCount(); ++i) {
    const TXmlAttribute& a = n.GetAttributeAt(i);
    out += Str(a.mName) + "=" + Str(a.mValue) + (a.mQuoted ? "(q)" : "") + ";";
  }
  out += "]{" + Str(n.GetText()) + "}(";
  for (int i = 0; i < n.GetChildCount(); ++i) out += Dump(*n.GetChild(i));
  return out + ")";
}

std::string Parse(const char* text) {
  TXmlNode doc;
  doc.ParseString(text);
  return Dump(doc);
}
}  // namespace

TEST(XmlReader, AttributesQuotingAndWordNormalisation) {
  TXmlNode doc;
  doc.ParseString("<a x=1 y=\"two words\">hello   big\nworld</a>");
  TXmlNode* a = doc.FindChild("a");
  ASSERT_NE(a, nullptr);
  bool quoted = true;
  EXPECT_EQ(Str(a->GetAttribute("x", &quoted)), "1");
  EXPECT_FALSE(quoted);
  EXPECT_EQ(Str(a->GetAttribute("y", &quoted)), "two words");
  EXPECT_TRUE(quoted);
  EXPECT_EQ(Str(a->GetText()), "hello big world");
  EXPECT_EQ(Str(a->GetAttribute("missing")), "");
}

TEST(XmlReader, TableOfTrees) {
  struct Case {
    const char* input;
    const char* tree;
  } cases[] = {
      // Declaration and comments are childless children; a comment is named by its first word.
      {"<?xml version=\"1.0\"?><r/>", "[]{}(?xml[version=1.0(q);]{}()r[]{}())"},
      {"<!-- note --><r>t</r>", "[]{}(!--[]{}()r[]{t}())"},
      {"<!--note here --><r/>", "[]{}(!--note[]{}()r[]{}())"},
      {"<!DOCTYPE x><r/>", "[]{}(!DOCTYPE[]{}()r[]{}())"},
      // A slash before the closing bracket, with or without a blank, means no content.
      {"<a/><b>x</b>", "[]{}(a[]{}()b[]{x}())"},
      {"<a /><b>x</b>", "[]{}(a[]{}()b[]{x}())"},
      {"<a k=\"v\"/>text", "[]{text}(a[k=v(q);]{}())"},
      // An entity for less-than starting a token stays text.
      {"<a>&lt;b&gt; c</a>", "[]{}(a[]{<b> c}())"},
      {"<a>x = y &gt; z</a>", "[]{}(a[]{x = y > z}())"},
      // Quoted runs keep their blanks and lose the quotes; single quotes are ordinary.
      {"<a>\"  two  \" 'b c'</a>", "[]{}(a[]{  two   'b c'}())"},
      // Signed and hexadecimal character references.
      {"<a>&#-61;&#-87;</a>", "[]{}(a[]{\xC3\xA9}())"},
      {"<a>&#65;&#x41;B</a>", "[]{}(a[]{A}())"},
      {"<a>&bogus; &#12</a>", "[]{}(a[]{&bogus; &#12}())"},
      // A nameless tag is skipped and its content belongs to the enclosing node.
      {"<><c/></>", "[]{}(c[]{}())"},
      // End tags are not compared; a stray one closes the innermost element.
      {"<a><b></x>after</a>", "[]{}(a[]{after}(b[]{}()))"},
      // Truncated input ends where it stops; duplicates and order of attributes are kept.
      {"<a x=1 x=2 y", "[]{}(a[x=1;x=2;]{}())"},
      {"<a><b>te", "[]{}(a[]{}(b[]{te}()))"},
      {"", "[]{}()"},
      {"<", "[]{}()"},
      // UTF-8 groups are never split, even by a delimiter byte inside them.
      {"<a>\xC3<b</a>", "[]{}(a[]{\xC3<b}())"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.input), c.tree) << "input: " << c.input;
}

TEST(XmlReader, NestingIsCapped) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TXmlNode doc;
  doc.ParseString(deep.c_str());
  int depth = 0;
  for (const TXmlNode* n = &doc; n->GetChildCount() > 0; n = n->GetChild(0)) ++depth;
  EXPECT_EQ(depth, TXmlNode::kMaxDepth + 1);
}

TEST(XmlReader, MissingFileReadsEmpty) {
  TXmlNode doc;
  EXPECT_FALSE(doc.ParseFile("/nonexistent/dir/file.xml"));
  EXPECT_EQ(doc.GetChildCount(), 0);
}

TEST(XmlWriter, ExactLayout) {
  TXmlNode doc;
  TXmlNode* c = doc.AddChild("c");
  c->SetAttribute("k", "v");
  c->AddText("t", 1);
  EXPECT_EQ(Str(doc.ToString()), "<>\n    <c\n        k=\"v\">\n    t\n    </c>\n</>\n");

  TXmlNode plain("p");
  plain.CreateAttribute("n", "1", false);
  plain.AddText("a=b", 3);
  EXPECT_EQ(Str(plain.ToString()), "<p\n    n=1>\na=b\n</p>\n");
  TXmlNode back;
  back.ParseString(plain.ToString().CStr());
  EXPECT_EQ(Str(back.FindChild("p")->GetText()), "a = b");
}

TEST(XmlWriter, EscapesSpecialAndHighBytes) {
  EXPECT_EQ(Str(XmlEscape(TString("<&>\"'\xC3\x01z"))), "&lt;&amp;&gt;&quot;&apos;&#-61;&#1;z");
}

TEST(XmlWriter, WriteAppendsAtPosition) {
  TXmlNode n("x");
  TString buffer("head:");
  int pos = 5;
  n.Write(buffer, pos, 2);
  EXPECT_EQ(Str(buffer), "head:  <x>\n  </x>\n");
  EXPECT_EQ(pos, buffer.Length());
}

TEST(XmlWriter, RoundTripKeepsTree) {
  const char* source =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- settings -->\n"
      "<install tbinstallkey=\"/opt/game\">\n"
      "  <global volume=800 name=\"A &amp; B &lt;x&gt;\" utf=\"caf\xC3\xA9\"/>\n"
      "  <user name='o'>some  words here<deep><deeper a=\"\">x</deeper></deep></user>\n"
      "  <user/>\n"
      "</install>\n";
  TXmlNode first;
  first.ParseString(source);
  TString written = first.ToString();
  TXmlNode second;
  second.ParseString(written.CStr());
  EXPECT_EQ(Dump(first), Dump(second));
  EXPECT_EQ(Str(second.ToString()), Str(written));
}

TEST(XmlNode, ChildAndAttributeEditing) {
  TXmlNode doc;
  TXmlNode* a = doc.AddChild("u");
  TXmlNode* b = doc.AddChild("u");
  doc.AddChild("v");
  b->SetAttribute("n", 5);
  b->SetAttribute("n", 6);
  EXPECT_EQ(b->GetAttributeCount(), 1);
  EXPECT_EQ(Str(b->GetAttribute("n")), "6");
  TString name;
  TXmlNode* node = nullptr;
  ASSERT_TRUE(doc.FirstChild(&name, &node));
  EXPECT_EQ(node, a);
  doc.DeleteChild(a);
  doc.DeleteChild(a);  // no longer a child: ignored
  int count = 0;
  for (bool more = doc.FirstChild(&name, &node); more; more = doc.NextChild(&name, &node)) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(doc.FindChild("u"), b);
  TString an, av;
  ASSERT_TRUE(b->FirstAttribute(an, av));
  EXPECT_EQ(Str(an) + "=" + Str(av), "n=6");
  EXPECT_FALSE(b->NextAttribute(an, av));
}

TEST(XmlWriter, SpecialChildrenHaveNoClosingTag) {
  TXmlNode doc;
  doc.ParseString("<?xml version=\"1.0\"?><!-- c --><r>t</r>");
  EXPECT_EQ(Str(doc.ToString()),
            "<>\n    <?xml\n        version=\"1.0\">\n    <!-->\n    <r>\n    t\n    </r>\n</>\n");
}
