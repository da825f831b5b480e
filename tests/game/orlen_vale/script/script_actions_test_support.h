#pragma once
// What the tests of the script actions share: a private folder with the
// layout managers, a level file of the scene "room" registered under the
// scene's name, and direct reads of the level's sets.
#include <gtest/gtest.h>

#include <string>

#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace script_actions_test {

class LevelFixture : public ::testing::Test,
                     public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  static constexpr const char* kScene = "room";

  // Writes the level of "room" and registers it under that name.
  void WriteLevel(const std::string& xml) {
    Write("xml/levels/room.xml", xml);
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  }

  static halvo::properties::PropertyManager* Level() {
    return halvo::mobrin::find_property_manager(kScene);
  }

  // The own value of the set's property, or "<none>".
  static std::string Value(const std::string& path, const std::string& name) {
    halvo::properties::Properties* set = Level()->find_properties(path);
    if (set == nullptr) return "<no set>";
    halvo::properties::Property* property = set->find_own(name);
    return property ? property->value() : "<none>";
  }

  static size_t SetCount() { return Level()->properties_map().size(); }
};

}  // namespace script_actions_test
