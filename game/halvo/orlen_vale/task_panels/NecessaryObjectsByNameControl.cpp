#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Path.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
namespace logic = halvo::mobrin_game::logic;
using halvo::properties::make_property_value_updater;

namespace {

const char* const kByNamePath = "root/gui/necessary_objects_by_name";
const char* const kSpotPrefix = "for_remove/necessary_objects_by_name/object_names/slot_";

// A tenth of the remaining distance per 0.032 s, never past the target
// (a long stall would otherwise overshoot and oscillate).
float slide_factor(float dt) {
  const float factor = dt / 0.032f * 0.1f;
  if (!(factor > 0.0f)) return 0.0f;
  return std::min(factor, 1.0f);
}

OrlenValeScene* ov_scene_of(const logic::BaseSceneObject* object) {
  return object ? dynamic_cast<OrlenValeScene*>(object->scene()) : nullptr;
}

// The still-present copies of a multi item.
std::vector<std::shared_ptr<ItemByNameSceneObject>> live_copies(
    const MultiItemByNameSceneObject& multi) {
  std::vector<std::shared_ptr<ItemByNameSceneObject>> copies;
  for (size_t i = 0; i < multi.item_count(); ++i)
    if (std::shared_ptr<ItemByNameSceneObject> copy = multi.item_at(i)) copies.push_back(copy);
  return copies;
}

std::shared_ptr<ItemByNameSceneObject> random_copy(
    const std::vector<std::shared_ptr<ItemByNameSceneObject>>& copies) {
  if (copies.empty()) return nullptr;
  const auto draw = static_cast<unsigned long>(Kovra::SharedRand());
  return copies[draw % copies.size()];
}

// The skin's text for the object's name, else its name.
std::wstring display_name(const ItemByNameSceneObject& item) {
  const logic::BaseScene* scene = item.scene();
  const std::string key =
      object_names_key(scene ? scene->name() : std::string(), item.sub_scene(), item.name());
  if (mobrin::skin().text_exists(key)) return mobrin::skin().text(key);
  return halvo::to_wide(item.name());
}

}  // namespace

// ---- NameData -------------------------------------------------------------------------

void NecessaryObjectsByNameControl::NameData::set_size(const Dimensions& dimensions) {
  size = dimensions;
  text_image.reset();
}

void NecessaryObjectsByNameControl::NameData::set_font(Kovra::Font* new_font) {
  font = new_font;
  text_image.reset();
}

void NecessaryObjectsByNameControl::NameData::set_color(const Kovra::Color& new_color) {
  color = new_color;
  text_image.reset();
}

NecessaryObjectsByNameControl::Dimensions NecessaryObjectsByNameControl::NameData::natural_size() {
  if (!text_image) render();
  if (!text_image) return Dimensions(0, 0);
  return Dimensions(text_image->GetWidth(), text_image->GetHeight());
}

void NecessaryObjectsByNameControl::NameData::render() {
  const std::shared_ptr<ItemByNameSceneObject> object = item.lock();
  if (!object || font == nullptr) return;
  const std::wstring text = object->task_title();
  if (text.empty()) return;
  const int width = font->StringWidth(text);
  const int height = font->GetHeight();
  if (width <= 0 || height <= 0) return;
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(width, height);
  image->ClearPixels();
  {
    Kovra::Graphics graphics(image.get());
    font->DrawString(&graphics, 0, font->GetAscent(), text, color,
                     Kovra::Rect(0, 0, width, height));
  }
  text_image = std::move(image);
  rendered_text = text;
}

void NecessaryObjectsByNameControl::NameData::forget_stale_text() {
  const std::shared_ptr<ItemByNameSceneObject> object = item.lock();
  if (text_image && object && object->task_title() != rendered_text) text_image.reset();
}

void NecessaryObjectsByNameControl::NameData::draw(Kovra::Graphics& graphics) {
  if (!text_image) render();
  if (!text_image || text_image->GetWidth() <= 0) return;
  const float scale = static_cast<float>(size.width) / static_cast<float>(text_image->GetWidth());
  const int y_offset =
      static_cast<int>(static_cast<float>(size.height) -
                       static_cast<float>(text_image->GetHeight()) * scale + 0.5f) /
      2;
  mobrin::draw_image_scaled(text_image.get(), &graphics, static_cast<float>(position.x),
                            static_cast<float>(position.y + y_offset), 1.0f, scale, 0);
}

// ---- The panel ------------------------------------------------------------------------

NecessaryObjectsByNameControl::NecessaryObjectsByNameControl(
    NecessaryObjectsByNameSceneObject* task_list)
    : task_list_(task_list) {
  layout_holder_ = std::make_unique<mobrin::PropertyControlHolder>(
      this, kByNamePath, std::string(mobrin::common_property_manager_id));
  style_holder_ = std::make_unique<mobrin::MobrinPropertyHolder>(
      kByNamePath, std::string(mobrin::lang_property_manager_id));

  layout_holder_->get_int("slot_distance", 0, make_property_value_updater<int>([this](int value) {
                            slot_distance_ = value;
                            invalidate();
                          }));
  layout_holder_->get_string("delimeter_image", "",
                             make_property_value_updater<const std::string&>(
                                 [this](const std::string& name) { set_delimiter_(name); }));
  layout_holder_->get_vector(
      "delimeter_offset", halvo::math::Vector2<int>(0, 0),
      make_property_value_updater<const halvo::math::Vector2<int>&>(
          [this](const halvo::math::Vector2<int>& offset) { delimiter_offset_ = offset; }));
  style_holder_->get_string("font", "",
                            make_property_value_updater<const std::string&>(
                                [this](const std::string& name) { set_font_(name); }));
  style_holder_->get_string("small_font", "",
                            make_property_value_updater<const std::string&>(
                                [this](const std::string& name) { set_small_font_(name); }));
  style_holder_->get_color("color", Kovra::Color(0, 0, 0, 255),
                           make_property_value_updater<const Kovra::Color&>(
                               [this](const Kovra::Color& color) { set_color_(color); }));
  style_holder_->get_color("active_color", Kovra::Color(255, 255, 255, 255),
                           make_property_value_updater<const Kovra::Color&>(
                               [this](const Kovra::Color& color) { active_color_ = color; }));
}

// The spots and holders go before the control they point into.
NecessaryObjectsByNameControl::~NecessaryObjectsByNameControl() {
  design_spots_.clear();
  style_holder_.reset();
  layout_holder_.reset();
}

std::shared_ptr<halvo::mobrin_game::GameResources> NecessaryObjectsByNameControl::resources_()
    const {
  const logic::BaseScene* scene = task_list_ ? task_list_->scene() : nullptr;
  return scene ? game_resources_of(*scene) : nullptr;
}

void NecessaryObjectsByNameControl::set_font_(const std::string& name) {
  const auto resources = resources_();
  font_ = resources ? resources->font(name) : nullptr;
  invalidate();
}

void NecessaryObjectsByNameControl::set_small_font_(const std::string& name) {
  const auto resources = resources_();
  small_font_ = resources ? resources->font(name) : nullptr;
  invalidate();
}

void NecessaryObjectsByNameControl::set_delimiter_(const std::string& name) {
  const auto resources = resources_();
  delimiter_image_ = resources ? resources->image(name) : nullptr;
}

void NecessaryObjectsByNameControl::set_color_(const Kovra::Color& color) {
  color_ = color;
  for (const std::shared_ptr<NameData>& cell : cells_) cell->set_color(color);
  invalidate();
}

void NecessaryObjectsByNameControl::step_(float dt) {
  const float factor = slide_factor(dt);
  for (size_t k = 0; k < cells_.size() && k < motions_.size(); ++k) {
    NameData& cell = *cells_[k];
    SlotMotion& motion = motions_[k];
    const float cx = static_cast<float>(cell.position.x) + motion.remainder.x;
    const float cy = static_cast<float>(cell.position.y) + motion.remainder.y;
    const float tx = static_cast<float>(motion.target.x);
    const float ty = static_cast<float>(motion.target.y);
    if (cx == tx && cy == ty) continue;
    const float nx = cx + (tx - cx) * factor;
    const float ny = cy + (ty - cy) * factor;
    if (std::hypot(nx - tx, ny - ty) < 1.0f) {
      cell.set_position(motion.target);
      motion.remainder = halvo::math::Vector2<float>(0.0f, 0.0f);
      continue;
    }
    const Point floored(static_cast<int>(std::floor(nx)), static_cast<int>(std::floor(ny)));
    cell.set_position(floored);
    motion.remainder = halvo::math::Vector2<float>(nx - static_cast<float>(floored.x),
                                                   ny - static_cast<float>(floored.y));
  }
}

std::shared_ptr<NecessaryObjectsByNameControl::NameData> NecessaryObjectsByNameControl::cell_at(
    int index) const {
  if (index < 0 || index >= cell_count()) return nullptr;
  return cells_[static_cast<size_t>(index)];
}

int NecessaryObjectsByNameControl::cell_index_of(const logic::BaseSceneObject* object) const {
  if (object == nullptr) return -1;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]->item.lock().get() == object) return static_cast<int>(i);
  return -1;
}

NecessaryObjectsByNameControl::Dimensions NecessaryObjectsByNameControl::cell_size(
    int index) const {
  if (index < 0 || index >= cell_count()) return Dimensions(0, 0);
  return cells_[static_cast<size_t>(index)]->size;
}

NecessaryObjectsByNameControl::Point NecessaryObjectsByNameControl::cell_target(int index) const {
  if (index < 0 || index >= static_cast<int>(motions_.size())) return Point(0, 0);
  return motions_[static_cast<size_t>(index)].target;
}

void NecessaryObjectsByNameControl::refresh_title(const std::string& name) {
  for (const std::shared_ptr<NameData>& cell : cells_) {
    const std::shared_ptr<ItemByNameSceneObject> object = cell->item.lock();
    if (object && object->name() == name) {
      cell->text_image.reset();
      break;
    }
  }
  invalidate();
}

std::shared_ptr<NecessaryObjectsByNameControl::NameData>
NecessaryObjectsByNameControl::cell_at_point(const Point& point) const {
  for (const std::shared_ptr<NameData>& cell : cells_) {
    if (point.x >= cell->position.x && point.y >= cell->position.y &&
        point.x < cell->position.x + cell->size.width &&
        point.y < cell->position.y + cell->size.height)
      return cell;
  }
  return nullptr;
}

std::wstring NecessaryObjectsByNameControl::measured_text_(const ItemByNameSceneObject& item) {
  // The row is measured with what is drawn: a multi item's count or a title
  // that falls back to its key is wider than the plain display name.
  std::wstring title = item.task_title();
  return title.empty() ? display_name(item) : title;
}

void NecessaryObjectsByNameControl::relayout_now_() {
  // A kept cell keeps its true place, the sub-pixel part included: a task
  // list short of its size asks for a relayout every frame, and a remainder
  // dropped each frame would stall a name sliding right up to some twenty
  // pixels short of its target (its step floors back to where it was).
  struct Kept {
    std::shared_ptr<NameData> cell;
    halvo::math::Vector2<float> remainder{0.0f, 0.0f};
  };
  std::map<const ItemByNameSceneObject*, Kept> kept;
  for (size_t k = 0; k < cells_.size(); ++k)
    if (const std::shared_ptr<ItemByNameSceneObject> object = cells_[k]->item.lock())
      kept[object.get()] =
          Kept{cells_[k], k < motions_.size() ? motions_[k].remainder
                                              : halvo::math::Vector2<float>(0.0f, 0.0f)};
  cells_.clear();
  motions_.clear();

  std::vector<std::shared_ptr<ItemByNameSceneObject>> entries;
  if (task_list_ != nullptr)
    for (size_t i = 0; i < task_list_->task_item_count(); ++i)
      if (const std::shared_ptr<ItemByNameSceneObject>& entry = task_list_->task_item_at(i))
        entries.push_back(entry);
  const int n = static_cast<int>(entries.size());
  const Dimensions panel = dimensions();

  if (font_) {
    long long measured = 0;
    for (int i = 0; i < n; ++i) {
      measured += font_->StringWidth(measured_text_(*entries[static_cast<size_t>(i)]));
      if (i < n - 1) measured += slot_distance_;
    }
    Kovra::Font* chosen = font_.get();
    if (panel.width < measured && small_font_) chosen = small_font_.get();

    int new_count = 0;
    long long total = 0;
    std::vector<halvo::math::Vector2<float>> remainders;
    for (int i = 0; i < n; ++i) {
      const std::shared_ptr<ItemByNameSceneObject>& entry = entries[static_cast<size_t>(i)];
      std::shared_ptr<NameData> cell;
      auto found = kept.find(entry.get());
      if (found != kept.end()) {
        cell = found->second.cell;
        remainders.push_back(found->second.remainder);
        kept.erase(found);
        if (cell->font != chosen) cell->set_font(chosen);
        // A title that counts (the differences found) changes under the
        // same item; the change is announced under another object's name.
        cell->forget_stale_text();
      } else {
        cell = std::make_shared<NameData>();
        cell->item = entry;
        cell->set_font(chosen);
        cell->set_color(color_);
        remainders.emplace_back(0.0f, 0.0f);
        ++new_count;
      }
      Dimensions size = cell->natural_size();
      size.height = panel.height;
      if (size != cell->size) {
        // A new size would drop the rendered name for nothing.
        std::shared_ptr<Kovra::MemoryImage> image = cell->text_image;
        cell->set_size(size);
        if (image && image->GetWidth() == size.width) cell->text_image = image;
      }
      cells_.push_back(cell);
      total += size.width;
      if (i < n - 1) total += slot_distance_;
    }

    const int count = static_cast<int>(cells_.size());
    const int x0 = static_cast<int>((panel.width - total) / 2);
    Point place(x0, 0);
    Point target(x0, 0);
    motions_.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      NameData& cell = *cells_[static_cast<size_t>(k)];
      if (k == count - new_count) place.x = panel.width;
      halvo::math::Vector2<float> remainder = remainders[static_cast<size_t>(k)];
      if (k >= count - new_count) {
        cell.set_position(place);
        remainder = halvo::math::Vector2<float>(0.0f, 0.0f);
      }
      motions_[static_cast<size_t>(k)] = SlotMotion{target, remainder};
      const int step = cell.size.width + slot_distance_;
      place.x += step;
      target.x += step;
    }
  }

  // A hovered name that left the list is no longer under the cursor.
  if (hovered_) {
    bool listed = false;
    for (const std::shared_ptr<NameData>& cell : cells_) listed = listed || cell == hovered_;
    if (!listed) hovered_.reset();
  }

  if (font_ && is_design_mode()) update_design_spots_();
}

void NecessaryObjectsByNameControl::update_design_spots_() {
  const logic::BaseScene* list_scene = task_list_ ? task_list_->scene() : nullptr;
  const std::string scene_name = list_scene ? list_scene->name() : std::string();
  design_spots_.resize(cells_.size());
  for (size_t a = 0; a < cells_.size(); ++a) {
    const std::shared_ptr<ItemByNameSceneObject> object = cells_[a]->item.lock();
    if (!object) continue;
    const std::string path = kSpotPrefix + std::to_string(a + 1);
    const std::string key = object_names_key(scene_name, object->sub_scene(), object->name());
    std::shared_ptr<mobrin::TextSpotProp>& spot = design_spots_[a];
    if (!spot) {
      spot = std::make_shared<mobrin::TextSpotProp>(
          this, path,
          std::make_shared<halvo::mobrin_game::gui::GameResourcesTextFontLoader>(resources_()),
          std::string(), std::string(mobrin::lang_property_manager_id),
          std::string(mobrin::lang_property_manager_id));
      // Designers' editing aids, never saved with the layout.
      if (halvo::properties::Properties* set = spot->rectangle_holder().properties())
        set->set_transient();
      if (halvo::properties::Properties* set = spot->style_holder().properties())
        set->set_transient();
    }
    // The callback first: a key the skin lacks gets an entry, which changes
    // the title this panel shows.
    const std::string name = object->name();
    spot->set_spot_callback([this, name] { refresh_title(name); });
    spot->set_text_key(key);
    spot->rectangle_holder().set_position(motions_[a].target);
    spot->rectangle_holder().set_dimensions(cells_[a]->size);
  }
}

void NecessaryObjectsByNameControl::set_hovered_(const std::shared_ptr<NameData>& cell) {
  if (cell) cell->set_color(active_color_);
  if (hovered_ && hovered_ != cell) hovered_->set_color(color_);
  hovered_ = cell;
}

mobrin::EventInterest NecessaryObjectsByNameControl::accepts_event(
    const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.is_mouse());
}

mobrin::EventHandled NecessaryObjectsByNameControl::handle_event(mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr || event.handler() != nullptr) return mobrin::EventHandled(false);
  const Point screen = cursor->position();
  const bool inside = contains(screen);
  const Point origin = absolute_position();
  const Point local(screen.x - origin.x, screen.y - origin.y);

  switch (event.kind()) {
    case mobrin::EventKind::position:
      set_hovered_(cell_at_point(local));
      return mobrin::EventHandled(inside);
    case mobrin::EventKind::select_press:
      if (!inside) return mobrin::EventHandled(false);
      if (hovered_) ask_hint_(*hovered_);
      return mobrin::EventHandled(true);
    case mobrin::EventKind::context_press:
      if (!inside) return mobrin::EventHandled(false);
      if (is_cheat_enabled()) cheat_take_(local);
      return mobrin::EventHandled(true);
    default:
      return mobrin::EventHandled(false);
  }
}

void NecessaryObjectsByNameControl::ask_hint_(const NameData& cell) {
  std::shared_ptr<ItemByNameSceneObject> object = cell.item.lock();
  if (const auto* multi = dynamic_cast<const MultiItemByNameSceneObject*>(object.get()))
    object = random_copy(live_copies(*multi));
  if (!object || object->scene() == nullptr) return;
  halvo::mobrin_game::ActionDispatcher* dispatcher = object->scene()->actions();
  if (dispatcher == nullptr) return;
  dispatcher->dispatch(logic::BaseAction::make(game_action_names::want_hint,
                                               std::shared_ptr<logic::BaseSceneObject>(object)));
}

void NecessaryObjectsByNameControl::cheat_take_(const Point& point) {
  const std::shared_ptr<NameData> cell = cell_at_point(point);
  const std::shared_ptr<ItemByNameSceneObject> object = cell ? cell->item.lock() : nullptr;
  OrlenValeScene* scene = ov_scene_of(task_list_);
  if (!object || scene == nullptr) return;
  const bool whole_group = Kovra::gKovraApp != nullptr && Kovra::gKovraApp->ctrlDown;

  if (const std::shared_ptr<ItemByTypeSceneObject> typed =
          find_item_by_type(*scene, object->name())) {
    std::vector<std::shared_ptr<ItemByTypeSceneObject>> list;
    if (whole_group) {
      for (size_t i = 0; i < scene->object_count(); ++i)
        if (auto other = std::dynamic_pointer_cast<ItemByTypeSceneObject>(scene->object_at(i)))
          if (other->type_name() == typed->type_name()) list.push_back(other);
    } else {
      list.push_back(typed);
    }
    halvo::mobrin_game::ActionDispatcher* dispatcher = task_list_->actions();
    if (dispatcher == nullptr) return;
    for (const std::shared_ptr<ItemByTypeSceneObject>& entry : list)
      if (entry->is_visible() && entry->is_takeable())
        dispatcher->dispatch(
            logic::BaseAction::make(game_action_names::click_takeable_object,
                                    std::shared_ptr<logic::BaseSceneObject>(entry)));
    return;
  }

  const auto* multi = dynamic_cast<const MultiItemByNameSceneObject*>(object.get());
  std::vector<std::shared_ptr<ItemByNameSceneObject>> list;
  if (whole_group) {
    auto listed = [&](const ItemByNameSceneObject* item) {
      for (size_t i = 0; i < task_list_->task_item_count(); ++i)
        if (task_list_->task_item_at(i).get() == item) return true;
      return false;
    };
    std::vector<std::shared_ptr<ItemByNameSceneObject>> rest;
    for (size_t i = 0; i < scene->object_count(); ++i) {
      auto item = std::dynamic_pointer_cast<ItemByNameSceneObject>(scene->object_at(i));
      if (!item || item->group() != object->group() || listed(item.get()) ||
          dynamic_cast<MultiItemByNameSceneObject*>(item.get()) != nullptr)
        continue;
      rest.push_back(item);
    }
    for (size_t i = 0; i < task_list_->task_item_count(); ++i) {
      const std::shared_ptr<ItemByNameSceneObject>& entry = task_list_->task_item_at(i);
      if (entry && entry->group() == object->group() &&
          dynamic_cast<MultiItemByNameSceneObject*>(entry.get()) == nullptr)
        list.push_back(entry);
    }
    list.insert(list.end(), rest.begin(), rest.end());
    if (list.empty() && multi != nullptr) list = live_copies(*multi);
    // Only as many as the group still needs; a scene without a group
    // manager (or a group without a quota) sets no limit.
    const std::shared_ptr<ItemsByNameGroupManagerSceneObject>& groups =
        scene->items_by_name_group_manager();
    if (!list.empty() && groups && groups->has_needed_count(object->group())) {
      const long long left = static_cast<long long>(groups->needed_count(object->group())) -
                             groups->collected_count(object->group());
      const size_t limit = left > 0 ? static_cast<size_t>(left) : 0;
      if (list.size() > limit) list.resize(limit);
    }
  } else if (multi != nullptr) {
    if (std::shared_ptr<ItemByNameSceneObject> copy = random_copy(live_copies(*multi)))
      list.push_back(copy);
  } else {
    list.push_back(object);
  }

  for (const std::shared_ptr<ItemByNameSceneObject>& entry : list) {
    if (!entry->is_visible() || !entry->is_takeable()) continue;
    const auto& renderable = entry->renderable();
    if (!renderable || !renderable->is_ready()) continue;
    const Dimensions size = renderable->dimensions();
    if (size.width < 2 || size.height < 2) continue;
    halvo::mobrin_game::NamedProperties take("take_object");
    take.set("name", entry->name());
    take.set("instantly", "true");
    run_actions(std::vector<halvo::mobrin_game::NamedProperties>{take}, scene);
  }
}

void NecessaryObjectsByNameControl::on_draw(Kovra::Graphics& graphics) {
  if (relayout_) {
    relayout_ = false;
    relayout_now_();
  }
  for (const std::shared_ptr<NameData>& cell : cells_) {
    Kovra::Graphics copy(graphics);
    cell->draw(copy);
  }
  if (delimiter_image_) {
    const Dimensions panel = dimensions();
    for (int i = 0; i + 1 < cell_count(); ++i) {
      const NameData& cell = *cells_[static_cast<size_t>(i)];
      const int x =
          cell.position.x + cell.size.width + slot_distance_ / 2 - delimiter_image_->GetWidth() / 2;
      const int y = panel.height / 2 - delimiter_image_->GetHeight() / 2;
      mobrin::draw_image(delimiter_image_.get(), &graphics, x, y);
    }
  }
}

void NecessaryObjectsByNameControl::on_dimensions_changed() {
  Control::on_dimensions_changed();
  invalidate();
}

}  // namespace halvo::orlen_vale
