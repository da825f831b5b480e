/*
 * Runs four design-time jobs on a scene, picked by action name in run_designers_tool. Two of them
 * gather the scene's renderable objects afresh at each call, one to stack their pictures into a
 * layered image, the other to write new layout values into their properties. The mask job works as
 * a switch whose state is the scene's own mask packet, and the name report walks the level files
 * instead of the running scene. Nothing is kept here between calls, so the jobs may run in any
 * order.
 */
#include "halvo/orlen_vale/editor/SceneDesignersTools.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/PsdExport.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/positions/LayerPositions.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game_screen/ObjectNamesReport.h"
#include "halvo/orlen_vale/renderables/MaterialObjectInputMaskRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene/RenderableObjectsDepthOrder.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using RenderableObjects = std::vector<std::shared_ptr<RenderableSceneObject>>;

// The client area the game runs in, when there is no application to ask.
constexpr int default_canvas_width = 1024;
constexpr int default_canvas_height = 768;

constexpr const char* levels_folder = "xml/levels";
constexpr const char* report_folder = "object_names";
constexpr const char* report_file = "object_names/object_names.html";

// Changes just the ASCII letters A to Z and asks no locale, so other bytes of a file name pass
// through as they are.
std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Builds the two-number text that the layout properties are given below: 12 and -5 become "12;
// -5".
std::string point_text(int x, int y) { return std::to_string(x) + "; " + std::to_string(y); }

// Gives the property its value when the object has it; the tool creates
// none of the four layout values.
void set_property(halvo::properties::Properties* set, const std::string& name,
                  const std::string& value) {
  if (halvo::properties::Property* property = set->find(name)) property->set_value(value);
}

// The objects' rows of one scene or sub-scene, in the walker's order.
void collect_object_names(const halvo::mobrin::xml::Document& document, const std::string& scene,
                          const std::string& sub, ObjectNamesGroup& group) {
  // A scene or sub-scene without an objects node in its level adds no rows, and its folder is not
  // walked.
  if (!document.find_node(scene_objects_key(scene, sub))) return;
  halvo::mobrin_game::ResourcesWalkerUseLang walker(scene_objects_folder(scene, sub), data_folder(),
                                                    lang_data_folder());
  walker.walk("", "", "*");
  const std::string part = sub.empty() ? std::string() : "/" + sub;
  for (const auto& entry : walker.files()) {
    if (entry.kind != halvo::mobrin_game::ResourceKind::image) continue;
    std::string object;
    // The picture's file name may carry a sub-scene part. The object part alone goes into the key
    // that finds the node in the level.
    split_sub_scene_name(entry.name, &object);
    const halvo::mobrin::xml::NodePtr node =
        document.find_node(scene_object_key(scene, sub, object));
    // The level decides what is listed: a picture in the folder without a node of its own is
    // passed over, and so is one whose object_type is missing or different.
    if (!node) continue;
    const halvo::mobrin::xml::Attribute* type = node->find_attribute("object_type");
    if (type == nullptr || type->value() != L"item_by_name") continue;
    const std::string& name = node->name;
    // Only plain names make paths: a stored name never leads outside.
    if (!is_plain_name(name)) continue;
    // The link is relative to the folder of the HTML file, while the PNG is written relative to
    // the current folder. Scene "attic", sub-scene "box" and object "key" give the link
    // "images/attic/box/key.png" and the file "object_names/images/attic/box/key.png". The two
    // must change together or the report's pictures stop showing.
    const std::string link = "images/" + scene + part + "/" + name + ".png";
    // The row does not depend on the picture: when the image cannot be read, the PNG is left out
    // and the name and text are still listed.
    if (std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(entry.path)) {
      const std::string file = std::string(report_folder) + "/" + link;
      halvo::create_directories(file.c_str());
      ImageLib::WritePNGImage(file, *image);
    }
    ObjectNamesEntry row;
    row.image_link = link;
    row.object_name = name;
    row.xml_key = object_names_key(scene, sub, name);
    try {
      row.text = halvo::mobrin::skin().text(row.xml_key);
    } catch (const std::logic_error&) {
      // No language skin (a tool run without one): the key stands in.
      row.text = halvo::to_wide(row.xml_key);
    }
    group.entries.push_back(std::move(row));
  }
}

}  // namespace

// The scene's mask packet is itself the on/off state, so a call that finds one removes it and
// builds nothing.
void draw_input_masks(OrlenValeScene& scene) {
  if (scene.input_masks()) {
    scene.set_input_masks(nullptr);
    return;
  }
  auto masks = std::make_shared<PacketRenderables>(scene.actions());
  for (size_t i = 0; i < scene.material_object_count(); ++i) {
    // The scene hands out weak references, so an object may be gone by the time it is locked. Such
    // an entry is skipped like one without a mask.
    const std::shared_ptr<MaterialSceneObject> object = scene.material_object(i).lock();
    if (!object || !object->input_mask()) continue;
    masks->add(std::make_shared<MaterialObjectInputMaskRenderable>(object), 0, 0);
  }
  // Nothing to show: keep nothing, so that the next press looks again.
  if (!masks->empty()) scene.set_input_masks(std::move(masks));
}

void make_psd_from_scene(OrlenValeScene& scene) {
  RenderableObjects objects;
  collect_renderable_objects(objects, scene);
  // Objects of equal depth keep the order in which they were collected, because the sort is
  // stable. The layers are pushed in this order, so an unstable sort could swap overlapping
  // pictures of the same depth from one export to the next.
  std::stable_sort(objects.begin(), objects.end(), RenderableObjectsDepthOrder(true));

  const std::string& sub_scene = scene.current_sub_scene();
  std::vector<halvo::mobrin::PsdLayer> layers;
  for (const auto& object : objects) {
    if (!object || object->sub_scene() != sub_scene) continue;
    const auto renderable = std::dynamic_pointer_cast<SceneObjectRenderable>(object->renderable());
    // Objects drawn by some other kind of renderable have no single picture to export and give no
    // layer.
    if (!renderable) continue;
    const std::shared_ptr<Kovra::MemoryImage>& image = renderable->image();
    if (!image || image->GetWidth() <= 1 || image->GetHeight() <= 1) continue;

    halvo::mobrin::PsdLayer layer;
    layer.name = object->name();
    layer.image = image;
    layer.position = object->position();
    layer.visible = renderable->is_visible();
    // The clamp keeps the product within a byte: 1.2 would otherwise give 306.5, which uint8_t
    // cannot hold. Adding 0.5 rounds to the nearest step, so 0.5 becomes 128 and 1.0 gives 255.5,
    // cut to 255.
    const float alpha = std::clamp(renderable->alpha(), 0.0f, 1.0f);
    layer.opacity = static_cast<uint8_t>(255.0f * alpha + 0.5f);
    // The shadow is pushed ahead of its object, which places it directly underneath. This block
    // reads the position and visibility of the object's layer, so it has to come before that layer
    // is moved into the list.
    if (const std::shared_ptr<Kovra::MemoryImage>& shadow = renderable->shadow_image()) {
      halvo::mobrin::PsdLayer shadow_layer;
      shadow_layer.name = object->name() + "_shadow";
      shadow_layer.image = shadow;
      // The offset is relative to the object: an object at 100, 40 with the offset 6, 8 has its
      // shadow layer at 106, 48.
      shadow_layer.position = {layer.position.x + renderable->shadow_offset().x,
                               layer.position.y + renderable->shadow_offset().y};
      shadow_layer.visible = layer.visible;
      layers.push_back(std::move(shadow_layer));
    }
    layers.push_back(std::move(layer));
  }
  if (layers.empty()) return;

  const std::string file = halvo::mobrin::psd_scene_file_name(scene.name(), sub_scene);
  if (file.empty()) return;
  int width = default_canvas_width;
  int height = default_canvas_height;
  if (const Kovra::KovraAppBase* app = Kovra::gKovraApp) {
    width = app->width;
    height = app->height;
  }
  halvo::create_directories(file.c_str());
  // A negative size is raised to 0 before the cast, since -1 would turn into 4294967295 as an
  // unsigned width.
  halvo::mobrin::save_psd(static_cast<uint32_t>(std::max(width, 0)),
                          static_cast<uint32_t>(std::max(height, 0)), layers, file);
}

// Goes through the level files one by one, makes a group for the scene itself and one for each
// sub-scene, and writes the HTML once at the end from the groups that have rows.
void make_object_names_report() {
  halvo::create_directories((std::string(report_folder) + "/images/fake.txt").c_str());

  std::vector<ObjectNamesGroup> groups;
  FindFileData found;
  PakFindData* search = PakFindFirstFile(std::string(levels_folder) + "/*.xml", &found);
  if (search != nullptr) {
    do {
      // The extension is cut at the last dot and the rest lowered, so "ATTIC.XML" gives the scene
      // "attic". The level itself is loaded by the name as found.
      const std::string::size_type dot = found.name.rfind('.');
      // Package entries come in upper case; scenes and their folders are
      // named in lower case, as the level registry names them.
      const std::string scene =
          lower_case(dot == std::string::npos ? std::string() : found.name.substr(0, dot));
      if (!is_plain_name(scene)) continue;
      halvo::mobrin::xml::Document document;
      // Inside this do-while, continue goes on to the loop's condition, so a level that fails to
      // load still moves the search to the next file.
      if (!document.load(std::string(levels_folder) + "/" + found.name)) continue;

      // The empty first entry stands for the scene itself. Its rows therefore come before those of
      // the sub-scenes, which follow in the level's own order.
      std::vector<std::string> subs{std::string()};
      if (const halvo::mobrin::xml::NodePtr list = document.find_node(sub_scenes_key(scene)))
        for (const auto& child : list->children)
          if (child && is_plain_name(child->name)) subs.push_back(child->name);

      for (const std::string& sub : subs) {
        ObjectNamesGroup group;
        group.name = scene;
        collect_object_names(document, scene, sub, group);
        if (group.entries.empty()) continue;
        // A sub-scene's group is titled with both names, such as "attic::box", while the scene's
        // own group keeps the bare name.
        if (!sub.empty()) group.name += "::" + sub;
        groups.push_back(std::move(group));
      }
    } while (PakFindNextFile(search, &found));
    PakFindClose(search);
  }
  if (!groups.empty()) write_object_names_html(report_file, groups);
}

void reread_layer_positions(OrlenValeScene& scene) {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  // The setting is remembered before it is switched off and put back at the end of the function,
  // after Yes and No alike. A return added in between would leave the custom cursors off.
  const bool custom_cursors = app != nullptr && app->customCursorsEnabled;
  // The system cursor shows over the box.
  if (app != nullptr) app->SetCustomCursorsEnabled(false);

  // The box takes its text in the ANSI code page.
  const std::string text =
      platform::utf8_to_cp1251("Перечитать параметры объектов из layer_positions.xml?");
  const std::string caption = "Confirm reread layer_positions.xml";
  const int answer = app != nullptr ? app->ShowMessageBoxA(text, caption, platform::win::MB_YESNO)
                                    : platform::message_box(nullptr, platform::cp1251_to_utf8(text),
                                                            caption, platform::win::MB_YESNO);

  if (answer == platform::win::IDYES) {
    RenderableObjects objects;
    collect_renderable_objects(objects, scene);
    halvo::mobrin_game::LayerPositions positions;
    positions.load(scene_objects_folder(scene.name(), scene.current_sub_scene()));
    for (const auto& object : objects) {
      halvo::mobrin_game::NamedProperties record;
      // Objects without a record in the file keep their present layout.
      if (!object || !positions.find(object->name(), record)) continue;
      const auto& holder = object->property_holder();
      halvo::properties::Properties* set = holder ? holder->properties() : nullptr;
      if (set == nullptr) continue;

      // The results of the four reads below are not tested, so an object with a record has all
      // four values written, and these starting values are used where the record leaves them
      // untouched.
      halvo::math::Point2<int> position{0, 0};
      halvo::math::Point2<int> dimensions{50, 50};
      int deep_level = 0;
      float alpha = 1.0f;
      record.get_point("position", position);
      record.get_point("dimensions", dimensions);
      record.get_int("deep_level", deep_level);
      record.get_float("alpha", alpha);
      char alpha_text[64];
      // The alpha text has two decimals, so 0.5 is stored as "0.50" and 0.333 as "0.33".
      std::snprintf(alpha_text, sizeof alpha_text, "%0.2f", static_cast<double>(alpha));

      set_property(set, "position", point_text(position.x, position.y));
      set_property(set, "dimensions", point_text(dimensions.x, dimensions.y));
      set_property(set, "deep_level", std::to_string(deep_level));
      set_property(set, "alpha", alpha_text);

      halvo::math::Vector2<int> offset;
      // Unlike the four values above, the shadow offset has no starting value to fall back on and
      // is touched just when the record holds one.
      if (record.get_vector("shadow_offset", offset)) {
        if (halvo::properties::Property* property = set->find("shadow_offset"))
          property->set_value(point_text(offset.x, offset.y));
        else
          holder->get_vector("shadow_offset", offset);
      }
    }
  }
  if (app != nullptr) app->SetCustomCursorsEnabled(custom_cursors);
}

// The result tells whether the name was known, not whether the tool achieved anything: a No in the
// confirmation box still returns true.
bool run_designers_tool(OrlenValeScene& scene, const mobrin_game::ActionName& name) {
  namespace names = game_action_names;
  if (name == names::draw_input_masks)
    draw_input_masks(scene);
  else if (name == names::make_psd_from_scene)
    make_psd_from_scene(scene);
  else if (name == names::make_scene_objects_name_html)
    make_object_names_report();
  else if (name == names::reread_layer_positions)
    reread_layer_positions(scene);
  else
    return false;
  return true;
}

}  // namespace halvo::orlen_vale
