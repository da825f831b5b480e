// The generated sample game: content/generate.py is run into the test's own
// folder, and what it packs must be what the system's readers take. Every
// file of every package is read through its reader (images, fonts with every
// character of the alphabet, sounds, animations written back byte for byte
// with their textures, XML, layouts, the manifests and the texts), names
// follow the packages' rules, and two runs give the same bytes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "content/content_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/high_scores/HighScores.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/stream.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace ov = halvo::orlen_vale;

const char* const kPackages[] = {"xml", "xml_en", "data", "data_en", "data_logo"};

// The names a package holds, as `pak list` shows them (the last field).
std::vector<std::string> StoredNames(const std::string& package) {
  std::vector<std::string> names;
  const std::string command = std::string("'") + CONTENT_PAK_TOOL + "' list '" + package + "'";
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t at = text.rfind("  ");
    if (at == std::string::npos || text.find(" entries, ") != std::string::npos) continue;
    names.push_back(text.substr(at + 2));
  }
  pclose(listing);
  return names;
}

// Runs the generator into folder; the exit status.
using content_support::Generate;

std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes of a file through the package functions.
std::string ReadPakFile(const std::string& path) {
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = PakFRead(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  PakFClose(file);
  return bytes;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every file below the folder, through the package listing ("a/b/c.png").
void ListTree(const std::string& folder, std::vector<std::string>& out) {
  FindFileData data;
  PakFindData* search = PakFindFirstFile(folder + "/*", &data);
  if (search == nullptr) return;
  std::vector<std::pair<std::string, bool>> items;
  do {
    if (data.name == "." || data.name == "..") continue;
    items.emplace_back(data.name, (data.attributes & kFileAttributeDirectory) != 0);
  } while (PakFindNextFile(search, &data));
  PakFindClose(search);
  for (const auto& [name, is_folder] : items) {
    // The packages answer with the names in upper case, as the file system
    // they stand in for would; the game lowers them.
    if (is_folder)
      ListTree(folder + "/" + Lower(name), out);
    else
      out.push_back(folder + "/" + Lower(name));
  }
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The generator's pixel alphabet: printable ASCII, then Yo, A..ya, yo.
std::vector<wchar_t> Alphabet() {
  std::vector<wchar_t> chars;
  for (wchar_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  chars.push_back(0x401);
  for (wchar_t c = 0x410; c < 0x450; ++c) chars.push_back(c);
  chars.push_back(0x451);
  return chars;
}

// Font sheets from image files, through the package functions.
class ImageFileHost : public Kovra::FontHost {
 public:
  Kovra::SharedImageHandle GetSharedImage(const std::string& fileName, const std::string&,
                                          bool* isNew) override {
    auto found = entries_.find(fileName);
    const bool made = found == entries_.end();
    if (made) {
      auto entry = std::make_unique<Kovra::SharedImageEntry>();
      if (auto file = ImageLib::GetImage(fileName, false)) {
        entry->image = new Kovra::MemoryImage(nullptr);
        entry->image->SetBits(file->bits, file->width, file->height);
      }
      found = entries_.emplace(fileName, std::move(entry)).first;
    }
    if (isNew != nullptr) *isNew = made;
    return Kovra::SharedImageHandle(found->second.get());
  }
  void ShowFatalErrorA(const std::string& text) override { boxes.push_back(text); }

  std::vector<std::string> boxes;

 private:
  std::map<std::string, std::unique_ptr<Kovra::SharedImageEntry>> entries_;
};

TEST(SampleContent, TwoRunsGiveTheSameBytes) {
  test_support::TempDir dir;
  ASSERT_EQ(Generate(dir.file("a")), 0);
  ASSERT_EQ(Generate(dir.file("b")), 0);
  for (const char* package : kPackages) {
    SCOPED_TRACE(package);
    const std::string name = std::string("packages/") + package + ".pak";
    const std::string first = ReadDiskFile(dir.file("a/" + name));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == ReadDiskFile(dir.file("b/" + name)));
  }
  for (const char* loose : {"language_id.xml", "icon.png"})
    EXPECT_EQ(ReadDiskFile(dir.file(std::string("a/") + loose)),
              ReadDiskFile(dir.file(std::string("b/") + loose)))
        << loose;
}

class SampleContentFiles : public ::testing::Test {
 protected:
  SampleContentFiles() {
    platform::set_manual_output(true);
    folder = env.root() + "/game";
    EXPECT_EQ(Generate(folder), 0);
    platform::fs::set_current_directory(folder);
    halvo::mobrin::detail::reset_paths_for_tests();
    for (const char* package : kPackages)
      EXPECT_TRUE(pak.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
  }
  ~SampleContentFiles() override {
    halvo::mobrin::detail::release_all_sounds_for_tests();
    app.reset();
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  app_test::AppEnvironment env;
  platform::FakeWindow window{platform::WindowConfig{}};
  std::string folder;
  PakInterface pak;
  pak_test::Published published{&pak};
  std::unique_ptr<Kovra::KovraAppBase> app;
  Kovra::DSoundManager* sounds = nullptr;
};

void CheckPng(const std::string& path) {
  const std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(path, false);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(image->width, 0);
  EXPECT_GT(image->height, 0);
}

void CheckFont(const std::string& path) {
  ImageFileHost host;
  Kovra::ImageFont font(&host, path);
  ASSERT_TRUE(font.fontData->loaded) << ::testing::PrintToString(host.boxes);
  EXPECT_TRUE(host.boxes.empty()) << ::testing::PrintToString(host.boxes);
  ASSERT_EQ(font.fontData->layers.size(), 1u);
  Kovra::FontLayer& layer = font.fontData->layers.front();
  const Kovra::MemoryImage* sheet = layer.image.GetMemoryImage();
  ASSERT_NE(sheet, nullptr);
  const int sheet_w = sheet->GetWidth();
  const int sheet_h = sheet->GetHeight();
  for (const wchar_t c : Alphabet()) {
    SCOPED_TRACE(static_cast<int>(c));
    const Kovra::CharData* record = layer.FindChar(c);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->width, 0);
    const Kovra::Rect& r = record->imageRect;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= sheet_w &&
                r.y + r.height <= sheet_h);
  }
  EXPECT_GT(font.StringWidth(L"Mistlock \x0416\x044F"), 0);
}

void CheckA3d(const std::string& path) {
  const std::string bytes = ReadPakFile(path);
  std::stringbuf in_buffer(bytes, std::ios_base::in);
  halvo::io::IStream in(&in_buffer);
  in.set_exceptions(13);
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation;
  try {
    animation = halvo::mobrin::a3d::read_a3d(in);
  } catch (const halvo::Exception& failure) {
    FAIL() << failure.what();
  }
  ASSERT_NE(animation, nullptr);
  std::stringbuf out_buffer(std::ios_base::out);
  {
    halvo::io::OStream out(&out_buffer);
    halvo::mobrin::a3d::write_a3d(out, *animation);
  }
  EXPECT_TRUE(out_buffer.str() == bytes) << "written back differs";
  EXPECT_GT(animation->duration(), 0.0f);
  // Its textures lie beside it.
  for (const halvo::mobrin::a3d::MeshObject& object : animation->mesh_objects) {
    std::vector<std::string> names = object.material.texture_names;
    if (names.empty()) names.push_back(object.material.texture_name);
    for (const std::string& name : names)
      EXPECT_NE(ImageLib::GetImage(Folder(path) + "/" + name, false), nullptr) << name;
  }
  const auto loaded = halvo::mobrin::a3d::load_a3d_animation(path, 0);
  ASSERT_NE(loaded, nullptr);
  for (const halvo::mobrin::a3d::MeshObject& object : loaded->mesh_objects)
    EXPECT_NE(object.material.current_texture, nullptr);
}

// A layer file reads as the builder reads it, and each record places a
// picture of its folder (a shadow's record the shadow's picture). The
// records of a scene's objects name their type; a mini-game's own layer
// file (stars, board elements) places pictures only.
void CheckLayerFile(const std::string& path) {
  const std::string folder = Folder(path);
  const bool scene_objects = folder.find("/mini_games/") == std::string::npos;
  halvo::mobrin_game::LayerPositions layers;
  ASSERT_TRUE(layers.load(folder));
  EXPECT_FALSE(layers.items().empty());
  for (const auto& [name, record] : layers.items()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(PakFileExists(folder + "/" + name + ".png"));
    halvo::math::Point2<int> position{-1, -1};
    EXPECT_TRUE(record.get_point("position", position));
    std::string type;
    EXPECT_EQ(record.get_string("object_type", type), scene_objects);
  }
}

// A level reads as a layout manager and holds the set of its scene.
void CheckLevel(const std::string& path) {
  const std::string file = path.substr(path.rfind('/') + 1);
  const std::string scene = file.substr(0, file.size() - 4);
  halvo::mobrin::MobrinPropertyManager level;
  level.load(path);
  EXPECT_FALSE(level.properties_map().empty());
  bool found = false;
  for (const auto& [set_path, set] : level.properties_map())
    found = found || set_path.rfind("root/scenes/" + scene + "/", 0) == 0;
  EXPECT_TRUE(found) << "no set below root/scenes/" << scene;
}

TEST_F(SampleContentFiles, EveryFileReadsThroughItsReader) {
  std::vector<std::string> files;
  for (const char* package : kPackages) ListTree(package, files);
  ASSERT_FALSE(files.empty());
  std::set<std::string> kinds;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(pak.ExistsInPak(path));
    const std::string extension = Extension(path);
    kinds.insert(extension);
    if (extension == "png") {
      CheckPng(path);
    } else if (extension == "txt") {
      ASSERT_EQ(Folder(path), "data/fonts");
      CheckFont(path);
    } else if (extension == "wav") {
      const std::string name = path.substr(0, path.size() - 4);
      EXPECT_GE(halvo::mobrin::load_sound(name, false), 0);
    } else if (extension == "a3d") {
      // Only in a folder of its own: a folder with one is walked for
      // animations alone.
      EXPECT_NE(Folder(path).find('/'), std::string::npos);
      CheckA3d(path);
    } else if (extension == "psi") {
      // The whole record, and an effect that ends: a trail must drain.
      EXPECT_EQ(ReadPakFile(path).size(), halvo::mobrin::ParticleDescription::kRecordSize);
      const auto description = halvo::mobrin::load_particle_description(path);
      EXPECT_GT(description.emission_rate, 0);
      EXPECT_GT(description.lifetime, 0.0f);
      EXPECT_GT(description.particle_life_max, 0.0f);
    } else if (extension == "xml") {
      halvo::mobrin::xml::Document document;
      EXPECT_TRUE(document.load(path));
      if (path.size() > 20 && path.substr(path.size() - 20) == "/layer_positions.xml")
        CheckLayerFile(path);
      if (Folder(path) == "xml/levels") CheckLevel(path);
      const std::string text = ReadPakFile(path);
      EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    } else {
      ADD_FAILURE() << "a file no reader takes";
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"a3d", "png", "psi", "txt", "wav", "xml"}));
}

TEST_F(SampleContentFiles, NamesAreLowerCaseShortAndUniqueIgnoringCase) {
  std::set<std::string> seen;
  size_t count = 0;
  for (const char* package : kPackages) {
    for (const std::string& name : StoredNames(std::string("packages/") + package + ".pak")) {
      SCOPED_TRACE(name);
      ++count;
      EXPECT_EQ(name.rfind(std::string(package) + "\\", 0), 0u);
      EXPECT_EQ(name, Lower(name));
      EXPECT_LE(name.size(), 255u);
      EXPECT_TRUE(seen.insert(Lower(name)).second);
    }
  }
  EXPECT_GT(count, 10u);
}

TEST_F(SampleContentFiles, StartUpFilesHoldWhatStartUpReads) {
  // The loose files of the working folder.
  CheckPng("icon.png");
  halvo::mobrin::xml::Document language;
  ASSERT_TRUE(language.load("language_id.xml"));
  const auto node = language.find_node("root/language");
  ASSERT_TRUE(node);
  ASSERT_NE(node->find_attribute("lang"), nullptr);
  EXPECT_EQ(node->find_attribute("lang")->value(), L"en");

  // Both manifests, as the skin reads them, and the texts.
  Kovra::ResourceManager resources(app.get());
  halvo::mobrin::set_skin_resources_file("xml/resources.xml");
  halvo::mobrin::Skin skin(&resources, "", "en", "xml_en/en.xml");
  EXPECT_FALSE(resources.HadError()) << resources.GetErrorText();
  EXPECT_TRUE(resources.LoadResources("Common")) << resources.GetErrorText();
  EXPECT_NE(skin.find_font("arial12"), nullptr);
  EXPECT_NE(skin.find_image("menu_background"), nullptr);
  EXPECT_EQ(skin.text("root/app/@title"), L"Mistlock Manor");
  EXPECT_EQ(skin.text("root/app/@version"), L"Version %version%");

  // The layouts.
  halvo::mobrin::MobrinPropertyManager common;
  common.load("xml/properties.xml");
  for (const char* set : {"root/common/default_dialog", "root/common/default_dialog/border",
                          "root/common/default_dialog/padding"})
    EXPECT_NE(common.find_properties(set), nullptr) << set;
  halvo::mobrin::MobrinPropertyManager lang;
  lang.load("xml_en/properties_en.xml");
  for (const char* set : {"root/gui/button_styles/menu", "root/gui/button_styles/select_player",
                          "root/gui/button_styles/logoff"})
    EXPECT_NE(lang.find_properties(set), nullptr) << set;

  // The app identity and the default scores.
  halvo::mobrin::xml::Document app_xml;
  ASSERT_TRUE(app_xml.load("xml/app.xml"));
  const auto app_node = app_xml.find_node("root/app");
  ASSERT_TRUE(app_node);
  for (const char* name : {"product", "version", "publisher"})
    EXPECT_NE(app_node->find_attribute(name), nullptr) << name;
  halvo::mobrin::xml::Document scores;
  ASSERT_TRUE(scores.load("xml_en/default_scores_en.xml"));
  const auto list = scores.find_node("root/scores/orlen_vale");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->children.size(), 3u);
}

// The scene's renderable objects by (sub-scene, name).
std::map<std::pair<std::string, std::string>, std::shared_ptr<ov::RenderableSceneObject>>
RenderablesOf(const ov::OrlenValeScene& scene) {
  std::map<std::pair<std::string, std::string>, std::shared_ptr<ov::RenderableSceneObject>> found;
  for (size_t i = 0; i < scene.object_count(); ++i)
    if (auto object = std::dynamic_pointer_cast<ov::RenderableSceneObject>(scene.object_at(i)))
      found[{object->sub_scene(), object->name()}] = object;
  return found;
}

std::string LevelValue(const halvo::mobrin::PropertyManagerRegistry& registry,
                       const std::string& manager, const std::string& path,
                       const std::string& name) {
  const auto level = registry.find_manager(manager);
  halvo::properties::Properties* set = level ? level->find_properties(path) : nullptr;
  const halvo::properties::Property* property = set ? set->find_own(name) : nullptr;
  return property ? property->value() : "<none>";
}

// The process's layout registry for one test, over the packed levels: never
// saved (the packages are read-only), path caches fresh on both sides.
struct PackedLevels {
  PackedLevels() {
    registry.disable_saving();
    halvo::mobrin::set_property_manager_registry(&registry);
    ov::reset_path_caches_for_tests();
  }
  ~PackedLevels() {
    halvo::mobrin::set_property_manager_registry(nullptr);
    ov::reset_path_caches_for_tests();
  }
  halvo::mobrin::PropertyManagerRegistry registry;
};

// The packed levels with the common and language layouts, and the texts of
// en.xml.
struct PackedLayouts : PackedLevels {
  PackedLayouts() {
    registry.add_manager(halvo::mobrin::common_property_manager_id, "xml/properties.xml");
    registry.add_manager(halvo::mobrin::lang_property_manager_id, "xml_en/properties_en.xml");
    loaded = texts.load(ov::lang_strings_file());
  }
  // The attribute of en.xml's node, "<none>" when absent. The texts are
  // ASCII: narrowed a character at a time.
  std::string text(const std::string& node, const std::string& attribute) const {
    const auto found = texts.find_node(node);
    const auto* value = found ? found->find_attribute(attribute) : nullptr;
    if (!value) return "<none>";
    return std::string(value->value().begin(), value->value().end());
  }
  // A text key "<node>/@<attribute>" that en.xml holds.
  bool has_text(const std::string& key) const {
    const size_t at = key.find("/@");
    return at != std::string::npos && text(key.substr(0, at), key.substr(at + 2)) != "<none>";
  }
  const std::string common = halvo::mobrin::common_property_manager_id;
  const std::string lang = halvo::mobrin::lang_property_manager_id;
  halvo::mobrin::xml::Document texts;
  bool loaded = false;
};

// Every scene of the scenario built by the game's own builder from the
// packages: one object per picture at the top of the folder or of a
// sub-scene, placed and typed by the layer file, and none for shadows, input
// masks, state pictures or sounds; the door's two states, the sound group,
// the stored lists and the names the builder keeps all find what they name.
// The generated game's scenario with its scene list read; false when its
// file does not read.
bool LoadScenario(ov::OrlenValeGameScenario& scenario) {
  halvo::mobrin::xml::Document file;
  if (!file.load(ov::scenario_file())) return false;
  const auto scenes = file.find_node("root/orlen_vale/scenario/scenes");
  if (scenes == nullptr) return false;
  scenario.load_scene_list(*scenes);
  return true;
}

// Whether the scene's resource table lists the name as a resource of that
// kind.
bool InTable(const ov::OrlenValeScene& scene, const std::string& name,
             halvo::mobrin_game::ResourceKind kind = halvo::mobrin_game::ResourceKind::image) {
  const auto& loader = scene.scene_resources()->loader();
  halvo::mobrin_game::ResourceInfo info;
  return loader != nullptr && loader->find(name, info) && info.kind == kind;
}

TEST_F(SampleContentFiles, EachScenarioSceneBuildsFromItsFolder) {
  PackedLevels levels;
  halvo::mobrin::PropertyManagerRegistry& registry = levels.registry;

  halvo::mobrin::xml::Document scenario_file;
  ASSERT_TRUE(scenario_file.load(ov::scenario_file()));
  const auto scenes = scenario_file.find_node("root/orlen_vale/scenario/scenes");
  ASSERT_TRUE(scenes);
  ov::OrlenValeGameScenario scenario;
  scenario.load_scene_list(*scenes);
  ASSERT_EQ(scenario.scene_count(), 4);
  EXPECT_EQ(scenario.scene_name(0), "hall");
  EXPECT_EQ(scenario.scene_name(1), "cellar");
  EXPECT_EQ(scenario.scene_name(2), "observatory");
  EXPECT_EQ(scenario.scene_name(3), "garden");
  EXPECT_EQ(ov::scene_objects_folder("cellar"), "data/objects/cellar_stuff");

  halvo::mobrin::xml::Document texts;
  ASSERT_TRUE(texts.load(ov::lang_strings_file()));

  for (int index = 0; index < scenario.scene_count(); ++index) {
    const std::string name = scenario.scene_name(index);
    SCOPED_TRACE(name);
    const std::shared_ptr<ov::OrlenValeScene> scene = scenario.create_scene(index);
    ASSERT_NE(scene, nullptr);
    const auto& resources = scene->scene_resources();
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(resources->loader(), nullptr);
    std::vector<halvo::mobrin_game::ResourceInfo> entries;
    resources->loader()->list(entries);

    // The pictures that make objects, and the kinds of the rest.
    std::set<std::pair<std::string, std::string>> expected;
    std::set<std::string> sounds;
    for (const auto& entry : entries) {
      std::string rest;
      const std::string sub_scene = ov::split_sub_scene_name(entry.name, &rest);
      if (entry.kind == halvo::mobrin_game::ResourceKind::sound) sounds.insert(entry.name);
      if (entry.kind == halvo::mobrin_game::ResourceKind::image &&
          rest.find('/') == std::string::npos)
        expected.insert({sub_scene, rest});
    }
    const auto objects = RenderablesOf(*scene);
    // A multi item stands for its copies and has no picture of its own.
    std::set<std::pair<std::string, std::string>> made;
    for (const auto& [key, object] : objects)
      if (!dynamic_cast<const ov::MultiItemByNameSceneObject*>(object.get())) made.insert(key);
    // Stages not on show are held by their dynamic object or cat.
    for (size_t i = 0; i < scene->object_count(); ++i) {
      const auto* owner = scene->object_at(i).get();
      if (const auto* dynamic = dynamic_cast<const ov::DynamicSceneObject*>(owner))
        for (const auto& stage : dynamic->stages())
          if (const auto* shown = dynamic_cast<const ov::RenderableSceneObject*>(stage.get()))
            made.insert({shown->sub_scene(), shown->name()});
      if (const auto* cat = dynamic_cast<const ov::CatSceneObject*>(owner))
        for (const auto& stage : cat->stages())
          made.insert({stage.object->sub_scene(), stage.object->name()});
    }
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(expected.count({"", "image"}));
    EXPECT_TRUE(expected.count({"", "door"}));
    EXPECT_EQ(
        std::count_if(made.begin(), made.end(), [](const auto& key) { return key.first == "box"; }),
        1);
    EXPECT_GE(made.size(), 5u);
    // Shadows, masks and state pictures are in the table all the same.
    EXPECT_GE(entries.size(), made.size() + sounds.size() + 3);

    for (const auto& [key, object] : objects) {
      const auto& [sub_scene, object_name] = key;
      SCOPED_TRACE(sub_scene + "/" + object_name);
      if (!made.count(key)) continue;
      halvo::mobrin_game::LayerPositions layers;
      ASSERT_TRUE(layers.load(ov::scene_objects_folder(name, sub_scene)));
      halvo::mobrin_game::NamedProperties record;
      ASSERT_TRUE(layers.find(object_name, record));
      halvo::math::Point2<int> position;
      ASSERT_TRUE(record.get_point("position", position));
      // A stage takes its place as it is shown, not from the builder.
      std::string stage_type;
      record.get_string("object_type", stage_type);
      if (stage_type != "dynamic" && stage_type != "cat") {
        EXPECT_EQ(object->position(), position);
      }
      int deep_level = -1;
      ASSERT_TRUE(record.get_int("deep_level", deep_level));
      EXPECT_EQ(object->deep_level(), deep_level);
      std::string type;
      ASSERT_TRUE(record.get_string("object_type", type));
      const ov::RenderableSceneObject& made_object = *object;
      if (type == "image")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::RenderableSceneObject));
      else if (type == "material")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::MaterialSceneObject));
      else if (type == "print_password_holder")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::NotePadPrintPasswordHolderSceneObject));
      else if (type == "item_by_name")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ItemByNameSceneObject));
      else if (type == "item_by_contour")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ItemByContourSceneObject));
      else if (type == "button")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ButtonSceneObject));
      else if (type == "container")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ContainerSceneObject));
      else if (type == "object_in_hand")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ObjectInHandSceneObject));
      else if (type == "darkness")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::DarknessSceneObject));
      else if (type == "dynamic" || type == "cat")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::MaterialSceneObject));
      else if (type == "inventory_item")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::InventoryItemSceneObject));
      else if (type == "global_inventory_item")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::GlobalInventoryItemSceneObject));
      else if (type == "item_by_type")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::ItemByTypeSceneObject));
      else if (type == "camera")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::CameraSceneObject));
      else if (type == "circles")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::CirclesSceneObject));
      else if (type == "find_differencies")
        EXPECT_TRUE(typeid(made_object) == typeid(ov::FindDifferenciesSceneObject));
      else
        ADD_FAILURE() << "type " << type;
      if (object_name == "image") {
        EXPECT_EQ(sub_scene, "");
        EXPECT_EQ(type, "image");
      }
      // The builder's object-name texts.
      std::string node = "root/object_names/" + name;
      if (!sub_scene.empty()) node += "/" + sub_scene;
      const auto names = texts.find_node(node);
      EXPECT_TRUE(names && names->find_attribute(object_name) != nullptr) << node;
    }

    // The door: a material object with a picture for each of its states.
    ASSERT_TRUE(objects.count({"", "door"}));
    EXPECT_NE(dynamic_cast<ov::MaterialSceneObject*>(objects.at({"", "door"}).get()), nullptr);
    const std::string states = ov::scene_object_key(name, "", "door") + "/states/";
    for (const char* state : {"normal", "open"}) {
      const std::string id = LevelValue(registry, name, states + state, "resource_id");
      halvo::mobrin_game::ResourceInfo picture;
      EXPECT_TRUE(resources->loader()->find(id, picture)) << state << " " << id;
      EXPECT_EQ(picture.kind, halvo::mobrin_game::ResourceKind::image) << state;
    }
    EXPECT_NE(LevelValue(registry, name, states + "normal", "resource_id"),
              LevelValue(registry, name, states + "open", "resource_id"));

    // The sound group: the scene's sounds object, and every sound it lists
    // is a sound of the folder.
    bool has_sounds_object = false;
    for (size_t i = 0; i < scene->object_count(); ++i)
      has_sounds_object =
          has_sounds_object || dynamic_cast<ov::SoundsSceneObject*>(scene->object_at(i).get());
    EXPECT_TRUE(has_sounds_object);
    const std::string sounds_key = ov::scene_sounds_key(name);
    EXPECT_EQ(LevelValue(registry, name, sounds_key, "groups"), "ambience");
    const std::string listed = LevelValue(registry, name, sounds_key + "/ambience", "sounds");
    std::set<std::string> group;
    for (std::string rest = listed; !rest.empty();) {
      const size_t cut = rest.find(';');
      std::string sound = rest.substr(0, cut);
      sound.erase(0, sound.find_first_not_of(' '));
      group.insert("sounds/" + sound);
      rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
    }
    // The rest are the dialogs' and the code pad's (checked below).
    EXPECT_TRUE(std::includes(sounds.begin(), sounds.end(), group.begin(), group.end())) << listed;
    EXPECT_FALSE(group.empty());

    // The stored lists the game runs on entry and on completion.
    for (const char* list : {"on_start", "on_visit", "on_complete"})
      EXPECT_NE(
          LevelValue(registry, name, ov::scene_stored_actions_key(name) + "/" + list, "actions"),
          "<none>")
          << list;

    // Every resource loads: nothing leaves the table.
    resources->load_all();
    EXPECT_EQ(resources->loaded_count(), entries.size());
    EXPECT_EQ(resources->resource_count(), entries.size());
    EXPECT_NE(resources->resource("image"), nullptr);
    if (const auto background = resources->resource("image")) {
      EXPECT_EQ(background->GetWidth(), 1024);
      EXPECT_EQ(background->GetHeight(), 768);
    }
  }

  // The text hint's balloon in the level every scene shares.
  registry.add_manager(ov::common_scene_name(),
                       ov::OrlenValeGameScenario::level_file(ov::common_scene_name()));
  const std::string hint = ov::scene_dialogs_key(ov::common_scene_name()) + "/text_hint_dialog";
  EXPECT_EQ(LevelValue(registry, ov::common_scene_name(), hint, "pages_count"), "1");
  EXPECT_EQ(LevelValue(registry, ov::common_scene_name(), hint + "/page_1", "spots"), "baloon");
}

// What the close-ups, the code pad and the dialogs name must be in the
// packages: the scene's pictures and sounds in its table, the game's gui
// pictures and fonts in data/, the texts in en.xml. Each setting is read from
// the level or the language layouts as the control that uses it reads it.
TEST_F(SampleContentFiles, CloseUpsPadAndDialogsNameWhatThePackagesHold) {
  PackedLayouts layouts;
  ASSERT_TRUE(layouts.loaded);
  halvo::mobrin::PropertyManagerRegistry& registry = layouts.registry;
  const std::string& common = layouts.common;
  const std::string& lang = layouts.lang;
  const auto text_exists = [&](const std::string& key) { return layouts.has_text(key); };
  const auto gui_picture = [](const std::string& name) {
    return PakFileExists("data/gui/" + name + ".png");
  };
  const auto font_exists = [](const std::string& name) {
    return !name.empty() && PakFileExists("data/fonts/" + name + ".txt");
  };

  // The frame and the close button every close-up takes.
  const std::string style = ov::ZoomObjectsManager::style_path;
  EXPECT_TRUE(gui_picture(LevelValue(registry, common, style, "frame_image")));
  EXPECT_NE(LevelValue(registry, common, style, "close_button_right_offset"), "<none>");
  for (const char* state : {"normal", "active", "selected", "disabled"})
    EXPECT_TRUE(gui_picture(std::string("buttons/close_") + state)) << state;

  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  std::map<std::string, std::string> content_types;
  std::set<std::string> dialogs;
  for (int index = 0; index < scenario.scene_count(); ++index) {
    const std::string scene_name = scenario.scene_name(index);
    SCOPED_TRACE(scene_name);
    const std::shared_ptr<ov::OrlenValeScene> scene = scenario.create_scene(index);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->scene_resources()->loader(), nullptr);
    const auto picture = [&](const std::string& name) { return InTable(*scene, name); };
    const auto sound = [&](const std::string& name) {
      return InTable(*scene, ov::scene_sound_resource_name(name),
                     halvo::mobrin_game::ResourceKind::sound);
    };
    const auto value = [&](const std::string& path, const std::string& name) {
      return LevelValue(registry, scene_name, path, name);
    };
    // An ImageWithTextControl's settings.
    const auto check_image_with_text = [&](const std::string& path) {
      SCOPED_TRACE(path);
      EXPECT_TRUE(picture(value(path, "image"))) << value(path, "image");
      EXPECT_TRUE(text_exists(value(path + "/text", "text_key")));
      EXPECT_NE(value(path + "/text", "dimensions"), "<none>");
      EXPECT_TRUE(font_exists(LevelValue(registry, lang, path + "/text", "font")));
    };

    const auto level = registry.find_manager(scene_name);
    ASSERT_NE(level, nullptr);
    const std::string objects = ov::scene_objects_key(scene_name) + "/";
    const std::string dialogs_key = ov::scene_dialogs_key(scene_name) + "/";
    bool pad_scene = false;
    for (const auto& [path, set] : level->properties_map()) {
      // A clicked object's close-up opens what the entry its action names
      // describes.
      const std::string zoom = "/actions/zoom_object";
      if (path.rfind(objects, 0) == 0 && path.size() > zoom.size() &&
          path.compare(path.size() - zoom.size(), zoom.size(), zoom) == 0) {
        SCOPED_TRACE(path);
        const std::string close_up = objects + value(path, "object");
        EXPECT_EQ(value(path.substr(0, path.size() - zoom.size()) + "/actions", "actions"),
                  "zoom_object");
        const std::string type = value(close_up, "content_type");
        content_types[close_up] = type;
        if (type == "static_text") check_image_with_text(close_up);
        if (type == "print_password") pad_scene = true;
      }
      // Every dialog page: its spots' pictures, texts and fonts, its
      // sounds, and page actions the game knows.
      if (path.rfind(dialogs_key, 0) == 0 && path.find("/page_") != std::string::npos &&
          value(path, "spots") != "<none>") {
        SCOPED_TRACE(path);
        const std::string dialog = path.substr(0, path.find("/page_"));
        dialogs.insert(dialog);
        // Its click area: without one, no click turns a page.
        EXPECT_NE(value(dialog, "dimensions"), "<none>");
        if (value(path + "/image", "actions") != "<none>") {
          const std::string image = value(path + "/image", "image");
          EXPECT_TRUE(value(path + "/image", "common_resource") == "true" ? gui_picture(image)
                                                                          : picture(image))
              << image;
        }
        if (value(path + "/baloon", "actions") != "<none>") {
          EXPECT_TRUE(text_exists(value(path + "/baloon", "text_key")));
          EXPECT_TRUE(font_exists(LevelValue(registry, lang, path + "/baloon", "font")));
        }
        const std::string listed = value(path + "/sounds", "sounds");
        if (listed != "<none>") {
          EXPECT_TRUE(sound(listed)) << listed;
        }
        EXPECT_NE(value(path + "/actions", "actions"), "<none>");
      }
    }

    // The code pad, as EnterQuestPasswordControl reads it.
    if (!pad_scene) continue;
    const std::string pad = objects + "zoom/computer/enter_password";
    EXPECT_TRUE(picture(value(pad, "image")));
    EXPECT_TRUE(text_exists(value(pad + "/title", "text_key")));
    for (const char* field : {"/title", "/password_field"})
      EXPECT_TRUE(font_exists(LevelValue(registry, lang, pad + field, "font"))) << field;
    check_image_with_text(pad + "/print_done");
    check_image_with_text(pad + "/incorrect_password");
    EXPECT_EQ(value(pad + "/success", "actions"), "set_global_mark; set_object_state");
    struct Button {
      std::string layout, images, sounds;
    };
    std::vector<Button> buttons = {{"submit", "buttons/submit", "password_buttons/submit"},
                                   {"backspace", "buttons/backspace", "password_buttons/erase"}};
    for (int digit = 0; digit <= 9; ++digit) {
      const std::string d = std::to_string(digit);
      buttons.push_back(
          {"button_" + d, "buttons/number_button_" + d, "password_buttons/number_" + d});
    }
    for (const Button& button : buttons) {
      SCOPED_TRACE(button.layout);
      EXPECT_NE(value(pad + "/buttons/" + button.layout, "position"), "<none>");
      for (const char* state : {"normal", "active", "selected", "disabled"})
        EXPECT_TRUE(gui_picture(button.images + "_" + state)) << state;
      // The words a button sounds its state changes with.
      for (const char* state : {"selected", "deselected", "activated", "deactivated"})
        EXPECT_TRUE(sound(button.sounds + "_" + state)) << state;
    }
    // The note that gives the scene its code.
    halvo::mobrin_game::LayerPositions layers;
    ASSERT_TRUE(layers.load(ov::scene_objects_folder(scene_name)));
    bool holder = false;
    for (const auto& [name, record] : layers.items()) {
      std::string type;
      holder =
          holder || (record.get_string("object_type", type) && type == "print_password_holder");
    }
    EXPECT_TRUE(holder);
  }
  EXPECT_EQ(content_types,
            (std::map<std::string, std::string>{
                {ov::scene_object_key("hall", "", "portrait_close_up"), "static_text"},
                {ov::scene_object_key("cellar", "", "computer_close_up"), "print_password"}}));
  const std::string hall_dialogs = ov::scene_dialogs_key("hall") + "/";
  EXPECT_EQ(dialogs, (std::set<std::string>{
                         hall_dialogs + "clock_keeper", hall_dialogs + "tutorial_task_panel",
                         hall_dialogs + "tutorial_inventory", hall_dialogs + "tutorial_battery",
                         hall_dialogs + "tutorial_container_hint"}));
}

// A scene object's entry in its level places and sets up the picture (its
// "position" is where the picture stands), so it must not double as the entry
// of a close-up, a dialog or a mini-game: their settings there would move or
// change the picture. The settings of each kind are the names its own entries
// in the level use, less the rectangle every picture has as well.
TEST_F(SampleContentFiles, SceneObjectEntriesHoldNoCloseUpDialogOrMiniGameSettings) {
  PackedLevels levels;
  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  const std::set<std::string> shared = {"position", "dimensions"};
  for (int index = 0; index < scenario.scene_count(); ++index) {
    const std::string scene_name = scenario.scene_name(index);
    SCOPED_TRACE(scene_name);
    const std::shared_ptr<ov::OrlenValeScene> scene = scenario.create_scene(index);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->scene_resources()->loader(), nullptr);
    const auto level = levels.registry.find_manager(scene_name);
    ASSERT_NE(level, nullptr);
    const auto& sets = level->properties_map();
    const auto names_of = [&](const std::string& path) {
      std::set<std::string> names;
      const auto found = sets.find(path);
      if (found != sets.end() && found->second)
        for (const auto* property : found->second->property_list()) names.insert(property->name());
      return names;
    };

    // The scene's pictures as the builder names them, and its sub-scenes:
    // those of the pictures and those the level has entries in ("" is the
    // scene's own).
    std::vector<halvo::mobrin_game::ResourceInfo> table;
    scene->scene_resources()->loader()->list(table);
    std::set<std::string> sub_scenes = {""};
    for (const auto& entry : table) sub_scenes.insert(ov::split_sub_scene_name(entry.name));
    const std::string sub_scenes_key = ov::sub_scenes_key(scene_name) + "/";
    for (const auto& [path, set] : sets)
      if (path.size() > sub_scenes_key.size() && path.rfind(sub_scenes_key, 0) == 0)
        sub_scenes.insert(path.substr(sub_scenes_key.size(),
                                      path.find('/', sub_scenes_key.size()) - sub_scenes_key.size()));

    // The entries of each kind: a close-up's is the one a zoom_object action
    // names, in whichever sub-scene is on screen when it runs; a dialog's and
    // a mini-game's lie one step below their keys.
    std::map<std::string, std::set<std::string>> entries;
    const std::string dialogs = ov::scene_dialogs_key(scene_name) + "/";
    const std::string mini_games = ov::scene_mini_games_key(scene_name) + "/";
    const auto directly_below = [](const std::string& path, const std::string& key) {
      return path.size() > key.size() && path.rfind(key, 0) == 0 &&
             path.find('/', key.size()) == std::string::npos;
    };
    for (const auto& [path, set] : sets) {
      const std::string zoom = "/zoom_object";
      if (path.size() > zoom.size() &&
          path.compare(path.size() - zoom.size(), zoom.size(), zoom) == 0) {
        const std::string object = LevelValue(levels.registry, scene_name, path, "object");
        if (object != "<none>")
          for (const std::string& sub_scene : sub_scenes)
            entries["close-up"].insert(ov::scene_object_key(scene_name, sub_scene, object));
      }
      if (directly_below(path, dialogs)) entries["dialog"].insert(path);
      if (directly_below(path, mini_games)) entries["mini-game"].insert(path);
    }
    std::map<std::string, std::set<std::string>> settings;
    for (const auto& [kind, paths] : entries)
      for (const std::string& path : paths)
        for (const std::string& name : names_of(path))
          if (!shared.count(name)) settings[kind].insert(name);

    // Every picture that makes an object.
    size_t pictures = 0;
    for (const auto& entry : table) {
      std::string rest;
      const std::string sub_scene = ov::split_sub_scene_name(entry.name, &rest);
      if (entry.kind != halvo::mobrin_game::ResourceKind::image ||
          rest.find('/') != std::string::npos)
        continue;
      ++pictures;
      const std::string key = ov::scene_object_key(scene_name, sub_scene, rest);
      for (const std::string& name : names_of(key))
        for (const auto& [kind, names] : settings)
          EXPECT_FALSE(names.count(name)) << key << " holds the " << kind << " setting \""
                                          << name << "\"";
    }
    EXPECT_GT(pictures, 0u);
  }
}

// The hall's hidden-object tasks name what the packages hold: six shapes
// asked for by name (one with a shadow, one with an input mask), two coins
// standing for one entry whose group no script enables, two silhouettes of
// a group the scene's start enables, every name and title in en.xml, the
// two panels' layouts with the fonts and pictures they take, the star
// trail's description and picture, and the take sounds.
TEST_F(SampleContentFiles, HallTasksNameWhatThePackagesHold) {
  PackedLayouts layouts;
  ASSERT_TRUE(layouts.loaded);
  halvo::mobrin::PropertyManagerRegistry& registry = layouts.registry;
  const std::string& common = layouts.common;
  const std::string& lang = layouts.lang;
  const auto text = [&](const std::string& node, const std::string& attribute) {
    return layouts.text(node, attribute);
  };

  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  ASSERT_EQ(scenario.scene_name(0), "hall");
  const std::shared_ptr<ov::OrlenValeScene> hall = scenario.create_scene(0);
  ASSERT_NE(hall, nullptr);
  const auto value = [&](const std::string& path, const std::string& name) {
    return LevelValue(registry, "hall", path, name);
  };
  ASSERT_NE(hall->scene_resources()->loader(), nullptr);

  // The groups the scene's start enables.
  const std::string on_start = ov::scene_stored_actions_key("hall") + "/on_start";
  const std::string started = value(on_start, "actions");
  ASSERT_NE(started.find("enable_group"), std::string::npos) << started;
  ASSERT_NE(started.find("enable_items_by_contour"), std::string::npos) << started;
  const std::string enabled_group = value(on_start + "/enable_group", "name");
  const std::string enabled_contours = value(on_start + "/enable_items_by_contour", "group");

  halvo::mobrin_game::LayerPositions layers;
  ASSERT_TRUE(layers.load(ov::scene_objects_folder("hall")));
  std::set<std::string> by_name, copies, contours, shadowed, masked;
  std::shared_ptr<ov::MultiItemByNameSceneObject> multi;
  for (size_t i = 0; i < hall->object_count(); ++i) {
    const auto object = hall->object_at(i);
    if (auto found = std::dynamic_pointer_cast<ov::MultiItemByNameSceneObject>(object)) {
      EXPECT_EQ(multi, nullptr) << "one multi item";
      multi = found;
      continue;
    }
    const auto* item = dynamic_cast<const ov::ItemByNameSceneObject*>(object.get());
    const auto* contour = dynamic_cast<const ov::ItemByContourSceneObject*>(object.get());
    if (!item && !contour) continue;
    const auto* renderable = dynamic_cast<const ov::RenderableSceneObject*>(object.get());
    const std::string name = renderable->name();
    SCOPED_TRACE(name);
    EXPECT_NE(text("root/object_names/hall", name), "<none>");
    const std::string key = ov::scene_object_key("hall", "", name);
    if (contour) {
      contours.insert(name);
      EXPECT_EQ(value(key, "contour_group"), enabled_contours);
      continue;
    }
    halvo::mobrin_game::NamedProperties record;
    ASSERT_TRUE(layers.find(name, record));
    std::string group;
    EXPECT_TRUE(record.get_string("group", group));
    // The builder reads the name with an empty default: empty is none.
    const std::string multi_name = value(key, "multi_object_name");
    if (multi_name != "<none>" && !multi_name.empty()) {
      copies.insert(name);
      EXPECT_NE(group, enabled_group) << "a copy is never asked for itself";
    } else {
      by_name.insert(name);
      EXPECT_EQ(group, enabled_group);
    }
    if (InTable(*hall, "shadows/" + name + "_shadow")) shadowed.insert(name);
    if (InTable(*hall, "inputs/" + name + "_input")) masked.insert(name);
  }
  EXPECT_EQ(by_name.size(), 6u);
  EXPECT_EQ(copies, (std::set<std::string>{"coin_a", "coin_b"}));
  EXPECT_EQ(contours.size(), 2u);
  EXPECT_EQ(shadowed.size(), 1u);
  EXPECT_EQ(masked.size(), 1u);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->item_count(), 2u);
  EXPECT_EQ(value(ov::scene_object_key("hall", "", multi->name()), "group"), enabled_group);
  EXPECT_NE(text("root/object_names/hall", multi->name()), "<none>");
  const std::string title = text("root/tasks/multi_item_by_name", "title");
  EXPECT_NE(title.find("%name%"), std::string::npos) << title;
  EXPECT_NE(title.find("%count%"), std::string::npos) << title;

  // The panels' layouts, and what they name.
  const std::string names_panel = "root/gui/necessary_objects_by_name";
  const std::string contour_panel = "root/gui/necessary_objects_by_contour";
  for (const std::string& panel : {names_panel, contour_panel})
    for (const char* key : {"position", "dimensions"})
      EXPECT_NE(LevelValue(registry, common, panel, key), "<none>") << panel << " " << key;
  for (const char* key : {"font", "small_font"}) {
    const std::string font = LevelValue(registry, lang, names_panel, key);
    EXPECT_TRUE(PakFileExists("data/fonts/" + font + ".txt")) << key << " " << font;
  }
  for (const char* key : {"color", "active_color"})
    EXPECT_NE(LevelValue(registry, lang, names_panel, key), "<none>") << key;
  EXPECT_TRUE(PakFileExists("data/gui/" +
                            LevelValue(registry, common, names_panel, "delimeter_image") + ".png"));
  EXPECT_EQ(LevelValue(registry, common, contour_panel, "cell_dim"), "50; 50");
  for (size_t cell = 1; cell <= contours.size(); ++cell)
    EXPECT_NE(LevelValue(registry, common, contour_panel + "/cells/cell_" + std::to_string(cell),
                         "position"),
              "<none>")
        << cell;
  EXPECT_TRUE(PakFileExists("data/gui/interface/contours_back.png"));

  // The star trail and the take sounds.
  EXPECT_TRUE(PakFileExists(ov::psi_folder() + "/take_item.psi"));
  EXPECT_TRUE(PakFileExists("data/gui/particles/sick_star_2.png"));
  for (const char* sound : {"take_item_by_name", "take_item_by_contour"})
    EXPECT_TRUE(PakFileExists(std::string("data/sounds/") + sound + ".wav")) << sound;
}

// The objects the player handles, as the scenes build them from the
// packages: each names pictures, objects and script the packages hold.
TEST_F(SampleContentFiles, HandledObjectsNameWhatThePackagesHold) {
  PackedLevels levels;
  halvo::mobrin::PropertyManagerRegistry& registry = levels.registry;
  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  ASSERT_EQ(scenario.scene_name(0), "hall");
  ASSERT_EQ(scenario.scene_name(1), "cellar");
  const std::shared_ptr<ov::OrlenValeScene> hall = scenario.create_scene(0);
  const std::shared_ptr<ov::OrlenValeScene> cellar = scenario.create_scene(1);
  ASSERT_TRUE(hall && cellar);
  const auto first = [](const ov::OrlenValeScene& scene, auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto found = std::dynamic_pointer_cast<T>(scene.object_at(i))) return found;
    return std::shared_ptr<T>();
  };
  const auto names = [](const auto& stages) {
    std::vector<std::string> out;
    for (const auto& stage : stages) {
      const auto* shown = dynamic_cast<const ov::RenderableSceneObject*>(stage.get());
      out.push_back(shown ? shown->name() : "<not renderable>");
    }
    return out;
  };
  const auto hall_objects = RenderablesOf(*hall);
  const auto cellar_objects = RenderablesOf(*cellar);
  const auto hall_value = [&](const std::string& path, const std::string& name) {
    return LevelValue(registry, "hall", path, name);
  };
  const auto key = [](const std::string& scene, const std::string& object) {
    return ov::scene_object_key(scene, "", object);
  };

  // The lamp: a button with both extra looks, lighting the lamp's mark.
  ASSERT_TRUE(hall_objects.count({"", "lamp"}));
  EXPECT_NE(dynamic_cast<ov::ButtonSceneObject*>(hall_objects.at({"", "lamp"}).get()), nullptr);
  for (const char* look : {"buttons/lamp_active", "buttons/lamp_selected"})
    EXPECT_TRUE(InTable(*hall, look)) << look;
  const std::string lamp_actions = key("hall", "lamp") + "/button/actions";
  EXPECT_EQ(hall_value(lamp_actions, "actions"), "set_mark");
  const std::string lamp_mark = hall_value(lamp_actions + "/set_mark", "name");

  // The crack: one dynamic object, its three stages in order, the first shown.
  const auto crack = first(*hall, static_cast<ov::DynamicSceneObject*>(nullptr));
  ASSERT_NE(crack, nullptr);
  EXPECT_EQ(names(crack->stages()), (std::vector<std::string>{"crack_1", "crack_2", "crack_3"}));
  EXPECT_TRUE(hall_objects.count({"", "crack_1"}));
  EXPECT_FALSE(hall_objects.count({"", "crack_2"}));

  // The stone is carried to the hole, an object of the same scene.
  ASSERT_TRUE(hall_objects.count({"", "stone"}));
  EXPECT_NE(dynamic_cast<ov::ObjectInHandSceneObject*>(hall_objects.at({"", "stone"}).get()),
            nullptr);
  EXPECT_EQ(hall_value(key("hall", "stone") + "/use_on_objects", "objects"), "hole");
  EXPECT_NE(hall_value(key("hall", "stone") + "/use_on_objects/hole", "actions"), "<none>");
  EXPECT_TRUE(hall_objects.count({"", "hole"}));

  // The cat: two stages, sitting first, the curtain last.
  const auto cat = first(*hall, static_cast<ov::CatSceneObject*>(nullptr));
  ASSERT_NE(cat, nullptr);
  std::vector<std::string> cat_stages;
  for (const auto& stage : cat->stages()) cat_stages.push_back(stage.object->name());
  EXPECT_EQ(cat_stages, (std::vector<std::string>{"cat_sitting", "cat_on_curtain"}));

  // The trigger the hall starts waits for the lamp's mark and opens the
  // curtain; the cat counts taken items from the start.
  const std::string on_start = ov::scene_stored_actions_key("hall") + "/on_start";
  const std::string trigger = hall_value(on_start + "/start_trigger", "name");
  ASSERT_NE(trigger, "<none>");
  const std::string triggers = "root/scenes/hall/triggers/" + trigger;
  EXPECT_EQ(hall_value(triggers + "/conditions", "conditions"), "have_marks");
  EXPECT_EQ(hall_value(triggers + "/conditions/have_marks", "keys"), lamp_mark);
  EXPECT_EQ(hall_value(triggers + "/actions/set_mark", "name"), "curtain_opened");
  EXPECT_EQ(hall_value(on_start + "/set_mark", "name"), "cat_enabled");

  // The chest holds the ring, hidden at first, one of the cellar's finds.
  ASSERT_TRUE(cellar_objects.count({"", "chest"}));
  EXPECT_NE(dynamic_cast<ov::ContainerSceneObject*>(cellar_objects.at({"", "chest"}).get()),
            nullptr);
  const std::string chest = key("cellar", "chest") + "/container";
  EXPECT_EQ(LevelValue(registry, "cellar", chest, "items"), "ring");
  ASSERT_TRUE(cellar_objects.count({"", "ring"}));
  EXPECT_NE(dynamic_cast<ov::ItemByNameSceneObject*>(cellar_objects.at({"", "ring"}).get()),
            nullptr);
  const std::string cellar_start = ov::scene_stored_actions_key("cellar") + "/on_start";
  halvo::mobrin_game::LayerPositions layers;
  ASSERT_TRUE(layers.load(ov::scene_objects_folder("cellar")));
  halvo::mobrin_game::NamedProperties ring;
  ASSERT_TRUE(layers.find("ring", ring));
  std::string visible;
  EXPECT_TRUE(ring.get_string("visible", visible));
  EXPECT_EQ(visible, "false");
  std::string group;
  EXPECT_TRUE(ring.get_string("group", group));
  EXPECT_EQ(LevelValue(registry, "cellar", cellar_start + "/enable_group", "name"), group);

  // The dark corner, the lantern on from the start, and its ray: 128 x 128,
  // opaque in the middle, clear at the rim.
  ASSERT_TRUE(cellar_objects.count({"", "darkness"}));
  EXPECT_NE(dynamic_cast<ov::DarknessSceneObject*>(cellar_objects.at({"", "darkness"}).get()),
            nullptr);
  EXPECT_NE(LevelValue(registry, "cellar", cellar_start, "actions").find("lantern_on"),
            std::string::npos);
  const std::unique_ptr<ImageLib::Image> ray =
      ImageLib::GetImage("data/gui/lantern/lantern_ray.png", false);
  ASSERT_NE(ray, nullptr);
  ASSERT_EQ(ray->width, 128);
  ASSERT_EQ(ray->height, 128);
  const auto alpha = [&](int x, int y) { return ray->bits[y * ray->width + x] >> 24; };
  EXPECT_GE(alpha(64, 64), 250u);
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_LE(alpha(0, 64), 4u);
  EXPECT_GT(alpha(32, 64), alpha(16, 64));
  EXPECT_GT(alpha(48, 64), alpha(32, 64));
}

// The inventory's content, as the scenes build it and the inventory, its
// entries, panel, slot and hand pictures and the by-type task read it: every
// inventory item has its slot and hand pictures where its class looks them
// up (a global item among the game's gui pictures, its actions in the shared
// level), a click list that takes it into the hand, and use lists whose
// objects, sounds and actions exist; every by-type item's type is asked for
// as its scene starts, with the type's and the collected item's pictures;
// the panel, the interface bar and their buttons name pictures, fonts,
// sounds and texts the packages hold.
TEST_F(SampleContentFiles, InventoryPanelAndByTypeTasksNameWhatThePackagesHold) {
  PackedLayouts layouts;
  ASSERT_TRUE(layouts.loaded);
  halvo::mobrin::PropertyManagerRegistry& registry = layouts.registry;
  const std::string& common = layouts.common;
  const std::string& lang = layouts.lang;
  const std::string shared = ov::common_scene_name();
  registry.add_manager(shared, ov::OrlenValeGameScenario::level_file(shared));
  const auto gui_picture = [](const std::string& name) {
    return PakFileExists("data/gui/" + name + ".png");
  };
  const auto font_exists = [](const std::string& name) {
    return !name.empty() && PakFileExists("data/fonts/" + name + ".txt");
  };
  const auto game_sound = [](const std::string& name) {
    return PakFileExists("data/sounds/" + name + ".wav");
  };

  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  std::set<std::string> items, globals, types;
  for (int index = 0; index < scenario.scene_count(); ++index) {
    const std::string scene_name = scenario.scene_name(index);
    SCOPED_TRACE(scene_name);
    const std::shared_ptr<ov::OrlenValeScene> scene = scenario.create_scene(index);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->scene_resources()->loader(), nullptr);
    const auto picture = [&](const std::string& name) { return InTable(*scene, name); };
    const auto objects = RenderablesOf(*scene);
    // An action list the entry reads: every action known to the scripts, a
    // sound it plays in the scene's table, an object it names in the scene.
    const auto check_list = [&](const std::string& manager, const std::string& path,
                                const std::string& key) {
      SCOPED_TRACE(path);
      const std::string list = LevelValue(registry, manager, path, key);
      ASSERT_NE(list, "<none>");
      const std::vector<std::string> entries = ov::split_list(list);
      EXPECT_FALSE(entries.empty());
      for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        EXPECT_NE(ov::find_action_type(entry), nullptr);
        const std::string set = path + "/" + entry;
        if (entry == "play_sound") {
          EXPECT_TRUE(InTable(
              *scene, ov::scene_sound_resource_name(LevelValue(registry, manager, set, "name")),
              halvo::mobrin_game::ResourceKind::sound));
        }
        if (entry == "set_object_state") {
          const std::string target = LevelValue(registry, manager, set, "object_name");
          EXPECT_TRUE(objects.count({"", target})) << target;
          const std::string state = LevelValue(registry, manager, set, "state_name");
          EXPECT_NE(LevelValue(registry, scene_name,
                               ov::scene_object_key(scene_name, "", target) + "/states/" + state,
                               "resource_id"),
                    "<none>")
              << state;
        }
      }
    };

    std::map<std::string, int> by_type;
    for (const auto& [key, object] : objects) {
      const auto& [sub_scene, name] = key;
      SCOPED_TRACE(name);
      if (dynamic_cast<const ov::ItemByTypeSceneObject*>(object.get())) {
        ++by_type[LevelValue(registry, scene_name, ov::scene_object_key(scene_name, "", name),
                             "type_name")];
        continue;
      }
      if (!dynamic_cast<const ov::InventoryItemSceneObject*>(object.get())) continue;
      EXPECT_EQ(sub_scene, "");
      const bool global = dynamic_cast<const ov::GlobalInventoryItemSceneObject*>(object.get());
      (global ? globals : items).insert(name);
      // The slot picture (the "image" default of the state) and the hand's.
      for (const char* suffix : {"", "_in_hand"}) {
        const std::string slot = "inventory/" + name + suffix;
        EXPECT_TRUE(global ? gui_picture(slot) : picture(slot)) << slot;
      }
      const std::string manager = global ? shared : scene_name;
      const std::string entry_key = ov::scene_object_key(manager, "", name);
      check_list(manager, entry_key + "/states/normal", "click_actions");
      EXPECT_EQ(
          LevelValue(registry, manager, entry_key + "/states/normal/take_from_inventory", "name"),
          name);
      const std::string used_on =
          LevelValue(registry, manager, entry_key + "/inventory_actions", "objects");
      if (used_on == "<none>") continue;
      for (const std::string& target : ov::split_list(used_on)) {
        EXPECT_TRUE(objects.count({"", target})) << target;
        check_list(manager, entry_key + "/inventory_actions/" + target, "actions");
      }
      check_list(manager, entry_key + "/inventory_actions/default", "actions");
      if (LevelValue(registry, manager, entry_key + "/inventory_take_actions", "actions") !=
          "<none>")
        check_list(manager, entry_key + "/inventory_take_actions", "actions");
    }

    // Each type is asked for as the scene starts, no more than the scene
    // holds; its entry's picture, the collected item's, and the list run
    // when the type is done.
    const std::string stored = ov::scene_stored_actions_key(scene_name);
    const std::string started = LevelValue(registry, scene_name, stored + "/on_start", "actions");
    for (const auto& [type, count] : by_type) {
      SCOPED_TRACE(type);
      types.insert(type);
      EXPECT_NE(started.find("items_by_type_task"), std::string::npos) << started;
      EXPECT_EQ(LevelValue(registry, scene_name, stored + "/on_start/items_by_type_task", "name"),
                type);
      const std::string quota = LevelValue(
          registry, scene_name, "root/scenes/" + scene_name + "/collect_in_groups/by_type/" + type,
          "need_objects");
      ASSERT_NE(quota, "<none>");
      EXPECT_GE(count, std::stoi(quota));
      EXPECT_GT(std::stoi(quota), 0);
      EXPECT_TRUE(picture("inventory/" + type));
      for (const char* suffix : {"", "_in_hand"})
        EXPECT_TRUE(picture("inventory/" + type + "_collected" + suffix)) << suffix;
      check_list(scene_name,
                 ov::scene_object_key(scene_name, "", type + "_collected") + "/states/normal",
                 "click_actions");
      check_list(scene_name, stored + "/necessary_objects_by_type_taked/types/" + type, "actions");
    }
  }
  EXPECT_EQ(items, (std::set<std::string>{"key", "battery", "note"}));
  EXPECT_EQ(globals, (std::set<std::string>{"amulet"}));
  EXPECT_EQ(types, (std::set<std::string>{"apple"}));

  // The panel: its place, its slot places inside it, its background.
  const std::string panel = "root/gui/interface/inventory";
  const auto pair = [&](const std::string& path, const std::string& key) {
    const std::string text = LevelValue(registry, common, path, key);
    int a = 0, b = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d; %d", &a, &b), 2) << path << " " << key;
    return std::pair<int, int>{a, b};
  };
  const auto [width, height] = pair(panel, "dimensions");
  pair(panel, "position");
  const std::string places = LevelValue(registry, common, panel, "slots_count");
  ASSERT_NE(places, "<none>");
  const int count = std::stoi(places);
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 64);
  for (int place = 1; place <= count; ++place) {
    SCOPED_TRACE(place);
    const std::string path = panel + "/slots/slot_" + std::to_string(place);
    const auto [x, y] = pair(path, "position");
    const auto [w, h] = pair(path, "dimensions");
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, width);
    EXPECT_LE(y + h, height);
  }
  EXPECT_TRUE(gui_picture("interface/inventory"));
  // The interface bar and its buttons.
  for (const char* path : {"root/gui/interface/menu", "root/gui/interface/inventory/button"}) {
    pair(path, "position");
    pair(path, "dimensions");
  }
  EXPECT_TRUE(gui_picture("interface/background"));
  for (const char* state : {"normal", "active", "selected", "disabled"})
    EXPECT_TRUE(gui_picture(std::string("buttons/menu_button_") + state)) << state;
  for (const char* state : {"normal", "active"})
    EXPECT_TRUE(gui_picture(std::string("buttons/inventory_button_") + state)) << state;
  EXPECT_TRUE(gui_picture("game/item_in_hand_target_hint"));

  // The slot counters' fonts and colours, the by-type counter's text.
  for (const char* path : {"root/gui/inventory_multi_slot", "root/gui/necessary_objects_by_type"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(font_exists(LevelValue(registry, lang, path, "font")));
    EXPECT_NE(LevelValue(registry, lang, path, "color"), "<none>");
  }
  EXPECT_NE(LevelValue(registry, lang, "root/gui/necessary_objects_by_type", "back_color"),
            "<none>");
  const std::string counter = layouts.text("root/tasks/by_type", "counter");
  EXPECT_NE(counter.find("%current%"), std::string::npos) << counter;
  EXPECT_NE(counter.find("%total%"), std::string::npos) << counter;

  // The sounds of a take, a target under the hand and the buttons.
  for (const char* sound : {"take_inventory_item", "take_item_by_type", "item_in_hand_target_hint",
                            "default_button_selected", "default_button_deselected",
                            "default_button_activated", "default_button_deactivated"})
    EXPECT_TRUE(game_sound(sound)) << sound;
}

// What the hints and the guidance name must be in the packages: the marker's
// star, the tutorial's overlay and the mask its hole is cut with (opaque in
// the middle, clear at the rim), the battery's sounds and texts, the
// indicator and its balloon over it, the tooltip of the task list, the
// hall's camera with its task text and actions, the four tutorial dialogs
// (the container's with the overlay and a balloon on every page), and a
// hint's actions for an item out of sight.
TEST_F(SampleContentFiles, HintsAndGuidanceNameWhatThePackagesHold) {
  PackedLayouts layouts;
  ASSERT_TRUE(layouts.loaded);
  halvo::mobrin::PropertyManagerRegistry& registry = layouts.registry;
  const std::string& common = layouts.common;
  const auto font_exists = [](const std::string& name) {
    return !name.empty() && PakFileExists("data/fonts/" + name + ".txt");
  };
  const auto gui_image = [](const std::string& name) {
    return ImageLib::GetImage("data/gui/" + name + ".png", false);
  };
  const auto alpha = [](const ImageLib::Image& image, int x, int y) {
    return static_cast<int>(image.bits[y * image.width + x] >> 24);
  };
  const auto pair = [&](const std::string& manager, const std::string& path,
                        const std::string& key) {
    const std::string text = LevelValue(registry, manager, path, key);
    int a = -1, b = -1;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d; %d", &a, &b), 2) << path << " " << key;
    return std::pair<int, int>{a, b};
  };
  const auto number = [&](const std::string& manager, const std::string& path,
                          const std::string& key) {
    const std::string text = LevelValue(registry, manager, path, key);
    EXPECT_NE(text, "<none>") << path << " " << key;
    return text == "<none>" ? -1.0 : std::stod(text);
  };

  const auto star = gui_image("game/hint");
  ASSERT_NE(star, nullptr);
  EXPECT_LE(star->width, 64);
  EXPECT_LE(star->height, 64);
  EXPECT_EQ(alpha(*star, star->width / 2, star->height / 2), 255);
  const auto black = gui_image("tutorial/black");
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->width, 1024);
  EXPECT_EQ(black->height, 768);
  const int dark = alpha(*black, 512, 384);
  EXPECT_GT(dark, 100);
  EXPECT_LT(dark, 255);
  const auto dodger = gui_image("tutorial/container_hint_dodger");
  ASSERT_NE(dodger, nullptr);
  EXPECT_EQ(alpha(*dodger, dodger->width / 2, dodger->height / 2), 255);
  EXPECT_EQ(alpha(*dodger, 0, 0), 0);
  const int between = alpha(*dodger, dodger->width / 2, dodger->height / 10);
  EXPECT_GT(between, 0);
  EXPECT_LT(between, 255);
  for (const char* sound : {"hint", "recharged"})
    EXPECT_TRUE(PakFileExists(std::string("data/sounds/") + sound + ".wav")) << sound;
  for (const char* key : {"root/hints/@cant_hint_low_battery", "root/hints/@item_in_other_scene"})
    EXPECT_TRUE(layouts.has_text(key)) << key;

  // A framed text: the frame's set names a gui picture, the font and the
  // text exist, the width fits the screen.
  const auto check_tooltip = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const std::string base = LevelValue(registry, common, path, "tooltip_base");
    EXPECT_NE(gui_image(LevelValue(registry, common, base, "frame_image")), nullptr) << base;
    EXPECT_TRUE(font_exists(LevelValue(registry, common, path, "font")));
    EXPECT_TRUE(layouts.has_text(LevelValue(registry, common, path, "text_key")));
    EXPECT_NE(LevelValue(registry, common, path, "color"), "<none>");
    const double width = number(common, path, "width");
    EXPECT_GE(width, 1);
    EXPECT_LE(width, 1024);
    const auto [x, y] = pair(common, path, "position");
    EXPECT_TRUE(x >= 0 && x + width <= 1024 && y >= 0 && y < 768) << x << " " << y;
    EXPECT_GT(number(common, path, "time_to_hint_remove"), 0.5);
  };

  // The indicator on the interface bar, its balloon area over it.
  const std::string indicator = "root/gui/interface/hint/indicator";
  const auto [x, y] = pair(common, indicator, "position");
  const auto [width, height] = pair(common, indicator, "dimensions");
  EXPECT_GE(width, 30);  // room for the three bars
  EXPECT_GE(height, 11);
  EXPECT_GT(number(common, indicator, "charge_time"), 0);
  EXPECT_DOUBLE_EQ(number(common, indicator, "direct_hint_price"), 1.0);
  EXPECT_DOUBLE_EQ(number(common, indicator, "indirect_hint_price"), 0.33);
  const auto [ax, ay] = pair(common, indicator + "/baloon_hint", "position");
  const auto [aw, ah] = pair(common, indicator + "/baloon_hint", "dimensions");
  EXPECT_TRUE(ax <= x && ay <= y && ax + aw >= x + width && ay + ah >= y + height);
  check_tooltip(indicator + "/on_indicator_click_hint");
  const std::string item_in_task = "root/common/tutorial/item_in_task";
  check_tooltip(item_in_task);
  EXPECT_GT(number(common, item_in_task, "time_to_hint"), 0);

  ov::OrlenValeGameScenario scenario;
  ASSERT_TRUE(LoadScenario(scenario));
  ASSERT_EQ(scenario.scene_name(0), "hall");
  const std::shared_ptr<ov::OrlenValeScene> hall = scenario.create_scene(0);
  ASSERT_NE(hall, nullptr);
  const auto objects = RenderablesOf(*hall);
  ASSERT_TRUE(objects.count({"", "camera"}));
  EXPECT_NE(dynamic_cast<ov::CameraSceneObject*>(objects.at({"", "camera"}).get()), nullptr);
  const auto value = [&](const std::string& path, const std::string& key) {
    return LevelValue(registry, "hall", path, key);
  };
  // A script list of the hall: known actions, sounds of its table.
  const auto check_list = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const std::vector<std::string> entries = ov::split_list(value(path, "actions"));
    EXPECT_FALSE(entries.empty());
    for (const std::string& entry : entries) {
      EXPECT_NE(ov::find_action_type(entry), nullptr) << entry;
      if (entry == "play_sound") {
        EXPECT_TRUE(InTable(*hall, ov::scene_sound_resource_name(value(path + "/" + entry, "name")),
                            halvo::mobrin_game::ResourceKind::sound));
      }
      if (entry == "set_hint") {
        EXPECT_TRUE(layouts.has_text(value(path + "/" + entry, "name")));
      }
    }
  };
  const std::string camera = ov::scene_object_key("hall", "", "camera");
  EXPECT_TRUE(layouts.has_text(value(camera, "task_text_id")));
  EXPECT_TRUE(font_exists(value(camera, "task_text_font")));
  EXPECT_GT(number("hall", camera, "miss_clicks_to_hint"), 0);
  EXPECT_GT(number("hall", camera, "time_to_hint"), 0);
  check_list(camera + "/miss_click_actions");
  check_list(camera + "/take_actions");

  const std::string dialogs = ov::scene_dialogs_key("hall") + "/";
  for (const char* name : {"tutorial_task_panel", "tutorial_inventory", "tutorial_battery",
                           "tutorial_container_hint"}) {
    SCOPED_TRACE(name);
    const std::string pages = value(dialogs + name, "pages_count");
    ASSERT_NE(pages, "<none>");
    ASSERT_GE(std::stoi(pages), 1);
    for (int page = 1; page <= std::stoi(pages); ++page) {
      const std::string path = dialogs + name + "/page_" + std::to_string(page);
      const std::vector<std::string> spots = ov::split_list(value(path, "spots"));
      EXPECT_NE(std::find(spots.begin(), spots.end(), "baloon"), spots.end()) << path;
      if (std::string(name) != "tutorial_container_hint") continue;
      EXPECT_NE(std::find(spots.begin(), spots.end(), "image"), spots.end()) << path;
      EXPECT_EQ(value(path + "/image", "image"), "tutorial/black");
    }
  }

  // A hint on an item out of sight and in no container runs its list.
  const std::string hints = ov::scene_inventory_hint_key("hall") + "/";
  int entries = 0;
  for (const auto& [key, object] : objects) {
    if (value(hints + key.second, "actions") == "<none>") continue;
    ++entries;
    check_list(hints + key.second);
  }
  EXPECT_GE(entries, 1);
}

// The menu screens' layouts, pictures, animations, sounds and texts, read
// through the game resources' tables the screens look them up in: every
// name a screen reads is there, the picture buttons' states and input masks
// agree in size, and every element lies on its screen or panel.
TEST_F(SampleContentFiles, MenuScreensNameWhatThePackagesHold) {
  PackedLayouts layouts;
  ASSERT_TRUE(layouts.loaded);
  halvo::mobrin::PropertyManagerRegistry& registry = layouts.registry;
  const std::string& common = layouts.common;
  const std::string& lang = layouts.lang;
  halvo::mobrin_game::GameResources resources("data", "data_en", "fonts", "gui", "sounds");
  resources.scan();
  resources.load_all();
  using Rect = std::array<int, 4>;
  const auto pair = [&](const std::string& manager, const std::string& path,
                        const std::string& key) {
    const std::string text = LevelValue(registry, manager, path, key);
    int a = -1, b = -1;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d; %d", &a, &b), 2) << path << " " << key;
    return std::pair<int, int>{a, b};
  };
  const auto rect = [&](const std::string& path) {
    const auto [x, y] = pair(common, path, "position");
    const auto [w, h] = pair(common, path, "dimensions");
    EXPECT_GT(w, 0) << path;
    EXPECT_GT(h, 0) << path;
    return Rect{x, y, w, h};
  };
  const auto inside = [](const Rect& r, int width, int height) {
    return r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= width && r[1] + r[3] <= height;
  };
  const auto overlap = [](const Rect& a, const Rect& b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
  };
  // Every element lies on its panel of `width` x `height`, none over another.
  const auto laid_out = [&](const std::vector<Rect>& elements, int width, int height) {
    for (size_t i = 0; i < elements.size(); ++i) {
      EXPECT_TRUE(inside(elements[i], width, height)) << i;
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(elements[i], elements[j])) << i << j;
    }
  };
  const auto image = [&](const std::string& name) {
    const auto found = resources.image(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  const auto font = [&](const std::string& manager, const std::string& path) {
    const std::string name = LevelValue(registry, manager, path, "font");
    EXPECT_NE(resources.font(name), nullptr) << path << " font " << name;
  };
  // A button in a style of the language layouts whose fonts the resources
  // hold, showing a text en.xml holds.
  const auto button = [&](const std::string& path, const std::string& style, bool text) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LevelValue(registry, lang, path, "button_style"), style);
    for (const char* key : {"normal_font", "active_font", "disabled_font"})
      EXPECT_NE(resources.font(LevelValue(registry, lang, style, key)), nullptr) << key;
    if (text) {
      EXPECT_TRUE(layouts.has_text(LevelValue(registry, lang, path, "text_key")));
    }
  };
  const auto text_spot = [&](const std::string& path) {
    SCOPED_TRACE(path);
    font(lang, path);
    EXPECT_NE(LevelValue(registry, lang, path, "color"), "<none>");
    return rect(path);
  };

  // The main menu: background, start animation, log-off line, picture
  // buttons, version line and the title sound's time.
  const std::string menu = "root/gui/main_menu";
  const auto background = image("main_menu/background");
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetWidth(), 1024);
  EXPECT_EQ(background->GetHeight(), 768);
  const Rect start = rect(menu + "/start");
  EXPECT_TRUE(inside(start, 1024, 768));
  for (const char* state :
       {"animation_normal", "animation_active", "animation_selected", "animation_disabled"}) {
    const auto animation =
        resources.animation(LevelValue(registry, common, menu + "/start", state));
    ASSERT_NE(animation, nullptr) << state;
    EXPECT_GT(animation->duration(), 0.0f);
    for (const auto& object : animation->mesh_objects)
      EXPECT_NE(object.material.current_texture, nullptr) << state;
  }
  const Rect logoff = rect(menu + "/logoff");
  EXPECT_TRUE(inside(logoff, 1024, 768));
  button(menu + "/logoff", "root/gui/button_styles/logoff", false);
  const std::string logoff_text = layouts.text("root/main_menu", "logoff");
  EXPECT_NE(logoff_text.find("%name%"), std::string::npos) << logoff_text;
  std::vector<Rect> placed{start, logoff};
  for (const char* name : {"high_scores", "options", "exit"}) {
    SCOPED_TRACE(name);
    const std::string prefix = std::string("buttons/") + name + "_";
    const auto normal = image(prefix + "normal");
    ASSERT_NE(normal, nullptr);
    for (const char* state : {"active", "selected", "disabled", "input"}) {
      const auto other = image(prefix + state);
      ASSERT_NE(other, nullptr) << state;
      EXPECT_EQ(other->GetWidth(), normal->GetWidth()) << state;
      EXPECT_EQ(other->GetHeight(), normal->GetHeight()) << state;
    }
    // The input mask takes clicks in the middle, not at the cut corner.
    const auto mask = ImageLib::GetImage("data_en/gui/" + prefix + "input.png", false);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->bits[(mask->height / 2) * mask->width + mask->width / 2] >> 24, 255u);
    EXPECT_EQ(mask->bits[0] >> 24, 0u);
    const auto [x, y] = pair(lang, menu + "/" + name, "position");
    const Rect own{x, y, normal->GetWidth(), normal->GetHeight()};
    EXPECT_TRUE(inside(own, 1024, 768));
    for (const Rect& other : placed) EXPECT_FALSE(overlap(own, other));
    placed.push_back(own);
  }
  font(lang, menu + "/version");
  EXPECT_NE(LevelValue(registry, lang, menu + "/version", "font_color"), "<none>");
  const auto [vx, vy] = pair(lang, menu + "/version", "position");
  EXPECT_TRUE(vx >= 0 && vx < 1024 && vy >= 0 && vy + 20 <= 768) << vx << " " << vy;
  const std::string version = layouts.text("root/app", "version");
  EXPECT_NE(version.find("%version%"), std::string::npos) << version;
  const std::string title_time = LevelValue(registry, lang, menu, "intro_show_title_time");
  ASSERT_NE(title_time, "<none>");
  EXPECT_GE(std::stod(title_time), 0.0);  // below 0 would mean no title sound
  EXPECT_TRUE(PakFileExists("data/intro_sound/intro_show_title.wav"));
  for (const char* state : {"activated", "deactivated"}) {
    EXPECT_TRUE(PakFileExists(std::string("data/default_button_") + state + ".wav"));
    EXPECT_TRUE(PakFileExists(std::string("data/sounds/options_checkbox_") + state + ".wav"));
  }

  // The game menu on its panel.
  const std::string game_menu = "root/gui/game_menu";
  const auto panel = image("game_menu/background");
  ASSERT_NE(panel, nullptr);
  for (const char* key : {"root/screens/game_menu/@title", "root/screens/game_menu/@pause"})
    EXPECT_TRUE(layouts.has_text(key)) << key;
  std::vector<Rect> on_panel{text_spot(game_menu + "/title"), text_spot(game_menu + "/pause")};
  for (const char* name : {"continue", "options", "save_and_exit"}) {
    button(game_menu + "/" + name, "root/gui/button_styles/menu", true);
    on_panel.push_back(rect(game_menu + "/" + name));
  }
  laid_out(on_panel, panel->GetWidth(), panel->GetHeight());

  // The options screen: check buttons of one size, sliders with a thumb
  // that fits their height, the labels and the two buttons on the panel.
  const std::string options = "root/gui/options";
  const auto options_panel = image("options/background");
  ASSERT_NE(options_panel, nullptr);
  const auto thumb = image("options/slider");
  ASSERT_NE(thumb, nullptr);
  const auto check = image("buttons/checkbox_normal");
  ASSERT_NE(check, nullptr);
  for (const char* look :
       {"checkbox_checked_normal", "checkbox_active", "checkbox_checked_active"}) {
    const auto other = image(std::string("buttons/") + look);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetWidth(), check->GetWidth()) << look;
    EXPECT_EQ(other->GetHeight(), check->GetHeight()) << look;
  }
  EXPECT_TRUE(layouts.has_text("root/screens/options/@title"));
  std::vector<Rect> on_options{text_spot(options + "/title")};
  for (const char* name : {"sfx", "music"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(layouts.has_text(std::string("root/screens/options/@") + name));
    on_options.push_back(text_spot(options + "/" + name + "_text"));
    const Rect slider = rect(options + "/" + name + "_volume");
    EXPECT_GE(slider[3], thumb->GetHeight());
    EXPECT_GT(slider[2], 4 * thumb->GetWidth());
    on_options.push_back(slider);
  }
  for (const char* name : {"full_screen", "acceleration_3d", "custom_cursor"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(layouts.has_text(std::string("root/screens/options/@") + name));
    const Rect label = text_spot(options + "/" + name + "_text");
    const auto [x, y] = pair(common, options + "/" + name, "position");
    const Rect box{x, y, check->GetWidth(), check->GetHeight()};
    // The screen hides its 3D switch: it may share a row with a shown one.
    if (std::string(name) == "acceleration_3d") {
      EXPECT_TRUE(inside(label, options_panel->GetWidth(), options_panel->GetHeight()));
      EXPECT_TRUE(inside(box, options_panel->GetWidth(), options_panel->GetHeight()));
      continue;
    }
    on_options.push_back(label);
    on_options.push_back(box);
  }
  for (const char* name : {"ok", "cancel"}) {
    button(options + "/" + name, "root/gui/button_styles/menu", true);
    on_options.push_back(rect(options + "/" + name));
  }
  laid_out(on_options, options_panel->GetWidth(), options_panel->GetHeight());

  // The high-score board: its values parse as the screen reads them, a full
  // table and the out-of-board line fit between the title and the button.
  const std::string board = "root/gui/high_scores";
  const auto board_panel = image("high_scores/background");
  ASSERT_NE(board_panel, nullptr);
  font(lang, board);
  for (const char* key : {"color", "out_board_color", "result_color"}) {
    int r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(std::sscanf(LevelValue(registry, lang, board, key).c_str(), "%d; %d; %d; %d", &r, &g,
                          &b, &a),
              4)
        << key;
    EXPECT_GT(a, 0) << key;
  }
  EXPECT_NE(LevelValue(registry, lang, board, "result_color"),
            LevelValue(registry, lang, board, "color"));
  const auto [left, top] = pair(lang, board, "left_top");
  const auto [out_x, out_y] = pair(lang, board, "out_board_position");
  const int line = std::stoi(LevelValue(registry, lang, board, "line_y_offset"));
  const int result_x = std::stoi(LevelValue(registry, lang, board, "result_x_offset"));
  const auto board_font = resources.font(LevelValue(registry, lang, board, "font"));
  ASSERT_NE(board_font, nullptr);
  EXPECT_GE(line, board_font->GetHeight());
  const Rect title = text_spot(board + "/title");
  const Rect ok = rect(board + "/ok");
  button(board + "/ok", "root/gui/button_styles/menu", true);
  const int last_row = top + (ov::HighScores::default_limit - 1) * line;
  EXPECT_GE(top, title[1] + title[3]);
  EXPECT_GE(out_y, last_row + board_font->GetHeight());
  EXPECT_LE(out_y + board_font->GetHeight(), ok[1]);
  EXPECT_TRUE(inside(ok, board_panel->GetWidth(), board_panel->GetHeight()));
  EXPECT_LE(std::max(left, out_x) + result_x + 100, board_panel->GetWidth());
  for (const char* key : {"root/screens/highscores/@title", "root/high_scores/@out_of_board"})
    EXPECT_TRUE(layouts.has_text(key)) << key;
  const std::string time = layouts.text("root/high_scores", "time");
  for (const char* placeholder : {"%hour%", "%min%", "%sec%"})
    EXPECT_NE(time.find(placeholder), std::string::npos) << placeholder;

  // The player screens and the saved game's prompt, each on its panel: the
  // title, the edit box, the list's places and the buttons, none over
  // another. The new player screen opens over the list and hides it.
  const std::string new_player = "root/gui/new_player";
  const std::string select_player = "root/gui/select_player";
  const std::string prompt = "root/gui/new_or_continue_game";
  const auto new_player_panel = image("new_player/background");
  const auto list_panel = image(LevelValue(registry, common, select_player, "background"));
  const auto prompt_panel = image(LevelValue(registry, common, prompt, "background"));
  ASSERT_TRUE(new_player_panel && list_panel && prompt_panel);
  EXPECT_GE(new_player_panel->GetWidth(), list_panel->GetWidth());
  EXPECT_GE(new_player_panel->GetHeight(), list_panel->GetHeight());
  font(lang, new_player + "/edit");
  std::vector<Rect> on_new_player{text_spot(new_player + "/title"), rect(new_player + "/edit")};
  for (const char* name : {"ok", "cancel"}) {
    button(new_player + "/" + name, "root/gui/button_styles/menu", true);
    on_new_player.push_back(rect(new_player + "/" + name));
  }
  laid_out(on_new_player, new_player_panel->GetWidth(), new_player_panel->GetHeight());
  font(lang, select_player);
  const int places = std::stoi(LevelValue(registry, common, select_player, "max_slots"));
  EXPECT_GT(places, 0);
  std::vector<Rect> on_list{text_spot(select_player + "/title")};
  for (int place = 1; place <= places; ++place)
    on_list.push_back(rect(select_player + "/slots/slot_" + std::to_string(place)));
  for (const char* name : {"ok", "new", "delete"}) {
    button(select_player + "/" + name, "root/gui/button_styles/select_player", true);
    on_list.push_back(rect(select_player + "/" + name));
  }
  laid_out(on_list, list_panel->GetWidth(), list_panel->GetHeight());
  std::vector<Rect> on_prompt{text_spot(prompt + "/title")};
  for (const char* name : {"new", "continue", "cancel"}) {
    button(prompt + "/" + name, "root/gui/button_styles/menu", true);
    on_prompt.push_back(rect(prompt + "/" + name));
  }
  laid_out(on_prompt, prompt_panel->GetWidth(), prompt_panel->GetHeight());
  for (const char* key : {"root/screens/new_player/@title", "root/screens/select_player/@title",
                          "root/screens/new_or_continue_game/@title"})
    EXPECT_TRUE(layouts.has_text(key)) << key;
}

// The program itself on the generated content, under SDL's dummy drivers:
// it comes up (logos, then the intro and the menu behind them), runs a
// while, and ends with status 0 when asked to close, with no message box.
TEST(SampleContentRun, TheProgramStartsOnItAndClosesWithStatusZero) {
  test_support::TempDir dir;
  ASSERT_EQ(Generate(dir.file("game")), 0);
  const std::string program = test_support::CopyProgram(dir, ORLEN_VALE_PROGRAM, "bin");
  test_support::ChildProcess game(
      "/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" 2>&1", dir.file("game"), program},
      test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  // Long enough for the resources, the logos and the intro to load.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(game.Signal(SIGTERM));
  const test_support::ChildProcess::Outcome run = game.WaitAtMost(std::chrono::seconds(60));
  const std::string output = game.Output();
  ASSERT_FALSE(run.timedOut) << output;
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 0) << output;
  EXPECT_EQ(output.find("[message box]"), std::string::npos) << output;
  // The product folder is named by our app.xml.
  EXPECT_TRUE(
      std::filesystem::is_directory(dir.file("data/Halvo77/Mistlock Manor/Quillfern Games")));
}

}  // namespace
