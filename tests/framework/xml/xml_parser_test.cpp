/*
 * Feeds XMLParser small documents and compares what it delivers, rendered as text, with expected
 * strings. XmlReader writes each document to a temporary directory and reads it back through
 * ParseFile; RunCases does this for a table of rows. Tests of the reader's own state drive a
 * parser by hand: OpenFile, then NextElement until it returns false, after which HasFailed tells
 * an error from a clean end. The last fixture publishes its own package interface, so that the
 * same ParseFile calls read entries of a package instead of loose files.
 */
#include "framework/xml/XMLParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/pak/PakFormat.h"
#include "framework/pak/PakInterface.h"
#include "support/TempDir.h"
#include "xml_test_support.h"

using namespace std::string_literals;
using test_support::TempDir;
using xml_test::Parsed;
using xml_test::ParseFile;
using xml_test::Render;

namespace {

class XmlReader : public ::testing::Test {
 public:
  // Writes the bytes as a document and reads it back.
  Parsed Parse(const std::string& bytes) {
    // The counter gives every document of one test its own file, so a table of rows never reads
    // back the bytes of an earlier row.
    const std::string name = "doc" + std::to_string(count_++) + ".xml";
    dir_.write(name, bytes);
    return ParseFile(dir_.file(name));
  }
  std::string Read(const std::string& bytes, bool with_paths = false) {
    return Render(Parse(bytes), with_paths);
  }

 protected:
  TempDir dir_;
  int count_ = 0;
};

// The expected text has one element per line: attributes without quotes and in name order, text in
// double quotes, an instruction as target, bar and data, and unusual units as \x{hex}. A failure
// is the last line, as "!message @line". With paths on, each element is preceded by its path and a
// bar.
struct Case {
  const char* what;
  std::string document;
  std::string expected;
};

// Uses EXPECT, so a wrong row is reported by its label and the remaining rows still run. It is a
// free function, which is why Parse has to be public in the fixture.
void RunCases(XmlReader& fixture, const std::vector<Case>& cases, bool with_paths = false) {
  for (const Case& c : cases)
    EXPECT_EQ(Render(fixture.Parse(c.document), with_paths), c.expected) << c.what;
}

// ---- the tokenizer's lenient rules ----------------------------------------------

class XmlTokens : public XmlReader {};

// Self-closing shows as a second line with the end tag. A trailing slash closes the tag after a
// value (href=x/) but joins a bare name (b/), and a quoted slash is plain content, so <a"/"> opens
// an element called "a/". Rows with a nul need the s suffix, or the string would stop there; the
// literal after \xA0 is split because "b" would otherwise be read as another hex digit.
TEST_F(XmlTokens, TagsAttributesAndSelfClosing) {
  RunCases(
      *this,
      {
          {"empty file", "", ""},
          {"whitespace only", " \r\n\t \n", ""},
          {"unquoted and bare attributes", R"(<a b="c" d=e f>)", "<a b=c d=e f=>"},
          {"apostrophes do not delimit", "<a b='c'>", "<a b='c'>"},
          {"spaces around =", R"(<a b = "c" d= "e"  g =h>)", "<a b=c d=e g=h>"},
          {"empty quoted value", R"(<a b="" c="d">)", "<a b= c=d>"},
          {"repeated name keeps the last", R"(<a x="1" x="2"/>)", "<a x=2>\n</a>"},
          {"attributes ordered by code", R"(<a b="1" B="2" a="3">)", "<a B=2 a=3 b=1>"},
          {"quoted stretch in a tag", R"(<a b="x <y> = /z">)", "<a b=x <y> = /z>"},
          {"self-closing", "<a/>", "<a>\n</a>"},
          {"self-closing with space", "<a />", "<a>\n</a>"},
          {"self-closing after value", R"(<a b="c"/>)", "<a b=c>\n</a>"},
          {"self-closing after value and space", R"(<a b="c" />)", "<a b=c>\n</a>"},
          {"bare name with slash", "<a b/>", "<a b/=>"},
          {"unquoted value with slash", "<a href=x/>", "<a href=x>\n</a>"},
          {"empty value then slash", R"(<a b=""/>)", "<a b=>\n</a>"},
          // A slash inside the quotes belongs to the value: the tag stays open.
          {"quoted value ending in slash", R"(<a href="x/"><b/></a>)",
           "<a href=x/>\n<b>\n</b>\n</a>"},
          {"quoted slash value, then a closing slash", R"(<a b="x/"/>)", "<a b=x/>\n</a>"},
          {"quoted slash in a name", R"(<a"/">)", "<a/>"},
          // The value of a self-closing tag is decoded once.
          {"self-closing value decoded once", "<a b=&amp;lt;/>", "<a b=&lt;>\n</a>"},
          {"names and values are decoded", R"(<a&amp;b c&lt;="&quot;&#x41;">)", "<a&b c<=\"A>"},
          {"end tag with trailing space", "<a></a >", "<a>\n</a>"},
          {"tag across lines", "<a\r\n  b=\"1\"\n\tc=2\n>", "<a b=1 c=2>"},
          {"quoted line end kept", "<a b=\"x\r\ny\">", "<a b=x\\x{000D}\\x{000A}y>"},
          {"no-break space separates",
           "<a\xA0"
           "b=1>",
           "<a b=1>"},
          {"control character inside quotes", "<a b=\"\x01\">", "<a b=\\x{0001}>"},
          {"nul inside quotes", "<a b=\"x\0y\">"s, "<a b=x\\x{0000}y>"},
          {"open elements at the end are not reported", "<a><b>", "<a>\n<b>"},
      });
}

// Folding comes before decoding: &nbsp; and &cr; leave a space and a line feed at the end of the
// text, where literal whitespace would have been dropped. A double quote in text switches off both
// folding and tags until the next quote. Whatever is not recognised as a comment or an
// instruction, such as <!--x--> or a CDATA section, comes out as a start tag.
TEST_F(XmlTokens, TextCommentsInstructionsAndDeclarations) {
  RunCases(*this,
           {
               {"text folded", "<a>  x \n\t  y  </a>", "<a>\n\"x y\"\n</a>"},
               {"quoted text keeps everything", "<a> say  \"a  <b>  c\"   now </a>",
                "<a>\n\"say \"a  <b>  c\" now\"\n</a>"},
               {"text around child", "<a> x <b/> y </a>", "<a>\n\"x\"\n<b>\n</b>\n\"y\"\n</a>"},
               {"entities one pass", "<a>&lt;&amp;lt;&gt;&quot;&apos;&nbsp;&cr;</a>",
                "<a>\n\"<&lt;>\"' \\x{000A}\"\n</a>"},
               // Unknown references stay as written; numeric ones are decoded.
               {"unknown and numeric references", "<a>&foo; &#65;&#x42; AT&T; x</a>",
                "<a>\n\"&foo; AB AT&T; x\"\n</a>"},
               {"comment skipped", "<r><!-- note --></r>", "<r>\n</r>"},
               {"comment with dashes and tags", "<r><!-- <a> -- - --></r>", "<r>\n</r>"},
               {"comment splits text", "<r>a<!-- c -->b</r>", "<r>\n\"a\"\n\"b\"\n</r>"},
               {"comment needs whitespace", "<!--x-->", "<!--x-->"},
               {"declaration", "<?xml version=\"1.0\"?>", "<?xml| version=\"1.0\"?>"},
               {"instruction without data", "<?pi?>", "<?pi|?>"},
               {"instruction keeps ? and spaces", "<?pi  a?b ?>", "<?pi|  a?b ?>"},
               {"instruction never decoded", "<?pi &lt;?>", "<?pi| &lt;?>"},
               {"CDATA is a start tag", "<![CDATA[x]]>", "<![CDATA[x]]>"},
           });
}

// A start tag carries the path of its parent, while its text and its end tag carry a path that
// includes the element itself: <b> inside a is at "a", its text and </b> at "a/b". A DOCTYPE
// counts as a start tag that is never closed, so it stays the first part of every later path.
TEST_F(XmlTokens, PathsFollowOpenElements) {
  RunCases(*this,
           {
               {"nested", "<a><b>t</b><c/></a>",
                "|<a>\na|<b>\na/b|\"t\"\na/b|</b>\na|<c>\na/c|</c>\na|</a>"},
               {"declaration never closed", "<!DOCTYPE doc><a/>",
                "|<!DOCTYPE doc=>\n!DOCTYPE|<a>\n!DOCTYPE/a|</a>"},
               {"instruction inside", "<a><?p x?></a>", "|<a>\na|<?p| x?>\na|</a>"},
           },
           true);
}

// Every row of the failure table, with its text and the line of the
// offending character.
TEST_F(XmlTokens, FailuresNameTheirCauseAndLine) {
  RunCases(*this,
           {
               {"< inside a tag", "<a\n <b>", "!Unexpected '<' @2"},
               {"> before any tag", ">", "!Unexpected '>' @1"},
               {"> in text", "<a>\nx>y</a>", "<a>\n!Unexpected '>' @2"},
               {"end tag with nothing open", "</a>", "!Unexpected End @1"},
               {"end tag mismatch", "<a></a b>", "<a>\n!End 'a b' Doesn't Match Start 'a' @1"},
               {"end tag mismatch, nested", "<a>\n<b>\n</a>",
                "<a>\n<b>\n!End 'a' Doesn't Match Start 'b' @3"},
               {"control character", "<a>\n\n\x01</a>", "<a>\n!Illegal Character @3"},
               {"nul in a tag", "<a\0>"s, "!Illegal Character @1"},
               {"end inside a tag", "<a", "!Unexpected End of File @1"},
               {"end inside text", "<a>text", "<a>\n!Unexpected End of File @1"},
               {"end inside a comment", "<!-- x\n", "!Unexpected End of File @2"},
               {"end inside an instruction", "<?pi x", "!Unexpected End of File @1"},
               {"end inside quotes", "<a b=\"x>", "!Unexpected End of File @1"},
               {"quoted text swallows the rest", "<a>\"</a>", "<a>\n!Unexpected End of File @1"},
               {"text after the last tag", "<a/>tail", "<a>\n</a>\n!Unexpected End of File @1"},
               {"line feeds of comments count", "<!-- \n\n -->\n<a>\n</b>",
                "<a>\n!End 'b' Doesn't Match Start 'a' @5"},
               {"third line", "<a>\n<b>\n<c <d>", "<a>\n<b>\n!Unexpected '<' @3"},
           });
}

TEST_F(XmlReader, ReaderLifecycle) {
  Kovra::XMLParser idle;
  Kovra::XMLElement element;
  EXPECT_FALSE(idle.NextElement(&element));  // nothing open: a clean end
  EXPECT_FALSE(idle.HasFailed());
  EXPECT_EQ(idle.GetCurrentLineNum(), 0);

  Kovra::XMLParser missing;
  const std::string missing_name = dir_.file("missing.xml");
  EXPECT_FALSE(missing.OpenFile(missing_name));
  EXPECT_TRUE(missing.HasFailed());
  EXPECT_EQ(missing.GetErrorText(), L"Unable to open file " + Kovra::StringToWString(missing_name));
  EXPECT_EQ(missing.GetCurrentLineNum(), 0);
  // A failed open leaves the file name empty, so the name that was tried is found only in the
  // error text.
  EXPECT_EQ(missing.GetFileName(), "");
  EXPECT_FALSE(missing.NextElement(&element));

  dir_.write("ok.xml", "<a>\n<b c=\"1\"/>\n</a>\n");
  Kovra::XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir_.file("ok.xml")));
  EXPECT_EQ(parser.GetFileName(), dir_.file("ok.xml"));
  EXPECT_EQ(parser.GetCurrentLineNum(), 1);
  ASSERT_TRUE(parser.NextElement(&element));
  ASSERT_TRUE(parser.NextElement(&element));
  // The element is reset on every call: nothing of "a" is left in "b".
  EXPECT_EQ(element.kind, Kovra::XMLElement::KIND_START_TAG);
  EXPECT_EQ(element.value, L"b");
  EXPECT_EQ(element.path, L"a");
  ASSERT_EQ(element.attributes.size(), 1u);
  ASSERT_TRUE(parser.NextElement(&element));
  // The self-closing <b/> arrives as two elements, and the second has no attributes although the
  // first had one.
  EXPECT_EQ(element.kind, Kovra::XMLElement::KIND_END_TAG);
  EXPECT_EQ(element.path, L"a/b");
  EXPECT_TRUE(element.attributes.empty());
  ASSERT_TRUE(parser.NextElement(&element));
  EXPECT_EQ(element.value, L"a");
  EXPECT_FALSE(parser.NextElement(&element));
  EXPECT_FALSE(parser.HasFailed());
  // The file has three line feeds, the last one after </a>, so the count ends at 1 + 3 = 4.
  // Trailing whitespace is read but yields no element.
  EXPECT_EQ(parser.GetCurrentLineNum(), 4);
}

TEST_F(XmlReader, FailedReaderStaysFailed) {
  // Well-formed input follows the stray ">", so a reader that resumed after its error would
  // deliver something on the second call.
  dir_.write("bad.xml", "<a>x>y</a><b/>");
  Kovra::XMLParser parser;
  ASSERT_TRUE(parser.OpenFile(dir_.file("bad.xml")));
  Kovra::XMLElement element;
  ASSERT_TRUE(parser.NextElement(&element));
  EXPECT_FALSE(parser.NextElement(&element));
  EXPECT_FALSE(parser.NextElement(&element));
  EXPECT_TRUE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), L"Unexpected '>'");
}

TEST_F(XmlReader, SecondOpenStartsAfresh) {
  dir_.write("one.xml", "<a>\n<b/>");
  dir_.write("two.xml", "<c/>");
  Kovra::XMLParser parser;
  Kovra::XMLElement element;
  ASSERT_TRUE(parser.OpenFile(dir_.file("one.xml")));
  ASSERT_TRUE(parser.NextElement(&element));
  ASSERT_TRUE(parser.NextElement(&element));  // <b>; its end tag waits in the put-back
  ASSERT_TRUE(parser.OpenFile(dir_.file("two.xml")));
  EXPECT_EQ(parser.GetCurrentLineNum(), 1);
  ASSERT_TRUE(parser.NextElement(&element));
  EXPECT_EQ(element.value, L"c");
  EXPECT_EQ(element.path, L"");
}

// The using-declarations make the two methods callable from the test, so they can be checked
// without a document.
class AttributeProbe : public Kovra::XMLParser {
 public:
  using Kovra::XMLParser::AddAttribute;
  using Kovra::XMLParser::Fail;
};

// A repeated name returns false but still replaces the value, so "b" ends as 3. Fail likewise
// keeps the latest message and not the first.
TEST(XmlParserAttributes, AddAttributeTellsWhetherTheNameWasNew) {
  AttributeProbe parser;
  Kovra::XMLElement element;
  EXPECT_TRUE(parser.AddAttribute(&element, L"b", L"1"));
  EXPECT_TRUE(parser.AddAttribute(&element, L"a", L"2"));
  EXPECT_FALSE(parser.AddAttribute(&element, L"b", L"3"));
  EXPECT_EQ(element.attributes, (std::map<std::wstring, std::wstring>{{L"a", L"2"}, {L"b", L"3"}}));
  parser.Fail(L"first");
  parser.Fail(L"second");
  EXPECT_TRUE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), L"second");
}

// ---- bounds ------------------------------------------------------------------------

TEST_F(XmlReader, DeepNestingIsBoundedAndLinear) {
  // Just below the bound, a document nests and unwinds cleanly.
  const size_t depth = (Kovra::XMLParser::kMaxPathLength + 1) / 2;
  // With one-letter names, n open elements make a path of n letters and n - 1 slashes, 2n - 1
  // units in all. A bound of 9 would thus allow (9 + 1) / 2 = 5 levels.
  std::string fits;
  for (size_t i = 0; i < depth; ++i) fits += "<a>";
  for (size_t i = 0; i < depth; ++i) fits += "</a>";
  const Parsed ok = Parse(fits);
  EXPECT_FALSE(ok.failed) << xml_test::Show(ok.error);
  // Each level gives a start tag and an end tag.
  EXPECT_EQ(ok.elements.size(), depth * 2);

  // A megabyte of open tags fails at the bound, at once, without recursion.
  std::string deep;
  // One tag per line ties the line number to the depth, so the failing line can be worked out
  // below.
  for (int i = 0; i < 300000; ++i) deep += "<a>\n";
  const Parsed nested = Parse(deep);
  EXPECT_TRUE(nested.failed);
  EXPECT_EQ(nested.error, L"Path Too Long");
  // The tag that would exceed the bound is not delivered. It is number depth + 1 and stands on
  // that same line.
  EXPECT_EQ(nested.elements.size(), depth);
  EXPECT_EQ(nested.line, static_cast<int>(depth) + 1);

  // One very long name is refused the same way; long text is fine.
  EXPECT_EQ(Read("<" + std::string(5000, 'n') + ">"), "!Path Too Long @1");
  const Parsed text = Parse("<a>" + std::string(1 << 20, 'x') + "</a>");
  // This has to be an ASSERT, because the next line indexes the second element.
  ASSERT_EQ(text.elements.size(), 3u);
  EXPECT_EQ(text.elements[1].value.size(), 1u << 20);
}

TEST_F(XmlReader, ManySiblingsUnderALongPathStayFast) {
  // The two outer names give every <b/> a path of at least 1001 units (500 + 1 + 500). They are
  // never closed, which is no error at the end of the input.
  std::string doc = "<" + std::string(500, 'p') + "><" + std::string(500, 'q') + ">";
  for (int i = 0; i < 200000; ++i) doc += "<b/>";
  dir_.write("wide.xml", doc);
  // Copying the long path into every element is linear; a quadratic walk
  // would run into the test time-out rather than finish.
  Kovra::XMLParser parser;
  // Reads into one reused element instead of calling ParseFile, whose result would hold all 400002
  // elements with their long paths at once.
  ASSERT_TRUE(parser.OpenFile(dir_.file("wide.xml")));
  Kovra::XMLElement element;
  size_t count = 0;
  while (parser.NextElement(&element)) ++count;
  EXPECT_FALSE(parser.HasFailed());
  // Two outer start tags, then a start and an end for each of the 200000 siblings.
  EXPECT_EQ(count, 2u + 400000u);
}

// ---- packages ---------------------------------------------------------------------

// A package holding the given entries, added to a private package interface
// that is published for the life of the fixture.
class XmlInPackage : public XmlReader {
 protected:
  // The exchange publishes pak_ and keeps the earlier pointer in one step. TearDown must put it
  // back while the fixture still exists, or the published pointer would outlive pak_.
  void SetUp() override { previous_ = PublishedPakInterface().exchange(&pak_); }
  void TearDown() override { PublishedPakInterface().store(previous_); }

  // Builds the package in memory as a directory followed by the contents of all entries. Call it
  // before reading any of the names; it returns void because the ASSERT macros need that.
  void AddPackage(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Kovra::pak::DirectoryEntry> entries;
    std::string data;
    for (const auto& [name, bytes] : files) {
      Kovra::pak::DirectoryEntry entry;
      entry.name = name;
      entry.size = static_cast<uint32_t>(bytes.size());
      entries.push_back(entry);
      // Contents are joined in the order of the directory entries. An entry is given only a name
      // and a size here, so this order has to match.
      data += bytes;
    }
    std::string image, error;
    ASSERT_TRUE(Kovra::pak::EncodeDirectory(entries, image, error)) << error;
    // Only the contents go through Scramble at this point; the directory is written just as
    // EncodeDirectory produced it. Scrambling works in place and keeps the length, so the sizes
    // recorded above still hold.
    Kovra::pak::Scramble(data.data(), data.size());
    const std::string name = "p" + std::to_string(count_++) + ".pak";
    dir_.write(name, image + data);
    ASSERT_TRUE(pak_.AddPakFile(dir_.file(name)));
  }

  PakInterface pak_;
  PakInterfaceBase* previous_ = nullptr;
};

TEST_F(XmlInPackage, ReadsEntriesInEveryEncoding) {
  const std::string doc = "<a b=\"\xE9\">t</a>";
  // Entries are stored with backslashes and in lower case, while the lookups below use forward
  // slashes and upper case too, so the test also covers how names are matched. The UTF-16 entry
  // needs the s suffix to keep its zero bytes.
  AddPackage({
      {"xmltest\\plain.xml", doc},
      {"xmltest\\utf8.xml", "\xEF\xBB\xBF<a b=\"\xC3\xA9\">t</a>"},
      {"xmltest\\utf16.xml", "\xFF\xFE<\0a\0 \0b\0=\0\"\0\xE9\0\"\0>\0t\0<\0/\0a\0>\0"s},
  });
  const std::string expected = "<a b=\\x{00E9}>\n\"t\"\n</a>";
  EXPECT_EQ(Render(ParseFile("xmltest/plain.xml")), expected);
  EXPECT_EQ(Render(ParseFile("XMLTEST\\UTF8.XML")), expected);
  EXPECT_EQ(Render(ParseFile("xmltest/utf16.xml")), expected);
}

// Carriage returns right at the start: the probe's character reads skip
// them, and pushing back what it read would land in the middle of the file.
// Reading starts at the first byte whatever the probe did.
TEST_F(XmlInPackage, ProbeRewindsToTheFirstByte) {
  AddPackage({
      {"cr.xml", "<\r\r\ra b=\"1\"/>\r\n"},
      {"crmark.xml", "\xEF\xBB\r\xBF<a/>"},
      {"short.xml", "<"},
  });
  // The carriage returns between "<" and the name are skipped as whitespace, so the element is
  // still called "a".
  EXPECT_EQ(Render(ParseFile("cr.xml")), "<a b=1>\n</a>");
  // Not a mark once the carriage return counts: read byte for unit.
  EXPECT_EQ(Render(ParseFile("crmark.xml")), "\"\\x{00EF}\\x{00BB} \\x{00BF}\"\n<a>\n</a>");
  // The file is shorter than any mark. An empty document ends without an error, so this failure
  // shows that the single "<" was read again after the probe.
  EXPECT_EQ(Render(ParseFile("short.xml")), "!Unexpected End of File @1");
}

}  // namespace
