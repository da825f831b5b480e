#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"

#include <map>
#include <string>

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ItemByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByContourSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;

// The item's own picture: its plain renderable's image, else the item drawn
// into a new image; null when there is none yet.
std::shared_ptr<Kovra::MemoryImage> item_picture(const ItemByContourSceneObject& item) {
  const auto& renderable = item.renderable();
  if (!renderable) return {};
  if (auto* plain = dynamic_cast<SceneObjectRenderable*>(renderable.get())) return plain->image();
  return render_object_to_image(*renderable);
}

}  // namespace

std::shared_ptr<Kovra::MemoryImage> make_contour_image(Kovra::Image* picture, int width,
                                                       int height) {
  // Nothing to fit, or nowhere to fit it: no silhouette rather than a
  // division by a zero size.
  if (picture == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0 || width <= 0 ||
      height <= 0)
    return {};
  auto image = std::make_shared<Kovra::MemoryImage>();
  image->Create(width, height);
  image->ClearPixels();
  Dimensions2<int> size{picture->GetWidth(), picture->GetHeight()};
  Vector2<int> offset{0, 0};
  halvo::mobrin::fit_centered({width, height}, size, offset);
  {
    Kovra::Graphics graphics(image.get());
    halvo::mobrin::draw_image_stretched(picture, &graphics, offset.x, offset.y, size.width,
                                        size.height);
  }
  uint32_t* bits = image->GetBits();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) bits[i] |= 0x00FFFFFFu;
  image->BitsChanged();
  return image;
}

NecessaryObjectsByContourControl::CellRectData::~CellRectData() {
  // The holder's updaters call the spot: it goes first.
  holder.reset();
}

NecessaryObjectsByContourControl::NecessaryObjectsByContourControl(
    NecessaryObjectsByContourSceneObject* task_list)
    : task_list_(task_list) {
  layout_holder_ = std::make_unique<halvo::mobrin::PropertyControlHolder>(
      this, layout_path, halvo::mobrin::common_property_manager_id);
  // A live edit only stores the size: existing silhouettes are drawn fitted.
  cell_size_ = layout_holder_->get_dimensions(
      "cell_dim", cell_size_,
      halvo::properties::make_property_value_updater<const Dimensions2<int>&>(
          [this](const Dimensions2<int>& size) { cell_size_ = size; }));
}

NecessaryObjectsByContourControl::~NecessaryObjectsByContourControl() {
  cell_rects_.clear();
  layout_holder_.reset();
}

void NecessaryObjectsByContourControl::update(float seconds) {
  halvo::mobrin::Control::update(seconds);
  if (!pending_.empty()) make_pending_silhouettes();
  if (!dirty_ || task_list_ == nullptr) return;
  const auto resources = scene_resources_of_object(*task_list_);
  if (resources && resources->loaded_count() != resources->resource_count()) return;
  dirty_ = false;
  rebuild();
  mark_dirty();
}

void NecessaryObjectsByContourControl::make_pending_silhouettes() {
  const auto resources = task_list_ ? scene_resources_of_object(*task_list_) : nullptr;
  for (auto it = pending_.begin(); it != pending_.end();) {
    ContourData& data = **it;
    const auto item = data.item.lock();
    if (!item) {
      it = pending_.erase(it);
      continue;
    }
    std::shared_ptr<Kovra::MemoryImage> designed;
    if (resources && !item->contour_image_id().empty())
      designed = resources->resource(item->contour_image_id());
    if (designed) {
      data.silhouette = std::move(designed);
    } else if (const auto picture = item_picture(*item)) {
      data.silhouette = make_contour_image(picture.get(), cell_size_.width, cell_size_.height);
    }
    if (data.silhouette) {
      it = pending_.erase(it);
      mark_dirty();
    } else {
      ++it;
    }
  }
}

void NecessaryObjectsByContourControl::rebuild() {
  std::map<const ItemByContourSceneObject*, std::shared_ptr<ContourData>> existing;
  for (auto& data : contours_)
    if (const auto item = data->item.lock()) existing[item.get()] = data;
  contours_.clear();
  for (size_t i = 0; i < task_list_->task_item_count(); ++i) {
    const auto& item = task_list_->task_item_at(i);
    if (!item) continue;
    if (auto found = existing.find(item.get()); found != existing.end()) {
      contours_.push_back(found->second);
      existing.erase(found);
      continue;
    }
    auto data = std::make_shared<ContourData>();
    data->item = item;
    contours_.push_back(data);
    pending_.push_back(data);
  }
  // Objects no longer listed are dropped, also from the pending list.
  for (const auto& [item, data] : existing) pending_.remove(data);
}

NecessaryObjectsByContourControl::CellRectData& NecessaryObjectsByContourControl::cell_rect(
    size_t index) {
  if (cell_rects_.size() <= index) cell_rects_.resize(index + 1);
  auto& cell = cell_rects_[index];
  if (!cell) {
    cell = std::make_shared<CellRectData>();
    cell->holder = std::make_shared<halvo::mobrin::PropertySpotHolder>(
        &cell->spot, this, std::string(layout_path) + "/cells/cell_" + std::to_string(index + 1),
        halvo::mobrin::common_property_manager_id, false);
    // The cell's size is the panel's "cell_dim", whatever the layout says.
    cell->spot.set_dimensions(cell_size_);
  }
  return *cell;
}

void NecessaryObjectsByContourControl::on_draw(Kovra::Graphics& graphics) {
  if (!background_) {
    if (task_list_ && task_list_->scene())
      if (const auto game_resources = game_resources_of(*task_list_->scene()))
        background_ = game_resources->image(background_name);
  }
  if (background_) halvo::mobrin::draw_image(background_.get(), &graphics, 0, 0);
  if (cell_rects_.size() < contours_.size()) cell_rects_.resize(contours_.size());
  for (size_t i = 0; i < contours_.size(); ++i) {
    const auto& silhouette = contours_[i]->silhouette;
    if (!silhouette) continue;
    const Point2<int> at = cell_rect(i).spot.position();
    const Dimensions2<int> own{silhouette->GetWidth(), silhouette->GetHeight()};
    if (own == cell_size_) {
      halvo::mobrin::draw_image(silhouette.get(), &graphics, at.x, at.y);
      continue;
    }
    Dimensions2<int> size = own;
    Vector2<int> offset{0, 0};
    halvo::mobrin::fit_centered(cell_size_, size, offset);
    halvo::mobrin::draw_image_stretched(silhouette.get(), &graphics, at.x + offset.x,
                                        at.y + offset.y, size.width, size.height);
  }
}

halvo::mobrin::EventInterest NecessaryObjectsByContourControl::accepts_event(
    const halvo::mobrin::events::Event& event) {
  return halvo::mobrin::EventInterest(event.is_mouse());
}

halvo::mobrin::EventHandled NecessaryObjectsByContourControl::handle_event(
    halvo::mobrin::events::Event& event) {
  if (event.handler() != nullptr || event.kind() != halvo::mobrin::EventKind::select_press)
    return halvo::mobrin::EventHandled(false);
  const Point2<int> cursor = event.as_cursor()->position();
  if (!contains(cursor)) return halvo::mobrin::EventHandled(false);
  const Point2<int> origin = absolute_position();
  for (size_t i = 0; i < cell_rects_.size(); ++i) {
    if (!cell_rects_[i]) continue;
    const Point2<int> at = cell_rects_[i]->spot.position();
    const Dimensions2<int> size = cell_rects_[i]->spot.dimensions();
    const int x = cursor.x - origin.x - at.x;
    const int y = cursor.y - origin.y - at.y;
    if (x < 0 || y < 0 || x >= size.width || y >= size.height) continue;
    if (i < contours_.size())
      if (const auto item = contours_[i]->item.lock())
        if (auto* dispatcher = task_list_ ? task_list_->actions() : nullptr)
          dispatcher->dispatch(halvo::mobrin_game::logic::BaseAction::make(
              game_action_names::want_hint,
              std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>(item)));
    return halvo::mobrin::EventHandled(true);
  }
  return halvo::mobrin::EventHandled(false);
}

}  // namespace halvo::orlen_vale
