#pragma once
// What the skin tests and the tests of controls built from skins share: a
// private folder as the current one, the two layout managers (never saving),
// a headless application of the test's kind with the engine's resource
// manager, files written below the folder, and direct access to layout
// properties. The skins are destroyed and the engine's settings put back on
// the way out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/app/app_test_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"

namespace skin_test {

template <class App>
class SkinEnvironment {
 public:
  SkinEnvironment() {
    platform::fs::set_current_directory(env.root());
    halvo::mobrin::detail::reset_paths_for_tests();
    halvo::mobrin::set_skin_language("en");
    registry = std::make_unique<halvo::mobrin::PropertyManagerRegistry>();
    registry->disable_saving();
    halvo::mobrin::set_property_manager_registry(registry.get());
    registry->add_manager(halvo::mobrin::common_property_manager_id,
                          env.root() + "/xml/properties.xml");
    registry->add_manager(halvo::mobrin::lang_property_manager_id,
                          env.root() + "/xml_en/properties_en.xml");
    app = std::make_unique<App>();
    manager = std::make_unique<halvo::mobrin::ResourceManager>(app.get());
  }
  ~SkinEnvironment() {
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    manager.reset();
    app.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
    registry.reset();
    halvo::mobrin::set_resource_delay_load(false);
    halvo::mobrin::set_data_folder("data/");
    halvo::mobrin::detail::reset_paths_for_tests();
  }
  SkinEnvironment(const SkinEnvironment&) = delete;
  SkinEnvironment& operator=(const SkinEnvironment&) = delete;

  // Writes the file (8-bit name, relative to the folder), making its folders.
  void Write(const std::string& name, const std::string& bytes) const {
    const std::string path = env.root() + "/" + name;
    halvo::create_directories(path.c_str());
    const platform::fs::Handle file =
        platform::fs::open(path, platform::fs::access_write, platform::fs::share_none,
                           platform::fs::Disposition::create_or_replace);
    ASSERT_NE(file, platform::fs::invalid_handle) << name;
    platform::fs::write(file, bytes.data(), bytes.size());
    platform::fs::close(file);
  }

  // Sets (adding the set and the property when missing) a property of the
  // common or the language layout manager.
  static void SetProperty(bool common, const std::string& path, const std::string& name,
                          const std::string& value) {
    halvo::mobrin::MobrinPropertyManager* layout = halvo::mobrin::property_manager(common);
    halvo::properties::Properties* set = layout->find_properties(path);
    if (set == nullptr) set = layout->add_properties(path);
    if (halvo::properties::Property* property = set->find_own(name))
      property->set_value(value);
    else
      set->add_property(std::make_shared<halvo::properties::Property>(name, value));
  }

  app_test::AppEnvironment env;
  std::unique_ptr<halvo::mobrin::PropertyManagerRegistry> registry;
  std::unique_ptr<App> app;
  std::unique_ptr<halvo::mobrin::ResourceManager> manager;
};

}  // namespace skin_test
