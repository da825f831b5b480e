// Reading resource manifests into records: ids and paths with the defaults,
// each element's attributes, groups across elements and manifests, the
// encodings, and every error with the line and file it names. Nothing is
// loaded here, so the host answers only whether 3D drawing is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/resources/ResourceHost.h"
#include "framework/resources/ResourceManager.h"
#include "framework/xml/XMLParser.h"
#include "support/TempDir.h"

namespace {

using Kovra::ResourceManager;
using ImageRes = Kovra::ResourceManager::ImageRes;
using SoundRes = Kovra::ResourceManager::SoundRes;
using FontRes = Kovra::ResourceManager::FontRes;

// Stands in for the game behind the manager. The image, sound and font calls hand back an empty
// handle or null, which is enough because a manifest read only fills records. Is3DActive is the
// one answer a test varies.
class ManifestHost final : public Kovra::ResourceHost {
 public:
  Kovra::SharedImageHandle GetSharedImage(const std::string&, const std::string&, bool*) override {
    return Kovra::SharedImageHandle();
  }
  std::unique_ptr<Kovra::DDImage> LoadImageFile(const std::string&, bool) override {
    return nullptr;
  }
  bool Is3DActive() override { return threeD; }
  Kovra::SoundManager* GetSoundManager() override { return nullptr; }
  Kovra::FontHost* GetFontHost() override { return nullptr; }

  // Open to the tests so that a case can choose the mode before a read. It decides whether
  // nobits2d and nobits3d take effect.
  bool threeD = false;
};

// Gives a test its own folder, host and manager, all made anew since gtest builds one fixture
// object per test. Tests that run a table of cases build a further manager for each case instead,
// because an error, once recorded, stays with its manager and would spill into the next case.
class ManifestTest : public ::testing::Test {
 protected:
  // A manifest file holding the body inside its root element, one line after
  // the root's start tag: line k of the body is line k + 1 of the file.
  std::string Write(const std::string& name, const std::string& body) {
    // The loops write the same name again for each case, so a case's file must be read before the
    // next one is written. The full path is returned because the error texts quote the file by the
    // name handed to the manager.
    dir.write(name, "<ResourceManifest>\n" + body + "\n</ResourceManifest>\n");
    return dir.file(name);
  }
  // Reads a manifest of one group "g" holding the element.
  bool ReadOne(const std::string& element) {
    return manager.ParseResourcesFile(
        Write("one.xml", "<Resources id=\"g\">\n" + element + "\n</Resources>"));
  }

  // Looks the id up with find, so that asking for a missing record gives null and adds nothing to
  // the map. The cast relies on imageMap holding ImageRes records and nothing else; the record
  // still belongs to the map and dies with the manager.
  ImageRes* Image(const std::string& id) {
    const auto found = manager.imageMap.find(id);
    return found == manager.imageMap.end() ? nullptr : static_cast<ImageRes*>(found->second.get());
  }
  // Works as Image does, on soundMap; the same id may also stand in the other two maps.
  SoundRes* Sound(const std::string& id) {
    const auto found = manager.soundMap.find(id);
    return found == manager.soundMap.end() ? nullptr : static_cast<SoundRes*>(found->second.get());
  }
  FontRes* Font(const std::string& id) {
    const auto found = manager.fontMap.find(id);
    return found == manager.fontMap.end() ? nullptr : static_cast<FontRes*>(found->second.get());
  }
  // Text as a UTF-16 LE file with its byte-order mark.
  static std::string Utf16Le(const std::u16string& text) {
    // The mark FF FE tells the reader that the low byte of each unit comes first. The loop keeps
    // that order: "Ж" (U+0416) becomes the bytes 16 04. Appending byte by byte also keeps the zero
    // bytes that ASCII characters bring.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  }
  // Gives the ids in the order the group lists its records, whatever their types. Indexing
  // groupMap creates an empty group when the name is unknown, so a check that a group does not
  // exist has to use count on the map instead.
  std::vector<std::string> GroupIds(const std::string& group) {
    std::vector<std::string> ids;
    for (ResourceManager::BaseRes* res : manager.groupMap[group]) ids.push_back(res->id);
    return ids;
  }

  test_support::TempDir dir;
  ManifestHost host;
  // Takes the host's address, so it is declared after the host: it is then built later and
  // destroyed earlier, and the host outlives it.
  ResourceManager manager{&host};
};

// ---- Errors ----------------------------------------------------------------------

TEST_F(ManifestTest, EachErrorNamesItsLineAndFile) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
    int line;  // of the file
  };
  const std::vector<Case> cases = {
      {"no id", "<Resources>\n</Resources>", "No id specified.", 2},
      {"empty id", "\n<Resources id=\"\">\n</Resources>", "No id specified.", 3},
      {"section at group level", "<Group id=\"g\"/>", "Invalid Section 'Group'", 2},
      {"text at group level", "<Resources id=\"g\"/>\nstray words\n<Resources id=\"h\"/>",
       "Element Not Expected 'stray words'", 4},
      {"section in a group", "<Resources id=\"g\">\n\n<Music path=\"a\"/>\n</Resources>",
       "Invalid Section 'Music'", 4},
      {"text in a group", "<Resources id=\"g\">\nloose\n</Resources>",
       "Element Not Expected 'loose'", 4},
      {"child element", "<Resources id=\"g\">\n<Image path=\"a.png\">\n<X/></Image>\n</Resources>",
       "Unexpected element found.", 4},
      {"text inside an element", "<Resources id=\"g\">\n<Sound path=\"a\">hi</Sound>\n</Resources>",
       "Unexpected element found.", 3},
      {"no path", "<Resources id=\"g\">\n<Image id=\"a\"/>\n</Resources>", "No path specified.", 3},
      {"empty path", "<Resources id=\"g\">\n<Font path=\"\"/>\n</Resources>", "No path specified.",
       3},
      {"same file name in two folders",
       "<Resources id=\"g\">\n<Image path=\"images/a.png\"/>\n<Image path=\"other/a.png\"/>\n"
       "</Resources>",
       "Resource already defined.", 4},
      {"same id in two groups",
       "<Resources id=\"g\">\n<Sound path=\"s\" id=\"x\"/>\n</Resources>\n<Resources id=\"h\">\n"
       "<Sound path=\"t\" id=\"x\"/>\n</Resources>",
       "Resource already defined.", 6},
      {"animation type", "<Resources id=\"g\">\n<Image path=\"a\" anim=\"bounce\"/>\n</Resources>",
       "Invalid animation type.", 3},
      {"system font without size",
       "<Resources id=\"g\">\n<Font path=\"!sys:Arial\"/>\n</Resources>",
       "SysFont needs point size", 3},
      {"system font of size 0",
       "<Resources id=\"g\">\n<Font path=\"!sys:Arial\" size=\"0\"/>\n</Resources>",
       "SysFont needs point size", 3},
      {"system font of size -3",
       "<Resources id=\"g\">\n<Font path=\"!sys:Arial\" size=\"-3\"/>\n</Resources>",
       "SysFont needs point size", 3},
      {"system font of no number",
       "<Resources id=\"g\">\n<Font path=\"!sys:Arial\" size=\"big\"/>\n</Resources>",
       "SysFont needs point size", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager for each case: the first error recorded is the one kept, so a shared manager
    // would repeat the text of the first case for all the others.
    ResourceManager reader(&host);
    const std::string file = Write("errors.xml", c.body);
    EXPECT_FALSE(reader.ParseResourcesFile(file));
    EXPECT_TRUE(reader.HadError());
    // Compares the whole text, so the wording, the line and the file are checked together. The
    // manager adds the line and file itself; the table holds just the message in front of them.
    EXPECT_EQ(reader.GetErrorText(),
              c.text + " on Line " + std::to_string(c.line) + " in File '" + file + "'");
    // The parser belongs to a single read and must be gone after a failed one too.
    EXPECT_EQ(reader.xmlParser, nullptr);
  }
}

// Checks what is reported when the first element is not the manifest's root tag, or when the file
// ends before there is one. The files are written directly, since Write would supply the right
// root.
TEST_F(ManifestTest, TheRootMustBeTheManifestTag) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"another root",
       "<?xml version=\"1.0\"?>\n<Manifest>\n<Resources id=\"g\">\n"
       "<Image path=\"a.png\"/>\n</Resources>\n</Manifest>\n",
       "Expecting ResourceManifest tag on Line 2"},
      {"an empty file", "", "Expecting ResourceManifest tag on Line 1"},
      {"only a comment and an instruction", "<!-- nothing -->\n<?editor x?>\n",
       "Expecting ResourceManifest tag on Line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager reader(&host);
    dir.write("root.xml", c.text);
    EXPECT_FALSE(reader.ParseResourcesFile(dir.file("root.xml")));
    EXPECT_EQ(reader.GetErrorText(), c.error + " in File '" + dir.file("root.xml") + "'");
    // Nothing after a wrong root is read.
    EXPECT_TRUE(reader.imageMap.empty());
    EXPECT_EQ(reader.xmlParser, nullptr);
  }
}

// Checks that a syntax error reaches the caller in the XML reader's own words. The expected text
// is not written out but taken from a second parser run over the same file, so rewording the
// reader's messages does not break this test.
TEST_F(ManifestTest, AMalformedFileReportsTheReadersOwnError) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Two of the files break before any root tag is seen. There the reader's error must win over the
  // complaint about a missing ResourceManifest tag.
  const std::vector<Case> cases = {
      {"mismatched end tag", "<ResourceManifest>\n<Resources id=\"g\">\n</Other>\n"},
      {"an end tag before the root", "<!-- c -->\n</y>\n<ResourceManifest/>\n"},
      {"text running to the end before the root", "<!-- nothing -->\nwords\n"},
      {"unclosed end tag in a group",
       "<ResourceManifest>\n<Resources id=\"g\">\n<Image path=\"a\"/>\n</Resources\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("bad.xml", c.text);
    // What the reader says about the file on its own.
    Kovra::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile(dir.file("bad.xml")));
    Kovra::XMLElement element;
    // Runs to the first failure or the end of the file; the elements themselves do not matter. The
    // loop ends the same way in both cases, so HasFailed is asked afterwards.
    while (parser.NextElement(&element)) {
    }
    // Guards the table: a file that the reader accepts would leave no error to compare with.
    ASSERT_TRUE(parser.HasFailed());

    ResourceManager reader(&host);
    EXPECT_FALSE(reader.ParseResourcesFile(dir.file("bad.xml")));
    // The parser keeps its text in wide characters, hence the conversion. Its line number is read
    // after the failure, so the manager must have stopped at the same place for the two texts to
    // agree.
    EXPECT_EQ(reader.GetErrorText(), Kovra::WStringToString(parser.GetErrorText()) + " on Line " +
                                         std::to_string(parser.GetCurrentLineNum()) + " in File '" +
                                         dir.file("bad.xml") + "'");
  }
}

// A file that cannot be opened has no line to name, so this message ends with the path that was
// asked for and lacks the usual line and file ending.
TEST_F(ManifestTest, AMissingFileIsNamedWithoutLineOrFile) {
  const std::string name = dir.file("absent.xml");
  EXPECT_FALSE(manager.ParseResourcesFile(name));
  EXPECT_EQ(manager.GetErrorText(), "Resource file not found: " + name);
  EXPECT_EQ(manager.xmlParser, nullptr);
}

TEST_F(ManifestTest, ReadingStopsAtTheFirstErrorAndKeepsWhatCameBefore) {
  EXPECT_FALSE(manager.ParseResourcesFile(
      Write("stop.xml",
            "<Resources id=\"g\">\n<Image path=\"a.png\"/>\n<Image path=\"b.png\" anim=\"x\"/>\n"
            "<Image path=\"c.png\"/>\n</Resources>\n<Resources id=\"h\">\n<Sound path=\"s\"/>\n"
            "</Resources>")));
  EXPECT_EQ(manager.GetErrorText(),
            "Invalid animation type. on Line 4 in File '" + dir.file("stop.xml") + "'");
  // The record whose own attributes failed stays as far as it was filled.
  EXPECT_EQ(GroupIds("g"), (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(Image("b"), nullptr);
  EXPECT_EQ(Image("b")->path, "b.png");
  EXPECT_EQ(Image("c"), nullptr);
  EXPECT_TRUE(manager.soundMap.empty());
  // Counted on the map directly, because GroupIds would create the very group whose absence is
  // being checked.
  EXPECT_EQ(manager.groupMap.count("h"), 0u);
}

// Both paths give the id "a", so the second image is refused as a duplicate. Unlike a bad
// animation type, this is found before the record is stored: the first image keeps its path and
// variant, and the group lists it once.
TEST_F(ManifestTest, ARecordWhoseCommonPartFailsIsNotKept) {
  EXPECT_FALSE(ReadOne("<Image path=\"a.png\" variant=\"first\"/>\n<Image path=\"b/a.png\"/>"));
  ASSERT_EQ(manager.imageMap.size(), 1u);
  EXPECT_EQ(Image("a")->variant, "first");
  EXPECT_EQ(Image("a")->path, "a.png");
  EXPECT_EQ(GroupIds("g"), std::vector<std::string>{"a"});
}

TEST_F(ManifestTest, AnErrorStandingFromBeforeMakesAGoodManifestFail) {
  // Recorded while no manifest is open. The read that follows returns false because of this error,
  // so the result of ParseResourcesFile tells whether an error stands, not whether this manifest
  // was good.
  manager.Fail("earlier");
  EXPECT_FALSE(ReadOne("<Image path=\"a.png\"/>"));
  // The manifest is read all the same; the error text is the earlier one,
  // without a line, since no manifest was being read then.
  EXPECT_NE(Image("a"), nullptr);
  EXPECT_EQ(manager.GetErrorText(), "earlier");
  // Once a manifest is over, errors carry no line or file either.
  ResourceManager other(&host);
  // The same file, read by a manager without an earlier error, succeeds. This shows that the
  // failure above came from the standing error and not from the manifest.
  EXPECT_TRUE(other.ParseResourcesFile(dir.file("one.xml")));
  other.Fail("later");
  EXPECT_EQ(other.GetErrorText(), "later");
  // The first error is kept and later ones are dropped, so the text names the first cause and not
  // what followed from it.
  other.Fail("not recorded");
  EXPECT_EQ(other.GetErrorText(), "later");
}

// ---- Ids and paths ---------------------------------------------------------------

TEST_F(ManifestTest, IdsAndPathsFollowTheDefaults) {
  struct Case {
    const char* name;
    std::string elements;  // inside the group
    std::string id;
    std::string path;
    bool fromProgram;
  };
  // A default loses one trailing separator if it has one, and a folder is then joined with "/". So
  // "images\" becomes "images" and "menu/back.png" ends as "images/menu/back.png", while "data//"
  // keeps one slash and gives "data//x.png". The prefix "UI/" becomes "UI", so "OK" turns into
  // "UIOK". Paths starting with "!" get the prefix in their id but no folder, and only the exact
  // "!program" sets fromProgram.
  const std::vector<Case> cases = {
      {"file name without folder and extension", "<Image path=\"images/a.png\"/>", "a",
       "images/a.png", false},
      {"only the last extension goes", "<Image path=\"gfx\\a.b.png\"/>", "a.b", "gfx\\a.b.png",
       false},
      {"an id given", "<Image id=\"LOGO\" path=\"a.png\"/>", "LOGO", "a.png", false},
      {"the program's image", "<Image path=\"!program\"/>", "!program", "!program", true},
      {"the program's image by id", "<Image id=\"P\" path=\"!program\"/>", "P", "!program", true},
      {"another bang path", "<Image path=\"!programs\"/>", "!programs", "!programs", false},
      {"the documented example",
       "<SetDefaults path=\"images\\\" idprefix=\"IMAGE_\"/>\n<Image path=\"menu/back.png\"/>",
       "IMAGE_back", "images/menu/back.png", false},
      {"a folder with backslashes",
       "<SetDefaults path=\"data\\images\\\"/>\n<Image path=\"x.png\"/>", "x", "data\\images/x.png",
       false},
      {"a folder without separator", "<SetDefaults path=\"data/images\"/>\n<Image path=\"x.png\"/>",
       "x", "data/images/x.png", false},
      {"only one separator goes", "<SetDefaults path=\"data//\"/>\n<Image path=\"x.png\"/>", "x",
       "data//x.png", false},
      {"a prefix loses one separator",
       "<SetDefaults idprefix=\"UI/\"/>\n<Image id=\"OK\" path=\"x.png\"/>", "UIOK", "x.png",
       false},
      {"bang paths take no default path",
       "<SetDefaults path=\"gfx\" idprefix=\"G_\"/>\n<Image path=\"!canvas\"/>", "G_!canvas",
       "!canvas", false},
      {"a missing attribute keeps its default",
       "<SetDefaults path=\"a\" idprefix=\"P_\"/>\n<SetDefaults idprefix=\"Q_\"/>\n"
       "<Image path=\"x.png\"/>",
       "Q_x", "a/x.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager reader(&host);
    // An assertion and not an expectation, because the lines below take the first record of the
    // map and need one to be there.
    ASSERT_TRUE(reader.ParseResourcesFile(
        Write("ids.xml", "<Resources id=\"g\">\n" + c.elements + "\n</Resources>")))
        << reader.GetErrorText();
    // Exactly one record also shows that SetDefaults leaves no record of its own.
    ASSERT_EQ(reader.imageMap.size(), 1u);
    const auto& res = *reader.imageMap.begin()->second;
    EXPECT_EQ(res.id, c.id);
    // The key and the id inside the record must agree: lookups go by the key, while group listings
    // read the id from the record.
    EXPECT_EQ(reader.imageMap.begin()->first, c.id);
    EXPECT_EQ(res.path, c.path);
    EXPECT_EQ(res.fromProgram, c.fromProgram);
    EXPECT_EQ(res.group, "g");
    EXPECT_EQ(res.type, Kovra::ResType_Image);
  }
}

// A "!sys:" or "!ref:" path serves as the id in full, behind the prefix. The record's path is cut
// only for "!sys:", down to the face name "Arial", while "!ref:title" stays whole; neither takes
// the default folder. An ordinary font file follows the usual rules: big.txt gets the id "F_big"
// and the path "fonts/big.txt".
TEST_F(ManifestTest, FontsWithoutIdAreNamedByTheirWholePath) {
  ASSERT_TRUE(
      ReadOne("<SetDefaults path=\"fonts\" idprefix=\"F_\"/>\n"
              "<Font path=\"!sys:Arial\" size=\"12\"/>\n<Font path=\"!ref:title\"/>\n"
              "<Font path=\"big.txt\"/>"))
      << manager.GetErrorText();
  ASSERT_NE(Font("F_!sys:Arial"), nullptr);
  EXPECT_EQ(Font("F_!sys:Arial")->path, "Arial");
  ASSERT_NE(Font("F_!ref:title"), nullptr);
  EXPECT_EQ(Font("F_!ref:title")->path, "!ref:title");
  ASSERT_NE(Font("F_big"), nullptr);
  EXPECT_EQ(Font("F_big")->path, "fonts/big.txt");
}

// Ids need to be unique within one type only, since each type has its own map. A group mixes the
// types, so the same id can appear in its list more than once.
TEST_F(ManifestTest, IdsOfDifferentTypesDoNotClash) {
  ASSERT_TRUE(
      ReadOne("<Image id=\"click\" path=\"a.png\"/>\n<Sound id=\"click\" path=\"a\"/>\n"
              "<Font id=\"click\" path=\"a.txt\"/>"))
      << manager.GetErrorText();
  EXPECT_NE(Image("click"), nullptr);
  EXPECT_NE(Sound("click"), nullptr);
  EXPECT_NE(Font("click"), nullptr);
  EXPECT_EQ(GroupIds("g"), (std::vector<std::string>{"click", "click", "click"}));
}

// Comparing the whole map shows that nothing is left out or added: the attributes the manager acts
// on, an unknown one such as "custom", and one with an empty value are all there. Entities are
// already resolved, so "&amp;" is stored as "&".
TEST_F(ManifestTest, EveryAttributeIsKeptAsWritten) {
  ASSERT_TRUE(ReadOne("<Image path=\"a.png\" id=\"A\" nopal=\"\" custom=\"Some &amp; Value\"/>"));
  const std::map<std::wstring, std::wstring> expected = {
      {L"path", L"a.png"}, {L"id", L"A"}, {L"nopal", L""}, {L"custom", L"Some & Value"}};
  EXPECT_EQ(Image("A")->attributes, expected);
}

// ---- Element attributes ------------------------------------------------------------

TEST_F(ManifestTest, ImageAttributes) {
  struct Case {
    const char* name;
    std::string attributes;
    // What the host answers during the read, not something the manifest says.
    bool threeD;
    // The one flag that is on by default; nopal turns it off by being present, even as
    // nopal="false".
    bool palletize;
    bool a4r4g4b4;
    bool a8r8g8b8;
    bool ddSurface;
    // Set by nobits in both modes, by nobits3d only when 3D is on, and by nobits2d only when it is
    // off.
    bool purgeBits;
    bool minSubdivide;
    int rows;
    int cols;
    uint32_t alphaColor;
  };
  // Numbers are read as far as they go. The colour is hexadecimal: "12zz" gives 0x12, while "red"
  // has no digit to start with and keeps the default 0xFFFFFF. Rows and cols differ from that: "
  // +3x" gives 3, but text without digits gives 0 and not the default 1. A count too large for an
  // int stops at 2147483647, and a negative one is kept.
  const std::vector<Case> cases = {
      {"defaults", "", false, true, false, false, false, false, false, 1, 1, 0xFFFFFF},
      {"flags count whatever their value",
       "nopal=\"false\" a4r4g4b4=\"0\" a8r8g8b8=\"no\" ddsurface=\"\" minsubdivide=\"x\"", false,
       false, true, true, true, false, true, 1, 1, 0xFFFFFF},
      {"nobits in 2D", "nobits=\"\"", false, true, false, false, false, true, false, 1, 1,
       0xFFFFFF},
      {"nobits in 3D", "nobits=\"\"", true, true, false, false, false, true, false, 1, 1, 0xFFFFFF},
      {"nobits3d in 3D", "nobits3d=\"\"", true, true, false, false, false, true, false, 1, 1,
       0xFFFFFF},
      {"nobits3d in 2D", "nobits3d=\"\"", false, true, false, false, false, false, false, 1, 1,
       0xFFFFFF},
      {"nobits2d in 2D", "nobits2d=\"\"", false, true, false, false, false, true, false, 1, 1,
       0xFFFFFF},
      {"nobits2d in 3D", "nobits2d=\"\"", true, true, false, false, false, false, false, 1, 1,
       0xFFFFFF},
      {"alpha colour", "alphacolor=\"ff8000\"", false, true, false, false, false, false, false, 1,
       1, 0xFF8000},
      {"alpha colour with 0x", "alphacolor=\" 0x00FF00\"", false, true, false, false, false, false,
       false, 1, 1, 0x00FF00},
      {"alpha colour up to a non-digit", "alphacolor=\"12zz\"", false, true, false, false, false,
       false, false, 1, 1, 0x12},
      {"alpha colour that does not read", "alphacolor=\"red\"", false, true, false, false, false,
       false, false, 1, 1, 0xFFFFFF},
      {"rows and cols", "rows=\" +3x\" cols=\"12\"", false, true, false, false, false, false, false,
       3, 12, 0xFFFFFF},
      {"rows and cols without digits", "rows=\"\" cols=\"many\"", false, true, false, false, false,
       false, false, 0, 0, 0xFFFFFF},
      {"negative rows", "rows=\"-2\"", false, true, false, false, false, false, false, -2, 1,
       0xFFFFFF},
      {"rows beyond the int range", "rows=\"99999999999\"", false, true, false, false, false, false,
       false, 2147483647, 1, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the read, because the mode decides purgeBits while the element is being read. The
    // host is shared by all cases, so each one has to set it.
    host.threeD = c.threeD;
    ResourceManager reader(&host);
    ASSERT_TRUE(reader.ParseResourcesFile(
        Write("image.xml", "<Resources id=\"g\">\n<Image path=\"a.png\" " + c.attributes +
                               "/>\n"
                               "</Resources>")))
        << reader.GetErrorText();
    const auto& res = static_cast<const ImageRes&>(*reader.imageMap.at("a"));
    EXPECT_EQ(res.palletize, c.palletize);
    EXPECT_EQ(res.a4r4g4b4, c.a4r4g4b4);
    EXPECT_EQ(res.a8r8g8b8, c.a8r8g8b8);
    EXPECT_EQ(res.ddSurface, c.ddSurface);
    EXPECT_EQ(res.purgeBits, c.purgeBits);
    EXPECT_EQ(res.minSubdivide, c.minSubdivide);
    EXPECT_EQ(res.rows, c.rows);
    EXPECT_EQ(res.cols, c.cols);
    EXPECT_EQ(res.alphaColor, c.alphaColor);
    // Rows and cols alone do not make an animation; without an anim attribute the type stays none.
    EXPECT_EQ(res.animInfo.animType, Kovra::AnimType_None);
  }
}

// The exception for a leading "!" holds for the path attribute alone: alphaimage "!p_" still
// becomes "gfx/!p_". The variant is no file name and gets no folder. An absent alpha file must
// stay empty and not turn into the bare default folder.
TEST_F(ManifestTest, AlphaFilesTakeTheDefaultPathEvenAfterABang) {
  ASSERT_TRUE(
      ReadOne("<SetDefaults path=\"gfx\"/>\n"
              "<Image path=\"!program\" id=\"p\" alphaimage=\"!p_\" alphagrid=\"grid\" "
              "variant=\"hi\"/>\n<Image path=\"b.png\"/>"));
  EXPECT_EQ(Image("p")->alphaImage, "gfx/!p_");
  EXPECT_EQ(Image("p")->alphaGrid, "gfx/grid");
  EXPECT_EQ(Image("p")->variant, "hi");
  EXPECT_EQ(Image("b")->alphaImage, "");
  EXPECT_EQ(Image("b")->alphaGrid, "");
  EXPECT_EQ(Image("b")->variant, "");
}

// Checks the timing worked out from an image's attributes: the number of cels, the delay of each,
// the order of frames and the total length.
TEST_F(ManifestTest, Animations) {
  struct Case {
    const char* name;
    std::string attributes;
    int animType;
    // The delay shared by the cels. A written 0 is raised to 1 and a huge value is cut to 32768.
    // Where the type is none it stays 1, even beside framedelay="5".
    int frameDelay;
    // The larger of rows and cols, not their product: 2 rows by 4 cols give 4. A frame map
    // replaces this with its own length, and ping-pong counts the way back too.
    int numCels;
    // Empty while all cels share frameDelay. With begin or end delays it holds one entry per cel:
    // three cels with delay 5, begin 20 and end 30 give 20, 5, 30.
    std::vector<int> perFrameDelay;
    // Filled from framemap, or built for ping-pong: three frames play as 0, 1, 2, 1, so neither
    // end is shown twice in a row when the cycle repeats.
    std::vector<int> frameMap;
    // The sum of the delays of all cels: 20 + 5 + 30 = 55 with separate delays, or 4 cels of 2 = 8
    // for the ping-pong case. Without an animation it is 0.
    int totalAnimTime;
  };
  // List entries that hold no number read as 0. In a frame map this stands, so "2," means frames 2
  // and 0 and two cels. In a list of delays a 0 falls back to framedelay, as do cels the list does
  // not reach, so an empty list over two cels with framedelay 7 gives 7 and 7. The limits cut huge
  // input before the total is formed: 32768 for 2 cels is 65536.
  const std::vector<Case> cases = {
      {"the larger of cols",
       "anim=\"loop\" rows=\"2\" cols=\"4\"",
       Kovra::AnimType_Loop,
       1,
       4,
       {},
       {},
       4},
      {"the larger of rows",
       "anim=\"once\" rows=\"3\" cols=\"1\"",
       Kovra::AnimType_Once,
       1,
       3,
       {},
       {},
       3},
      {"letter case",
       "anim=\"PINGPONG\" cols=\"3\" framedelay=\"2\"",
       Kovra::AnimType_PingPong,
       2,
       4,
       {},
       {0, 1, 2, 1},
       8},
      {"mixed case loop", "anim=\"LoOp\" cols=\"2\"", Kovra::AnimType_Loop, 1, 2, {}, {}, 2},
      {"none reads no delays",
       "anim=\"None\" cols=\"3\" framedelay=\"5\" framemap=\"0,1\"",
       Kovra::AnimType_None,
       1,
       1,
       {},
       {},
       0},
      {"no anim reads no delays",
       "cols=\"3\" framedelay=\"5\"",
       Kovra::AnimType_None,
       1,
       1,
       {},
       {},
       0},
      {"begin and end delays",
       "anim=\"loop\" cols=\"3\" framedelay=\"5\" begindelay=\"20\" "
       "enddelay=\"30\"",
       Kovra::AnimType_Loop,
       5,
       3,
       {20, 5, 30},
       {},
       55},
      {"per-frame delays",
       "anim=\"once\" cols=\"3\" perframedelay=\"3, 4,5\"",
       Kovra::AnimType_Once,
       1,
       3,
       {3, 4, 5},
       {},
       12},
      {"an empty per-frame list gives one 0",
       "anim=\"loop\" cols=\"2\" framedelay=\"7\" "
       "perframedelay=\"\"",
       Kovra::AnimType_Loop,
       7,
       2,
       {7, 7},
       {},
       14},
      {"a frame map",
       "anim=\"loop\" cols=\"3\" framemap=\"0,2,1,2\"",
       Kovra::AnimType_Loop,
       1,
       4,
       {},
       {0, 2, 1, 2},
       4},
      {"a trailing comma",
       "anim=\"loop\" cols=\"3\" framemap=\"2,\"",
       Kovra::AnimType_Loop,
       1,
       2,
       {},
       {2, 0},
       2},
      {"a delay of 0", "anim=\"loop\" framedelay=\"0\"", Kovra::AnimType_Loop, 1, 1, {}, {}, 1},
      {"delays beyond reason are cut",
       "anim=\"loop\" cols=\"2\" framedelay=\"2000000000\"",
       Kovra::AnimType_Loop,
       32768,
       2,
       {},
       {},
       65536},
      {"cel counts beyond reason are cut",
       "anim=\"loop\" rows=\"2000000000\"",
       Kovra::AnimType_Loop,
       1,
       16384,
       {},
       {},
       16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager reader(&host);
    ASSERT_TRUE(reader.ParseResourcesFile(
        Write("anim.xml", "<Resources id=\"g\">\n<Image path=\"a.png\" " + c.attributes +
                              "/>\n"
                              "</Resources>")))
        << reader.GetErrorText();
    const Kovra::AnimInfo& anim = static_cast<const ImageRes&>(*reader.imageMap.at("a")).animInfo;
    EXPECT_EQ(anim.animType, c.animType);
    EXPECT_EQ(anim.frameDelay, c.frameDelay);
    EXPECT_EQ(anim.numCels, c.numCels);
    EXPECT_EQ(anim.perFrameDelay, c.perFrameDelay);
    EXPECT_EQ(anim.frameMap, c.frameMap);
    EXPECT_EQ(anim.totalAnimTime, c.totalAnimTime);
  }
}

// Checks volume and pan, which treat bad input differently. Volume falls back to -1 when it is
// negative, not a number or unreadable; pan reads the digits it finds, so "12px" gives 12 and
// "left" gives 0.
TEST_F(ManifestTest, SoundAttributes) {
  struct Case {
    std::string attributes;
    double volume;
    int pan;
  };
  // A volume of 0 must stay apart from -1, the value of a sound that gives no volume at all.
  const std::vector<Case> cases = {
      {"", -1.0, 0},
      {"volume=\"0\"", 0.0, 0},
      {"volume=\"0.5\" pan=\"-300\"", 0.5, -300},
      {"volume=\" 1e-1\"", 0.1, 0},
      {"volume=\"-0.2\"", -1.0, 0},
      {"volume=\"loud\"", -1.0, 0},
      {"volume=\"nan\"", -1.0, 0},
      {"pan=\"12px\"", -1.0, 12},
      {"pan=\"left\"", -1.0, 0},
      {"pan=\"+7\"", -1.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ResourceManager reader(&host);
    ASSERT_TRUE(reader.ParseResourcesFile(
        Write("sound.xml", "<Resources id=\"g\">\n<Sound path=\"sfx/boom\" " + c.attributes +
                               "/>\n"
                               "</Resources>")))
        << reader.GetErrorText();
    // The id comes from the file name "boom", as the cases give none; the folder remains in the
    // path.
    const auto& res = static_cast<const SoundRes&>(*reader.soundMap.at("boom"));
    EXPECT_DOUBLE_EQ(res.volume, c.volume);
    EXPECT_EQ(res.pan, c.pan);
    // Reading assigns no sound number; it stays at -1 because nothing is loaded here.
    EXPECT_EQ(res.soundId, -1);
    EXPECT_EQ(res.path, "sfx/boom");
  }
}

// Checks how the start of the path selects the kind of font and with it which attributes count.
// Size, bold, italic and underline are read for "!sys:" fonts alone; image and tags are kept for
// the other kinds as well.
TEST_F(ManifestTest, FontForms) {
  struct Case {
    std::string attributes;
    bool sysFont;
    std::string path;
    int size;
    bool bold;
    bool italic;
    bool underline;
    std::string image;
    std::string tags;
  };
  // Read after SetDefaults path="gfx".
  const std::vector<Case> cases = {
      {"path=\"!sys:Arial\" size=\"12\"", true, "Arial", 12, false, false, false, "", ""},
      {"path=\"!sys:Liberation Mono\" size=\" 9pt\" bold=\"no\" italic=\"\" underline=\"0\"", true,
       "Liberation Mono", 9, true, true, true, "", ""},
      {"path=\"!SYS:Arial\" bold=\"\"", false, "!SYS:Arial", 0, false, false, false, "", ""},
      {"path=\"!ref:title\" tags=\"bold, shadow\"", false, "!ref:title", 0, false, false, false, "",
       "bold, shadow"},
      {"path=\"widths.txt\" image=\"strip.png\"", false, "gfx/widths.txt", 0, false, false, false,
       "strip.png", ""},
      {"path=\"big.txt\" size=\"40\" bold=\"\"", false, "gfx/big.txt", 0, false, false, false, "",
       ""},
      {"path=\"!sys:Arial\" size=\"10\" image=\"i.png\" tags=\"x\"", true, "Arial", 10, false,
       false, false, "i.png", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ResourceManager reader(&host);
    ASSERT_TRUE(reader.ParseResourcesFile(
        Write("font.xml", "<Resources id=\"g\">\n<SetDefaults path=\"gfx\"/>\n<Font id=\"f\" " +
                              c.attributes + "/>\n</Resources>")))
        << reader.GetErrorText();
    // Found under "f", the id given in the element, since the defaults used here set a folder but
    // no prefix.
    const auto& res = static_cast<const FontRes&>(*reader.fontMap.at("f"));
    EXPECT_EQ(res.sysFont, c.sysFont);
    // "!sys:" must be in lower case: "!SYS:Arial" is kept whole as an ordinary "!" path and its
    // bold is ignored.
    EXPECT_EQ(res.path, c.path);
    EXPECT_EQ(res.size, c.size);
    EXPECT_EQ(res.bold, c.bold);
    EXPECT_EQ(res.italic, c.italic);
    EXPECT_EQ(res.underline, c.underline);
    // Kept as written: the default folder goes before the widths file, giving "gfx/widths.txt",
    // but not before its image, unlike the alpha files of an image.
    EXPECT_EQ(res.imagePath, c.image);
    EXPECT_EQ(res.tags, c.tags);
    EXPECT_EQ(res.font, nullptr);
  }
}

// ---- Names beyond Latin-1 ------------------------------------------------------------

// Every name the manifest gives (paths, ids, alpha files, variants, font
// images, defaults, group ids) holding a character above U+00FF is converted
// as the system's wide file names are, to Windows-1251, or the record is
// refused naming it: none becomes empty.
TEST_F(ManifestTest, NamesBeyondLatin1AreConvertedToWindows1251OrRefused) {
  using Field = std::function<std::string(const ResourceManager&)>;
  // Makes a function that later fetches one string member of an image. It captures by value, as it
  // runs long after this call, on a manager that does not exist yet. For a missing record it
  // returns a text naming the id, so that the comparison fails readably instead of following the
  // end iterator.
  const auto image = [](const char* id, std::string ImageRes::*member) -> Field {
    return [id, member](const ResourceManager& m) {
      const auto found = m.imageMap.find(id);
      return found == m.imageMap.end() ? std::string("(no image ") + id + ")"
                                       : static_cast<const ImageRes&>(*found->second).*member;
    };
  };
  // Serves sounds and fonts alike: the map is passed as a member pointer, and the path can be read
  // through the stored record without a cast.
  const auto path_of = [](const ResourceManager::ResMap ResourceManager::*map,
                          const char* id) -> Field {
    return [map, id](const ResourceManager& m) {
      const auto found = (m.*map).find(id);
      return found == (m.*map).end() ? std::string("(no record ") + id + ")" : found->second->path;
    };
  };
  // Uses find, since indexing could add a group and is not possible on a const map. A ";" follows
  // each id, so "a;" means exactly one record.
  const auto group_ids = [](const char* group) -> Field {
    return [group](const ResourceManager& m) {
      const auto found = m.groupMap.find(group);
      if (found == m.groupMap.end()) return std::string("(no group ") + group + ")";
      std::string ids;
      for (const ResourceManager::BaseRes* res : found->second) ids += res->id + ";";
      return ids;
    };
  };
  struct Case {
    const char* name;
    std::u16string body;   // line 2 of the manifest
    Field field;           // the name read, when the manifest reads
    // In an error, characters that have a Windows-1251 form appear as that byte and the others as
    // "?". The path "Єø" is therefore named as the byte AA followed by "?".
    std::string expected;  // that name, or the error before its line and file
    // When false, field is null and must not be called, so the loop compares the error text
    // instead.
    bool reads;
  };
  // "Жук" and the other Cyrillic words have Windows-1251 forms; "中"
  // (U+4E2D) and "ø" have none.
  const std::vector<Case> cases = {
      {"image path", u"<Resources id=\"g\"><Image path=\"Жук.png\"/></Resources>",
       image("\xC6\xF3\xEA", &ImageRes::path), "\xC6\xF3\xEA.png", true},
      {"image path with a character without an 8-bit form",
       u"<Resources id=\"g\"><Image path=\"Єø\"/></Resources>", nullptr,
       "Invalid character in Image path '\xAA?'", false},
      {"image id", u"<Resources id=\"g\"><Image id=\"Ж\" path=\"a.png\"/></Resources>",
       image("\xC6", &ImageRes::path), "a.png", true},
      {"image id without an 8-bit form",
       u"<Resources id=\"g\"><Image id=\"中\" path=\"a.png\"/></Resources>", nullptr,
       "Invalid character in Image id '?'", false},
      {"alpha image",
       u"<Resources id=\"g\"><Image path=\"a.png\" alphaimage=\"Жa.png\"/></Resources>",
       image("a", &ImageRes::alphaImage),
       "\xC6"
       "a.png",
       true},
      {"alpha image without an 8-bit form",
       u"<Resources id=\"g\"><Image path=\"a.png\" alphaimage=\"中.png\"/></Resources>", nullptr,
       "Invalid character in Image alphaimage '?.png'", false},
      {"alpha grid",
       u"<Resources id=\"g\"><Image path=\"a.png\" alphagrid=\"Жa.png\"/></Resources>",
       image("a", &ImageRes::alphaGrid),
       "\xC6"
       "a.png",
       true},
      {"alpha grid without an 8-bit form",
       u"<Resources id=\"g\"><Image path=\"a.png\" alphagrid=\"中.png\"/></Resources>", nullptr,
       "Invalid character in Image alphagrid '?.png'", false},
      {"variant", u"<Resources id=\"g\"><Image path=\"a.png\" variant=\"Ж\"/></Resources>",
       image("a", &ImageRes::variant), "\xC6", true},
      {"variant without an 8-bit form",
       u"<Resources id=\"g\"><Image path=\"a.png\" variant=\"中\"/></Resources>", nullptr,
       "Invalid character in Image variant '?'", false},
      {"sound path", u"<Resources id=\"g\"><Sound path=\"Звук.ogg\"/></Resources>",
       path_of(&ResourceManager::soundMap, "\xC7\xE2\xF3\xEA"), "\xC7\xE2\xF3\xEA.ogg", true},
      {"sound path without an 8-bit form",
       u"<Resources id=\"g\"><Sound path=\"中.ogg\"/></Resources>", nullptr,
       "Invalid character in Sound path '?.ogg'", false},
      {"font path", u"<Resources id=\"g\"><Font path=\"Шрифт.txt\"/></Resources>",
       path_of(&ResourceManager::fontMap, "\xD8\xF0\xE8\xF4\xF2"), "\xD8\xF0\xE8\xF4\xF2.txt",
       true},
      {"system font face without an 8-bit form",
       u"<Resources id=\"g\"><Font path=\"!sys:中\" size=\"12\"/></Resources>", nullptr,
       "Invalid character in Font path '!sys:?'", false},
      {"font image without an 8-bit form",
       u"<Resources id=\"g\"><Font path=\"w.txt\" image=\"中.png\"/></Resources>", nullptr,
       "Invalid character in Font image '?.png'", false},
      {"default path",
       u"<Resources id=\"g\"><SetDefaults path=\"Папка\"/><Image path=\"a.png\"/></Resources>",
       image("a", &ImageRes::path), "\xCF\xE0\xEF\xEA\xE0/a.png", true},
      {"default path without an 8-bit form",
       u"<Resources id=\"g\"><SetDefaults path=\"中\"/><Image path=\"a.png\"/></Resources>",
       nullptr, "Invalid character in SetDefaults path '?'", false},
      {"default id prefix",
       u"<Resources id=\"g\"><SetDefaults idprefix=\"Ж_\"/><Image path=\"a.png\"/></Resources>",
       image("\xC6_a", &ImageRes::path), "a.png", true},
      {"default id prefix without an 8-bit form",
       u"<Resources id=\"g\"><SetDefaults idprefix=\"中\"/><Image path=\"a.png\"/></Resources>",
       nullptr, "Invalid character in SetDefaults idprefix '?'", false},
      {"group id", u"<Resources id=\"Ж\"><Image path=\"a.png\"/></Resources>", group_ids("\xC6"),
       "a;", true},
      {"group id without an 8-bit form",
       u"<Resources id=\"中\"><Image path=\"a.png\"/></Resources>", nullptr,
       "Invalid character in Resources id '?'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("wide.xml", Utf16Le(u"<ResourceManifest>\n" + c.body + u"\n</ResourceManifest>\n"));
    ResourceManager reader(&host);
    const bool read = reader.ParseResourcesFile(dir.file("wide.xml"));
    EXPECT_EQ(read, c.reads) << reader.GetErrorText();
    if (c.reads) {
      EXPECT_EQ(c.field(reader), c.expected);
    } else {
      EXPECT_EQ(reader.GetErrorText(),
                c.expected + " on Line 2 in File '" + dir.file("wide.xml") + "'");
    }
    // Checked after a refused manifest too, because records stored before the error remain in the
    // maps.
    for (const auto* map : {&reader.imageMap, &reader.soundMap, &reader.fontMap}) {
      for (const auto& [id, res] : *map) {
        EXPECT_FALSE(id.empty());
        EXPECT_FALSE(res->path.empty()) << id;
      }
    }
  }
}

// ---- Groups, defaults and manifests -------------------------------------------------

TEST_F(ManifestTest, GroupsJoinAcrossElementsAndManifestsInReadingOrder) {
  // The group "menu" opens twice in this file, with "game" between, and once more in the next. Its
  // records must line up as a, c, e, so opening a known group again appends to it. The records are
  // of different types, so the order is kept across types as well.
  ASSERT_TRUE(manager.ParseResourcesFile(
      Write("first.xml",
            "<Resources id=\"menu\">\n<Image path=\"a.png\"/>\n</Resources>\n"
            "<Resources id=\"game\">\n<Sound path=\"b\"/>\n</Resources>\n"
            "<Resources id=\"menu\">\n<Font path=\"c.txt\"/>\n</Resources>")))
      << manager.GetErrorText();
  ASSERT_TRUE(manager.ParseResourcesFile(
      Write("second.xml",
            "<Resources id=\"game\">\n<Image path=\"d.png\"/>\n</Resources>\n"
            "<Resources id=\"menu\">\n<Sound path=\"e\"/>\n</Resources>")))
      << manager.GetErrorText();
  EXPECT_EQ(GroupIds("menu"), (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(GroupIds("game"), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(Sound("e")->group, "menu");
  EXPECT_EQ(Image("d")->group, "game");
  EXPECT_FALSE(manager.HadError());
}

// Defaults belong to the manager, not to a group or a file: those set in the first group still
// apply to the second and to the next manifest.
TEST_F(ManifestTest, DefaultsCarryOverGroupsAndManifests) {
  ASSERT_TRUE(manager.ParseResourcesFile(
      Write("first.xml",
            "<Resources id=\"a\">\n<SetDefaults path=\"gfx\" idprefix=\"IMG_\"/>\n"
            "<Image path=\"x.png\"/>\n</Resources>\n<Resources id=\"b\">\n"
            "<Image path=\"y.png\"/>\n</Resources>")));
  // z.png stands before the new SetDefaults and still gets "gfx/", so a change affects just the
  // elements after it. The new folder leaves the prefix as it was, hence "IMG_pop".
  ASSERT_TRUE(manager.ParseResourcesFile(
      Write("second.xml",
            "<Resources id=\"c\">\n<Image path=\"z.png\"/>\n"
            "<SetDefaults path=\"sfx\\\"/>\n<Sound path=\"pop\"/>\n</Resources>")));
  EXPECT_EQ(Image("IMG_x")->path, "gfx/x.png");
  EXPECT_EQ(Image("IMG_y")->path, "gfx/y.png");
  EXPECT_EQ(Image("IMG_z")->path, "gfx/z.png");
  EXPECT_EQ(Sound("IMG_pop")->path, "sfx/pop");
  // The folder is stored ready for joining: the written "sfx\" has lost its backslash and gained
  // "/".
  EXPECT_EQ(manager.defaultPath, "sfx/");
  EXPECT_EQ(manager.defaultIdPrefix, "IMG_");
}

TEST_F(ManifestTest, ASecondManifestRepeatingAnIdNamesTheSecondFile) {
  ASSERT_TRUE(manager.ParseResourcesFile(
      Write("first.xml", "<Resources id=\"a\">\n<Image path=\"x.png\"/>\n</Resources>")));
  EXPECT_FALSE(manager.ParseResourcesFile(
      Write("second.xml",
            "<Resources id=\"b\">\n<Sound path=\"x\"/>\n<Image path=\"x.png\"/>\n"
            "</Resources>")));
  EXPECT_EQ(manager.GetErrorText(),
            "Resource already defined. on Line 4 in File '" + dir.file("second.xml") + "'");
  // The earlier image keeps its group, and the refused one does not enter "b", which lists the
  // sound alone.
  EXPECT_EQ(Image("x")->group, "a");
  EXPECT_EQ(GroupIds("b"), std::vector<std::string>{"x"});
}

// The closing root tag does not end the read, so a group placed after it counts as usual. The file
// is written directly because Write would put everything inside the root. It also shows that a
// declaration, comments and instructions are passed over, both before the root and within a group.
TEST_F(ManifestTest, GroupsAfterTheClosingRootTagAreReadAsWell) {
  dir.write("after.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- the game's resources -->\n"
            "<ResourceManifest>\n  <Resources id=\"a\">\n    <?editor keep?>\n"
            "    <Image path=\"x.png\" />\n  </Resources>\n</ResourceManifest>\n"
            "<Resources id=\"b\"><Sound path=\"y\"/></Resources>\n");
  ASSERT_TRUE(manager.ParseResourcesFile(dir.file("after.xml"))) << manager.GetErrorText();
  EXPECT_EQ(GroupIds("a"), std::vector<std::string>{"x"});
  EXPECT_EQ(GroupIds("b"), std::vector<std::string>{"y"});
}

TEST_F(ManifestTest, EncodingsOfTheFile) {
  // "Über" as the id: one character above ASCII that 8-bit text keeps.
  const std::u16string text =
      u"<ResourceManifest>\n<Resources id=\"g\">\n<Image id=\"\u00DCber\" path=\"a.png\"/>\n"
      u"<Bad/>\n</Resources>\n</ResourceManifest>\n";
  // Each form starts with its own byte-order mark, as the text has no XML declaration to name an
  // encoding.
  std::string utf8 = "\xEF\xBB\xBF";
  std::string le = "\xFF\xFE";
  std::string be = "\xFE\xFF";
  for (char16_t unit : text) {
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
    } else {
      // Two bytes suffice here, as "Ü" (U+00DC) is the one character above ASCII: 0xC0 with 0xDC
      // >> 6 = 3 gives C3, and 0x80 with the low six bits 1C gives 9C. Characters from U+0800 on
      // would need a longer form.
      utf8 += static_cast<char>(0xC0 | unit >> 6);
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit & 0xFF);
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {{"UTF-8", utf8}, {"UTF-16 LE", le}, {"UTF-16 BE", be}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("encoded.xml", c.bytes);
    ResourceManager reader(&host);
    EXPECT_FALSE(reader.ParseResourcesFile(dir.file("encoded.xml")));
    EXPECT_EQ(reader.GetErrorText(),
              "Invalid Section 'Bad' on Line 4 in File '" + dir.file("encoded.xml") + "'");
    ASSERT_EQ(reader.imageMap.size(), 1u);
    // The id ends as the single byte DC in all three cases. The literal is split because a hex
    // escape takes in all hex digits that follow, and "b" and "e" are such digits.
    EXPECT_EQ(reader.imageMap.begin()->first,
              "\xDC"
              "ber");
  }
}

}  // namespace
