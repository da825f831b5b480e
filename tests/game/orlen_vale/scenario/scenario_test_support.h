#pragma once
// What the scenario and preparer tests share: a private folder as the
// current one with the layout-manager registry and a headless application
// (the skin tests' environment), scenario and level files written there,
// design mode switched by a real application configuration file, and
// stand-in builders that list the level's objects, refuse, throw or wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scenario/SceneBuilder.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

namespace scenario_test {

namespace ov = halvo::orlen_vale;
namespace xml = halvo::mobrin::xml;

// The names of the level's object sets (not their inner sets), in name
// order; "<no level>" when the
// scene's layout manager is not registered.
inline std::vector<std::string> level_objects(const std::string& scene) {
  const auto manager = halvo::mobrin::property_manager_registry()
                           ? halvo::mobrin::property_manager_registry()->find_manager(scene)
                           : nullptr;
  if (!manager) return {"<no level>"};
  const std::string prefix = ov::scene_objects_key(scene) + "/";
  std::vector<std::string> names;
  for (const auto& [name, set] : manager->properties_map())
    if (name.compare(0, prefix.size(), prefix) == 0 &&
        name.find('/', prefix.size()) == std::string::npos)
      names.push_back(name.substr(prefix.size()));
  return names;
}

// Notes the objects of the scene's level and gives the scene a resources
// object (its table walks the scene's objects folder).
class ListingBuilder : public ov::SceneBuilder {
 public:
  bool build(const std::string& scene_name,
             const std::shared_ptr<ov::OrlenValeScene>& scene) override {
    ++calls;
    built_on = std::this_thread::get_id();
    listed = level_objects(scene_name);
    auto resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(resources);
    table = resources.get();
    return true;
  }
  std::atomic<int> calls{0};
  // The last table made; its counts may be read while a worker loads it.
  std::atomic<ov::SceneResourcesObject*> table{nullptr};
  std::vector<std::string> listed;  // read after the build has finished
  std::thread::id built_on;         // likewise
};

class RefusingBuilder : public ov::SceneBuilder {
 public:
  bool build(const std::string&, const std::shared_ptr<ov::OrlenValeScene>&) override {
    return false;
  }
};

class ThrowingBuilder : public ov::SceneBuilder {
 public:
  bool build(const std::string&, const std::shared_ptr<ov::OrlenValeScene>&) override {
    throw std::runtime_error("stand-in builder failed");
  }
};

class ScenarioFixture : public ::testing::Test,
                        public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  ScenarioFixture() {
    halvo::mobrin::app_config()->clear();
    ov::reset_path_caches_for_tests();
  }
  ~ScenarioFixture() override {
    // Read-only switches keep what they loaded: load them over the empty
    // configuration so that later tests see the defaults.
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::app_config()->load_values();
    halvo::mobrin::app_config()->clear();
    ov::reset_path_caches_for_tests();
  }

  // Loads an application configuration with debug/@design_mode set.
  void SetDesignMode(bool on) {
    Write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") +
                                    (on ? "true" : "false") + "\"/></config>\n");
    halvo::mobrin::ConfigFilePaths paths;
    paths.application = env.root() + "/config/app.cfg.xml";
    paths.user = env.root() + "/product/config/app_user.cfg.xml";
    paths.fallback_user = env.root() + "/config/app_user.cfg.xml";
    ASSERT_TRUE(halvo::mobrin::load_config_files(paths));
  }

  // Writes xml/scenario.xml with the scene elements and loads its scene list
  // into a new scenario with the stand-in builders ("list", "refuse",
  // "throw"); the hidden-objects builder is taken out.
  std::shared_ptr<ov::OrlenValeGameScenario> MakeScenario(const std::string& scenes_xml) {
    WriteScenario(scenes_xml);
    xml::Document document;
    EXPECT_TRUE(document.load("xml/scenario.xml"));
    auto scenario = std::make_shared<ov::OrlenValeGameScenario>();
    scenario->builders().clear();
    scenario->builders()["list"] = lister;
    scenario->builders()["refuse"] = std::make_shared<RefusingBuilder>();
    scenario->builders()["throw"] = std::make_shared<ThrowingBuilder>();
    const xml::NodePtr node = document.find_node("root/orlen_vale/scenario/scenes");
    EXPECT_TRUE(node);
    if (node) scenario->load_scene_list(*node);
    return scenario;
  }

  // xml/scenario.xml with the scene elements under root/orlen_vale/scenario.
  void WriteScenario(const std::string& scenes_xml) {
    Write("xml/scenario.xml", "<root><orlen_vale><scenario><scenes>" + scenes_xml +
                                  "</scenes></scenario></orlen_vale></root>");
  }

  // A level holding objects (XML elements under root/scenes/<scene>/objects).
  void WriteLevel(const std::string& scene, const std::string& objects_xml) {
    WriteLevelBody(scene, "<objects>" + objects_xml + "</objects>");
  }
  // A level whose root/scenes/<scene> element holds the elements.
  void WriteLevelBody(const std::string& scene, const std::string& elements) {
    Write(ov::OrlenValeGameScenario::level_file(scene),
          "<root><scenes><" + scene + ">" + elements + "</" + scene + "></scenes></root>");
  }

  // `count` pictures of size x size in the scene's objects folder (one
  // encoded, the others copies of its bytes).
  void WritePictures(const std::string& scene, int count, int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0xFF336699u);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), size, size);
    const std::string folder = ov::scene_objects_folder(scene);
    Write(folder + "/picture_0.png", "");
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + folder + "/picture_0.png", *image));
    std::ifstream file(env.root() + "/" + folder + "/picture_0.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    for (int i = 1; i < count; ++i) Write(folder + "/picture_" + std::to_string(i) + ".png", bytes);
  }

  // Waits (up to 10 s) until the condition holds.
  template <class Condition>
  static bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::shared_ptr<ListingBuilder> lister = std::make_shared<ListingBuilder>();
};

}  // namespace scenario_test
