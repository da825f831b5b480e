/*
 * Builds a hidden-object scene from its pictures. Each picture's layer record is first stored as
 * defaults in the object's property set, where the level's own values win, and the resulting type
 * decides which object is made. Most objects go straight to the output list; stages and the parts
 * of multi objects are gathered in a BuildState and combined after the last picture. The scene
 * then receives the task objects that fit the item kinds it holds, each with an action its
 * completion waits for. In design mode the build also marks type-specific properties transient and
 * brings the file of object names in step.
 */
#include "halvo/orlen_vale/builder/HiddenObjectsSceneBuilder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/EditorValueSelecters.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ButtonSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CameraSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CatSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/CompleteConditionSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DarknessSceneObject.h"
#include "halvo/orlen_vale/scene_objects/DynamicSceneObject.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/GlobalInventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/InventoryItemSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NotePadPrintPasswordHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ObjectInHandSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/scene_objects/SoundsSceneObject.h"
#include "halvo/orlen_vale/scene_objects/TakeableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletLanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/UltraVioletSceneObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyManager.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::LayerPositions;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseSceneObject;
using ObjectPtr = std::shared_ptr<BaseSceneObject>;
using ObjectList = std::vector<ObjectPtr>;

// Allocated once and never destroyed, so a warning written while other statics are being torn down
// still finds a live channel.
LogChannel& builder_warnings() {
  static LogChannel& channel = *new LogChannel("OrlenVale.SceneBuilder", log_kind::warning, 0);
  return channel;
}

// Reading with a default stores the default when the property is missing.
void seed(MobrinPropertyHolder& holder, const std::string& name, const std::string& value) {
  holder.get_string(name, value);
}

void seed_from_record(MobrinPropertyHolder& holder, const NamedProperties& record,
                      const std::string& key) {
  // A key the record lacks seeds nothing, so no empty default is written into the level's
  // properties.
  std::string value;
  if (record.get_string(key, value)) seed(holder, key, value);
}

// The stable sort keeps equal stage numbers in picture order.
template <class Stage>
void sort_stages(std::vector<std::pair<Stage, int>>& stages) {
  // Only the stage number is compared: A2, B1, C2 come out as B1, A2, C2.
  std::stable_sort(stages.begin(), stages.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
}

// What one pass over the pictures gathers for the combining steps after it. It lives for a single
// create_scene_objects call, so nothing carries over from one scene to the next.
struct BuildState {
  // Layer files already loaded, by sub-scene; the empty key is the scene itself.
  std::map<std::string, LayerPositions> layers;
  // Stages with their stage numbers, by the name of the dynamic object they belong to; stages
  // without a name share the empty key.
  std::map<std::string, std::vector<std::pair<std::shared_ptr<MaterialSceneObject>, int>>> dynamic;
  // Items that name a multi object, by that name. These same items are in the output list as well.
  std::map<std::string, std::vector<std::shared_ptr<ItemByNameSceneObject>>> multi;
  std::vector<std::pair<std::shared_ptr<MaterialSceneObject>, int>> cat_stages;
};

// The properties a picture's layer record gives its object's property sets,
// stored as defaults: the container's items, the group, the type name.
void seed_record_properties(const std::string& type, const std::string& object_path,
                            const std::string& scene_name, const NamedProperties& record,
                            MobrinPropertyHolder& holder) {
  if (type == "container") {
    std::string items;
    if (record.get_string("container_items", items)) {
      // The items belong to a property set of their own below the object, not to the object's set,
      // hence the second holder.
      MobrinPropertyHolder container(object_path + "/container", scene_name);
      seed(container, "items", items);
    }
  } else if (type == "item_by_name") {
    seed_from_record(holder, record, "group");
  } else if (type == "item_by_type") {
    seed_from_record(holder, record, "type_name");
  }
}

// Everything the picture's layer record gives its object's property sets,
// stored as defaults (a stage's look excepted); returns the object's type
// (the level's own beats the record's).
std::string seed_picture_defaults(const std::string& object_path, const std::string& scene_name,
                                  const NamedProperties& record, MobrinPropertyHolder& holder) {
  // Three sources in rising order: this fallback, the record's type, the level's own. A record
  // saying "image" makes an image when the level says nothing, and a level saying "button" makes a
  // button; the read through the holder also stores the record's type as the level's default.
  std::string type = "item_by_name";
  record.get_string("object_type", type);
  type = holder.get_string("object_type", type);
  if (type == "dynamic" || type == "cat") {
    // A stage is shown and hidden by its dynamic object or by the cat: the
    // look its layer was exported with would keep a shown stage hidden or
    // faint.
    NamedProperties placement = record;
    // Erased from a copy, so the caller's record still has both values.
    placement.properties().erase("visible");
    placement.properties().erase("alpha");
    halvo::mobrin_game::seed_layer_defaults(placement, holder);
  } else {
    halvo::mobrin_game::seed_layer_defaults(record, holder);
  }
  // Has to follow the choice of the type, which decides the keys that are seeded: a "group" in the
  // record is passed on here for an item_by_name but not for a container.
  seed_record_properties(type, object_path, scene_name, record, holder);
  return type;
}

// A stage of a dynamic object or of the cat: a material object standing
// where the layer file places it, as every made object does.
std::shared_ptr<MaterialSceneObject> make_stage(const std::string& name, int32_t deep_level,
                                                const halvo::math::Point2<int>& position) {
  auto stage = std::make_shared<MaterialSceneObject>(name, deep_level);
  stage->set_position(position);
  return stage;
}

// The object of the type, or empty for a type no object is made of (and for
// the stages, which are filed in the build state instead).
ObjectPtr create_object(const std::string& type, const std::string& name, int32_t deep_level,
                        const halvo::math::Point2<int>& position,
                        MobrinPropertyHolder& holder, BuildState& state) {
  if (type == "image") return std::make_shared<RenderableSceneObject>(name, deep_level);
  if (type == "material") return std::make_shared<MaterialSceneObject>(name, deep_level);
  if (type == "circles") return std::make_shared<CirclesSceneObject>(name, deep_level);
  if (type == "object_in_hand") return std::make_shared<ObjectInHandSceneObject>(name, deep_level);
  if (type == "button") return std::make_shared<ButtonSceneObject>(name, deep_level);
  if (type == "container") return std::make_shared<ContainerSceneObject>(name, deep_level);
  if (type == "item_by_name") {
    // The item is returned like any other object and also filed under its multi object's name;
    // whether a multi object comes of it is known only after the last picture.
    auto item = std::make_shared<ItemByNameSceneObject>(name, deep_level);
    const std::string multi_name = holder.get_string("multi_object_name", "");
    if (!multi_name.empty()) state.multi[multi_name].push_back(item);
    return item;
  }
  if (type == "item_by_type") return std::make_shared<ItemByTypeSceneObject>(name, deep_level);
  if (type == "item_by_contour")
    return std::make_shared<ItemByContourSceneObject>(name, deep_level);
  if (type == "ultra_violet") return std::make_shared<UltraVioletSceneObject>(name, deep_level);
  if (type == "darkness") return std::make_shared<DarknessSceneObject>(name, deep_level);
  if (type == "inventory_item") return std::make_shared<InventoryItemSceneObject>(name, deep_level);
  if (type == "global_inventory_item")
    return std::make_shared<GlobalInventoryItemSceneObject>(name, deep_level);
  if (type == "dynamic") {
    // The position is set inside make_stage because the caller gets an empty pointer for a stage
    // and so skips its own placement step.
    auto stage = make_stage(name, deep_level, position);
    const int number = holder.get_int("stage", 0);
    // A missing stage number counts as 0 and so sorts ahead of the positive ones; equal numbers
    // keep the order of the pictures.
    state.dynamic[holder.get_string("dynamic_object_name", "")].emplace_back(stage, number);
    return {};
  }
  if (type == "camera") return std::make_shared<CameraSceneObject>(name, deep_level);
  if (type == "cat") {
    state.cat_stages.emplace_back(make_stage(name, deep_level, position),
                                  holder.get_int("cat_stage", 0));
    return {};
  }
  if (type == "print_password_holder")
    return std::make_shared<NotePadPrintPasswordHolderSceneObject>(name, deep_level);
  if (type == "find_differencies")
    return std::make_shared<FindDifferenciesSceneObject>(name, deep_level);
  // A type not listed above makes no object and gives no warning; the defaults already seeded for
  // its picture stay in the level's properties.
  return {};
}

void mark_property_transient(MobrinPropertyHolder& holder, const std::string& name) {
  halvo::properties::Properties* set = holder.properties();
  if (set == nullptr) return;
  // Looks at the set's own properties only, and a name it does not have is passed over without
  // being created.
  if (halvo::properties::Property* property = set->find_own(name)) property->set_transient();
}

void mark_property_sets_transient(const std::string& manager_id, const std::string& prefix) {
  halvo::properties::PropertyManager* manager = halvo::mobrin::find_property_manager(manager_id);
  if (manager == nullptr) return;
  // Matches by the start of the path, so the set at the prefix itself and those nested beneath it
  // are all marked.
  for (const auto& [path, set] : manager->properties_map())
    if (set && path.compare(0, prefix.size(), prefix) == 0) set->set_transient();
}

}  // namespace

bool HiddenObjectsSceneBuilder::build(const std::string& /*scene_name*/,
                                      const std::shared_ptr<OrlenValeScene>& scene) {
  // No scene to fill counts as success, not as a failed build.
  if (!scene) return true;
  const std::string& name = scene->name();
  auto resources = std::make_shared<SceneResourcesObject>();
  scene->add_object(resources);
  scene->add_object(std::make_shared<KeyHolderSceneObject>());
  scene->add_object(std::make_shared<SoundsSceneObject>());
  // Kept in a local because the awaited actions are added to it further down, once the scene's
  // items are known.
  auto complete = std::make_shared<CompleteConditionSceneObject>();
  scene->add_object(complete);
  scene->add_object(std::make_shared<LanternSceneObject>());
  scene->add_object(std::make_shared<UltraVioletLanternSceneObject>());

  ObjectList objects;
  create_scene_objects(name, *resources, objects);
  for (const ObjectPtr& object : objects) scene->add_object(object);

  // Searches all objects the scene holds, not just those made from pictures, and through
  // dynamic_cast it also accepts classes derived from the kind asked for. It must therefore run
  // after the loop above.
  const auto holds = [&scene](const std::function<bool(BaseSceneObject*)>& is_kind) {
    for (size_t i = 0; i < scene->object_count(); ++i)
      if (is_kind(scene->object_at(i).get())) return true;
    return false;
  };
  // Here and in the two checks below, the task object and the awaited action are added as a pair,
  // so the completion condition is given actions just for the item kinds the scene has. A scene
  // with named items and no others gets one pair.
  if (holds(
          [](BaseSceneObject* o) { return dynamic_cast<ItemByNameSceneObject*>(o) != nullptr; })) {
    scene->add_object(std::make_shared<NecessaryObjectsByNameSceneObject>());
    complete->add_awaited_action("necessary_objects_by_name_taked");
  }
  if (holds(
          [](BaseSceneObject* o) { return dynamic_cast<ItemByTypeSceneObject*>(o) != nullptr; })) {
    scene->add_object(std::make_shared<NecessaryObjectsByTypeSceneObject>());
    complete->add_awaited_action("necessary_objects_by_type_taked");
  }
  if (holds([](BaseSceneObject* o) {
        return dynamic_cast<ItemByContourSceneObject*>(o) != nullptr;
      })) {
    scene->add_object(std::make_shared<NecessaryObjectsByContourSceneObject>());
    complete->add_awaited_action("necessary_objects_by_contour_taked");
  }
  // Added whatever the scene holds, unlike the three task objects before it.
  scene->add_object(std::make_shared<ItemsByNameGroupManagerSceneObject>());
  return true;
}

namespace {

// Calls visit(object name, sub-scene, layer record) for each picture of the
// scene's objects that names one object, in resource-table order.
void for_each_picture(
    const std::string& scene_name, SceneResourcesObject& resources,
    std::map<std::string, LayerPositions>& layers,
    const std::function<void(const std::string&, const std::string&, const NamedProperties&)>&
        visit) {
  std::vector<halvo::mobrin_game::ResourceInfo> entries;
  // Without a loader the list stays empty and no picture is visited; the scene is then built from
  // its fixed objects alone.
  if (const auto& loader = resources.loader()) loader->list(entries);
  for (const auto& entry : entries) {
    std::string object_name;
    const std::string sub_scene = split_sub_scene_name(entry.name, &object_name);
    // Shadows, sounds and other files of deeper folders make no objects.
    if (object_name.find('/') != std::string::npos) continue;
    // Both parts go into property paths and text keys, so each has to be one plain name. The
    // picture is skipped with a warning and the rest of the scene is still built.
    if (!is_plain_name(object_name) || (!sub_scene.empty() && !is_plain_name(sub_scene))) {
      builder_warnings().line() << "Scene " << scene_name << ": the picture \"" << entry.name
                               << "\" is not named by one plain name; no object is made of it";
      continue;
    }

    // The layer file is loaded at the first picture of its sub-scene and reused afterwards: twenty
    // pictures in two sub-scenes cost two loads. The map belongs to the caller, so the cache lasts
    // as long as the caller keeps it.
    auto layer = layers.find(sub_scene);
    if (layer == layers.end()) {
      layer = layers.emplace(sub_scene, LayerPositions()).first;
      layer->second.load(scene_objects_folder(scene_name, sub_scene));
    }
    NamedProperties record;
    // The result is not checked: a picture is visited whether or not the layer file knows it, and
    // the callers' own defaults then apply.
    layer->second.find(object_name, record);
    visit(object_name, sub_scene, record);
  }
}

}  // namespace

void HiddenObjectsSceneBuilder::seed_picture_properties(const std::string& scene_name,
                                                        SceneResourcesObject& resources) {
  std::map<std::string, LayerPositions> layers;
  // Goes through the same pictures and the same seeding as create_scene_objects but makes no
  // objects, so both leave the same record defaults in the level. A change to the seeding belongs
  // in seed_picture_defaults, where both pick it up.
  for_each_picture(scene_name, resources, layers,
                   [&scene_name](const std::string& object_name, const std::string& sub_scene,
                                 const NamedProperties& record) {
                     const std::string object_path =
                         scene_object_key(scene_name, sub_scene, object_name);
                     MobrinPropertyHolder holder(object_path, scene_name);
                     seed_picture_defaults(object_path, scene_name, record, holder);
                   });
}

void HiddenObjectsSceneBuilder::create_scene_objects(const std::string& scene_name,
                                                     SceneResourcesObject& resources,
                                                     ObjectList& out) {
  // The list is filled anew, so whatever the caller had in it is dropped.
  out.clear();
  const bool design = is_design_mode();
  BuildState state;

  for_each_picture(scene_name, resources, state.layers, [&](const std::string& object_name,
                                                            const std::string& sub_scene,
                                                            const NamedProperties& record) {
    const std::string object_path = scene_object_key(scene_name, sub_scene, object_name);
    MobrinPropertyHolder holder(object_path, scene_name);
    // Needs the registry as well as design mode, since the mode alone does not prove that start-up
    // has made one.
    if (design && halvo::mobrin::value_selecter_registry())
      halvo::mobrin::set_value_selecter(object_path, "object_type",
                                        std::make_shared<ObjectTypePropertyValueSelecter>());

    // Comes before create_object, which needs the settled type and reads further values through
    // the same holder.
    const std::string type = seed_picture_defaults(object_path, scene_name, record, holder);

    // Both values stay as set here when the record has none: level 0 at the point 0,0.
    int deep_level = 0;
    record.get_int("deep_level", deep_level);
    halvo::math::Point2<int> position{0, 0};
    record.get_point("position", position);

    const ObjectPtr object = create_object(type, object_name, deep_level, position, holder, state);
    // Also null for an empty object, so stages and unknown types pass by without a check of their
    // own.
    if (auto* renderable = dynamic_cast<RenderableSceneObject*>(object.get())) {
      renderable->set_position(position);
      renderable->set_sub_scene(sub_scene);
      bool visible = true;
      // Visibility is touched only if the record has it, leaving the object's initial state
      // otherwise; alpha is set in every case, to 1 by default.
      if (record.get_bool("visible", visible)) renderable->set_visible(visible);
      float alpha = 1.0f;
      record.get_float("alpha", alpha);
      renderable->set_alpha(alpha);
    }
    if (object) {
      out.push_back(object);
      if (design) mark_object_properties_transient(object_path, *object, scene_name);
    }
  });

  // Runs after the last picture because the stages of one dynamic object may be scattered over the
  // table. The map hands the groups out in name order, so the objects are appended in that order
  // and not in picture order.
  for (auto& [dynamic_name, stages] : state.dynamic) {
    auto dynamic = std::make_shared<DynamicSceneObject>();
    sort_stages(stages);
    for (const auto& stage : stages) dynamic->add_stage(stage.first);
    out.push_back(dynamic);
  }

  for (const auto& [multi_name, items] : state.multi) {
    // A multi object needs at least two parts. Two items naming "coins" make one multi object
    // "coins" beside themselves; a lone item stays an ordinary item.
    if (items.size() >= 2) {
      auto multi = std::make_shared<MultiItemByNameSceneObject>(multi_name);
      for (const auto& item : items) {
        multi->add_item(item);
        if (design) {
          // Finds the part's property set again by the key it was built under, which works because
          // the item's sub-scene was set during the picture pass.
          MobrinPropertyHolder holder(scene_object_key(scene_name, item->sub_scene(), item->name()),
                                      scene_name);
          // The read stores an empty group when there is none, so the find_own that follows has a
          // property to overwrite.
          holder.get_string("group", "");
          if (auto* set = holder.properties())
            if (auto* group = set->find_own("group")) group->set_value("never_enabled");
        }
      }
      out.push_back(multi);
    } else if (design && items.size() == 1) {
      const auto& item = items.front();
      MobrinPropertyHolder holder(scene_object_key(scene_name, item->sub_scene(), item->name()),
                                  scene_name);
      // No read is needed first: the name was found through this property when the item was made,
      // so the property exists. Clearing it stops the lone item from naming a multi object without
      // other parts.
      if (auto* set = holder.properties())
        if (auto* multi_name_property = set->find_own("multi_object_name"))
          multi_name_property->set_value("");
    }
  }

  // All cat stages of the scene go to one cat, whatever their names; without stages there is no
  // cat.
  if (!state.cat_stages.empty()) {
    auto cat = std::make_shared<CatSceneObject>();
    sort_stages(state.cat_stages);
    for (const auto& stage : state.cat_stages) cat->add_stage(stage.first);
    out.push_back(cat);
  }

  // Left to the end because it needs the finished list: the multi objects appended above decide
  // which part names are dropped.
  if (design) update_object_names(scene_name, out);
}

void HiddenObjectsSceneBuilder::mark_object_properties_transient(const std::string& holder_path,
                                                                 const BaseSceneObject& object,
                                                                 const std::string& scene_name) {
  MobrinPropertyHolder holder(holder_path, scene_name);
  // Takes names within the object's own set first, then sub-paths of sets below it; for an object
  // at "P", "/task" marks the sets whose paths start with "P/task".
  const auto mark = [&](std::initializer_list<const char*> properties,
                        std::initializer_list<const char*> sets) {
    for (const char* name : properties) mark_property_transient(holder, name);
    for (const char* sub_path : sets)
      mark_property_sets_transient(scene_name, holder_path + sub_path);
  };
  const BaseSceneObject* o = &object;
  // Separate tests and not an else chain: an object whose class derives from several of these
  // collects the marks of each. A new property of one of these classes needs its name added to the
  // matching line.
  if (dynamic_cast<const ItemByNameSceneObject*>(o))
    mark({"group", "multi_object_name"}, {"/task"});
  if (dynamic_cast<const ItemByTypeSceneObject*>(o)) mark({"type_name"}, {});
  if (dynamic_cast<const ItemByContourSceneObject*>(o))
    mark({"contour_group", "contour_image_id"}, {});
  if (dynamic_cast<const TakeableSceneObject*>(o))
    mark({"takeable", "task_context"}, {"/on_take_actions"});
  if (dynamic_cast<const InventoryItemSceneObject*>(o)) mark({"slot_name"}, {});
  if (dynamic_cast<const MaterialSceneObject*>(o)) mark({"cursor", "input_offset"}, {"/actions"});
  if (dynamic_cast<const ContainerSceneObject*>(o)) mark({}, {"/container"});
  if (dynamic_cast<const ButtonSceneObject*>(o)) mark({}, {"/button"});
  if (dynamic_cast<const ObjectInHandSceneObject*>(o))
    mark({"place_back"}, {"/can_take", "/cant_take_actions", "/use_on_objects"});
}

void HiddenObjectsSceneBuilder::update_object_names(const std::string& scene_name,
                                                    const ObjectList& objects) {
  halvo::mobrin::xml::Document document;
  // A file that cannot be loaded ends the update before anything changes, so it is never replaced
  // by one holding just this scene.
  if (!document.load(lang_strings_file())) return;
  halvo::mobrin::Skin* texts = nullptr;
  try {
    texts = &halvo::mobrin::skin();
  } catch (const std::logic_error&) {
    // No live skin (a tool run): the file is kept in step all the same.
  }

  // Grouped by sub-scene, as the file has one node for each. Objects that are not renderable are
  // left out, which is what makes the static_cast below valid. A sub-scene without objects gets no
  // group, so its node is not touched.
  std::map<std::string, std::vector<const BaseSceneObject*>> groups;
  for (const ObjectPtr& object : objects)
    if (const auto* renderable = dynamic_cast<const RenderableSceneObject*>(object.get()))
      groups[renderable->sub_scene()].push_back(object.get());

  bool changed = false;
  for (const auto& [sub_scene, group] : groups) {
    // Scene "cellar" with sub-scene "box" gives root/object_names/cellar/box; the scene itself
    // uses root/object_names/cellar.
    std::string node_path = "root/object_names/" + scene_name;
    if (!sub_scene.empty()) node_path += "/" + sub_scene;
    halvo::mobrin::xml::NodePtr node = document.find_node(node_path);
    if (!node) node = document.add_node(node_path);
    if (!node) continue;

    std::set<std::string> names;
    std::set<std::string> multi_parts;
    for (const BaseSceneObject* object : group) {
      const auto* renderable = static_cast<const RenderableSceneObject*>(object);
      const std::string& name = renderable->name();
      // Only a missing name is written, with the object's own name as its first text, so a text
      // already edited or translated in the file is kept.
      if (node->find_attribute(name) == nullptr) {
        const std::wstring text = halvo::to_wide(name);
        // The live skin is changed along with the document, so both show the same texts without a
        // reload.
        if (texts) texts->set_text(object_names_key(scene_name, sub_scene, name), text);
        node->attributes.insert(halvo::mobrin::xml::Attribute(name, text));
        changed = true;
      }
      names.insert(name);
      if (const auto* multi = dynamic_cast<const MultiItemByNameSceneObject*>(object))
        for (size_t i = 0; i < multi->item_count(); ++i)
          if (const auto item = multi->item_at(i)) multi_parts.insert(item->name());
    }
    // Parts go by their multi object's name and need no text of their own: with "key1" and "key2"
    // inside "keys" in this group, just "keys" is kept. The parts are erased after the loop
    // because a part may come before or after its multi object.
    for (const std::string& part : multi_parts) names.erase(part);

    // Gathered first and removed in a second loop, since removing an attribute while walking the
    // same container would break the iteration.
    std::vector<std::string> stale;
    for (const auto& attribute : node->attributes)
      if (names.count(attribute.name()) == 0) stale.push_back(attribute.name());
    for (const std::string& name : stale) {
      if (texts)
        texts->remove_attribute(
            halvo::mobrin::Skin::node_path(object_names_key(scene_name, sub_scene, name)), name);
      node->remove_attribute(name);
      changed = true;
    }
  }
  // Written once for all sub-scenes, and not at all when every name was already in place.
  if (changed) document.save(lang_strings_file());
}

void register_hidden_objects_builder(
    std::map<std::string, std::shared_ptr<SceneBuilder>>& builders) {
  // Replaces a builder already registered under this key. One instance serves all scenes of the
  // kind, which works because each build keeps its working state in locals.
  builders["hidden_objects"] = std::make_shared<HiddenObjectsSceneBuilder>();
}

}  // namespace halvo::orlen_vale
