// Configuration files and values: the file format written byte for byte and
// read back, the text conversions and their errors, the declared values and
// their fallbacks, and the start-up sequence over real files in a temporary
// program folder and product folder.
#include <expat.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/ExpatCp1251.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;

// Values a game would declare: two of the user configuration and one of the
// application configuration besides the engine's own.
m::UserConfigValue<bool> sound_on("options/@sound_on", true);
// A declared global value is part of the configuration in this whole test program, even in tests
// that do not name it: a fresh user file gains music_volume="70" from this line. The default also
// stands in when the stored text is no unsigned number.
m::UserConfigValue<unsigned int> music_volume("options/@music_volume", 70);
// This one joins the application configuration, so the file written on a fresh install holds a
// test section with title="Orlen". Declaring another value here would change the bytes
// FreshInstallCopiesTheFallbackUserFileWithEveryKey expects, and would make the file in
// CompleteApplicationFileIsNotRewritten incomplete.
m::ConfigValueReadOnly<std::string> title("test/@title", "Orlen");

bool exists(const std::string& path) { return platform::fs::attributes(path).has_value(); }

// expat's verdict on a document: empty when well-formed, else its error.
std::string expat_error(const std::string& bytes) {
  // Windows-1251 is not among the encodings expat knows by itself, so the parser comes from the
  // support header instead of a plain XML_ParserCreate.
  XML_Parser parser = expat_cp1251::make_parser();
  std::string error;
  // The last argument marks this buffer as the end of the document; without it an element left
  // open would count as input still to come, not as an error.
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_ERROR)
    error = XML_ErrorString(XML_GetErrorCode(parser));
  // The error code lives in the parser, so it is read and its text copied into the string before
  // the parser is freed.
  XML_ParserFree(parser);
  return error;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens a section into name and text pairs in stored order, repeated names included, so that
// one comparison checks order, duplicates and values together.
Pairs texts(const m::Config::Section& section) {
  Pairs out;
  for (const auto& [name, attribute] : section) out.emplace_back(name, attribute.text());
  return out;
}

// A fresh temporary folder for each test, with the program in bin/ and the
// user's data folder in xdg/; the log lies beside the program as prog.log.
class ConfigTest : public ::testing::Test {
 protected:
  // Builds the surroundings from the outside in: the folder, then the program's path, then the
  // environment, and after those the resets of what is derived from them. Moving a reset ahead of
  // its source could leave a path or a log of the previous test in use.
  void SetUp() override {
    program_folder = dir.file("bin/");
    ASSERT_TRUE(halvo::create_directories(program_folder.c_str()));
    // No program file of this name has to exist. The name alone gives prog.log for the log and
    // prog_user.cfg.xml for a user file without a configured name.
    platform::fs::set_module_path_for_tests(program_folder + "prog");
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
    // The text is copied before setenv below, which may invalidate the pointer getenv returned.
    // The separate flag tells a variable that was unset from one set to an empty text, so TearDown
    // can restore either.
    const char* old = getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    if (had_xdg) old_xdg = old;
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    // Follows the change of XDG_DATA_HOME, so that the product folder is worked out from the
    // temporary folder and not from the real user's.
    m::detail::reset_paths_for_tests();
    // Both configurations are shared by the whole process. They are emptied here and again in
    // TearDown, because a pair left behind would be read as a stored value by the next test.
    m::app_config()->clear();
    m::user_config()->clear();
  }

  // Runs before the fixture's members are destroyed, so the temporary folder still exists while
  // the log is flushed and the shared state is put back.
  void TearDown() override {
    m::app_config()->clear();
    m::user_config()->clear();
    // FreshInstallCopiesTheFallbackUserFileWithEveryKey lowers this default to 0.01, while
    // ValueThatDoesNotConvertIsLoggedAndDefaulted expects 0.032. Restoring it keeps the two
    // independent of the order they run in.
    m::set_default_dt(0.032f);
    m::detail::reset_paths_for_tests();
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    halvo::default_log_stream()->flush();
    halvo::detail::reset_logging_for_tests();
    halvo::set_log_limit(7, -2147483647);
    platform::fs::set_module_path_for_tests("");
  }

  // Tests that look into the log call this first, before the code under test has anything to
  // report.
  void enable_log() { dir.write("bin/prog.log.ini", "[!] * [*] *\n"); }
  std::string log_text() {
    // Lines may still sit in the stream's buffer, so it is flushed before the file is read. With
    // no log file the result is an empty text, and a search in it fails as an ordinary
    // expectation.
    halvo::default_log_stream()->flush();
    return exists(dir.file("bin/prog.log")) ? dir.read("bin/prog.log") : std::string();
  }

  test_support::TempDir dir;
  std::string program_folder;
  bool had_xdg = false;
  std::string old_xdg;
};

// What a saved file begins with, whatever encoding mark or line ends the loaded file had. The
// carriage returns matter, since the tests compare whole files byte for byte.
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// ---- the file format --------------------------------------------------------------------

TEST_F(ConfigTest, ExampleFileByteForByte) {
  m::Config config;
  // A key that is new takes the word form "true"; the same write to a key already present would
  // store "1", as BoolTextsForNewAndExistingKeys shows.
  config.write("options/@full_screen", true);
  config.write("options/@music_volume", 50);
  const std::string path = dir.file("example.cfg.xml");
  ASSERT_TRUE(config.save(path));
  EXPECT_EQ(dir.read("example.cfg.xml"), std::string(kHeader) +
                                             "<root>\r\n"
                                             "  <options\r\n"
                                             "    full_screen=\"true\"\r\n"
                                             "    music_volume=\"50\"/>\r\n"
                                             "</root>\r\n");
  // Written through a temporary file that does not stay behind.
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(ConfigTest, SectionsAreOrderedByNameAndPairsKeepTheirOrder) {
  // The names are set in reverse on purpose: alpha is written ahead of zeta although it came last,
  // while b stays ahead of a inside zeta.
  m::Config config;
  config.set("zeta/@b", "2");
  config.set("zeta/@a", "1");
  config.set("alpha/@x", "3");
  EXPECT_EQ(config.to_text(), std::string(kHeader) +
                                  "<root>\r\n"
                                  "  <alpha\r\n"
                                  "    x=\"3\"/>\r\n"
                                  "  <zeta\r\n"
                                  "    b=\"2\"\r\n"
                                  "    a=\"1\"/>\r\n"
                                  "</root>\r\n");
}

// A section is named by the path of elements below the root, joined with slashes, so level in log
// inside debug is reached as "debug/log/@level". Attributes of the root element itself go to a
// section called root, and an element without attributes, like empty or debug here, makes no
// section.
TEST_F(ConfigTest, LoadBuildsSectionsFromElementPaths) {
  dir.write("in.cfg.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            "<root version=\"3\">\n"
            "  <options sound=\"1\" music=\"50\" sound=\"0\"/>\n"
            "  <empty/>\n"
            "  <debug><log level=\"2\"/></debug>\n"
            "  <options zoom=\"2\" music=\"80\"/>\n"
            "</root>\n");
  m::Config config;
  // The first options element repeats the attribute sound, which strict XML forbids; the reader
  // accepts it all the same, so a file edited by hand with such a slip still loads.
  ASSERT_TRUE(config.load(dir.file("in.cfg.xml")));
  std::vector<std::string> names;
  for (const auto& [name, pairs] : config.sections()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"debug/log", "options", "root"}));
  // The reader delivers attributes sorted by name (a repeated name keeps its
  // last value); repeated elements append to one section.
  EXPECT_EQ(texts(config.sections().at("options")),
            (Pairs{{"music", "50"}, {"sound", "0"}, {"music", "80"}, {"zoom", "2"}}));
  EXPECT_EQ(texts(config.sections().at("debug/log")), (Pairs{{"level", "2"}}));
  EXPECT_EQ(texts(config.sections().at("root")), (Pairs{{"version", "3"}}));
  // The first occurrence wins on lookup; both are written back.
  EXPECT_EQ(config.get("options/@music", 0), 50);
  EXPECT_EQ(config.get("debug/log/@level", 0), 2);
  // A key that is absent gives the caller's default and raises no error.
  EXPECT_EQ(config.get("options/@missing", 7), 7);
  EXPECT_FALSE(config.has("empty/@x"));
  // The text is searched with indentation and line end included, so each match is a full attribute
  // line. Finding both 50 and 80 proves that a lookup which sees the first pair does not make the
  // second one disappear.
  const std::string text = config.to_text();
  EXPECT_NE(text.find("    music=\"50\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("    music=\"80\"\r\n"), std::string::npos);
}

TEST_F(ConfigTest, ReloadSortsAttributesAndAddedKeysFollowThem) {
  dir.write("in.cfg.xml", "<root><options b=\"2\" a=\"1\"/></root>");
  m::Config config;
  ASSERT_TRUE(config.load(dir.file("in.cfg.xml")));
  // The digit sorts before the letters, which tells the two orders apart: in memory the new key
  // stays last, after a and b, and it moves to the front once the file has been saved and read
  // again.
  config.write("options/@0_added", 5);
  EXPECT_EQ(texts(config.sections().at("options")),
            (Pairs{{"a", "1"}, {"b", "2"}, {"0_added", "5"}}));
  ASSERT_TRUE(config.save(dir.file("out.cfg.xml")));
  // Loading into a configuration that already holds pairs replaces them: three pairs are expected
  // afterwards, where appending would have left six.
  ASSERT_TRUE(config.load(dir.file("out.cfg.xml")));
  EXPECT_EQ(texts(config.sections().at("options")),
            (Pairs{{"0_added", "5"}, {"a", "1"}, {"b", "2"}}));
}

TEST_F(ConfigTest, ValuesAreEscapedAndSurviveSaveAndLoad) {
  // Each value attacks the round trip in its own way. Line breaks and tabs are the subtle ones: an
  // XML reader turns them into spaces inside an attribute unless they are written as character
  // references. The text with &amp; must have its ampersand escaped once more, or it would come
  // back as a bare one.
  const std::vector<std::string> values = {
      "a & b",
      "<tag attr=\"v\">",
      "&amp; stays literal",
      "line1\nline2\r\n\ttabbed",
      "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0",  // Cyrillic in Windows-1251
      "it's > that",
      "",
  };
  m::Config config;
  for (size_t i = 0; i < values.size(); ++i) config.set("texts/@v" + std::to_string(i), values[i]);
  const std::string path = dir.file("texts.cfg.xml");
  ASSERT_TRUE(config.save(path));
  // expat judges the file independently, so a mistake shared by the engine's own writer and reader
  // cannot pass unnoticed.
  EXPECT_EQ(expat_error(dir.read("texts.cfg.xml")), "");

  m::Config reread;
  ASSERT_TRUE(reread.load(path));
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    // The default text differs from all the values, which separates a lost key from the last
    // value, an empty text that must come back as present.
    EXPECT_EQ(reread.get("texts/@v" + std::to_string(i), std::string("<missing>")), values[i]);
  }
}

TEST_F(ConfigTest, MarkedFilesAreConvertedToWindows1251) {
  // "Привет" in UTF-8 after the UTF-8 mark, then in UTF-16 LE after its mark.
  dir.write("utf8.cfg.xml",
            "\xEF\xBB\xBF<root><s v=\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"/></root>");
  std::string utf16 = "\xFF\xFE";
  // Each unit is appended low byte first, whatever the byte order of the machine: the letter
  // U+041F becomes 1F 04 and the sign < becomes 3C 00. Appending byte by byte also keeps the zero
  // bytes, at which a string literal would have been cut off.
  for (const char16_t unit : std::u16string(u"<root><s v=\"Привет\"/></root>")) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  dir.write("utf16.cfg.xml", utf16);
  for (const char* name : {"utf8.cfg.xml", "utf16.cfg.xml"}) {
    SCOPED_TRACE(name);
    m::Config config;
    ASSERT_TRUE(config.load(dir.file(name)));
    // Both files must end as the same six bytes, one for each letter, since values are held in
    // Windows-1251 whatever the file was written in.
    EXPECT_EQ(config.get("s/@v", std::string()), "\xCF\xF0\xE8\xE2\xE5\xF2");
  }
}

TEST_F(ConfigTest, SaveReportsFailureAndLeavesTheOldFile) {
  m::Config config;
  config.write("options/@volume", 10);
  // No such folder.
  EXPECT_FALSE(config.save(dir.file("missing/config.cfg.xml")));
  // A failed save does not create the folder it was missing either.
  EXPECT_FALSE(exists(dir.file("missing")));

  // The temporary file cannot be made: the old file stays as it was.
  dir.write("old.cfg.xml", "old content");
  // A folder occupying the temporary file's name makes opening that file for writing fail, without
  // depending on permissions, which a privileged user would bypass.
  ASSERT_TRUE(platform::fs::create_directory(dir.file("old.cfg.xml.tmp")));
  EXPECT_FALSE(config.save(dir.file("old.cfg.xml")));
  EXPECT_EQ(dir.read("old.cfg.xml"), "old content");
}

TEST_F(ConfigTest, RejectedFileIsKeptAsBad) {
  // Three ways of not being well-formed: an element still open when the root closes, a closing
  // name that does not match, and stray signs on the second line.
  const char* documents[] = {
      "<root><options a=\"1\"></root>",
      "<root><options a=\"1\"/></wrong>",
      "<root><options a=\"1\"/>\n<<</root>",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    const std::string path = dir.file("broken.cfg.xml");
    // The rounds share one file name, so the copy kept by the previous round is removed first;
    // otherwise its presence could be taken for this round's result.
    platform::fs::delete_file(path + ".bad");
    dir.write("broken.cfg.xml", document);
    m::Config config;
    // A pair from before the load shows that a rejected file also empties the configuration, so
    // that old values are not mistaken for the file's.
    config.set("stale/@x", "1");
    EXPECT_FALSE(config.load(path));
    EXPECT_TRUE(config.sections().empty());
    // The rejected file is moved, not copied: its own name is free again and the bytes live on
    // under .bad.
    EXPECT_FALSE(exists(path));
    ASSERT_TRUE(exists(path + ".bad"));
    EXPECT_EQ(dir.read("broken.cfg.xml.bad"), document);
  }
  // A file that is not there is no rejected file.
  m::Config config;
  EXPECT_FALSE(config.load(dir.file("absent.cfg.xml")));
  EXPECT_FALSE(exists(dir.file("absent.cfg.xml.bad")));
}

// ---- conversions --------------------------------------------------------------------

enum class As { Int, UInt, Float, Bool };

// The converted value as text, or "error: " and the message.
std::string convert(const std::string& text, As as) {
  const m::ConfigAttribute attribute(text);
  // Just std::domain_error is turned into text. Another type of exception would leave the function
  // and fail the test, which pins down the type as well as the message.
  try {
    switch (as) {
      case As::Int:
        return std::to_string(static_cast<int>(attribute));
      case As::UInt:
        return std::to_string(static_cast<unsigned int>(attribute));
      case As::Float:
        // The float goes through the configuration's own text form, so the table's expected texts
        // are what a file would contain: 0.01 appears as 0.00999999978.
        return m::float_to_config_text(static_cast<float>(attribute));
      case As::Bool:
        return static_cast<bool>(attribute) ? "true" : "false";
    }
  } catch (const std::domain_error& error) {
    return std::string("error: ") + error.what();
  }
  // Each enumerator returns inside the switch, so this is here for the paths the language still
  // allows.
  return "?";
}

TEST_F(ConfigTest, TextsConvertOnlyWhenWhole) {
  // The rows sit at the edges of each type: 2147483647 is the largest Int and one more is refused,
  // likewise 4294967295 for UInt. A plus sign is accepted, but a minus is refused for UInt even
  // before zero. Spaces are not trimmed, and 1e39 is refused because the largest float is about
  // 3.4e38. Bool takes four exact texts, in lower case.
  const struct {
    const char* text;
    As as;
    const char* expected;
  } cases[] = {
      {"42", As::Int, "42"},
      {"-17", As::Int, "-17"},
      {"+5", As::Int, "5"},
      {"2147483647", As::Int, "2147483647"},
      {"2147483648", As::Int, "error: Cannot convert value to Int"},
      {" 5", As::Int, "error: Cannot convert value to Int"},
      {"5 ", As::Int, "error: Cannot convert value to Int"},
      {"5x", As::Int, "error: Cannot convert value to Int"},
      {"0x10", As::Int, "error: Cannot convert value to Int"},
      {"1.5", As::Int, "error: Cannot convert value to Int"},
      {"", As::Int, "error: Cannot convert value to Int"},
      {"+-5", As::Int, "error: Cannot convert value to Int"},
      {"4294967295", As::UInt, "4294967295"},
      {"+7", As::UInt, "7"},
      {"-1", As::UInt, "error: Cannot convert value to UInt"},
      {"-0", As::UInt, "error: Cannot convert value to UInt"},
      {"4294967296", As::UInt, "error: Cannot convert value to UInt"},
      {"", As::UInt, "error: Cannot convert value to UInt"},
      {"0.01", As::Float, "0.00999999978"},
      {"1e3", As::Float, "1000"},
      {"-2.5", As::Float, "-2.5"},
      {"+.5", As::Float, "0.5"},
      {"1,5", As::Float, "error: Cannot convert value to float"},
      {" 1", As::Float, "error: Cannot convert value to float"},
      {"1.0f", As::Float, "error: Cannot convert value to float"},
      {"inf", As::Float, "error: Cannot convert value to float"},
      {"nan", As::Float, "error: Cannot convert value to float"},
      {"1e39", As::Float, "error: Cannot convert value to float"},
      {"", As::Float, "error: Cannot convert value to float"},
      {"true", As::Bool, "true"},
      {"1", As::Bool, "true"},
      {"false", As::Bool, "false"},
      {"0", As::Bool, "false"},
      {"yes", As::Bool, "error: Cannot convert value to bool"},
      {"True", As::Bool, "error: Cannot convert value to bool"},
      {"2", As::Bool, "error: Cannot convert value to bool"},
      {"", As::Bool, "error: Cannot convert value to bool"},
  };
  for (const auto& c : cases) {
    // The type is shown as its number in the enumeration: 0 for Int, 1 for UInt, 2 for Float and 3
    // for Bool.
    SCOPED_TRACE(std::string("\"") + c.text + "\" as " + std::to_string(static_cast<int>(c.as)));
    EXPECT_EQ(convert(c.text, c.as), c.expected);
  }
}

TEST_F(ConfigTest, TextFormsOfValues) {
  // The deduced type of the argument selects the assignment, which is why the suffixes f and u and
  // the explicit std::string below matter: without them a double, another integer type or a
  // character pointer would be assigned.
  const auto text_of = [](auto value) {
    m::ConfigAttribute attribute;
    attribute = value;
    return attribute.text();
  };
  // Nine significant digits are enough to get exactly the same float back on reading, which
  // explains the long tail; trailing zeros are dropped, so 50.0f is written as 50.
  EXPECT_EQ(text_of(0.01f), "0.00999999978");
  EXPECT_EQ(text_of(0.032f), "0.0320000015");
  EXPECT_EQ(text_of(50.0f), "50");
  EXPECT_EQ(text_of(-0.5f), "-0.5");
  EXPECT_EQ(text_of(1e20f), "1.00000002e+20");
  EXPECT_EQ(text_of(1e-5f), "9.99999975e-06");
  // The float nearest to 123456789 is 123456792, so the changed digits come from the type and not
  // from the text form.
  EXPECT_EQ(text_of(123456789.0f), "123456792");
  // Written as a difference because 2147483648 alone does not fit an int, and its negation would
  // therefore have a wider type.
  EXPECT_EQ(text_of(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(text_of(4294967295u), "4294967295");
  EXPECT_EQ(text_of(true), "true");
  EXPECT_EQ(text_of(false), "false");
  EXPECT_EQ(text_of(std::string("as is")), "as is");
}

// The form depends on whether the key exists, not on its old text: a new key gets true or false,
// an existing one gets 1 or 0, even where "true" or the unreadable "yes" stood before.
TEST_F(ConfigTest, BoolTextsForNewAndExistingKeys) {
  const struct {
    const char* stored;  // null: the key is new
    bool value;
    const char* expected;
  } cases[] = {
      {nullptr, true, "true"}, {nullptr, false, "false"}, {"true", false, "0"},
      {"0", true, "1"},        {"yes", true, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored ? c.stored : "(new)") + " <- " + (c.value ? "1" : "0"));
    m::Config config;
    if (c.stored) config.set("options/@flag", c.stored);
    config.write("options/@flag", c.value);
    EXPECT_EQ(texts(config.sections().at("options")), (Pairs{{"flag", c.expected}}));
    // The default passed is the opposite of the value written, so a lookup that missed the key
    // could not pass by chance.
    EXPECT_EQ(config.get("options/@flag", !c.value), c.value);
  }
}

TEST_F(ConfigTest, WriteReplacesTheFirstOccurrenceOrAdds) {
  m::Config config;
  // set appends even when the name is already there, which is how the duplicate arises; write goes
  // to the first x and leaves the second at 2.
  config.set("a/@x", "1");
  config.set("a/@x", "2");
  config.write("a/@x", 9);
  config.write("a/@y", std::string("text"));
  config.write("b/c/@z", 0.5f);
  EXPECT_EQ(texts(config.sections().at("a")), (Pairs{{"x", "9"}, {"x", "2"}, {"y", "text"}}));
  EXPECT_EQ(texts(config.sections().at("b/c")), (Pairs{{"z", "0.5"}}));
  // The default covers a missing key, not a bad text: asking for a number where "text" is stored
  // throws. Declared values differ here and fall back to their defaults.
  EXPECT_THROW(config.get("a/@y", 0), std::domain_error);
}

// ---- declared values ------------------------------------------------------------------

TEST_F(ConfigTest, ValueThatDoesNotConvertIsLoggedAndDefaulted) {
  enable_log();
  m::Config& app = *m::app_config();
  app.set("app/@dt", "fast");
  app.set("app/@dt_fixed", "0");
  app.set("app/@mouse_hover_time", "250");
  app.set("app/@use_visual_property_holders", "maybe");
  // True means the configuration was changed and needs saving: two texts were bad, and the
  // declared keys not set above were missing and have been added.
  EXPECT_TRUE(app.load_values());
  EXPECT_FLOAT_EQ(m::config_dt(), 0.032f);
  EXPECT_FALSE(m::config_dt_fixed());
  EXPECT_EQ(m::config_mouse_hover_time(), 250);
  EXPECT_FALSE(m::config_use_visual_property_holders());
  // The bad texts are replaced, so the file written back reads cleanly.
  EXPECT_EQ(app.find("app/@dt")->text(), "0.0320000015");
  // The replacement is "0" and not "false", because the key already existed when the default was
  // written over "maybe".
  EXPECT_EQ(app.find("app/@use_visual_property_holders")->text(), "0");
  const std::string log = log_text();
  EXPECT_NE(log.find("app/@dt=\"fast\": Cannot convert value to float"), std::string::npos) << log;
  EXPECT_NE(log.find("app/@use_visual_property_holders=\"maybe\": Cannot convert value to bool"),
            std::string::npos)
      << log;

  // Complete and converting: nothing to add.
  EXPECT_FALSE(app.load_values());
}

TEST_F(ConfigTest, UserValuesReadEachTimeAndFallBack) {
  m::Config& user = *m::user_config();
  EXPECT_FALSE(sound_on.get());  // absent: false, as before start-up
  // An absent key reads as zero and not as the declared 70; the default enters once load or the
  // start-up sequence has added the key.
  EXPECT_EQ(music_volume.get(), 0u);
  // Present but not convertible is the other case: get falls back to 70, then load replaces the
  // text and returns true for the change.
  user.set("options/@music_volume", "-1");
  EXPECT_EQ(music_volume.get(), 70u);
  EXPECT_TRUE(music_volume.load());
  EXPECT_EQ(user.find("options/@music_volume")->text(), "70");
  music_volume.set(35);
  EXPECT_EQ(music_volume.get(), 35u);
  // The key is new at this point, so the default is stored as "true"; the set that follows finds
  // it present and stores "0".
  sound_on.load();
  EXPECT_EQ(user.find("options/@sound_on")->text(), "true");
  sound_on.set(false);
  EXPECT_EQ(user.find("options/@sound_on")->text(), "0");
  EXPECT_FALSE(sound_on.get());
}

// ---- the files of a run ----------------------------------------------------------------

TEST_F(ConfigTest, ConfigFilePathsFollowTheProgramAndTheProduct) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product"));
  const std::string product = dir.file("xdg/Company/Product/");
  // The user file exists in two places: a fallback beside the program and the player's own copy
  // below the product folder, which is the one a run saves to.
  m::ConfigFilePaths paths = m::config_file_paths("config");
  EXPECT_EQ(paths.application, program_folder + "config/config.cfg.xml");
  EXPECT_EQ(paths.fallback_user, program_folder + "config/config_user.cfg.xml");
  EXPECT_EQ(paths.user, product + "config/config_user.cfg.xml");
  // Without a name the user file is named after the program.
  paths = m::config_file_paths("");
  EXPECT_EQ(paths.user, product + "config/prog_user.cfg.xml");
}

TEST_F(ConfigTest, FreshInstallCopiesTheFallbackUserFileWithEveryKey) {
  enable_log();
  ASSERT_TRUE(m::set_path_postfix("Company/Product"));
  // Has to precede the loading, since the application file created there is written with the
  // default current at that moment.
  m::set_default_dt(0.01f);
  dir.write("bin/config/config_user.cfg.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            "<root><options sound_on=\"0\" extra=\"keep\"/></root>\n");
  const m::ConfigFilePaths paths = m::config_file_paths("config");
  // The call succeeds although the application file is missing: that is logged and the file is
  // made from the declared defaults.
  ASSERT_TRUE(m::load_config_files(paths));

  // The application file did not exist: it is written with every key.
  EXPECT_EQ(dir.read("bin/config/config.cfg.xml"),
            std::string(kHeader) +
                "<root>\r\n"
                "  <app\r\n"
                "    dt=\"0.00999999978\"\r\n"
                "    dt_fixed=\"true\"\r\n"
                "    use_visual_property_holders=\"false\"\r\n"
                "    mouse_hover_time=\"-1\"/>\r\n"
                "  <debug\r\n"
                "    can_edit_text=\"false\"/>\r\n"
                "  <test\r\n"
                "    title=\"Orlen\"/>\r\n"
                "</root>\r\n");
  EXPECT_FLOAT_EQ(m::config_dt(), 0.01f);
  EXPECT_EQ(title.value(), "Orlen");

  // The user file lands in the product folder: the fallback's keys, then
  // the declared ones it lacked.
  EXPECT_EQ(dir.read("xdg/Company/Product/config/config_user.cfg.xml"),
            std::string(kHeader) +
                "<root>\r\n"
                "  <options\r\n"
                "    extra=\"keep\"\r\n"
                "    sound_on=\"0\"\r\n"
                "    music_volume=\"70\"/>\r\n"
                "</root>\r\n");
  // The stored "0" outranks the declared default of true, and it was carried over from the
  // fallback with its text unchanged.
  EXPECT_FALSE(sound_on.get());
  EXPECT_NE(log_text().find("Cannot load application configuration file"), std::string::npos);
}

TEST_F(ConfigTest, ProductUserFileWinsAndChangesAreSavedAsOneOrZero) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product"));
  // The two files disagree on sound_on, so the value read tells which one was used.
  dir.write("bin/config/config_user.cfg.xml", "<root><options sound_on=\"0\"/></root>");
  dir.write("xdg/Company/Product/config/config_user.cfg.xml",
            "<root><options sound_on=\"true\" music_volume=\"20\"/></root>");
  const m::ConfigFilePaths paths = m::config_file_paths("config");
  ASSERT_TRUE(m::load_config_files(paths));
  EXPECT_TRUE(sound_on.get());
  EXPECT_EQ(music_volume.get(), 20u);

  // The key was loaded as "true" and now turns into "0". It comes after music_volume in the saved
  // file because the reader sorted the attributes.
  sound_on.set(false);
  ASSERT_TRUE(m::user_config()->save(paths.user));
  EXPECT_EQ(dir.read("xdg/Company/Product/config/config_user.cfg.xml"),
            std::string(kHeader) +
                "<root>\r\n"
                "  <options\r\n"
                "    music_volume=\"20\"\r\n"
                "    sound_on=\"0\"/>\r\n"
                "</root>\r\n");
}

TEST_F(ConfigTest, CompleteApplicationFileIsNotRewritten) {
  // Bare line feeds and the absent XML header differ from what save produces, so any rewriting
  // would show in the bytes even with equal values. All declared application keys must be present,
  // as a missing one would be added and the file saved.
  const std::string by_hand =
      "<root>\n"
      "  <app dt=\"0.02\" dt_fixed=\"false\" use_visual_property_holders=\"true\"\n"
      "       mouse_hover_time=\"400\"/>\n"
      "  <debug can_edit_text=\"1\"/>\n"
      "  <test title=\"Custom\"/>\n"
      "</root>\n";
  dir.write("bin/config/config.cfg.xml", by_hand);
  ASSERT_TRUE(m::load_config_files(m::config_file_paths("config")));
  EXPECT_EQ(dir.read("bin/config/config.cfg.xml"), by_hand);
  EXPECT_FLOAT_EQ(m::config_dt(), 0.02f);
  EXPECT_FALSE(m::config_dt_fixed());
  EXPECT_TRUE(m::config_use_visual_property_holders());
  EXPECT_EQ(m::config_mouse_hover_time(), 400);
  EXPECT_TRUE(m::config_can_edit_text());
  EXPECT_EQ(title.value(), "Custom");
}

TEST_F(ConfigTest, BrokenUserFileIsKeptAsBadAndTheFallbackServes) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product"));
  dir.write("bin/config/config_user.cfg.xml", "<root><options music_volume=\"15\"/></root>");
  // The options element is never closed, so the 90 in it must not be used.
  const std::string broken = "<root><options music_volume=\"90\"></root>";
  dir.write("xdg/Company/Product/config/config_user.cfg.xml", broken);
  // Two things follow from the rejection: the broken file gives up its name to become .bad, and
  // the fallback's values are then saved under that name, so the next start finds a readable file.
  ASSERT_TRUE(m::load_config_files(m::config_file_paths("config")));
  EXPECT_EQ(music_volume.get(), 15u);
  EXPECT_EQ(dir.read("xdg/Company/Product/config/config_user.cfg.xml.bad"), broken);
  EXPECT_NE(dir.read("xdg/Company/Product/config/config_user.cfg.xml").find("music_volume=\"15\""),
            std::string::npos);
}

TEST_F(ConfigTest, FailedSaveAtStartUpIsReported) {
  ASSERT_TRUE(m::set_path_postfix("Company/Product"));
  // The folder is made beforehand so that the temporary file's blocked name is what stops the
  // save.
  ASSERT_TRUE(halvo::create_directories(dir.file("xdg/Company/Product/config/").c_str()));
  ASSERT_TRUE(platform::fs::create_directory(
      dir.file("xdg/Company/Product/config/config_user.cfg.xml.tmp")));
  // The 70 read afterwards shows that the default was added in memory before the save failed,
  // since an absent key would have read as 0.
  EXPECT_FALSE(m::load_config_files(m::config_file_paths("config")));
  // The values are still usable.
  EXPECT_EQ(music_volume.get(), 70u);
}

}  // namespace
