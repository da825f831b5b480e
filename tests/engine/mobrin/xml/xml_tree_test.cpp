// The engine's XML tree: the saved layout byte for byte, loading in the
// three encodings, failures that leave the document empty, paths, attribute
// values, atomic saves and overlays. Every file is made by the test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "halvo/mobrin/xml/Xml.h"
#include "platform/fs.h"
#include "support/TempDir.h"

using halvo::mobrin::xml::Attribute;
using halvo::mobrin::xml::Document;
using halvo::mobrin::xml::Node;
using halvo::mobrin::xml::NodeList;
using halvo::mobrin::xml::NodePtr;
using test_support::TempDir;

namespace {

const std::string kHeader1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";
const std::string kHeaderUtf8 = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n";

std::string Saved(const Document& doc) {
  std::string text;
  EXPECT_TRUE(doc.to_text(text));
  return text;
}

std::wstring Value(const Document& doc, const std::string& path, const std::string& name) {
  std::wstring value = L"<missing>";
  doc.attribute_value(path, name, value);
  return value;
}

std::vector<std::string> AttributeNames(const Node& node) {
  std::vector<std::string> names;
  for (const Attribute& a : node.attributes) names.push_back(a.name());
  return names;
}

class XmlTreeTest : public ::testing::Test {
 protected:
  void TearDown() override { Document::clear_overlays(); }
  // Writes the bytes and loads them.
  bool Load(Document& doc, const std::string& bytes, const std::string& name = "doc.xml") {
    dir_.write(name, bytes);
    return doc.load(dir_.file(name));
  }
  TempDir dir_;
};

// ---- the saved layout ----------------------------------------------------------------

TEST_F(XmlTreeTest, SavesTheDocumentedLayoutByteForByte) {
  Document doc;
  NodePtr root = doc.add_node("root");
  doc.add_attribute("root", "b", L"x");
  doc.add_attribute("root", "a", L"1");
  doc.add_attribute("root/child", "k", L"v");
  root->add_child("leaf");
  root->add_child("note")->text = L"Tom's \"x\" < y > z & w";

  const std::string expected = kHeader1251 +
                               "<root\r\n"
                               "  a=\"1\"\r\n"
                               "  b=\"x\"\r\n"
                               ">\r\n"
                               "  <child\r\n"
                               "    k=\"v\"\r\n"
                               "  />\r\n"
                               "  <leaf/>\r\n"
                               "  <note>\r\n"
                               "    Tom&apos;s &quot;x&quot; &lt; y &gt; z &amp; w\r\n"
                               "  </note>\r\n"
                               "</root>";
  EXPECT_EQ(Saved(doc), expected);

  const std::string path = dir_.file("out.xml");
  ASSERT_TRUE(doc.save(path));
  EXPECT_EQ(dir_.read("out.xml"), expected);
}

TEST_F(XmlTreeTest, LayoutCases) {
  struct Case {
    const char* what;
    const char* input;  // loaded, then saved
    const char* saved;  // after the header
  };
  const Case cases[] = {
      {"attributes in byte order of their names, a prefix first",
       "<a zeta=\"1\" B=\"2\" al=\"3\" alpha=\"4\"/>",
       "<a\r\n  B=\"2\"\r\n  al=\"3\"\r\n  alpha=\"4\"\r\n  zeta=\"1\"\r\n/>"},
      {"top-level nodes follow each other directly", "<a/><b/>", "<a/><b/>"},
      {"text only", "<a>hi there</a>", "<a>\r\n  hi there\r\n</a>"},
      {"only the last run of text stays, written after the children", "<a>first<b/>last</a>",
       "<a>\r\n  <b/>\r\n  last\r\n</a>"},
      {"attributes and text", "<a k=\"v\">t</a>", "<a\r\n  k=\"v\"\r\n>\r\n  t\r\n</a>"},
      {"instructions and comments are dropped", "<?xml version=\"1.0\"?><!-- c --><a><?pi x?></a>",
       "<a/>"},
      {"references are decoded and written again",
       "<a v=\"&lt;&amp;&gt;&quot;&apos;\">&amp;lt;</a>",
       "<a\r\n  v=\"&lt;&amp;&gt;&quot;&apos;\"\r\n>\r\n  &amp;lt;\r\n</a>"},
      {"a line feed and a carriage return", "<a v=\"1&cr;2&#13;3\"/>",
       "<a\r\n  v=\"1&#10;2&#13;3\"\r\n/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    ASSERT_TRUE(Load(doc, c.input));
    EXPECT_EQ(Saved(doc), kHeader1251 + c.saved);
  }
}

TEST_F(XmlTreeTest, ANodeWithAnEmptyNameIsLeftOutWithItsChildren) {
  Document doc;
  NodePtr root = doc.add_node("root");
  root->add_child("")->add_child("hidden");
  root->add_child("b");
  doc.top_nodes().push_back(std::make_shared<Node>());
  EXPECT_EQ(Saved(doc), kHeader1251 + "<root>\r\n  <b/>\r\n</root>");
}

// Whitespace the reader would fold or drop is written as references; a
// single space between words stays as it is.
TEST_F(XmlTreeTest, TextWhitespaceSurvivesTheReader) {
  const std::wstring texts[] = {
      L"a b",      L" lead", L"trail ",   L"two  spaces", L"tab\there", L"line\nfeed",
      L"cr\r\nlf", L" ",     L"\xA0nbsp", L"x\x3000y",    L"a \nb",     L"  ",
  };
  for (int encoding : {Document::windows_1251, Document::utf8}) {
    for (const std::wstring& text : texts) {
      SCOPED_TRACE(encoding);
      Document doc;
      doc.set_encoding(encoding);
      doc.add_node("t")->text = text;
      const std::string path = dir_.file("ws.xml");
      ASSERT_TRUE(doc.save(path));
      Document back;
      ASSERT_TRUE(back.load(path));
      NodePtr t = back.find_node("t");
      ASSERT_TRUE(t);
      EXPECT_EQ(t->text, text);
    }
  }
  Document doc;
  doc.add_node("t")->text = L"a b";
  EXPECT_NE(Saved(doc).find("  a b\r\n"), std::string::npos);
}

// A space is kept as it is when what is written beside it is no whitespace,
// whatever the neighbour was: a control written as '?' or a line end written
// as a reference does not fold with it. Saving what was read back then gives
// the same bytes: after one round the saved form is a fixed point.
TEST_F(XmlTreeTest, ASpaceIsJudgedByWhatItsNeighboursAreWrittenAs) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string written;  // the text's line, without its indent and line end
  };
  const Case cases[] = {
      {"vertical tab before", L"\"\x0B \"", "&quot;? &quot;"},
      {"control after", L"a \x01z", "a ?z"},
      {"noncharacter before", L"x\xFFFF y", "x? y"},
      {"lone surrogate before", L"\xD800 w", "? w"},
      {"line feed before", L"a\n b", "a&#10; b"},
      {"tab after", L"a \tb", "a &#9;b"},
      {"no-break space before", L"a\xA0 b", "a&#160; b"},
      {"two spaces", L"a  b", "a&#32;&#32;b"},
      {"space at the start", L" \x0B", "&#32;?"},
      {"space at the end", L"\x0B ", "?&#32;"},
  };
  for (int encoding : {Document::windows_1251, Document::utf8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (encoding == Document::utf8 ? " utf-8" : " 1251"));
      Document doc;
      doc.set_encoding(encoding);
      doc.add_node("t")->text = c.text;
      const std::string first = Saved(doc);
      EXPECT_NE(first.find("\r\n  " + c.written + "\r\n"), std::string::npos) << first;
      const std::string path = dir_.file("round.xml");
      ASSERT_TRUE(doc.save(path));
      Document back;
      ASSERT_TRUE(back.load(path));
      EXPECT_EQ(Saved(back), first);
    }
  }
  // The file the XML tree's fuzz target found: a one-letter name of the code
  // page and the text "<vertical tab> " between quotes.
  Document doc;
  ASSERT_TRUE(Load(doc, "<\xE8>\"\x0B \"</\xE8>"));
  const std::string first = Saved(doc);
  ASSERT_TRUE(doc.save(dir_.file("found.xml")));
  Document back;
  ASSERT_TRUE(back.load(dir_.file("found.xml")));
  EXPECT_EQ(Saved(back), first);
}

// ---- encodings -------------------------------------------------------------------------

TEST_F(XmlTreeTest, AFileWithoutAMarkIsWindows1251) {
  // "Жи" and the name "и", as windows-1251 bytes.
  const std::string bytes = "<\xE8 n=\"\xC6\xE8\">\xC6\xE8 \x88</\xE8>";
  Document doc;
  ASSERT_TRUE(Load(doc, bytes));
  EXPECT_EQ(doc.encoding(), Document::windows_1251);
  NodePtr node = doc.find_node("\xE8");
  ASSERT_TRUE(node);
  EXPECT_EQ(Value(doc, "\xE8", "n"), L"\x0416\x0438");
  EXPECT_EQ(node->text, L"\x0416\x0438 \x20AC");
  EXPECT_EQ(Saved(doc),
            kHeader1251 + "<\xE8\r\n  n=\"\xC6\xE8\"\r\n>\r\n  \xC6\xE8 \x88\r\n</\xE8>");
}

TEST_F(XmlTreeTest, TheUtf8MarkIsKept) {
  // Name "и", value "Жи" and text "é" in UTF-8.
  const std::string bytes =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<\xD0\xB8 n=\"\xD0\x96\xD0\xB8\">\xC3\xA9</\xD0\xB8>";
  Document doc;
  ASSERT_TRUE(Load(doc, bytes));
  EXPECT_EQ(doc.encoding(), Document::utf8);
  NodePtr node = doc.find_node("\xE8");  // names are kept in windows-1251
  ASSERT_TRUE(node);
  EXPECT_EQ(Value(doc, "\xE8", "n"), L"\x0416\x0438");
  EXPECT_EQ(node->text, L"\x00E9");
  EXPECT_EQ(Saved(doc), kHeaderUtf8 +
                            "<\xD0\xB8\r\n  n=\"\xD0\x96\xD0\xB8\"\r\n>\r\n  \xC3\xA9\r\n"
                            "</\xD0\xB8>");
}

TEST_F(XmlTreeTest, A16BitFileKeepsItsCharactersAndSavesAsWindows1251) {
  // U+00E9 must not be taken for the windows-1251 byte E9.
  const std::wstring text = L"<a v=\"\x00E9\x0416\">\x0416</a>";
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  Document doc;
  ASSERT_TRUE(Load(doc, bytes));
  EXPECT_EQ(doc.encoding(), Document::windows_1251);
  EXPECT_EQ(Value(doc, "a", "v"), L"\x00E9\x0416");
  // é has no windows-1251 byte.
  EXPECT_EQ(Saved(doc), kHeader1251 + "<a\r\n  v=\"?\xC6\"\r\n>\r\n  \xC6\r\n</a>");
}

TEST_F(XmlTreeTest, CharactersOutsideTheCodePageAreWrittenAsReferences) {
  Document doc;
  doc.add_attribute("a", "v", L"\x4E2D\xD83D\xDE00\x0416");
  EXPECT_EQ(Saved(doc), kHeader1251 + "<a\r\n  v=\"&#20013;&#128512;\xC6\"\r\n/>");
  const std::string path = dir_.file("refs.xml");
  ASSERT_TRUE(doc.save(path));
  Document back(path);
  EXPECT_EQ(Value(back, "a", "v"), L"\x4E2D\xD83D\xDE00\x0416");
}

TEST_F(XmlTreeTest, CharactersXmlCannotHoldBecomeQuestionMarks) {
  for (int encoding : {Document::windows_1251, Document::utf8}) {
    Document doc;
    doc.set_encoding(encoding);
    doc.add_attribute("a", "v", std::wstring(L"x\x0001y\xFFFFz\xD800w\0", 8));
    const std::string text = Saved(doc);
    EXPECT_NE(text.find("v=\"x?y?z?w?\""), std::string::npos) << encoding;
  }
}

// ---- failures ----------------------------------------------------------------------------

TEST_F(XmlTreeTest, ASyntaxErrorFailsTheLoadAndLeavesTheDocumentEmpty) {
  const char* broken[] = {
      "<a><b></a>",            // mismatched end tag
      "<a><b/>",               // left open at the end
      "<a>x</a></b>",          // end tag at the top
      "<a v=\"1\"><b></b",     // cut inside a tag
      "<a>\xEF\xBB\xBF</a><",  // cut at the end
  };
  for (const char* bytes : broken) {
    SCOPED_TRACE(bytes);
    Document doc;
    doc.add_node("stale/node");
    doc.set_encoding(Document::utf8);
    EXPECT_FALSE(Load(doc, bytes));
    EXPECT_TRUE(doc.top_nodes().empty());
    EXPECT_EQ(doc.encoding(), Document::windows_1251);
  }
  // Invalid UTF-8 after the mark.
  Document doc;
  EXPECT_FALSE(Load(doc, "\xEF\xBB\xBF<a>\xC3</a>"));
  EXPECT_TRUE(doc.top_nodes().empty());
}

TEST_F(XmlTreeTest, MissingFilesAndEmptyPathsFail) {
  Document doc;
  doc.add_node("stale");
  EXPECT_FALSE(doc.load(""));
  EXPECT_TRUE(doc.top_nodes().empty());
  doc.add_node("stale");
  EXPECT_FALSE(doc.load(dir_.file("missing.xml")));
  EXPECT_TRUE(doc.top_nodes().empty());
  Document constructed(dir_.file("missing.xml"));
  EXPECT_TRUE(constructed.top_nodes().empty());
}

TEST_F(XmlTreeTest, AnEmptyFileLoadsAsAnEmptyDocument) {
  Document doc;
  EXPECT_TRUE(Load(doc, ""));
  EXPECT_TRUE(doc.top_nodes().empty());
}

TEST_F(XmlTreeTest, BackslashesInTheFilePathAreSeparators) {
  std::filesystem::create_directories(dir_.file("sub"));
  dir_.write("sub/doc.xml", "<a/>");
  Document doc;
  EXPECT_TRUE(doc.load(dir_.path() + "\\sub\\doc.xml"));
  EXPECT_TRUE(doc.find_node("a"));
}

// ---- paths -------------------------------------------------------------------------------

TEST_F(XmlTreeTest, FindNodeCases) {
  Document doc;
  ASSERT_TRUE(Load(doc, "<a><b id=\"1\"><c/></b><b id=\"2\"/><B/></a><a><x/></a>"));
  NodePtr b1 = doc.top_nodes()[0]->children[0];
  NodePtr c = b1->children[0];
  struct Case {
    const char* path;
    NodePtr expected;
  };
  const Case cases[] = {
      {"a/b", b1},
      {"a\\b", b1},
      {"a/b/c", c},
      {"a\\b/c", c},
      {"/a/b", nullptr},
      {"a//b", nullptr},
      {"", nullptr},
      {"a/b/", nullptr},
      {"A/b", nullptr},
      {"a/x", nullptr},
      {"a/B", doc.top_nodes()[0]->children[2]},
      {"a", doc.top_nodes()[0]},
  };
  for (const Case& k : cases) EXPECT_EQ(doc.find_node(k.path), k.expected) << k.path;

  // From any list: a node's children.
  EXPECT_EQ(Document::find_node_in(doc.top_nodes()[0]->children, "b/c"), c);
  EXPECT_EQ(Document::find_node_in(doc, "a/b/c"), c);
  // A node with an empty name is found by an empty segment.
  b1->add_child("");
  EXPECT_EQ(doc.find_node("a/b/"), b1->children[1]);
}

TEST_F(XmlTreeTest, AddNodeCases) {
  Document doc;
  NodePtr first = doc.add_node("a/b");
  NodePtr second = doc.add_node("a/b");
  ASSERT_EQ(doc.top_nodes().size(), 1u);
  ASSERT_EQ(doc.top_nodes()[0]->children.size(), 2u);
  EXPECT_NE(first, second);
  EXPECT_EQ(doc.find_node("a/b"), first);

  // A final separator reuses the last named node.
  EXPECT_EQ(doc.add_node("a/b/"), first);
  EXPECT_EQ(doc.top_nodes()[0]->children.size(), 2u);
  // Empty segments are skipped; backslashes separate.
  NodePtr deep = doc.add_node("\\a\\\\b//c");
  EXPECT_EQ(doc.find_node("a/b/c"), deep);
  EXPECT_EQ(first->children.size(), 1u);
  // No name at all.
  EXPECT_FALSE(doc.add_node(""));
  EXPECT_FALSE(doc.add_node("//\\"));
  // The last segment is always new, also at the top.
  doc.add_node("a");
  EXPECT_EQ(doc.top_nodes().size(), 2u);
}

TEST_F(XmlTreeTest, AttributeAccessThroughPaths) {
  Document doc;
  ASSERT_TRUE(Load(doc, "<a><b k=\"v\"/></a>"));
  std::wstring value = L"untouched";
  EXPECT_FALSE(doc.attribute_value("a/b", "missing", value));
  EXPECT_FALSE(doc.attribute_value("a/c", "k", value));
  EXPECT_EQ(value, L"untouched");
  EXPECT_TRUE(doc.attribute_value("a\\b", "k", value));
  EXPECT_EQ(value, L"v");

  // An attribute already there keeps its value; a new one is added.
  NodePtr b = doc.add_attribute("a/b", "k", L"new");
  EXPECT_EQ(b, doc.find_node("a/b"));
  EXPECT_EQ(Value(doc, "a/b", "k"), L"v");
  doc.add_attribute("a/b", "j", L"1");
  EXPECT_EQ(AttributeNames(*b), (std::vector<std::string>{"j", "k"}));
  // Values change through the attribute inside the node.
  b->find_attribute("k")->set_value(L"changed");
  EXPECT_EQ(Value(doc, "a/b", "k"), L"changed");

  // A missing node is made.
  NodePtr made = doc.add_attribute("a/c/d", "x", L"y");
  EXPECT_EQ(doc.find_node("a/c/d"), made);
  EXPECT_EQ(Value(doc, "a/c/d", "x"), L"y");

  doc.remove_attribute("a/b", "k");
  doc.remove_attribute("a/b", "missing");
  doc.remove_attribute("nowhere", "k");
  EXPECT_EQ(AttributeNames(*b), (std::vector<std::string>{"j"}));
  b->remove_attribute("j");
  EXPECT_TRUE(b->attributes.empty());
}

TEST(XmlAttributeTest, Conversions) {
  struct Case {
    const wchar_t* value;
    int as_int;
    float as_float;
    bool as_bool;
  };
  const Case cases[] = {
      {L"42", 42, 42.0f, false},
      {L"  -7", -7, -7.0f, false},
      {L"+3", 3, 3.0f, false},
      {L"12abc", 12, 12.0f, false},
      {L"1.75", 1, 1.75f, false},
      {L" -2.5e1", -2, -25.0f, false},
      {L"abc", 0, 0.0f, false},
      {L"", 0, 0.0f, false},
      {L"99999999999", INT_MAX, 99999999999.0f, false},
      {L"-99999999999", INT_MIN, -99999999999.0f, false},
      {L"true", 0, 0.0f, true},
      {L"True", 0, 0.0f, false},
      {L"true ", 0, 0.0f, false},
      {L"1", 1, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Attribute a("n", c.value);
    EXPECT_EQ(a.as_int(), c.as_int);
    EXPECT_FLOAT_EQ(a.as_float(), c.as_float);
    EXPECT_EQ(a.as_bool(), c.as_bool);
  }
  const Attribute bare("n");
  EXPECT_EQ(bare.value(), L"");
}

// ---- saving ------------------------------------------------------------------------------

TEST_F(XmlTreeTest, SaveMakesMissingFoldersAndLeavesNoTemporaryFile) {
  Document doc;
  doc.add_attribute("a", "k", L"v");
  const std::string path = dir_.path() + "/one/two/doc.xml";
  ASSERT_TRUE(doc.save(path));
  Document back(path);
  EXPECT_EQ(Value(back, "a", "k"), L"v");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/one/two"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"doc.xml"});
}

TEST_F(XmlTreeTest, SaveReplacesTheFileInsteadOfOverwritingIt) {
  const std::string path = dir_.file("doc.xml");
  dir_.write("doc.xml", "<old/>");
  // A reader holding the old file keeps seeing the whole old file: the new
  // one is a different file renamed into place, not the old one truncated.
  std::ifstream held(path, std::ios::binary);
  ASSERT_TRUE(held);
  Document doc;
  doc.add_node("new");
  ASSERT_TRUE(doc.save(path));
  std::string old_bytes((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old_bytes, "<old/>");
  EXPECT_EQ(dir_.read("doc.xml"), kHeader1251 + "<new/>");
}

TEST_F(XmlTreeTest, AFailedSaveLeavesTheOldFile) {
  // The target is a folder: the rename fails, and the temporary file goes.
  std::filesystem::create_directories(dir_.file("taken"));
  Document doc;
  doc.add_node("a");
  EXPECT_FALSE(doc.save(dir_.file("taken")));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("taken")));
  EXPECT_FALSE(std::filesystem::exists(platform::fs::rewrite_temp_path(dir_.file("taken"))));
  EXPECT_FALSE(doc.save(""));
}

// Names that would read back as something else are refused, before anything
// is written.
TEST_F(XmlTreeTest, UnwritableNamesRefuseTheSave) {
  struct Case {
    const char* element;
    const char* attribute;
  };
  const Case cases[] = {
      {"a b", nullptr},   {"a<b", nullptr}, {"a>", nullptr},  {"a&lt;", nullptr}, {"x/y", nullptr},
      {"a=b", nullptr},   {"?pi", nullptr}, {"!--", nullptr}, {"a\"", nullptr},   {"a\nb", nullptr},
      {"a\xA0", nullptr}, {"a", ""},        {"a", "b c"},     {"a", "k=v"},       {"a", "x&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " / " + (c.attribute ? c.attribute : "-"));
    dir_.write("doc.xml", "old");
    Document doc;
    NodePtr root = doc.add_node("root");
    NodePtr node = root->add_child(c.element);
    if (c.attribute) node->attributes.emplace(c.attribute, L"v");
    std::string text;
    EXPECT_FALSE(doc.to_text(text));
    EXPECT_FALSE(doc.save(dir_.file("doc.xml")));
    EXPECT_EQ(dir_.read("doc.xml"), "old");
  }
}

// The reader refuses paths longer than it can carry; a tree nested deeper is
// not written, and one just inside the bound is read back.
TEST_F(XmlTreeTest, NestingBeyondWhatTheReaderTakesIsRefused) {
  auto nested = [](int depth) {
    std::string path = "a";
    for (int i = 1; i < depth; ++i) path += "/a";
    return path;
  };
  Document inside;
  inside.add_node(nested(512));  // "a/a/..." of 1023 characters
  const std::string path = dir_.file("deep.xml");
  ASSERT_TRUE(inside.save(path));
  Document back;
  ASSERT_TRUE(back.load(path));
  EXPECT_TRUE(back.find_node(nested(512)));

  Document beyond;
  beyond.add_node(nested(513));
  EXPECT_FALSE(beyond.save(path));
}

// ---- overlays ----------------------------------------------------------------------------

TEST_F(XmlTreeTest, OverlaysAreMergedByPath) {
  dir_.write("base.xml", "<root><a x=\"1\" keep=\"k\"><deep v=\"0\"/></a><b/></root>");
  dir_.write("over1.xml", "<root><a x=\"2\" y=\"3\"><deep v=\"1\"/><new n=\"1\"/></a><c/></root>");
  dir_.write("over2.xml", "<root><b z=\"9\"/></root>");
  dir_.write("broken.xml", "<root><b z=\"bad\"/>");
  // Registered with either separator; a missing overlay is skipped.
  Document::add_overlay(dir_.file("base.xml"), dir_.file("over1.xml"));
  Document::add_overlay(dir_.path() + "\\base.xml", dir_.file("missing.xml"));
  Document::add_overlay(dir_.file("base.xml"), dir_.file("broken.xml"));
  Document::add_overlay(dir_.file("base.xml"), "");
  Document::add_overlay(dir_.file("base.xml"), dir_.file("over2.xml"));

  Document doc;
  ASSERT_TRUE(doc.load(dir_.file("base.xml")));
  ASSERT_EQ(doc.top_nodes().size(), 1u);
  EXPECT_EQ(Value(doc, "root/a", "x"), L"2");
  EXPECT_EQ(Value(doc, "root/a", "y"), L"3");
  EXPECT_EQ(Value(doc, "root/a", "keep"), L"k");
  EXPECT_EQ(Value(doc, "root/a/deep", "v"), L"1");
  EXPECT_EQ(Value(doc, "root/a/new", "n"), L"1");
  EXPECT_EQ(Value(doc, "root/b", "z"), L"9");
  NodePtr root = doc.find_node("root");
  ASSERT_EQ(root->children.size(), 3u);  // a, b, c: nothing listed twice
  EXPECT_EQ(root->children[0]->children.size(), 2u);
  EXPECT_EQ(root->children[2]->name, "c");

  // Another document is not touched; after clearing, neither is this one.
  dir_.write("other.xml", "<root><a x=\"1\"/></root>");
  Document other(dir_.file("other.xml"));
  EXPECT_EQ(Value(other, "root/a", "x"), L"1");
  Document::clear_overlays();
  ASSERT_TRUE(doc.load(dir_.file("base.xml")));
  EXPECT_EQ(Value(doc, "root/a", "x"), L"1");
}

TEST_F(XmlTreeTest, AnOverlayWithAnotherRootTakesThePlaceOfTheFirstNode) {
  dir_.write("base.xml", "<first/><second/>");
  dir_.write("over.xml", "<third t=\"1\"/>");
  Document::add_overlay(dir_.file("base.xml"), dir_.file("over.xml"));
  Document doc(dir_.file("base.xml"));
  ASSERT_EQ(doc.top_nodes().size(), 2u);
  EXPECT_EQ(doc.top_nodes()[0]->name, "second");
  EXPECT_EQ(doc.top_nodes()[1]->name, "third");
}

}  // namespace
