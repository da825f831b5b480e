#pragma once
// What the tests of scene objects, their renderables and controllers share:
// a private folder with the layout managers, a level of the scene "room"
// written as its layout file, the scene's objects folder with generated
// pictures, masks, shadows and 3D animations, a session whose game holds
// the scene, a recorder of the actions dispatched there, and a manual
// clock with the game's fixed step.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/mobrin/a3d/a3d_test_support.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/imagelib/image_files_support.h"
#include "game/orlen_vale/scene/scene_test_support.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/clock.h"

namespace scene_objects_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using scene_test::FakeRenderable;
using scene_test::World;

// The game's fixed update step.
constexpr float kDt = 0.01f;

// A picture of size w x h whose pixels are all `argb`.
struct Picture {
  using Spots = std::vector<std::tuple<int, int, uint32_t>>;
  Picture(int w, int h, uint32_t colour = 0xFFFFFFFFu, Spots others = {})
      : width(w), height(h), argb(colour), spots(std::move(others)) {}
  int width;
  int height;
  uint32_t argb;
  // Pixels set to other values, as (x, y, argb).
  Spots spots;
};

// Notes the actions dispatched on a session by name, with the name of the
// scene object they carry when they carry one.
class ActionRecorder {
 public:
  ActionRecorder(halvo::mobrin_game::ActionDispatcher& dispatcher,
                 std::initializer_list<const char*> names) {
    for (const char* name : names) {
      dispatcher.subscribe(
          halvo::mobrin_game::ActionName(name), [this, name](const logic::BaseAction& action) {
            std::string note = name;
            if (const auto* object =
                    action.find_parameter<std::shared_ptr<logic::BaseSceneObject>>())
              if (auto* renderable = dynamic_cast<ov::RenderableSceneObject*>(object->get()))
                note += " " + renderable->name();
            notes.push_back(note);
          });
    }
  }
  std::vector<std::string> notes;
};

class SceneObjectsFixture : public ::testing::Test,
                            public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  static constexpr const char* kScene = "room";

  SceneObjectsFixture() { platform::clock::set_source(&clock); }
  ~SceneObjectsFixture() override { platform::clock::set_source(nullptr); }

  // Writes the level of "room" with the objects' entries (XML elements
  // under root/scenes/room/objects) and registers it under the scene's name.
  void WriteLevel(const std::string& objects_xml) {
    Write("xml/levels/room.xml",
          "<root><scenes><room><objects>" + objects_xml + "</objects></room></scenes></root>");
    registry->add_manager(kScene, env.root() + "/xml/levels/room.xml");
  }

  static halvo::properties::PropertyManager* Level() {
    return halvo::mobrin::find_property_manager(kScene);
  }
  // The object's own property text; "<none>" when missing.
  static std::string LevelValue(const std::string& path, const std::string& name) {
    halvo::properties::Properties* set = Level() ? Level()->find_properties(path) : nullptr;
    const halvo::properties::Property* property = set ? set->find_own(name) : nullptr;
    return property ? property->value() : "<none>";
  }
  // Sets an existing or new property of the level, running its updaters.
  static void SetLevelValue(const std::string& path, const std::string& name,
                            const std::string& value) {
    halvo::properties::Properties* set = Level()->find_properties(path);
    if (set == nullptr) set = Level()->add_properties(path);
    if (halvo::properties::Property* property = set->find_own(name))
      property->set_value(value);
    else
      set->add_property(std::make_shared<halvo::properties::Property>(name, value));
  }
  static std::string ObjectKey(const std::string& name) {
    return ov::scene_object_key(kScene, "", name);
  }

  // A PNG file of the scene's objects folder (relative name without the
  // extension: "door", "inputs/door_input", "shadows/door_shadow").
  void WritePicture(const std::string& name, const Picture& picture) const {
    const std::string relative = ov::scene_objects_folder(kScene) + "/" + name + ".png";
    Write(relative, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(picture.width) * picture.height, picture.argb);
    for (const auto& [x, y, argb] : picture.spots)
      pixels[static_cast<size_t>(y) * picture.width + x] = argb;
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), picture.width, picture.height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }
  // An .a3d file of the scene's objects folder.
  void WriteAnimation(const std::string& name, const std::string& bytes) const {
    Write(ov::scene_objects_folder(kScene) + "/" + name + ".a3d", bytes);
  }

  // The session with the scene "room" in its game: the scene is active.
  // Objects added before LoadResources wait for the table.
  void MakeWorld() {
    world = std::make_unique<World>(std::make_shared<ov::OrlenValeScene>(kScene));
    recorder = std::make_unique<ActionRecorder>(
        world->actions(),
        std::initializer_list<const char*>{"click_material_object", "click_takeable_object",
                                           "click_inventory_item", "add_renderable"});
    resources = std::make_shared<ov::SceneResourcesObject>();
    world->scene->add_object(resources);
  }
  // Loads the whole table, announces it as the game screen does, then runs
  // one update step.
  void LoadResources() {
    resources->load_all();
    world->actions().dispatch(
        logic::BaseAction(halvo::mobrin_game::ActionName("resources_loaded")));
    Step();
  }
  // One update of the scene (its objects and their controllers).
  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) {
      clock.advance_ms(10);
      world->scene->update(kDt);
    }
  }
  template <class T>
  std::shared_ptr<T> Add(std::shared_ptr<T> object) {
    world->scene->add_object(object);
    return object;
  }

  platform::clock::ManualClock clock;
  std::unique_ptr<World> world;
  std::unique_ptr<ActionRecorder> recorder;
  std::shared_ptr<ov::SceneResourcesObject> resources;
};

}  // namespace scene_objects_test
