// The scenario over real files: the scene list read from scenario.xml, the
// positions and names it answers, scenes built through stand-in builders with
// their levels registered first, and the design-mode rewrite of the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/orlen_vale/scenario/scenario_test_support.h"
#include "halvo/Log.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/FuzzCorpus.h"
#include "support/TempDir.h"

namespace {

using scenario_test::ScenarioFixture;
using scenario_test::ov::OrlenValeGameScenario;
namespace xml = halvo::mobrin::xml;
namespace m = halvo::mobrin;

using ScenarioTest = ScenarioFixture;

TEST_F(ScenarioTest, TheConstructorRegistersTheHiddenObjectsBuilder) {
  OrlenValeGameScenario scenario;
  ASSERT_EQ(scenario.builders().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<halvo::orlen_vale::HiddenObjectsSceneBuilder>(
      scenario.builders()["hidden_objects"]));
}

TEST_F(ScenarioTest, EdgeCases) {
  const auto scenario = MakeScenario(
      "<hall type=\"list\"/><cave type=\"list\" objects_folder=\"rock\"/><hall type=\"refuse\"/>"
      "<attic/><cellar type=\"unknown\"/><vault type=\"refuse\"/>");
  WriteLevel("hall", "<door x=\"1\"/><key x=\"2\"/>");
  ASSERT_EQ(scenario->scene_count(), 6);

  // A name twice: its first position.
  EXPECT_EQ(scenario->scene_index("hall"), 0);
  EXPECT_EQ(scenario->scene_index("vault"), 5);
  EXPECT_EQ(scenario->scene_index("nowhere"), -1);
  EXPECT_EQ(scenario->scene_name(1), "cave");
  EXPECT_THROW(scenario->scene_name(6), std::out_of_range);
  EXPECT_THROW(scenario->scene_name(-1), std::out_of_range);

  struct Case {
    const char* what;
    int index;
    bool built;
    const char* registered;  // the level manager made, or null
  };
  const std::vector<Case> cases = {
      {"index = count", 6, false, nullptr},
      {"index -1", -1, false, nullptr},
      {"no type", 3, false, nullptr},
      {"unknown type", 4, false, "cellar"},
      {"the builder refuses", 5, false, "vault"},
      {"a listed level", 0, true, "hall"},
      {"a missing level is an empty manager", 1, true, "cave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t managers_before = registry->managers().size();
    const auto scene = scenario->create_scene(c.index);
    EXPECT_EQ(scene != nullptr, c.built);
    if (scene) {
      EXPECT_EQ(scene->name(), scenario->scene_name(c.index));
    }
    EXPECT_EQ(registry->managers().size(), managers_before + (c.registered ? 1 : 0));
    if (c.registered) {
      EXPECT_TRUE(registry->find_manager(c.registered));
    }
  }
  // The builder read the level registered for it.
  EXPECT_EQ(lister->calls, 2);
  EXPECT_TRUE(lister->listed.empty());  // cave: no level file
  scenario->create_scene(0);
  EXPECT_EQ(lister->listed, (std::vector<std::string>{"door", "key"}));
}

// A scene's name names its level file and objects folder: names that are not
// one plain name, and names too long for the longest file name they lead to,
// are left out. That is the temporary file a design-mode rewrite of the level
// writes first ("<name>.xml.~tmp", 255 bytes at most on disk, where a
// Cyrillic letter takes two): a name whose level file fits but whose
// temporary file does not would load, and its level could never be
// rewritten.
TEST_F(ScenarioTest, SceneNamesThatCannotNameTheirFilesAreLeftOut) {
  // The rows count on ".xml" and ".~tmp": the longest names whose temporary
  // file is 255 bytes are of 246 bytes.
  ASSERT_EQ(platform::fs::rewrite_temp_suffix.size(), 5u);
  const std::string longest(246, 'x');
  const std::string cyrillic(123, '\xFF');
  struct Row {
    std::string name;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"hall", true},
      {"..", false},
      {"up/../../etc", false},
      {"c:x", false},
      {"", false},
      {"back\\slash", false},
      {longest, true},                          // "<name>.xml.~tmp" of 255 bytes
      {longest + "x", false},                   // 256
      {std::string(251, 'x'), false},           // its level file of 255 bytes
      {cyrillic, true},                         // 246 + 9 bytes
      {cyrillic + "\xFF", false},               // 248 + 9
      {cyrillic + "a", false},                  // 247 + 9
      {std::string(122, '\xFF') + "ab", true},  // 246 + 9
      {std::string(125, '\xFF'), false},        // its level file of 254 bytes
      {"cave", true},
  };
  xml::Node scenes;
  std::vector<std::string> kept;
  for (const Row& row : rows) {
    scenes.add_child(row.name)->attributes.emplace("type", L"list");
    if (row.kept) kept.push_back(row.name);
  }
  OrlenValeGameScenario scenario;
  scenario.builders()["list"] = lister;
  EXPECT_TRUE(scenario.load_scene_list(scenes));
  ASSERT_EQ(scenario.scene_count(), static_cast<int>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(scenario.scene_name(static_cast<int>(i)), kept[i]) << i;

  // What the rule stands for, on the disk: a name one byte past it has its
  // level file written and read, but no rewrite of the level can be made.
  // (The short name's level makes the levels' folder: a long path makes no
  // folders.)
  WriteLevel("hall", "");
  for (const Row& row : rows) {
    if (row.kept || row.name.size() < 200) continue;
    SCOPED_TRACE(row.name.size());
    WriteLevel(row.name, "<door x=\"1\"/>");
    xml::Document level;
    ASSERT_TRUE(level.load(OrlenValeGameScenario::level_file(row.name)));
    EXPECT_FALSE(level.save(OrlenValeGameScenario::level_file(row.name)));
  }
  // The longest names kept have their levels read, and rewritten in design
  // mode (the names lower-cased).
  SetDesignMode(true);
  for (int index = 0; index < scenario.scene_count(); ++index) {
    const std::string& name = scenario.scene_name(index);
    if (name.size() < 200) continue;
    SCOPED_TRACE(name.size());
    WriteLevel(name, "<DOOR x=\"1\"/>");
    ASSERT_TRUE(scenario.create_scene(index));
    EXPECT_EQ(lister->listed, std::vector<std::string>{"door"});
    // Read through the platform: the name is Windows-1251 text.
    std::string text(4096, '\0');
    const platform::fs::Handle file =
        platform::fs::open(OrlenValeGameScenario::level_file(name), platform::fs::access_read,
                           platform::fs::share_read, platform::fs::Disposition::open_existing);
    ASSERT_NE(file, platform::fs::invalid_handle);
    text.resize(static_cast<size_t>(
        std::max<int64_t>(0, platform::fs::read(file, text.data(), text.size()))));
    platform::fs::close(file);
    EXPECT_NE(text.find("<door"), std::string::npos) << "the level was not rewritten";
    EXPECT_EQ(text.find("DOOR"), std::string::npos) << "the level was not rewritten";
  }
  // The list holds copies: changing the source changes nothing.
  scenes.children[0]->name = "other";
  EXPECT_EQ(scenario.scene_name(0), "hall");
}

// A scene's objects folder (its objects_folder below data/objects, as the
// builders find it) holds the layer file the builders read: a scene whose
// layer file no file system can hold is left out. A name in the path is 255
// bytes at most on disk, where a Cyrillic letter takes two, and the whole
// path is shorter than PATH_MAX.
TEST_F(ScenarioTest, ScenesWhoseObjectsFolderCannotHoldTheLayerFileAreLeftOut) {
  // Twenty names of 199 bytes with their separators, then one name that
  // makes "data/objects/<folder>/layer_positions.xml" (33 bytes beside the
  // folder) PATH_MAX - 1 bytes long.
  std::string deep;
  for (int i = 0; i < 20; ++i) deep.append(199, 'd').push_back('/');
  const std::string deepest = deep + std::string(PATH_MAX - 1 - 33 - deep.size(), 'd');
  struct Row {
    std::string folder;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"rock", true},
      {std::string(255, 'f'), true},
      {std::string(256, 'f'), false},
      {"rock/" + std::string(255, 'f'), true},
      {std::string(256, 'f') + "/rock", false},
      // A backslash parts names as '/' does.
      {std::string(200, 'f') + "\\" + std::string(200, 'f'), true},
      {std::string(127, '\xFF') + "a", true},  // 255 bytes
      {std::string(128, '\xFF'), false},       // 256
      {deepest, true},
      {deepest + "d", false},
      // Not below data/objects: the scene's folder is named by the scene.
      {"../" + std::string(300, 'f'), true},
  };
  std::string scenes_xml;
  std::vector<std::string> kept;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "scene" + std::to_string(i);
    scenes_xml += "<" + name + " type=\"list\" objects_folder=\"" + rows[i].folder + "\"/>";
    if (rows[i].kept) kept.push_back(name);
  }
  const auto scenario = MakeScenario(scenes_xml);
  std::vector<std::string> listed;
  for (int i = 0; i < scenario->scene_count(); ++i) listed.push_back(scenario->scene_name(i));
  EXPECT_EQ(listed, kept);

  // What the rule stands for, on the disk: the layer file of a folder kept
  // is written and read where the builders read it; that of a folder left
  // out cannot be made.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string folder = scenario_test::ov::scene_objects_folder("scene" + std::to_string(i));
    std::error_code error;
    std::filesystem::create_directories(platform::fs::to_native(folder), error);
    const platform::fs::Handle file =
        platform::fs::open(folder + "/layer_positions.xml", platform::fs::access_write,
                           platform::fs::share_none, platform::fs::Disposition::create_or_replace);
    ASSERT_EQ(file != platform::fs::invalid_handle, rows[i].kept);
    if (file == platform::fs::invalid_handle) continue;
    const std::string layers = "<root><door x=\"1\"/></root>";
    platform::fs::write(file, layers.data(), layers.size());
    platform::fs::close(file);
    halvo::mobrin_game::LayerPositions positions;
    EXPECT_TRUE(positions.load(folder));
    EXPECT_EQ(positions.items().size(), 1u);
  }
}

// The designers' level as written, and what design mode makes of it.
constexpr const char* kDesignLevel =
    "<root><scenes><LEVEL><objects>"
    "<Door actions=\"set_mark; next_scene\" Title=\"Big \xC4\xE2\xE5\xF0\xFC\">"
    "<next_scene/><prepare_next_scene><next_scene/></prepare_next_scene></Door>"
    "<Key actions=\"prepare_next_scene;set_mark\" other=\"prepare_next_scene_x\">"
    "<prepare_next_scene/></Key>"
    "<Gate actions=\"next_scene\"><next_scene name=\"garden\"/></Gate>"
    "</objects></LEVEL></scenes></root>";

std::string Attribute(const xml::Document& level, const std::string& path,
                      const std::string& name) {
  std::wstring value;
  if (!level.attribute_value(path, name, value)) return "<none>";
  return platform::utf16_to_cp1251(value);
}

TEST_F(ScenarioTest, DesignModeRewritesTheLevelForTheNextScene) {
  SetDesignMode(true);
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  for (const char* scene : {"hall", "cave"}) {
    std::string text = kDesignLevel;
    text.replace(text.find("LEVEL"), 5, scene);
    text.replace(text.find("LEVEL"), 5, scene);
    Write(OrlenValeGameScenario::level_file(scene), text);
  }

  struct Case {
    const char* scene;
    int index;
    const char* door_action;  // what next_scene became
    const char* door_name;    // its "name"
  };
  for (const Case& c :
       {Case{"hall", 0, "change_scene", "cave"}, Case{"cave", 1, "scenario_complete", "<none>"}}) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(scenario->create_scene(c.index));
    xml::Document level;
    ASSERT_TRUE(level.load(OrlenValeGameScenario::level_file(c.scene)));
    const std::string objects = std::string("root/scenes/") + c.scene + "/objects/";
    // Names and values lower-cased through the Cyrillic code page.
    EXPECT_EQ(Attribute(level, objects + "door", "title"), "big \xE4\xE2\xE5\xF0\xFC");
    EXPECT_EQ(Attribute(level, objects + "door", "actions"),
              std::string("set_mark; ") + c.door_action);
    const xml::NodePtr door = level.find_node(objects + "door");
    ASSERT_TRUE(door);
    // The prepare_next_scene child went with what it held.
    ASSERT_EQ(door->children.size(), 1u);
    EXPECT_EQ(door->children[0]->name, c.door_action);
    EXPECT_EQ(Attribute(level, objects + "door/" + c.door_action, "name"), c.door_name);
    // Its mention goes too; an element that merely starts with it stays.
    EXPECT_EQ(Attribute(level, objects + "key", "actions"), "set_mark");
    EXPECT_EQ(Attribute(level, objects + "key", "other"), "prepare_next_scene_x");
    EXPECT_TRUE(level.find_node(objects + "key")->children.empty());
    // A name already there is kept.
    if (c.index == 0) {
      EXPECT_EQ(Attribute(level, objects + "gate/change_scene", "name"), "garden");
    }
    EXPECT_EQ(Attribute(level, objects + "gate", "actions"), c.door_action);
    // The registered level is the rewritten one.
    EXPECT_EQ(scenario_test::level_objects(c.scene),
              (std::vector<std::string>{"door", "gate", "key"}));
  }
}

TEST_F(ScenarioTest, OutsideDesignModeTheLevelIsLeftAsWritten) {
  SetDesignMode(false);
  const auto scenario = MakeScenario("<hall type=\"list\"/><cave type=\"list\"/>");
  std::string text = kDesignLevel;
  text.replace(text.find("LEVEL"), 5, "hall");
  text.replace(text.find("LEVEL"), 5, "hall");
  Write(OrlenValeGameScenario::level_file("hall"), text);
  ASSERT_TRUE(scenario->create_scene(0));
  std::ifstream file(env.root() + "/" + OrlenValeGameScenario::level_file("hall"),
                     std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, text);
}

// Seeds of fuzz_create_scene: scenario.xml, a level and layer_positions.xml,
// cut at NUL bytes.
test_support::Seeds create_scene_seeds() {
  const auto seed = [](const std::string& scenario, const std::string& level,
                       const std::string& layers) {
    return scenario + std::string(1, '\0') + level + std::string(1, '\0') + layers;
  };
  const std::string level =
      "<root><scenes><hall><objects><Door actions=\"set_mark; next_scene\"><next_scene/>"
      "<prepare_next_scene/></Door><key x=\"1\"/></objects></hall></scenes></root>";
  const std::string layers =
      "<root><door x=\"10\" y=\"20\"/><door_shadow x=\"12\" y=\"24\"/><key x=\"1\"/></root>";
  const std::string scenes = "<root><orlen_vale><scenario><scenes>";
  const std::string end = "</scenes></scenario></orlen_vale></root>";
  return {
      {"two_scenes", seed(scenes +
                              "<hall type=\"hidden_objects\"/><cave type=\"hidden_objects\""
                              " objects_folder=\"rock\"/>" +
                              end,
                          level, layers)},
      {"unplain_names", seed(scenes +
                                 "<hall type=\"hidden_objects\" objects_folder=\"../../up\"/>"
                                 "<a:b type=\"hidden_objects\"/><...  type=\"x\"/>" +
                                 end,
                             level, layers)},
      {"no_type_and_unknown", seed(scenes + "<hall/><cave type=\"other\"/>" + end, level, "")},
      {"broken_level",
       seed(scenes + "<hall type=\"hidden_objects\"/>" + end, "<root><scenes>", "<root")},
      // Names at the limit of the level's rewrite: the temporary file of the
      // first of 255 bytes, of the second of 256 (left out).
      {"names_at_the_rewrite_limit",
       seed(scenes + "<" + std::string(246, 'n') + " type=\"hidden_objects\"/><" +
                std::string(247, 'n') + " type=\"hidden_objects\"/>" + end,
            level, layers)},
      // Objects folders at the limit of a name: the first of 255 bytes, the
      // second of 256 (left out); the third two names of 200 parted by a
      // backslash, a separator to the game.
      {"objects_folders_at_the_limit",
       seed(scenes + "<hall type=\"hidden_objects\" objects_folder=\"" + std::string(255, 'f') +
                "\"/><cave type=\"hidden_objects\" objects_folder=\"" + std::string(256, 'f') +
                "\"/><attic type=\"hidden_objects\" objects_folder=\"" + std::string(200, 'f') +
                "\\" + std::string(200, 'f') + "\"/>" + end,
            level, layers)},
      {"empty", ""},
  };
}

// A scene left out is logged with the file no file system can hold: the
// temporary file of the level's rewrite, whose name is the longer, or the
// layer file of its objects folder.
TEST_F(ScenarioTest, ASceneLeftOutIsLoggedWithTheFileNoFileSystemHolds) {
  test_support::TempDir log_dir;
  platform::fs::set_module_path_for_tests(log_dir.file("prog"));
  log_dir.write("prog.log.ini", "[!] * [*] *\n");
  halvo::detail::reset_logging_for_tests();
  // Its level file fits (251 bytes), its temporary file does not (256).
  const std::string name(247, 'x');
  const std::string folder(256, 'f');
  const auto scenario = MakeScenario(
      "<" + name + " type=\"list\"/><hall type=\"list\" objects_folder=\"" + folder + "\"/>");
  halvo::default_log_stream()->flush();
  const std::string log = log_dir.read("prog.log");
  platform::fs::set_module_path_for_tests("");
  halvo::detail::reset_logging_for_tests();
  halvo::set_log_limit(7, -2147483647);
  EXPECT_EQ(scenario->scene_count(), 0);
  for (const std::string& line :
       {"scene \"" + name +
            "\" left out: no file system holds its level's temporary file \"xml/levels/" + name +
            ".xml.~tmp\"",
        "scene \"hall\" left out: no file system holds its objects folder's layer file "
        "\"data/objects/" +
            folder + "/layer_positions.xml\""})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Kept as the fuzzer found them, each a scenario of one scene leading to a
// file no file system holds: a scene named by some 260 characters, too long
// for its level file's name, and one whose objects_folder is a name of 300.
constexpr const char* kKeptLongName = "scene_name_too_long_for_a_file";
constexpr const char* kKeptLongFolder = "objects_folder_no_file_system_holds";

TEST(ScenarioFuzz, CorpusIsWhatTheGeneratorWrites) {
  const test_support::ScopedCurrentFolder beside;
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(
      HALVO_FUZZ_CREATE_SCENE_CORPUS, create_scene_seeds(), 4096, {kKeptLongName, kKeptLongFolder});
}

TEST_F(ScenarioTest, TheKeptSeedsScenesAreLeftOutOfTheList) {
  struct Seed {
    const char* file;
    const char* long_attribute;  // null: the scene's name is the long text
  };
  for (const Seed& seed : {Seed{kKeptLongName, nullptr}, Seed{kKeptLongFolder, "objects_folder"}}) {
    SCOPED_TRACE(seed.file);
    const std::string bytes =
        test_support::ReadFileBytes(std::string(HALVO_FUZZ_CREATE_SCENE_CORPUS) + "/" + seed.file);
    ASSERT_NE(bytes.find('\0'), std::string::npos);
    Write("xml/scenario.xml", bytes.substr(0, bytes.find('\0')));
    scenario_test::ov::reset_path_caches_for_tests();
    xml::Document document;
    ASSERT_TRUE(document.load("xml/scenario.xml"));
    const xml::NodePtr scenes = document.find_node("root/orlen_vale/scenario/scenes");
    ASSERT_TRUE(scenes);
    ASSERT_EQ(scenes->children.size(), 1u);
    const xml::Node& scene = *scenes->children[0];
    std::string long_text = scene.name;
    if (seed.long_attribute != nullptr) {
      const xml::Attribute* attribute = scene.find_attribute(seed.long_attribute);
      ASSERT_NE(attribute, nullptr);
      long_text = platform::utf16_to_cp1251(attribute->value());
    }
    EXPECT_GT(long_text.size(), 255u);
    OrlenValeGameScenario scenario;
    EXPECT_TRUE(scenario.load_scene_list(*scenes));
    EXPECT_EQ(scenario.scene_count(), 0);
  }
}

}  // namespace
