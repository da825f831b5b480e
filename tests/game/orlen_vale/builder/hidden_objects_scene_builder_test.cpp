// The hidden-objects scene builder over generated scene folders, layer files
// and levels: which objects a scene gets and in which order, where the layer
// file and the level place and type them, the stage and multi-item grouping,
// the task lists the completion object waits for, and the designers' tidying
// (transient marks, object-name texts).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "support/TempDir.h"

namespace {

using namespace scene_objects_test;
namespace m = halvo::mobrin;
using Names = std::vector<std::string>;

// The class name without its namespace.
std::string class_of(const logic::BaseSceneObject& object) {
  // Gives the tests a readable class label from run-time type information, so an expectation can
  // name a concrete class without casting to it.
  int status = 0;
  // With a null buffer and length, __cxa_demangle allocates the text with malloc, so the result is
  // copied into a std::string before it is freed. On failure the pointer is null, the mangled name
  // is used instead, and free does nothing with null.
  char* demangled = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(object).name();
  std::free(demangled);
  // The last separator counts, so the text a::b::Door gives Door; the + 2 steps over both colons,
  // and a name without a namespace is returned whole.
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// "Class" or "Class name" (renderables), "Class name@sub" in a sub-scene.
std::string describe(const logic::BaseSceneObject& object) {
  // Objects that are not renderable have no name to show and are listed by class alone, which is
  // why the expectations hold bare entries such as DynamicSceneObject. The sub-scene suffix keeps
  // equal names from different sub-scenes apart.
  std::string text = class_of(object);
  if (const auto* renderable = dynamic_cast<const ov::RenderableSceneObject*>(&object)) {
    text += " " + renderable->name();
    if (!renderable->sub_scene().empty()) text += "@" + renderable->sub_scene();
  }
  return text;
}

// Works for the stages of both a cat and a dynamic object. The type of a stage depends on the
// template parameter, so the branch that does not fit is dropped at instantiation and never has to
// compile.
template <class Stages>
Names stage_names(const Stages& stages) {
  Names names;
  for (const auto& stage : stages) {
    // Cat stages are records holding their object; dynamic stages are the
    // objects, which the builder makes renderable.
    if constexpr (requires { stage.object; }) {
      names.push_back(stage.object->name());
    } else {
      // A stage that is not renderable leaves a marker in the list instead of being skipped, so
      // the comparison fails and shows at which position.
      const auto* renderable = dynamic_cast<const ov::RenderableSceneObject*>(stage.get());
      names.push_back(renderable ? renderable->name() : "<not renderable>");
    }
  }
  return names;
}

// The objects expected ahead of the pictures' objects in a built scene, in this order. Since
// describe adds at least a space for a renderable object, these bare names also state that none of
// them is renderable.
const Names kStandard = {"SceneResourcesObject", "KeyHolderSceneObject",
                         "SoundsSceneObject",    "CompleteConditionSceneObject",
                         "LanternSceneObject",   "UltraVioletLanternSceneObject"};

// Frames a case's own objects: the six standard ones in front and the group manager last, behind
// the task lists too. An empty argument therefore stands for a scene of seven objects.
Names with_standard(const Names& rest) {
  Names all = kStandard;
  all.insert(all.end(), rest.begin(), rest.end());
  all.push_back("ItemsByNameGroupManagerSceneObject");
  return all;
}

// Writes pictures, layer files and a level, runs the builder on them and offers views of the
// finished scene. Configuration values and path caches outlive a single test, so the constructor
// and destructor bring them back to a known state.
class HiddenObjectsSceneBuilderTest : public SceneObjectsFixture {
 protected:
  // The scene-folder map and the language code are read once and then kept; without the reset this
  // test could see folders that an earlier test set up.
  HiddenObjectsSceneBuilderTest() { ov::reset_path_caches_for_tests(); }
  ~HiddenObjectsSceneBuilderTest() override {
    // Design mode is the one configuration change made here, so tests that did not load it skip
    // this work.
    if (design_mode_loaded_) {
      // Read-only values keep what they loaded: load an empty configuration.
      m::app_config()->clear();
      // Both configurations are emptied before load_values, so that the switches fall back to
      // their defaults; the clear after it removes whatever the load itself put there.
      m::user_config()->clear();
      m::app_config()->load_values();
      m::app_config()->clear();
    }
    ov::reset_path_caches_for_tests();
  }

  // "<root>" + elements + "</root>" as the layer file of the sub-scene.
  void WriteLayer(const std::string& sub_scene, const std::string& elements) const {
    // An empty sub_scene means the scene's own folder; "attic" gives sub_scenes/attic below it.
    // The elements are wrapped in the root node here, so callers pass the entries alone.
    Write(ov::scene_objects_folder(kScene, sub_scene) + "/layer_positions.xml",
          "<root>" + elements + "</root>");
  }
  void WritePictures(const Names& names) const {
    // A name may carry folders, as in shadows/door_shadow or sub_scenes/attic/box; that part
    // decides what the builder makes of the picture.
    for (const std::string& name : names) WritePicture(name, {2, 2});
  }

  // Builds a new scene from whatever files and level exist at the time of the call, so these must
  // be written first.
  std::shared_ptr<ov::OrlenValeScene> Build() {
    auto scene = std::make_shared<ov::OrlenValeScene>(kScene);
    // An ASSERT cannot stand in a function that returns a value. After a failed build the scene is
    // returned all the same, and the caller's comparisons show how far it got.
    EXPECT_TRUE(ov::HiddenObjectsSceneBuilder().build("not_used", scene));
    return scene;
  }
  // Lists the complete scene in its own order. Comparing the whole list catches an object that is
  // extra, missing or moved, not just the absence of an expected one.
  static Names Describe(const ov::OrlenValeScene& scene) {
    Names names;
    for (size_t i = 0; i < scene.object_count(); ++i)
      names.push_back(describe(*scene.object_at(i)));
    return names;
  }
  // Filters by dynamic type and keeps the scene's order. Derived classes match too: asking for
  // RenderableSceneObject also returns items, materials and buttons.
  template <class T>
  static std::vector<std::shared_ptr<T>> All(const ov::OrlenValeScene& scene) {
    std::vector<std::shared_ptr<T>> found;
    for (size_t i = 0; i < scene.object_count(); ++i)
      if (auto object = std::dynamic_pointer_cast<T>(scene.object_at(i))) found.push_back(object);
    return found;
  }
  // Finds the first renderable object of that name and gives null when there is none. The
  // sub-scene is not compared, so the name has to be unique across the whole scene for the answer
  // to be clear.
  static std::shared_ptr<ov::RenderableSceneObject> Named(const ov::OrlenValeScene& scene,
                                                          const std::string& name) {
    for (const auto& object : All<ov::RenderableSceneObject>(scene))
      if (object->name() == name) return object;
    return nullptr;
  }

  // Switches design mode on through a real application file, the way the program reads it. It must
  // run before Build, because the marks and text changes of design mode are made while building.
  void LoadDesignMode() {
    m::app_config()->clear();
    m::user_config()->clear();
    // Only the application file is written. The two user paths below name files that do not exist
    // yet, which the load accepts.
    config_dir.write("config/app.cfg.xml", "<config><debug design_mode=\"1\"/></config>\n");
    m::ConfigFilePaths paths;
    paths.application = config_dir.file("config/app.cfg.xml");
    paths.user = config_dir.file("product/config/app_user.cfg.xml");
    paths.fallback_user = config_dir.file("config/app_user.cfg.xml");
    ASSERT_TRUE(m::load_config_files(paths));
    ASSERT_TRUE(ov::is_design_mode());
    // Tells the destructor that the switch has to be taken back; otherwise later tests in the same
    // process would build in design mode.
    design_mode_loaded_ = true;
  }

  // Holds the configuration files apart from the scene's own folder, which the table test empties
  // between its cases.
  test_support::TempDir config_dir;
  bool design_mode_loaded_ = false;
};

// Runs the full build once for each row. A row describes the input files and level, the complete
// object list, the actions the completion object waits for and, where needed, further checks on
// the scene.
TEST_F(HiddenObjectsSceneBuilderTest, BuildsTheScenesOfGeneratedFolders) {
  using Scene = ov::OrlenValeScene;
  // One generated scene. The texts in layer and level are entries without their root; an empty
  // layer means that the scene gets no layer file of its own.
  struct Case {
    const char* label;
    Names pictures;
    const char* layer;  // of the scene itself
    const char* level;  // the objects' entries
    Names expected;
    // One action for each task list the pictures call for, in the order name, type, contour. It is
    // empty when the scene holds no items to find.
    Names awaited;
    // Optional checks that the object list cannot express, such as positions and seeded
    // properties; nullptr skips them.
    std::function<void(const Scene&)> check;
  };
  // The lambdas capture nothing, so they can reach free functions and the fixture's static members
  // Named and All, but no state of the running test.
  const Case cases[] = {
      {"a picture without layer entry or type: a by-name item at 0, 0, depth 0, opaque",
       {"door"},
       "",
       "",
       with_standard({"ItemByNameSceneObject door", "NecessaryObjectsByNameSceneObject"}),
       {"necessary_objects_by_name_taked"},
       [](const Scene& scene) {
         // The picture has no entry anywhere, so these values are the builder's fallbacks. An
         // ASSERT inside a lambda leaves only the lambda, which is enough to protect the uses of
         // door below it.
         const auto door = Named(scene, "door");
         ASSERT_NE(door, nullptr);
         EXPECT_EQ(door->position(), (halvo::math::Point2<int>{0, 0}));
         EXPECT_EQ(door->deep_level(), 0);
         EXPECT_FLOAT_EQ(door->alpha(), 1.0f);
         EXPECT_EQ(door->sub_scene(), "");
       }},
      {"the layer file types, places and seeds; pictures keep table order",
       {"lamp", "door", "key"},
       R"(<door object_type="material" position="10; 20" deep_level="3" alpha="0.5" draw_mode="additive"/>
          <lamp object_type="image"/><key object_type="item_by_type" type_name="keys"/>)",
       "",
       with_standard({"MaterialSceneObject door", "ItemByTypeSceneObject key",
                      "RenderableSceneObject lamp", "NecessaryObjectsByTypeSceneObject"}),
       {"necessary_objects_by_type_taked"},
       [](const Scene& scene) {
         // The pictures are written as lamp, door, key but expected as door, key, lamp: the table
         // goes by name, not by the order of writing. The lamp's type image gives a plain
         // RenderableSceneObject, and the task list object follows the pictures.
         const auto door = Named(scene, "door");
         ASSERT_NE(door, nullptr);
         EXPECT_EQ(door->position(), (halvo::math::Point2<int>{10, 20}));
         EXPECT_EQ(door->deep_level(), 3);
         EXPECT_FLOAT_EQ(door->alpha(), 0.5f);
         // These values are read from the level, not from the object: the layer file was their one
         // source, so finding them here shows that building copied them into the level's property
         // sets.
         EXPECT_EQ(LevelValue(ObjectKey("door"), "draw_mode"), "additive");
         EXPECT_EQ(LevelValue(ObjectKey("key"), "type_name"), "keys");
         EXPECT_EQ(LevelValue(ObjectKey("key"), "object_type"), "item_by_type");
       }},
      {"the level's object type wins over the layer file's",
       {"door"},
       R"(<door object_type="material"/>)",
       R"(<door object_type="button"/>)",
       with_standard({"ButtonSceneObject door"}),
       {},
       nullptr},
      {"shadows and deeper folders make nothing; a sub-scene's picture is its object, placed by "
       "its own layer file",
       {"door", "shadows/door_shadow", "sounds/bell", "sub_scenes/attic/box",
        "sub_scenes/attic/shadows/box_shadow", "sub_scenes/attic/deeper/thing"},
       "",
       "",
       with_standard({"ItemByNameSceneObject door", "ItemByNameSceneObject box@attic",
                      "NecessaryObjectsByNameSceneObject"}),
       {"necessary_objects_by_name_taked"},
       [](const Scene& scene) {
         // The box comes from the attic layer file that the loop below writes for every case.
         // Neither the shadows, the bell nor the deeper thing appears in the expected list.
         const auto box = Named(scene, "box");
         ASSERT_NE(box, nullptr);
         EXPECT_EQ(box->position(), (halvo::math::Point2<int>{5, 6}));
         // The offset is the shadow's position less the picture's, both from the layer file: 7 - 5
         // = 2 and 9 - 6 = 3.
         EXPECT_EQ(LevelValue(ov::scene_object_key(kScene, "attic", "box"), "shadow_offset"),
                   "2; 3");
         EXPECT_EQ(LevelValue(ObjectKey("door"), "shadow_offset"), "<none>");
       }},
      {"dynamic stages: one object per group, by stage with equal stages in picture order",
       {"gate_a", "gate_b", "gate_c", "gate_d", "wheel"},
       "",
       R"(<gate_a object_type="dynamic" dynamic_object_name="gate" stage="2"/>
          <gate_b object_type="dynamic" dynamic_object_name="gate" stage="0"/>
          <gate_c object_type="dynamic" dynamic_object_name="gate" stage="1"/>
          <gate_d object_type="dynamic" dynamic_object_name="gate" stage="0"/>
          <wheel object_type="dynamic" dynamic_object_name="alpha"/>)",
       // Each dynamic object puts its first stage into the scene as it is added.
       with_standard({"DynamicSceneObject", "MaterialSceneObject wheel", "DynamicSceneObject",
                      "MaterialSceneObject gate_b"}),
       {},
       [](const Scene& scene) {
         // Five pictures make two dynamic objects, one for each dynamic_object_name. The group
         // alpha comes before gate although its picture wheel is the last in the table.
         const auto dynamics = All<ov::DynamicSceneObject>(scene);
         ASSERT_EQ(dynamics.size(), 2u);
         EXPECT_EQ(stage_names(dynamics[0]->stages()), (Names{"wheel"})) << "groups by name";
         // The stages are b 0, d 0, c 1, a 2. The tie between gate_b and gate_d is settled by
         // picture order, so the sort by stage has to be stable.
         EXPECT_EQ(stage_names(dynamics[1]->stages()),
                   (Names{"gate_b", "gate_d", "gate_c", "gate_a"}));
       }},
      {"the layer file places the dynamic and cat stages, shown or not, and leaves their look "
       "to their owners",
       {"crack_1", "crack_2", "cat_a", "cat_b"},
       R"(<crack_1 object_type="dynamic" position="600; 270" deep_level="17"/>
          <crack_2 object_type="dynamic" position="610; 280" deep_level="17" visible="false"
                   alpha="0.3"/>
          <cat_a object_type="cat" position="200; 700" visible="false" alpha="0.3"/>
          <cat_b object_type="cat" position="880; 40"/>)",
       R"(<crack_1 dynamic_object_name="crack" stage="0"/>
          <crack_2 dynamic_object_name="crack" stage="1"/>
          <cat_a cat_stage="0"/><cat_b cat_stage="1"/>)",
       with_standard({"DynamicSceneObject", "MaterialSceneObject crack_1", "CatSceneObject"}),
       {},
       [](const Scene& scene) {
         using P = halvo::math::Point2<int>;
         // Gathers the positions from both kinds of owner in one map; comparing the whole map also
         // reports a stage that is missing or not expected.
         std::map<std::string, P> at;
         const auto dynamics = All<ov::DynamicSceneObject>(scene);
         ASSERT_EQ(dynamics.size(), 1u);
         // The stages are reached through their owner because crack_2, the later stage, is not in
         // the scene's own list.
         for (const auto& stage : dynamics[0]->stages()) {
           const auto* renderable = dynamic_cast<const ov::RenderableSceneObject*>(stage.get());
           ASSERT_NE(renderable, nullptr);
           at[renderable->name()] = renderable->position();
           EXPECT_EQ(renderable->deep_level(), 17);
         }
         const auto cats = All<ov::CatSceneObject>(scene);
         ASSERT_EQ(cats.size(), 1u);
         // The cat's stages do not appear in the scene's list at all, so the cat is the only way
         // to them.
         for (const auto& stage : cats[0]->stages())
           at[stage.object->name()] = stage.object->position();
         EXPECT_EQ(at, (std::map<std::string, P>{{"cat_a", {200, 700}},
                                                 {"cat_b", {880, 40}},
                                                 {"crack_1", {600, 270}},
                                                 {"crack_2", {610, 280}}}));
         // Both stages have visible="false" and alpha="0.3" in the layer file. Copied into the
         // level, these values would compete with the owner, which decides when a stage is shown.
         for (const char* stage : {"crack_2", "cat_a"})
           for (const char* look : {"visible", "alpha"})
             EXPECT_EQ(LevelValue(ObjectKey(stage), look), "<none>") << stage << " " << look;
       }},
      {"two items sharing a multi name make a multi item; one alone makes none",
       {"cup1", "cup2", "vase"},
       "",
       R"(<cup1 multi_object_name="cup"/><cup2 multi_object_name="cup"/>
          <vase multi_object_name="urn"/>)",
       with_standard({"ItemByNameSceneObject cup1", "ItemByNameSceneObject cup2",
                      "ItemByNameSceneObject vase", "MultiItemByNameSceneObject cup",
                      "NecessaryObjectsByNameSceneObject"}),
       {"necessary_objects_by_name_taked"},
       [](const Scene& scene) {
         // Only "cup" is shared by two pictures, so one multi item is expected. Its parts stay in
         // the scene as items of their own and are listed by the multi item as well.
         const auto multi = All<ov::MultiItemByNameSceneObject>(scene);
         ASSERT_EQ(multi.size(), 1u);
         Names copies;
         for (size_t i = 0; i < multi[0]->item_count(); ++i)
           copies.push_back(multi[0]->item_at(i)->name());
         EXPECT_EQ(copies, (Names{"cup1", "cup2"}));
         // The design mode test further down builds the same two cups and expects a group value
         // for them; an ordinary build must leave the level without it.
         EXPECT_EQ(LevelValue(ObjectKey("cup1"), "group"), "<none>") << "design mode only";
       }},
      {"cat stages: one cat, by stage with equal stages in picture order",
       {"cat_a", "cat_b", "cat_c", "cat_d"},
       "",
       R"(<cat_a object_type="cat" cat_stage="1"/><cat_b object_type="cat" cat_stage="0"/>
          <cat_c object_type="cat" cat_stage="1"/><cat_d object_type="cat"/>)",
       with_standard({"CatSceneObject"}),
       {},
       [](const Scene& scene) {
         const auto cats = All<ov::CatSceneObject>(scene);
         ASSERT_EQ(cats.size(), 1u);
         // cat_d has no cat_stage and sorts as stage 0, so the order is b 0, d 0, a 1, c 1, with
         // ties kept in picture order.
         EXPECT_EQ(stage_names(cats[0]->stages()), (Names{"cat_b", "cat_d", "cat_a", "cat_c"}));
       }},
      {"every object type; an unknown one makes nothing; the task lists by name, type, contour",
       {"t01", "t02", "t03", "t04", "t05", "t06", "t07", "t08", "t09", "t10", "t11", "t12", "t13",
        "t14", "t15", "t16", "t17"},
       "",
       R"(<t01 object_type="image"/><t02 object_type="material"/><t03 object_type="circles"/>
          <t04 object_type="object_in_hand"/><t05 object_type="button"/>
          <t06 object_type="container"/><t07 object_type="item_by_name"/>
          <t08 object_type="item_by_type"/><t09 object_type="item_by_contour"/>
          <t10 object_type="ultra_violet"/><t11 object_type="darkness"/>
          <t12 object_type="inventory_item"/><t13 object_type="global_inventory_item"/>
          <t14 object_type="camera"/><t15 object_type="print_password_holder"/>
          <t16 object_type="find_differencies"/><t17 object_type="mystery"/>)",
       with_standard(
           {"RenderableSceneObject t01", "MaterialSceneObject t02", "CirclesSceneObject t03",
            "ObjectInHandSceneObject t04", "ButtonSceneObject t05", "ContainerSceneObject t06",
            "ItemByNameSceneObject t07", "ItemByTypeSceneObject t08",
            "ItemByContourSceneObject t09", "UltraVioletSceneObject t10", "DarknessSceneObject t11",
            "InventoryItemSceneObject t12", "GlobalInventoryItemSceneObject t13",
            "CameraSceneObject t14", "NotePadPrintPasswordHolderSceneObject t15",
            // The note's holder of the computer's code, added with the note.
            "PasswordHolderSceneObject", "FindDifferenciesSceneObject t16",
            "NecessaryObjectsByNameSceneObject", "NecessaryObjectsByTypeSceneObject",
            "NecessaryObjectsByContourSceneObject"}),
       {"necessary_objects_by_name_taked", "necessary_objects_by_type_taked",
        "necessary_objects_by_contour_taked"},
       nullptr},
      {"a container's layer items seed its container set",
       {"chest"},
       R"(<chest object_type="container"><container items="ring; coin"/></chest>)",
       "",
       with_standard({"ContainerSceneObject chest"}),
       {},
       [](const Scene&) {
         // The nested container element of the layer entry ends up as a sub-set of the same name
         // below the chest's key. The seeding test reaches the same place from a flat
         // container_items attribute.
         EXPECT_EQ(LevelValue(ObjectKey("chest") + "/container", "items"), "ring; coin");
       }},
      {"an empty folder: the standard objects only", {}, "", "", with_standard({}), {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one working folder. Without this, the pictures and layer files of the
    // previous case would add objects to the next one.
    std::filesystem::remove_all(env.root() + "/" + ov::objects_folder());
    WritePictures(c.pictures);
    // Written for every case, also where the attic has no pictures. The case of the empty folder
    // thereby shows that a layer entry without a picture makes no object.
    WriteLayer("attic", R"(<box position="5; 6"/><box_shadow position="7; 9"/>)");
    if (*c.layer) WriteLayer("", c.layer);
    // Building seeds values into the level, such as the door's draw_mode. The old level has to go
    // before the new one is written, or such values would win over the next case's layer file.
    registry->remove_manager(kScene);
    WriteLevel(c.level);
    const auto scene = Build();
    // From here on the scene is judged in steps: the complete object list, the awaited actions,
    // then the row's own checks.
    EXPECT_EQ(Describe(*scene), c.expected);
    const auto complete = All<ov::CompleteConditionSceneObject>(*scene);
    // Guards the index below. A failure here ends the test for the remaining cases too, and the
    // trace names the row it happened in.
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0]->awaited_actions(), c.awaited);
    if (c.check) c.check(*scene);
  }
}

// The property of the level, or null.
halvo::properties::Property* LevelProperty(const std::string& path, const std::string& name) {
  // Needs a level that is already registered, so it is called after WriteLevel. A path without a
  // property set gives null, just as a missing property does; the tests tell the two apart by
  // asserting on the set itself.
  halvo::properties::Properties* set =
      halvo::mobrin::find_property_manager("room")->find_properties(path);
  return set ? set->find_own(name) : nullptr;
}

// Builds one scene that has a property of every kind the table below asks about, then checks three
// results in turn: the marks in the level, the names in the saved text file and the live texts.
TEST_F(HiddenObjectsSceneBuilderTest, DesignModeMarksTransientsAndKeepsTheObjectNamesInStep) {
  LoadDesignMode();
  // Has to exist before Build, since the last check on the level looks in it for a selecter that
  // building entered for the door's object_type.
  m::create_value_selecter_registry();
  // Twelve pictures of the scene itself and one in the attic; the crate has no level entry and is
  // there for the text node of its sub-scene.
  WritePictures({"door", "key", "box", "chest", "hand", "btn", "inv", "outline", "lamp", "cup1",
                 "cup2", "vase", "sub_scenes/attic/crate"});
  // The door's multi_object_name is present but empty, so the marks also cover a property without
  // a value. vase is the only member of "urn", while the two cups form a real multi item.
  WriteLevel(
      R"(<door group="g1" multi_object_name="" takeable="true" position="1; 2"><task a="1"/></door>
      <key object_type="item_by_type" type_name="keys"/>
      <box object_type="material" cursor="hand" position="3; 4"><actions a="1"/></box>
      <chest object_type="container"><container items="a"/></chest>
      <hand object_type="object_in_hand" place_back="true"><can_take a="1"/><use_on_objects a="1"/></hand>
      <btn object_type="button"><button a="1"/></btn>
      <inv object_type="inventory_item" slot_name="s"/>
      <outline object_type="item_by_contour" contour_group="c"/>
      <lamp object_type="image" cursor="hand"/>
      <cup1 multi_object_name="cup"/><cup2 multi_object_name="cup"/>
      <vase multi_object_name="urn"/>)");
  // "door" has a text of its own that must survive, "gone" belongs to no picture and must
  // disappear, and the other names are still missing.
  Write("xml_en/en.xml",
        R"(<root><object_names><room door="Old door" gone="Gone"/></object_names></root>)");
  m::set_lang_strings_path("xml_en/en.xml");
  // The skin must be up before Build, because the live texts are read through it at the end and
  // have to show the names added while building.
  ASSERT_TRUE(m::init_skin(manager.get(), "none"));

  Build();

  // Which properties are marked depends on the object's type: cursor is transient on the box, a
  // material, but not on the lamp, an image. The rows for position show that ordinary placement
  // stays unmarked.
  const struct {
    const char* object;
    const char* name;  // a property, or "" for the object's sub-set
    const char* set;   // the sub-set, with name ""
    bool transient;
  } marks[] = {
      {"door", "group", "", true},           {"door", "multi_object_name", "", true},
      {"door", "takeable", "", true},        {"door", "position", "", false},
      {"door", "", "/task", true},           {"key", "type_name", "", true},
      {"box", "cursor", "", true},           {"box", "", "/actions", true},
      {"box", "position", "", false},        {"chest", "", "/container", true},
      {"hand", "place_back", "", true},      {"hand", "", "/can_take", true},
      {"hand", "", "/use_on_objects", true}, {"btn", "", "/button", true},
      {"inv", "slot_name", "", true},        {"outline", "contour_group", "", true},
      {"lamp", "cursor", "", false},
  };
  for (const auto& c : marks) {
    // The sub-set, when given, extends the object's key: "/task" leads to the set task below the
    // door. With an empty set the path is the object itself.
    const std::string path = ObjectKey(c.object) + c.set;
    SCOPED_TRACE(path + " " + c.name);
    if (*c.name) {
      // The mark sits on a single property here; the other branch asks for the mark on a whole
      // sub-set. Both assert that the thing exists first, so a lost property is not mistaken for
      // an unmarked one.
      const halvo::properties::Property* property = LevelProperty(path, c.name);
      ASSERT_NE(property, nullptr);
      EXPECT_EQ(property->is_transient(), c.transient);
    } else {
      const halvo::properties::Properties* set = Level()->find_properties(path);
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->is_transient(), c.transient);
    }
  }
  EXPECT_EQ(LevelProperty(ObjectKey("door"), "task_context"), nullptr)
      << "a missing property is not made to mark it";
  // Neither cup had a group in the level. As parts of the multi item "cup" they are given this one
  // in design mode, in contrast to the ordinary build above.
  EXPECT_EQ(LevelValue(ObjectKey("cup1"), "group"), "never_enabled");
  EXPECT_EQ(LevelValue(ObjectKey("cup2"), "group"), "never_enabled");
  // "urn" had a single member and made no multi item, so its name is emptied in the level; for the
  // same reason vase keeps an entry under its own name in the text file below.
  EXPECT_EQ(LevelValue(ObjectKey("vase"), "multi_object_name"), "");
  ASSERT_NE(m::value_selecter_registry(), nullptr);
  EXPECT_NE(m::value_selecter_registry()->find(ObjectKey("door"), "object_type"), nullptr);

  // The file: new names added as themselves, kept ones untouched, stale ones
  // and the parts of a multi item gone; a sub-scene has a node of its own.
  m::xml::Document texts;
  // The file is read again from disk, so these checks show that building saved it and did not
  // merely change the texts in memory.
  ASSERT_TRUE(texts.load("xml_en/en.xml"));
  const auto node = texts.find_node("root/object_names/room");
  ASSERT_NE(node, nullptr);
  Names names;
  for (const auto& attribute : node->attributes) names.push_back(attribute.name());
  // The count works out as twelve pictures, less cup1 and cup2, plus their common name cup: eleven
  // names, in alphabetical order.
  EXPECT_EQ(names, (Names{"box", "btn", "chest", "cup", "door", "hand", "inv", "key", "lamp",
                          "outline", "vase"}));
  std::wstring value;
  EXPECT_TRUE(texts.attribute_value("root/object_names/room", "door", value));
  // The text from before the build is kept; a new name such as crate gets itself as its text.
  EXPECT_EQ(value, L"Old door");
  EXPECT_TRUE(texts.attribute_value("root/object_names/room/attic", "crate", value));
  EXPECT_EQ(value, L"crate");
  // The live texts follow.
  EXPECT_EQ(m::skin().text(ov::object_names_key(kScene, "", "key")), L"key");
  EXPECT_EQ(m::skin().text(ov::object_names_key(kScene, "attic", "crate")), L"crate");
  EXPECT_FALSE(m::skin().text_exists(ov::object_names_key(kScene, "", "gone")));
  EXPECT_FALSE(m::skin().text_exists(ov::object_names_key(kScene, "", "cup1")));
}

// A table made by hand: the walker of a folder drops such names itself, a
// table from elsewhere may not.
class ListedWalker : public halvo::mobrin_game::ResourcesWalker {
 public:
  explicit ListedWalker(const Names& names) : ResourcesWalker("") {
    // Filling the table directly skips any search of a folder, so the names arrive exactly as
    // listed. The paths point to no real files, as the test checks which objects are made and not
    // their pictures.
    for (const std::string& name : names)
      entries.push_back({halvo::mobrin_game::ResourceKind::image, name, "data/" + name + ".png"});
  }
};

// Covers an unfit object name and an unfit sub-scene name, each once as a parent step and once
// with a colon, next to two fit names that must still come through.
TEST_F(HiddenObjectsSceneBuilderTest, NamesThatAreNoPlainNameMakeNoObject) {
  // The level is empty but must exist: the last check looks into it for a property set that should
  // not have been made.
  WriteLevel("");
  auto loader = std::make_shared<halvo::mobrin_game::ResourcesLoader>();
  loader->fill(ListedWalker(
      {"..", "a:b", "sub_scenes/../x", "sub_scenes/a:b/y", "ok", "sub_scenes/attic/box"}));
  // This constructor takes a table that is already filled, so no scene folder has to be written.
  ov::SceneResourcesObject resources(loader, kScene);
  // The object left in the list is missing from the expected result, which shows that
  // create_scene_objects replaces the contents instead of adding to them.
  std::vector<std::shared_ptr<logic::BaseSceneObject>> objects{
      std::make_shared<ov::ItemByNameSceneObject>("left_over", 0)};
  // Called directly, this step yields the pictures' objects alone, without the standard objects or
  // task lists that a full build adds around them.
  ov::HiddenObjectsSceneBuilder::create_scene_objects(kScene, resources, objects);
  Names described;
  for (const auto& object : objects) described.push_back(describe(*object));
  EXPECT_EQ(described, (Names{"ItemByNameSceneObject ok", "ItemByNameSceneObject box@attic"}));
  EXPECT_EQ(Level()->find_properties(ObjectKey("..")), nullptr) << "no property set made for it";
}

// No level is written, so types and positions can come from nowhere but the layer file. key has a
// type_name but no object_type and therefore stays an item by name.
TEST_F(HiddenObjectsSceneBuilderTest, WithoutALevelTheLayerFileAloneTypesAndPlaces) {
  WritePictures({"door", "key"});
  WriteLayer("", R"(<door object_type="material" position="4; 5"/><key type_name="k"/>)");
  const auto scene = Build();
  EXPECT_EQ(Describe(*scene),
            with_standard({"MaterialSceneObject door", "ItemByNameSceneObject key",
                           "NecessaryObjectsByNameSceneObject"}));
  EXPECT_EQ(Named(*scene, "door")->position(), (halvo::math::Point2<int>{4, 5}));
  // Building may read through a missing level but must not register one under the scene's name.
  EXPECT_EQ(halvo::mobrin::find_property_manager(kScene), nullptr) << "nothing made up";
}

// A saved scene read back is not built: seeding its pictures' properties
// gives a fresh level what building gives it, so that a container still
// holds its items, the items keep their group and type, and every object,
// a cat's stage too, its place, depth and look (a saved object carries only
// what play changed); a value the level has of its own is kept. The stages
// of the cat and of dynamic objects take no visibility or alpha from the
// layer file: their owner shows and hides them.
TEST_F(HiddenObjectsSceneBuilderTest, SeedingWithoutBuildingGivesThePicturesProperties) {
  WritePictures({"chest", "ring", "apple", "door", "cat_sitting", "gate"});
  // ring has no type and counts as an item by name. container_items is written as a plain
  // attribute here, and door_shadow has no picture, so only its position matters.
  WriteLayer("", R"(<chest object_type="container" container_items="ring"/>
                    <ring group="finds" position="30; 40" deep_level="7"/>
                    <apple object_type="item_by_type" type_name="fruit" position="1; 2"/>
                    <door object_type="material" group="not_read" position="700; 260"
                          deep_level="10" alpha="0.5" visible="false" draw_mode="additive"/>
                    <door_shadow position="708; 266"/>
                    <cat_sitting object_type="cat" position="200; 700" deep_level="60"
                                 visible="false" alpha="0.3"/>
                    <gate object_type="dynamic" position="5; 6" visible="false" alpha="0.3"/>)");
  registry->remove_manager(kScene);
  // The apple's two values conflict with the layer file's "fruit" and "1; 2" on purpose, to show
  // which side wins.
  WriteLevel(R"(<apple type_name="pear" position="9; 9"/>)");
  // The table is read from the scene's folder and handed to the seeding step alone; no scene and
  // no objects are made.
  ov::SceneResourcesObject resources;
  resources.build(kScene);
  ov::HiddenObjectsSceneBuilder::seed_picture_properties(kScene, resources);
  EXPECT_EQ(LevelValue(ObjectKey("chest") + "/container", "items"), "ring");
  EXPECT_EQ(LevelValue(ObjectKey("ring"), "group"), "finds");
  EXPECT_EQ(LevelValue(ObjectKey("apple"), "type_name"), "pear");
  // The group is taken for the item ring but not for the door, which is a material: what is read
  // from the layer file depends on the type.
  EXPECT_EQ(LevelValue(ObjectKey("door"), "group"), "<none>");
  struct Case {
    const char* object;
    const char* property;
    const char* value;
  };
  for (const Case& c : {Case{"ring", "position", "30; 40"}, Case{"ring", "deep_level", "7"},
                        Case{"apple", "position", "9; 9"}, Case{"door", "position", "700; 260"},
                        Case{"door", "deep_level", "10"}, Case{"door", "alpha", "0.5"},
                        Case{"door", "visible", "false"}, Case{"door", "draw_mode", "additive"},
                        Case{"door", "shadow_offset", "8; 6"},
                        Case{"cat_sitting", "position", "200; 700"},
                        Case{"cat_sitting", "deep_level", "60"},
                        Case{"cat_sitting", "visible", "<none>"},
                        Case{"cat_sitting", "alpha", "<none>"}, Case{"gate", "position", "5; 6"},
                        Case{"gate", "visible", "<none>"}, Case{"gate", "alpha", "<none>"}}) {
    SCOPED_TRACE(std::string(c.object) + " " + c.property);
    EXPECT_EQ(LevelValue(ObjectKey(c.object), c.property), c.value);
  }
}

TEST_F(HiddenObjectsSceneBuilderTest, RegistersUnderHiddenObjects) {
  std::map<std::string, std::shared_ptr<ov::SceneBuilder>> builders;
  ov::register_hidden_objects_builder(builders);
  // The size is checked first because operator[] below would itself add a null entry for a missing
  // key. A builder registered under another name then shows up as a null pointer in the last
  // check.
  ASSERT_EQ(builders.size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<ov::HiddenObjectsSceneBuilder>(builders["hidden_objects"]),
            nullptr);
}

}  // namespace
