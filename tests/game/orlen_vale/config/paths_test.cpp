// The game's path family over real files in a temporary working folder: the
// language code read from language_id.xml (or written into it), the app.xml
// values, every path and key function for "en" and "de", the scene-folder
// map of the scenario and the sub-scene resource ids.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "platform/fs.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

// The attribute as stored in the file, or "<absent>".
std::string attribute_in(const std::string& file, const std::string& node,
                         const std::string& name) {
  // A file that cannot be loaded, a missing node and a missing attribute all give the same marker,
  // so a test need not tell them apart.
  m::xml::Document document;
  std::wstring value;
  if (!document.load(file) || !document.attribute_value(node, name, value)) return "<absent>";
  // Narrows character by character, which keeps the text intact only for plain ASCII; the values
  // compared in these tests are.
  return std::string(value.begin(), value.end());
}

// Fills in the expected texts of the path table: "xml_{L}/{L}.xml" becomes "xml_de/de.xml" for
// "de".
std::string replaced(std::string text, const std::string& language) {
  // The search goes on from the place just replaced. It ends because the language put in does not
  // contain the mark itself.
  for (size_t at = text.find("{L}"); at != std::string::npos; at = text.find("{L}", at))
    text.replace(at, 3, language);
  return text;
}

// A temporary working folder, program folder and user data folder; every
// cache of the path family forgotten before and after.
class GamePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder and XDG_DATA_HOME are redirected before the caches are reset, so that
    // paths worked out afterwards start from the temporary folder.
    platform::fs::set_module_path_for_tests(dir.file("bin/prog"));
    const char* old = getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    // Copied into a string because the pointer from getenv may no longer be valid after the setenv
    // that follows.
    if (had_xdg) old_xdg = old;
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    m::detail::reset_paths_for_tests();
    ov::reset_path_caches_for_tests();
  }
  // Undoes SetUp. A variable that was not set before is removed again, since an empty value would
  // not be the same as none.
  void TearDown() override {
    ov::reset_path_caches_for_tests();
    m::detail::reset_paths_for_tests();
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // Takes the attributes as raw text, so a test can add others or leave lang out.
  void write_language(const std::string& attributes) {
    dir.write("work/language_id.xml", "<root><language " + attributes + "/></root>");
  }
  std::string work(const std::string& name) const { return dir.file("work/" + name); }

  // Must be declared before current, whose initializer already writes into it; members are
  // initialized in the order of declaration and destroyed in reverse, so the folder outlives its
  // user.
  test_support::TempDir dir;
  // Writing .keep brings the folder work into being before it becomes the current one. The game's
  // paths are relative, such as "xml/app.xml", and so resolve below it.
  pak_test::CurrentFolder current{[this] {
    dir.write("work/.keep", "");
    return dir.file("work");
  }()};
  bool had_xdg = false;
  std::string old_xdg;
};

// The first request for the language both settles on the default and writes the missing file.
TEST_F(GamePathsTest, NoLanguageFileGivesEnglishAndCreatesTheFile) {
  EXPECT_EQ(ov::language_code(), "en");
  EXPECT_EQ(attribute_in(work("language_id.xml"), "root/language", "lang"), "en");
}

TEST_F(GamePathsTest, LanguageIsReadOnceAndNotWrittenWhenFit) {
  write_language("lang=\"de\" other=\"kept\"");
  // The whole file is compared, including the unrelated attribute, so that even rewriting it with
  // the same meaning would be noticed.
  const std::string before = dir.read("work/language_id.xml");
  EXPECT_EQ(ov::language_code(), "de");
  EXPECT_EQ(dir.read("work/language_id.xml"), before);
  write_language("lang=\"fr\"");
  EXPECT_EQ(ov::language_code(), "de");  // fixed for the run
  ov::reset_path_caches_for_tests();
  EXPECT_EQ(ov::language_code(), "fr");
}

// Anything but a plain lower-case name would reach package and folder names
// ("xml_.pak", "xml_../x"): it gives "en", written over the attribute.
TEST_F(GamePathsTest, UnfitLanguageGivesEnglishAndIsRepaired) {
  // Covers separators, parent steps, upper case, a space, a missing attribute or node, a document
  // that does not parse and an empty file.
  const std::vector<std::string> files = {
      "<root><language lang=\"\"/></root>",
      "<root><language lang=\"../x\"/></root>",
      "<root><language lang=\"/etc\"/></root>",
      "<root><language lang=\"a\\b\"/></root>",
      "<root><language lang=\"DE\"/></root>",
      "<root><language lang=\"d e\"/></root>",
      "<root><language lang=\"..\"/></root>",
      "<root><language/></root>",
      "<root><other lang=\"de\"/></root>",
      "<root><language lang=\"de\"></root>",  // malformed
      "",
  };
  for (const std::string& file : files) {
    // Needed for every entry: the code found for the previous file would otherwise be returned
    // without looking at the new one.
    ov::reset_path_caches_for_tests();
    dir.write("work/language_id.xml", file);
    EXPECT_EQ(ov::language_code(), "en") << file;
    // The fallback must also reach the paths built from the code, not just the code itself.
    EXPECT_EQ(ov::lang_xml_folder(), "xml_en") << file;
    // Holds for the malformed and the empty file too, so repairing includes writing a document
    // that can be loaded again.
    EXPECT_EQ(attribute_in(work("language_id.xml"), "root/language", "lang"), "en") << file;
  }
}

TEST_F(GamePathsTest, LanguageFileMayComeFromAPackage) {
  PakInterface pak;
  // Declared after the package interface it points to, so it is destroyed first.
  pak_test::Published published(&pak);
  pak_test::WritePackage(work("xml.pak"),
                         {{"language_id.xml", "<root><language lang=\"de\"/></root>"}});
  ASSERT_TRUE(pak.AddPakFile(work("xml.pak")));
  EXPECT_EQ(ov::language_code(), "de");
  // A fit value needs no repair, so reading it from the package must not leave a loose copy in the
  // working folder.
  EXPECT_FALSE(platform::fs::attributes(work("language_id.xml")).has_value());
}

// Neither app.xml nor its folder xml exists at the start. After three reads the file holds all
// three values, so each write keeps what the earlier ones stored.
TEST_F(GamePathsTest, MissingAppValuesGetTheirDefaultsWrittenBack) {
  EXPECT_EQ(ov::app_product(), "UnnamedProduct");
  EXPECT_EQ(ov::app_publisher(), "pellbrook");
  EXPECT_EQ(ov::app_version(), "1.000");
  EXPECT_EQ(attribute_in(work("xml/app.xml"), "root/app", "product"), "UnnamedProduct");
  EXPECT_EQ(attribute_in(work("xml/app.xml"), "root/app", "publisher"), "pellbrook");
  EXPECT_EQ(attribute_in(work("xml/app.xml"), "root/app", "version"), "1.000");
}

TEST_F(GamePathsTest, AppValuesAreReadAsWritten) {
  // All three values differ from the defaults, and the space in the product shows that a plain
  // name may contain one.
  dir.write("work/xml/app.xml",
            "<root><app product=\"Orlen Vale\" publisher=\"acme\" version=\"2.5\"/></root>");
  const std::string before = dir.read("work/xml/app.xml");
  EXPECT_EQ(ov::app_product(), "Orlen Vale");
  EXPECT_EQ(ov::app_publisher(), "acme");
  EXPECT_EQ(ov::app_version(), "2.5");
  EXPECT_EQ(dir.read("work/xml/app.xml"), before);
}

// Product and publisher each become one folder of the product folder: only a
// plain name is taken, else the default is used and written back.
TEST_F(GamePathsTest, UnfitProductAndPublisherGiveTheDefaults) {
  // The same unfit text is used for both attributes, so each pass shows two separate repairs in
  // one file.
  for (const std::string bad : {"", "..", ".", "../up", "a/b", "a\\b", "/abs", "c:x"}) {
    ov::reset_path_caches_for_tests();
    dir.write("work/xml/app.xml", "<root><app product=\"" + bad + "\" publisher=\"" + bad +
                                      "\" version=\"3\"/></root>");
    EXPECT_EQ(ov::app_product(), "UnnamedProduct") << bad;
    EXPECT_EQ(ov::app_publisher(), "pellbrook") << bad;
    // The version is fit and has to come through while its two neighbours are replaced in the same
    // node.
    EXPECT_EQ(ov::app_version(), "3") << bad;
    EXPECT_EQ(attribute_in(work("xml/app.xml"), "root/app", "product"), "UnnamedProduct");
    EXPECT_EQ(attribute_in(work("xml/app.xml"), "root/app", "publisher"), "pellbrook");
  }
}

// The file name is relative to the working folder. The first call finds no node, so it creates the
// whole chain root/deep/node and stores the default.
TEST_F(GamePathsTest, ReadXmlAttributeMakesMissingNodesAndKeepsTheRest) {
  dir.write("work/some.xml", "<root><keep a=\"1\"/></root>");
  EXPECT_EQ(ov::read_xml_attribute("some.xml", "root/deep/node", "x", "dflt"), "dflt");
  EXPECT_EQ(attribute_in(work("some.xml"), "root/deep/node", "x"), "dflt");
  EXPECT_EQ(attribute_in(work("some.xml"), "root/keep", "a"), "1");
  // The second default differs, which proves that the value now comes from the file.
  EXPECT_EQ(ov::read_xml_attribute("some.xml", "root/deep/node", "x", "other"), "dflt");
}

// Every path and key function, for both languages.
TEST_F(GamePathsTest, EveryPathAndKeyForEnglishAndGerman) {
  // Sets up three situations for the rows below: cave has a folder of its own, forest is listed
  // without one, and meadow is not listed.
  dir.write("work/xml/scenario.xml",
            "<root><orlen_vale><scenario><scenes>"
            "<cave objects_folder=\"caves_common\"/><forest/>"
            "</scenes></scenario></orlen_vale></root>");
  // The profile paths contain this postfix, so it is set before any row is evaluated. The loop
  // resets only the game's own caches, and the same postfix serves both languages.
  ASSERT_TRUE(m::set_path_postfix("Halvo77/UnnamedProduct/pellbrook"));
  const std::string profiles = dir.file("xdg/Halvo77/UnnamedProduct/pellbrook/profiles");

  // One path or key with its expected text. The value is kept as a function so that it is worked
  // out again for each language, after the caches are reset.
  struct Row {
    const char* name;
    std::function<std::string()> value;
    std::string expected;  // "{L}" stands for the language
  };
  // The objects_folder of cave changes its folders to caves_common, but its property keys still
  // say cave. With a sub-scene, the part sub_scenes/box goes in before objects in a key and after
  // the scene's folder in a path.
  const std::vector<Row> rows = {
      {"xml_folder", ov::xml_folder, "xml"},
      {"lang_xml_folder", ov::lang_xml_folder, "xml_{L}"},
      {"properties_file", ov::properties_file, "xml/properties.xml"},
      {"lang_properties_file", ov::lang_properties_file, "xml_{L}/properties_{L}.xml"},
      {"resources_file", ov::resources_file, "xml/resources.xml"},
      {"lang_strings_file", ov::lang_strings_file, "xml_{L}/{L}.xml"},
      {"profiles_folder", ov::profiles_folder, profiles},
      {"saved_game_file", [] { return ov::saved_game_file("3"); }, profiles + "/3/game.sav"},
      {"high_scores_file", ov::high_scores_file, profiles + "/orlen_vale.hs"},
      {"default_scores_file", ov::default_scores_file, "xml_{L}/default_scores_{L}.xml"},
      {"scenario_file", ov::scenario_file, "xml/scenario.xml"},
      {"data_folder", ov::data_folder, "data"},
      {"lang_data_folder", ov::lang_data_folder, "data_{L}"},
      {"psi_folder", ov::psi_folder, "data/psi"},
      {"objects_folder", ov::objects_folder, "data/objects"},
      {"sub_scenes_folder_name", ov::sub_scenes_folder_name, "sub_scenes"},
      {"scene_objects_folder cave", [] { return ov::scene_objects_folder("cave"); },
       "data/objects/caves_common"},
      {"scene_objects_folder cave box", [] { return ov::scene_objects_folder("cave", "box"); },
       "data/objects/caves_common/sub_scenes/box"},
      {"scene_objects_folder forest", [] { return ov::scene_objects_folder("forest"); },
       "data/objects/forest"},
      {"scene_objects_folder unlisted", [] { return ov::scene_objects_folder("meadow"); },
       "data/objects/meadow"},
      {"scene_objects_folder unlisted box",
       [] { return ov::scene_objects_folder("meadow", "box"); },
       "data/objects/meadow/sub_scenes/box"},
      {"scene_sounds_folder", [] { return ov::scene_sounds_folder("cave"); },
       "data/objects/caves_common/sounds"},
      {"scene_mini_games_folder", [] { return ov::scene_mini_games_folder("cave"); },
       "data/objects/caves_common/mini_games"},
      {"sounds_folder", ov::sounds_folder, "data/sounds"},
      {"logo_folder", ov::logo_folder, "data_logo/logo"},
      {"common_scene_name", ov::common_scene_name, "common_scene"},
      {"scene_objects_key", [] { return ov::scene_objects_key("cave"); },
       "root/scenes/cave/objects"},
      {"scene_objects_key box", [] { return ov::scene_objects_key("cave", "box"); },
       "root/scenes/cave/sub_scenes/box/objects"},
      {"scene_object_key", [] { return ov::scene_object_key("cave", "", "key"); },
       "root/scenes/cave/objects/key"},
      {"scene_object_key box", [] { return ov::scene_object_key("cave", "box", "key"); },
       "root/scenes/cave/sub_scenes/box/objects/key"},
      {"sub_scenes_key", [] { return ov::sub_scenes_key("cave"); }, "root/scenes/cave/sub_scenes"},
      {"scene_sounds_key", [] { return ov::scene_sounds_key("cave"); }, "root/scenes/cave/sounds"},
      {"scene_dialogs_key", [] { return ov::scene_dialogs_key("cave"); },
       "root/scenes/cave/dialogs"},
      {"scene_stored_actions_key", [] { return ov::scene_stored_actions_key("cave"); },
       "root/scenes/cave/stored_actions"},
      {"scene_triggers_key", [] { return ov::scene_triggers_key("cave"); },
       "root/scenes/cave/triggers"},
      {"scene_params_key", [] { return ov::scene_params_key("cave"); }, "root/scenes/cave/params"},
      {"scene_collect_by_name_key", [] { return ov::scene_collect_by_name_key("cave"); },
       "root/scenes/cave/collect_in_groups/by_name"},
      {"scene_collect_by_type_key", [] { return ov::scene_collect_by_type_key("cave"); },
       "root/scenes/cave/collect_in_groups/by_type"},
      {"scene_inventory_hint_key", [] { return ov::scene_inventory_hint_key("cave"); },
       "root/scenes/cave/inventory_hint"},
      {"scene_mini_games_key", [] { return ov::scene_mini_games_key("cave"); },
       "root/scenes/cave/mini_games"},
      {"object_names_key", [] { return ov::object_names_key("cave", "", "name"); },
       "root/object_names/cave/@name"},
      {"object_names_key box", [] { return ov::object_names_key("cave", "box", "name"); },
       "root/object_names/cave/box/@name"},
      {"object_resource_id", [] { return ov::object_resource_id("", "key"); }, "key"},
      {"object_resource_id box", [] { return ov::object_resource_id("box", "key"); },
       "sub_scenes/box/key"},
      {"shadow_resource_id", [] { return ov::shadow_resource_id("", "key"); },
       "shadows/key_shadow"},
      {"shadow_resource_id box", [] { return ov::shadow_resource_id("box", "key"); },
       "sub_scenes/box/shadows/key_shadow"},
      {"menu_button_style_key", ov::menu_button_style_key, "root/gui/button_styles/menu"},
      {"select_player_button_style_key", ov::select_player_button_style_key,
       "root/gui/button_styles/select_player"},
      {"logoff_button_style_key", ov::logoff_button_style_key, "root/gui/button_styles/logoff"},
  };

  // English comes from a file without a language node, so this pass relies on the default; German
  // is written out.
  for (const std::string language : {"en", "de"}) {
    // Must come before the rows are read, as the language of the previous pass would otherwise
    // stay in use.
    ov::reset_path_caches_for_tests();
    if (language == "en")
      dir.write("work/language_id.xml", "<root/>");
    else
      write_language("lang=\"" + language + "\"");
    for (const Row& row : rows)
      EXPECT_EQ(row.value(), replaced(row.expected, language)) << row.name << " " << language;
  }
}

// A refused folder does not lose the scene: its own name is used instead. "caves/common" is taken,
// so a folder may have several levels as long as it stays below data/objects.
TEST_F(GamePathsTest, SceneFolderMapKeepsItsEntriesInsideTheObjectsFolder) {
  dir.write("work/xml/scenario.xml",
            "<root><orlen_vale><scenario><scenes>"
            "<up objects_folder=\"../../etc\"/><abs objects_folder=\"/etc\"/>"
            "<empty objects_folder=\"\"/><deep objects_folder=\"caves/common\"/>"
            "</scenes></scenario></orlen_vale></root>");
  EXPECT_EQ(ov::scene_objects_folder("up"), "data/objects/up");
  EXPECT_EQ(ov::scene_objects_folder("abs"), "data/objects/abs");
  EXPECT_EQ(ov::scene_objects_folder("empty"), "data/objects/empty");
  EXPECT_EQ(ov::scene_objects_folder("deep"), "data/objects/caves/common");
  // The map is built once: a changed file is not read again.
  dir.write("work/xml/scenario.xml", "<root/>");
  // The file now lists no scenes, in which case a fresh map would give data/objects/deep; the old
  // answer shows that the first map is still in use.
  EXPECT_EQ(ov::scene_objects_folder("deep"), "data/objects/caves/common");
}

// Scenes listed twice: the first node of a name decides, also when its
// folder is refused (the name then stands for itself).
TEST_F(GamePathsTest, TheFirstSceneNodeOfANameDecides) {
  // The scene nodes to put in the scenario, both named e, and the folder expected for that scene.
  struct Case {
    const char* what;
    const char* scenes;
    const char* expected;
  };
  // The rows with a refused or missing first folder matter most: the second node offers a usable
  // "s", and it must not step in.
  const Case cases[] = {
      {"both taken", "<e objects_folder=\"a\"/><e objects_folder=\"b\"/>", "data/objects/a"},
      {"first refused (empty)", "<e objects_folder=\"\"/><e objects_folder=\"s\"/>",
       "data/objects/e"},
      {"first refused (leaving)", "<e objects_folder=\"../x\"/><e objects_folder=\"s\"/>",
       "data/objects/e"},
      {"second refused", "<e objects_folder=\"a\"/><e objects_folder=\"/etc\"/>",
       "data/objects/a"},
      {"first without attribute", "<e/><e objects_folder=\"s\"/>", "data/objects/e"},
  };
  for (const Case& c : cases) {
    dir.write("work/xml/scenario.xml", std::string("<root><orlen_vale><scenario><scenes>") +
                                           c.scenes + "</scenes></scenario></orlen_vale></root>");
    // The map from the previous case would otherwise still answer, as it is built once and kept.
    ov::reset_path_caches_for_tests();
    EXPECT_EQ(ov::scene_objects_folder("e"), c.expected) << c.what;
  }
}

// No scenario file is written, so the map has no entries and each scene's name serves as its
// folder.
TEST_F(GamePathsTest, NoScenarioLeavesEveryScenePlain) {
  EXPECT_EQ(ov::scene_objects_folder("cave"), "data/objects/cave");
  EXPECT_EQ(ov::scene_objects_folder("cave", "box"), "data/objects/cave/sub_scenes/box");
}

TEST(SplitSubSceneName, SplitsWhatObjectResourceIdJoins) {
  // A resource name, the sub-scene expected from it and what should remain after it. An empty
  // sub_scene means that the name is not split and comes back whole.
  struct Case {
    const char* name;
    const char* sub_scene;
    const char* rest;
  };
  for (const Case& c : {
           // Only a full sub_scenes folder at the very start counts, and something must follow the
           // sub-scene's name: "sub_scenes/box" alone stays whole. Everything behind that name is
           // kept, including a further folder such as shadows.
           Case{"sub_scenes/box/key", "box", "key"},
           Case{"sub_scenes/box/shadows/key_shadow", "box", "shadows/key_shadow"},
           Case{"sub_scenes/box", "", "sub_scenes/box"},
           Case{"sub_scenes/", "", "sub_scenes/"},
           Case{"key", "", "key"},
           Case{"", "", ""},
           Case{"sub_scenesX/box/key", "", "sub_scenesX/box/key"},
           Case{"data/sub_scenes/box/key", "", "data/sub_scenes/box/key"},
       }) {
    // Starts with a text that no case expects, so the check shows that the remainder is written
    // even when nothing is split off.
    std::string rest = "<untouched>";
    EXPECT_EQ(ov::split_sub_scene_name(c.name, &rest), c.sub_scene) << c.name;
    EXPECT_EQ(rest, c.rest) << c.name;
    // The second argument may be left out, and the answer must not depend on it.
    EXPECT_EQ(ov::split_sub_scene_name(c.name), c.sub_scene) << c.name;
  }
  std::string rest;
  // A round trip: the name joined from "box" and "key" has to fall apart into the same two parts.
  EXPECT_EQ(ov::split_sub_scene_name(ov::object_resource_id("box", "key"), &rest), "box");
  EXPECT_EQ(rest, "key");
}

// Scene, sub-scene and object names become file and folder names below a
// root: only one plain name may.
TEST(PlainNames, OnlyOneNameWithoutSeparatorsOrEscapes) {
  // The empty name and the two dot names are refused as a whole, the others for a single character
  // in them. In the table "a\\b" holds one backslash and "a\nb" a real line break.
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"room", true}, {"sub_2", true}, {"", false},    {".", false},    {"..", false},
      {"a/b", false}, {"a\\b", false}, {"c:x", false}, {"a\nb", false}, {"/abs", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::is_plain_name(c.name), c.plain) << c.name;
}

}  // namespace
