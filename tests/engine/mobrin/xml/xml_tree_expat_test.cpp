// Random trees (quotes, markup characters, ampersands and references, line
// ends, tabs, runs of spaces, Cyrillic and characters beyond the code page)
// are saved in both encodings; the saved file must load back into the same
// tree, and expat must read it as well-formed XML giving the same names,
// attribute values and texts.
#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "halvo/mobrin/xml/Xml.h"
#include "platform/text.h"
#include "support/ExpatCp1251.h"
#include "support/TempDir.h"

using halvo::mobrin::xml::Attribute;
using halvo::mobrin::xml::Document;
using halvo::mobrin::xml::Node;
using halvo::mobrin::xml::NodePtr;
using test_support::TempDir;

namespace {

// ---- random trees ----------------------------------------------------------------------

const std::vector<std::wstring> kCommonPieces = {
    L"a",
    L"Z",
    L"7",
    L" ",
    L"  ",
    L"\"",
    L"'",
    L"<",
    L">",
    L"&",
    L"&amp;",
    L"&lt;",
    L"&#10;",
    L"&cr;",
    L"\n",
    L"\r\n",
    L"\t",
    L"]]>",
    L"/",
    L"=",
    L"?>",
    L"<!--",
    L"\x0416\x0443\x043A",
    L"\x0451",
    L"\x2014",
    L"\x20AC",
    L"\xA0",
    L"\x4E2D",
    L"\xD83D\xDE00",
};
// Only UTF-8 holds these; windows-1251 has no byte for them and they are
// below U+0100, so no reference can stand in for them either.
const std::vector<std::wstring> kUtf8Pieces = {L"\x00E9", L"\x00FF"};

// windows-1251 names: "жук", "Я", "имя".
const std::vector<std::string> kElementNames = {"a",   "item",         "B",   "x1", "node_2", "n.m",
                                                "q-r", "\xE6\xF3\xEA", "\xDF"};
const std::vector<std::string> kAttributeNames = {"id",           "v",   "alpha", "al", "Z",
                                                  "\xE8\xEC\xFF", "x-y", "_"};

class TreeMaker {
 public:
  TreeMaker(uint32_t seed, bool utf8) : rng_(seed), utf8_(utf8) {}

  NodePtr make(int depth) {
    auto node = std::make_shared<Node>();
    node->name = pick(kElementNames);
    for (int n = below(4); n > 0; --n) node->attributes.emplace(pick(kAttributeNames), value());
    if (depth < 4)
      for (int n = below(4); n > 0; --n) node->children.push_back(make(depth + 1));
    if (below(2) == 0) node->text = value();
    return node;
  }

 private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[rng_() % list.size()];
  }
  std::wstring value() {
    std::wstring text;
    for (int n = below(7); n > 0; --n) {
      if (utf8_ && below(6) == 0)
        text += pick(kUtf8Pieces);
      else
        text += pick(kCommonPieces);
    }
    return text;
  }

  std::mt19937 rng_;
  bool utf8_;
};

void ExpectSameTree(const Node& expected, const Node& actual, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.text, expected.text);
  std::vector<std::pair<std::string, std::wstring>> a, b;
  for (const Attribute& x : expected.attributes) a.emplace_back(x.name(), x.value());
  for (const Attribute& x : actual.attributes) b.emplace_back(x.name(), x.value());
  EXPECT_EQ(b, a);
  ASSERT_EQ(actual.children.size(), expected.children.size());
  for (size_t i = 0; i < expected.children.size(); ++i)
    ExpectSameTree(*expected.children[i], *actual.children[i], where + "/" + expected.name);
}

// ---- the same file through expat -----------------------------------------------------

struct ExpatNode {
  std::string name;  // windows-1251, as the tree keeps names
  std::map<std::string, std::wstring> attributes;
  // Character data after the last child (all of it when there is none):
  // where the saved layout puts the text.
  std::string tail;
  std::vector<ExpatNode> children;
};

struct ExpatBuild {
  std::vector<ExpatNode> open;
  std::vector<ExpatNode> roots;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* build = static_cast<ExpatBuild*>(data);
  if (!build->open.empty()) build->open.back().tail.clear();
  ExpatNode node;
  node.name = platform::utf8_to_cp1251(name);
  for (const XML_Char** a = attributes; *a != nullptr; a += 2)
    node.attributes[platform::utf8_to_cp1251(a[0])] = platform::utf8_to_utf16(a[1]);
  build->open.push_back(std::move(node));
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* build = static_cast<ExpatBuild*>(data);
  ExpatNode node = std::move(build->open.back());
  build->open.pop_back();
  if (build->open.empty())
    build->roots.push_back(std::move(node));
  else
    build->open.back().children.push_back(std::move(node));
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* build = static_cast<ExpatBuild*>(data);
  if (!build->open.empty()) build->open.back().tail.append(text, static_cast<size_t>(length));
}

bool ParseWithExpat(const std::string& bytes, ExpatBuild& build, std::string& error) {
  XML_Parser parser = expat_cp1251::make_parser();
  XML_SetUserData(parser, &build);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  const bool ok =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok)
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  return ok;
}

void ExpectExpatSees(const Node& expected, const ExpatNode& actual, int depth,
                     const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(actual.name, expected.name);
  std::map<std::string, std::wstring> attributes;
  for (const Attribute& a : expected.attributes) attributes[a.name()] = a.value();
  EXPECT_EQ(actual.attributes, attributes);
  // The layout around the text: a line end (CR LF reads as LF) and the
  // indentation before it, a line end and the closing indentation after.
  std::string tail;
  if (!expected.children.empty() || !expected.text.empty()) {
    if (!expected.text.empty())
      tail += "\n" + std::string(2 * (depth + 1), ' ') + platform::utf16_to_utf8(expected.text);
    tail += "\n" + std::string(2 * depth, ' ');
  }
  EXPECT_EQ(actual.tail, tail);
  ASSERT_EQ(actual.children.size(), expected.children.size());
  for (size_t i = 0; i < expected.children.size(); ++i)
    ExpectExpatSees(*expected.children[i], actual.children[i], depth + 1,
                    where + "/" + expected.name);
}

TEST(XmlTreeExpatTest, RandomTreesSurviveSaveAndLoadAndAreWellFormed) {
  TempDir dir;
  const std::string path = dir.file("random.xml");
  for (int encoding : {Document::windows_1251, Document::utf8}) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE("encoding " + std::to_string(encoding) + " seed " + std::to_string(seed));
      TreeMaker maker(seed, encoding == Document::utf8);
      Document doc;
      doc.set_encoding(encoding);
      doc.top_nodes().push_back(maker.make(0));
      ASSERT_TRUE(doc.save(path));

      Document back;
      ASSERT_TRUE(back.load(path));
      EXPECT_EQ(back.encoding(), encoding);
      ASSERT_EQ(back.top_nodes().size(), 1u);
      ExpectSameTree(*doc.top_nodes()[0], *back.top_nodes()[0], "");

      const std::string bytes = dir.read("random.xml");
      ExpatBuild build;
      std::string error;
      ASSERT_TRUE(ParseWithExpat(bytes, build, error)) << error << "\n" << bytes;
      ASSERT_EQ(build.roots.size(), 1u);
      ExpectExpatSees(*doc.top_nodes()[0], build.roots[0], 0, "");
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << bytes;
        return;
      }
    }
  }
}

}  // namespace
