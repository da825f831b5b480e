/*
 * Opens and closes a named group of scene objects by building "show_object" and "hide_object"
 * records and running them like scripted actions. A press opens at once or starts a countdown that
 * update finishes; a click on a closer, a click on the fader or a "close_container" record closes.
 * The fader is one object shared through the scene, set one depth below the held items and bound
 * to the container that is opening. Scripted show and hide records are followed even while closed,
 * so that opening leaves out what a script has hidden. Activation must load the properties before
 * any of this works as configured.
 */
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/editor/ObjectPicker.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/script/ScriptConditions.h"
#include "halvo/properties/PropertyValueSelecter.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;
using halvo::properties::make_property_value_updater;

// Raise this when a field is appended to the record: read uses it to tell which fields are there.
constexpr int32_t kRecordVersion = 4;
// The program's client area, for a fader made without a running application.
constexpr int kDefaultClientWidth = 1024;
constexpr int kDefaultClientHeight = 768;
// The alpha of the black fill that make_renderable paints when the fader has no picture resource.
constexpr int kFaderAlpha = 150;

// Uses the separator that split_list takes apart again in open: "a" and "b" become "a; b", and no
// names give an empty text.
std::string join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += "; ";
    text += name;
  }
  return text;
}

// As a set, repeated names count once and the order of the property text is lost; joined_items
// therefore lists names in sorted order.
std::set<std::string> list_set(const std::string& text) {
  const std::vector<std::string> names = split_list(text);
  return {names.begin(), names.end()};
}

// Sets the number as a property and reads it back as text, so the records carry times in the
// property class's own format.
std::string seconds_text(float seconds) {
  NamedProperties formatted;
  formatted.set("t", seconds);
  std::string text;
  formatted.get_string("t", text);
  return text;
}
}  // namespace

const std::string& container_fader_object_name() { return container_fader_name(); }

// ---- Container -----------------------------------------------------------------------

ContainerSceneObject::ContainerSceneObject() = default;

ContainerSceneObject::ContainerSceneObject(std::string name, int32_t deep_level)
    : MaterialSceneObject(std::move(name), deep_level) {}

ContainerSceneObject::~ContainerSceneObject() = default;

std::string ContainerSceneObject::scene_name() const {
  const OrlenValeScene* owner = game_scene();
  return owner ? owner->name() : std::string();
}

// The loaded properties are not saved; activation reads them again. Fields are in order of the
// version that brought them in, so new ones belong at the end.
void ContainerSceneObject::write(io::OStream& stream) const {
  stream << kRecordVersion;
  MaterialSceneObject::write(stream);
  stream << static_cast<uint8_t>(is_open_ ? 1 : 0) << fader_depth_
         << static_cast<uint8_t>(fader_shown_ ? 1 : 0) << hidden_items_
         << static_cast<uint8_t>(activated_once_ ? 1 : 0) << open_timer_;
}

// Each test admits the fields added by that version; a version 1 record stops after fader_shown_
// and leaves the later members as they were.
void ContainerSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  MaterialSceneObject::read(stream);
  uint8_t open = 0;
  stream >> open >> fader_depth_;
  is_open_ = open != 0;
  if (version >= 1) {
    uint8_t shown = 0;
    stream >> shown;
    fader_shown_ = shown != 0;
  }
  if (version >= 2) stream >> hidden_items_;
  if (version >= 3) {
    uint8_t once = 0;
    stream >> once;
    activated_once_ = once != 0;
  }
  if (version >= 4) {
    float timer = 0.0f;
    stream >> timer;
    // A damaged timer must neither stall the container (NaN never reaches
    // 0) nor open it at a random time.
    if (!std::isfinite(timer))
      timer = 0.0f;
    else if (timer > 0.0f)
      timer = -1.0f;
    // A countdown is not resumed after loading: 0.3 seconds left becomes -1, which the first
    // update treats as run out, so the container tries to open at once. A negative value passes
    // through with the same effect, and 0 means no opening is waiting.
    open_timer_ = timer;
  }
}

void ContainerSceneObject::on_activate() {
  MaterialSceneObject::on_activate();
  const std::string manager_id = scene_name();
  // An object without a property holder of its own gets the same kind of path built from the
  // scene, sub-scene and object names.
  const std::string object_path = property_holder()
                                      ? property_holder()->path()
                                      : scene_object_key(manager_id, sub_scene(), name());
  container_holder_ =
      std::make_shared<MobrinPropertyHolder>(object_path + "/container", manager_id);
  const std::string container_path = container_holder_->path();
  conditions_holder_ =
      std::make_shared<MobrinPropertyHolder>(container_path + "/conditions", manager_id);
  // Only the text is kept here; open hands it to check_conditions, so conditions are judged at the
  // moment of opening.
  conditions_holder_->get_string("conditions", "",
                                 make_property_value_updater<const std::string&>(
                                     [this](const std::string& text) { conditions_ = text; }));

  auto& holder = *container_holder_;
  holder.get_string("items", "",
                    make_property_value_updater<const std::string&>(
                        [this](const std::string& text) { items_ = list_set(text); }));
  // Kept as text and split at each click in on_action, unlike the items, which are looked up by
  // name in several places.
  holder.get_string("closers", "",
                    make_property_value_updater<const std::string&>(
                        [this](const std::string& text) { closers_ = text; }));
  // Read on the first activation only. Later hidden_items_ holds what scripts have shown and
  // hidden since, and reading the property again would overwrite that.
  if (!activated_once_)
    holder.get_string("initially_hidden", "",
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& text) { hidden_items_ = list_set(text); }));
  holder.get_float("show_time", 0.5f,
                   make_property_value_updater<float>([this](float t) { show_time_ = t; }));
  holder.get_float("hide_time", 0.5f,
                   make_property_value_updater<float>([this](float t) { hide_time_ = t; }));
  // With the default of 0 a press opens the container within on_press, without passing through the
  // timer.
  holder.get_float("open_delay", 0.0f,
                   make_property_value_updater<float>([this](float t) { open_delay_ = t; }));
  holder.get_bool("need_fader", true,
                  make_property_value_updater<bool>([this](bool need) { need_fader_ = need; }));

  if (is_design_mode() && mobrin::value_selecter_registry()) {
    // A copy of the items as they are now; the choices offered for the two keys below do not
    // follow a later edit of "items".
    const std::vector<std::string> held(items_.begin(), items_.end());
    mobrin::set_value_selecter(container_path, "items", make_select_material_object_selecter(true));
    for (const char* key : {"initially_hidden", "closers"})
      mobrin::set_value_selecter(
          container_path, key,
          std::make_shared<halvo::properties::StringsContainerPropertyValueSelecter>(held, true,
                                                                                     false, false));
  }

  const auto load_list = [&manager_id, &container_path](
                             const char* key, std::shared_ptr<MobrinPropertyHolder>& list_holder,
                             std::vector<NamedProperties>& out) {
    list_holder = std::make_shared<MobrinPropertyHolder>(container_path + "/" + key, manager_id);
    const std::string path = list_holder->path();
    // The updater can run after this function has returned, so the path and manager id are
    // captured by value; out refers to a member and may be held by reference.
    list_holder->get_string("actions", "",
                            make_property_value_updater<const std::string&>(
                                [&out, path, manager_id](const std::string& list) {
                                  load_actions(list, path, manager_id, out);
                                }));
  };
  load_list("cant_open_actions", cant_open_holder_, cant_open_actions_);
  load_list("on_close_actions", on_close_holder_, on_close_actions_);

  // The fader's callback is not saved, so a container loaded while open has to bind itself again
  // or a click on the fader would not close it. The depth is left to the first update.
  if (is_open_ && fader_shown_) {
    if (const OrlenValeScene* owner = game_scene()) {
      if (auto fader = find_container_fader(*owner)) {
        bind_fader(*fader);
        fader_depth_pending_ = true;
      }
    }
  }

  subscriptions_ = std::make_shared<mobrin_game::logic::PacketActionRegistrator>(actions());
  if (subscriptions_->dispatcher()) {
    // One handler serves both subscriptions; on_action tells them apart by the parameter the
    // action carries.
    const auto handler = [this](const BaseAction& action) { on_action(action); };
    subscriptions_->subscribe(game_action_names::click_material_object, handler);
    subscriptions_->subscribe(mobrin_game::action_names::custom_action, handler);
  }
  // Set last, because the "initially_hidden" test above needs the value from before this
  // activation.
  activated_once_ = true;
}

// Letting go of the holders ends property tracking, but the values already loaded stay in their
// members until the next activation replaces them.
void ContainerSceneObject::on_deactivate() {
  MaterialSceneObject::on_deactivate();
  subscriptions_.reset();
  container_holder_.reset();
  conditions_holder_.reset();
  cant_open_holder_.reset();
  on_close_holder_.reset();
}

void ContainerSceneObject::update(float seconds) {
  MaterialSceneObject::update(seconds);
  // Tests for non-zero rather than positive, so that the -1 set by read counts as a countdown that
  // is due.
  if (open_timer_ != 0.0f) {
    open_timer_ -= seconds;
    // Written as a negation so that NaN also counts as run out. With a delay of 0.5 and steps of
    // 0.2 the timer goes 0.3, 0.1, -0.1, and the third update opens.
    if (!(open_timer_ > 0.0f)) {
      // Zeroed before open, whose conditions may refuse: the attempt is made once, and a later
      // press can start a new countdown.
      open_timer_ = 0.0f;
      open();
    }
  }
  if (fader_depth_pending_) {
    fader_depth_pending_ = false;
    const OrlenValeScene* owner = game_scene();
    if (fader_shown_ && owner)
      if (auto fader = find_container_fader(*owner)) fader->set_deep_level(fader_depth_);
  }
}

void ContainerSceneObject::on_press(const math::Point2<int>& point) {
  MaterialSceneObject::on_press(point);
  // Further presses during the countdown are ignored, so clicking repeatedly neither restarts the
  // delay nor opens early.
  if (is_open_ || open_timer_ != 0.0f) return;
  if (open_delay_ != 0.0f)
    open_timer_ = open_delay_;
  else
    open();
}

std::string ContainerSceneObject::joined_items() const {
  return join(std::vector<std::string>(items_.begin(), items_.end()));
}

// Setting the callback replaces the earlier one, so a click on the shared fader closes the
// container that was bound last.
void ContainerSceneObject::bind_fader(ContainerFaderSceneObject& fader) {
  // The fader outlives any one container (it stays in the scene for good):
  // a strong link would keep a removed container alive and closing it.
  std::weak_ptr<ContainerSceneObject> weak;
  // The scene supplies the owning pointer to go with this; if it does not find the object, weak
  // stays empty and a click on the fader does nothing.
  if (OrlenValeScene* owner = game_scene())
    weak = std::dynamic_pointer_cast<ContainerSceneObject>(owner->find_object(this));
  fader.set_on_click([weak] {
    if (auto container = weak.lock()) container->close();
  });
}

// Returns the scene's fader, making it on the first opening that needs one. A new fader is hidden
// at once, since it is the "show_object" record in open that brings it up. Without a game scene
// the result is null.
std::shared_ptr<ContainerFaderSceneObject> ContainerSceneObject::fader_for_opening() {
  OrlenValeScene* owner = game_scene();
  if (owner == nullptr) return nullptr;
  auto fader = find_container_fader(*owner);
  if (!fader) {
    fader = std::make_shared<ContainerFaderSceneObject>();
    owner->add_object(fader);
    fader->hide();
  }
  return fader;
}

// Settles the fader's depth, gathers the names to show, and puts them with the conditions into one
// record. If the conditions hold, the record is run and the container counts as open; if not, the
// can't-open actions run and it stays closed, so a later press tries again.
void ContainerSceneObject::open() {
  if (is_open_) return;
  OrlenValeScene* owner = game_scene();
  std::string names;
  if (need_fader_) {
    // The lowest depth among the held items; int64 so that one below the
    // lowest int32 is representable before it is held back into range.
    int64_t lowest = std::numeric_limits<int32_t>::max();
    if (owner) {
      // Finds the lowest depth among scene objects whose names are held: with 10, 7 and 12 the
      // lowest is 7 and the fader goes to 6, behind them all. Held names not in the scene are
      // passed over; if none is found, the fader lands one below the largest int32.
      for (size_t i = 0; i < owner->object_count(); ++i) {
        const auto* object = dynamic_cast<const RenderableSceneObject*>(owner->object_at(i).get());
        if (object && items_.count(object->name()) != 0 && object->deep_level() < lowest)
          lowest = object->deep_level();
      }
    }
    fader_depth_ =
        static_cast<int32_t>(std::max<int64_t>(lowest - 1, std::numeric_limits<int32_t>::min()));
    if (auto fader = fader_for_opening()) {
      fader->set_deep_level(fader_depth_);
      bind_fader(*fader);
    }
    names = container_fader_object_name() + "; " + joined_items();
  } else {
    names = joined_items();
  }
  // Drops what a script has hidden: for items a, b and c with b hidden, the fader, a and c remain.
  if (!hidden_items_.empty()) {
    std::vector<std::string> kept;
    for (const std::string& name : split_list(names))
      if (hidden_items_.count(name) == 0) kept.push_back(name);
    names = join(kept);
  }
  NamedProperties record("show_object");
  record.set("name", names);
  record.set("show_time", seconds_text(show_time_));
  record.set("conditions", conditions_);
  record.set("conditions_prop_base",
             conditions_holder_ ? conditions_holder_->path() : std::string());
  record.set("property_manager_id", scene_name());
  if (check_conditions(record, owner)) {
    // Added only once the conditions hold; it marks the record as a container's own, which
    // on_script_record skips.
    record.set("container_name", name());
    run_actions(std::vector<NamedProperties>{record}, owner);
    is_open_ = true;
    // Records whether this opening used the fader, because need_fader_ may be edited before close.
    fader_shown_ = need_fader_;
  } else {
    run_actions(cant_open_actions_, owner);
    fader_shown_ = false;
  }
}

// Hides all held items, including those left out at opening, and the fader if this opening used
// it. The hide record runs before the on-close actions, and the flags are cleared after both.
void ContainerSceneObject::close() {
  if (!is_open_) return;
  const std::string names =
      fader_shown_ ? container_fader_object_name() + "; " + joined_items() : joined_items();
  NamedProperties record("hide_object");
  record.set("name", names);
  record.set("hide_time", seconds_text(hide_time_));
  // Without this mark, the hide record coming back through on_action would put all held items into
  // hidden_items_, and the next opening would leave them out.
  record.set("container_name", name());
  OrlenValeScene* owner = game_scene();
  run_actions(std::vector<NamedProperties>{record}, owner);
  run_actions(on_close_actions_, owner);
  is_open_ = false;
  fader_shown_ = false;
}

void ContainerSceneObject::on_action(const BaseAction& action) {
  // An action with a property record is a script's and goes no further; anything else is treated
  // as a possible click on a closer.
  if (const auto* record = action.find_parameter<NamedProperties>()) {
    on_script_record(*record);
    return;
  }
  const auto* clicked = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
  if (!is_open_ || clicked == nullptr) return;
  const auto* object = dynamic_cast<const RenderableSceneObject*>(clicked->get());
  if (object == nullptr) return;
  for (const std::string& closer : split_list(closers_)) {
    if (closer == object->name()) {
      close();
      // Stops at the first match, so a name listed twice among the closers does not close again.
      return;
    }
  }
}

void ContainerSceneObject::on_script_record(const NamedProperties& record) {
  if (record.name() == "close_container") {
    std::string target;
    // The name is compared whole, so a record closes the one container it names and not a list of
    // them.
    if (is_open_ && record.get_string("name", target) && target == name()) close();
    return;
  }
  const bool show = record.name() == "show_object";
  if (!show && record.name() != "hide_object") return;
  std::string names;
  std::string ignored;
  // A container's own records say nothing about what a script hid.
  if (!record.get_string("name", names) || record.get_string("container_name", ignored)) return;
  for (const std::string& item : split_list(names)) {
    // A script's list may name other objects too: from "a; x" with only a held, just a is taken
    // over.
    if (items_.count(item) == 0) continue;
    if (show)
      hidden_items_.erase(item);
    else
      hidden_items_.insert(item);
  }
}

// ---- Fader ---------------------------------------------------------------------------

ContainerFaderSceneObject::ContainerFaderSceneObject()
    : ClickNotifyMaterialSceneObject(container_fader_object_name(), 0) {}

ContainerFaderSceneObject::ContainerFaderSceneObject(std::string name, int32_t deep_level)
    : ClickNotifyMaterialSceneObject(std::move(name), deep_level) {}

ContainerFaderSceneObject::~ContainerFaderSceneObject() = default;

// The record nests: this class's 0 comes first, then the parent's 0 and the material object's
// record. read must take them in the same order.
void ContainerFaderSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  ClickNotifyMaterialSceneObject::write(stream);
}

void ContainerFaderSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  ClickNotifyMaterialSceneObject::read(stream);
}

// Prefers the picture resource if the loader knows it; otherwise paints a half-transparent black
// picture the size of the application window, or of the default area when no usable size is known.
std::shared_ptr<SceneObjectRenderableInterface> ContainerFaderSceneObject::make_renderable(
    const std::shared_ptr<SceneResourcesObject>& resources) {
  mobrin_game::ResourceInfo info;
  if (resources && resources->loader() && resources->loader()->find(resource_id(), info))
    return ClickNotifyMaterialSceneObject::make_renderable(resources);
  const auto* app = Kovra::gKovraApp;
  // Both sides must be positive; if either is not, both defaults are used, never a mix.
  const bool sized = app != nullptr && app->width > 0 && app->height > 0;
  const int width = sized ? app->width : kDefaultClientWidth;
  const int height = sized ? app->height : kDefaultClientHeight;
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(width, height);
  image->ClearPixels();
  {
    // The inner block ends the drawing object before the image is passed on to the renderable.
    Kovra::Graphics graphics(image.get());
    graphics.SetColor(Kovra::Color(0, 0, 0, kFaderAlpha));
    graphics.FillRect(0, 0, width, height);
  }
  auto made = std::make_shared<SceneObjectRenderable>(
      image, nullptr, std::weak_ptr<mobrin::RectanglePropertyHolder>(property_holder()));
  made->set_deep_level(deep_level());
  // In design mode the holder takes on the size of the painted picture, which no resource could
  // supply.
  if (is_design_mode() && property_holder())
    property_holder()->set_dimensions(math::Dimensions2<int>{width, height});
  return made;
}

}  // namespace halvo::orlen_vale
