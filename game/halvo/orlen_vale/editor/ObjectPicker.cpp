/*
 * Lets a designer choose scene objects by clicking them and turns the choice into a property's
 * text. begin_edit lays the picker control over the application's area; cursor events then move
 * the highlight and presses change the selection, which value() reads back as names. close removes
 * the control and restores the custom-cursor setting. Highlighting alters the renderable and not
 * the object, so restore can rebuild the normal look from the object itself. Highlighted and
 * chosen objects are held weakly, so they are locked before use.
 */
#include "halvo/orlen_vale/editor/ObjectPicker.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Path.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene/RenderableObjectsDepthOrder.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

using Picker = SelectMaterialObjectPropertyValueSelecter::ObjectSelecterControl;
using halvo::mobrin::EventKind;

constexpr int key_escape = 27;
constexpr int key_enter = 13;
// How far the highlighted object grows on each side.
constexpr int highlight_margin = 3;

Kovra::SysFont& name_font() {
  static Kovra::SysFont font("Courier New", 12);
  return font;
}

// The cursor over the object as a click finds it (its mask, or its
// picture's pixels), while its picture shows.
bool hits(const MaterialSceneObject& object, const halvo::math::Point2<int>& point) {
  return object.is_visible() && object.hit_test(point);
}

// Reads position and depth from the object now, not from values saved at highlighting, so an
// object that moved meanwhile goes to its present place.
void restore(MaterialSceneObject& object) {
  const auto& renderable = object.renderable();
  if (!renderable) return;
  renderable->set_scale(1.0f);
  renderable->set_position(object.position());
  renderable->set_deep_level(object.deep_level());
}

}  // namespace

// ---- The picker control --------------------------------------------------------------

Picker::ObjectSelecterControl(const OrlenValeScene& scene, const std::string& value, bool multiple)
    : multiple_(multiple) {
  halvo::mobrin_game::objects_of_type(candidates_, scene);
  const RenderableObjectsDepthOrder front_first(false);
  // Front first lets on_cursor take the first hit as the topmost object. The stable sort keeps
  // objects the order treats as equal in the order the query gave them.
  std::stable_sort(
      candidates_.begin(), candidates_.end(),
      [&](const std::shared_ptr<MaterialSceneObject>& a,
          const std::shared_ptr<MaterialSceneObject>& b) { return front_first(a, b); });
  // A name with no object in the scene is skipped and so is missing from value_text afterwards; a
  // repeated name is chosen once.
  for (const auto& name : split_list(value)) {
    auto object = halvo::mobrin_game::first_object_named<MaterialSceneObject>(scene, name);
    if (!object) continue;
    const bool known = std::any_of(selected_.begin(), selected_.end(),
                                   [&](const auto& chosen) { return chosen.lock() == object; });
    if (!known) selected_.push_back(object);
  }
}

Picker::~ObjectSelecterControl() { restore_highlighted(); }

halvo::mobrin::EventInterest Picker::accepts_event(const halvo::mobrin::events::Event&) {
  return halvo::mobrin::EventInterest(true);
}

halvo::mobrin::EventHandled Picker::handle_event(halvo::mobrin::events::Event& event) {
  switch (event.kind()) {
    case EventKind::position:
    case EventKind::cursor:
      // Once the edit is cancelled or done the cursor no longer highlights, so the highlight
      // on_select has just removed does not come back before the picker closes.
      if (!cancelled_ && !done_) on_cursor(event.as_cursor()->position());
      break;
    case EventKind::select_press:
      on_select();
      break;
    case EventKind::key_press: {
      const auto* key = static_cast<const halvo::mobrin::KeyEvent*>(event.as_keyboard());
      // Keys just set flags. The picker stays open until its owner, which reads them through
      // is_done and return_focus, calls close.
      if (key->key() == key_escape) cancelled_ = true;
      if (key->key() == key_enter && multiple_) done_ = true;
      break;
    }
    default:
      break;
  }
  mark_dirty();
  return halvo::mobrin::EventHandled(true);
}

void Picker::on_cursor(const halvo::math::Point2<int>& point) {
  std::shared_ptr<MaterialSceneObject> hit;
  // Goes through the whole list even after a hit, because the same pass drops objects that have
  // left their scene; candidates_ would otherwise keep them alive.
  for (auto it = candidates_.begin(); it != candidates_.end();) {
    if (!(*it)->scene()) {
      it = candidates_.erase(it);
      continue;
    }
    if (!hit && hits(**it, point)) hit = *it;
    ++it;
  }
  if (hit) {
    highlight(hit);
  } else {
    restore_highlighted();
  }
}

void Picker::highlight(const std::shared_ptr<MaterialSceneObject>& object) {
  if (highlighted_.lock() == object) return;
  // Must come before highlighted_ is overwritten, as that pointer is the only record of which
  // renderable was changed.
  restore_highlighted();
  highlighted_ = object;
  const auto& renderable = object->renderable();
  if (!renderable) return;
  const auto size = object->dimensions();
  // A width of 60 gives (60 + 2 * 3) / 60 = 1.1, so 66 wide, and the shift by the margin below
  // splits the extra 6 evenly left and right. A zero width would divide by zero, so the scale is
  // left alone.
  if (size.width > 0) {
    renderable->set_scale(static_cast<float>(size.width + 2 * highlight_margin) /
                          static_cast<float>(size.width));
  }
  const auto& at = object->position();
  renderable->set_position({at.x - highlight_margin, at.y - highlight_margin});
  renderable->set_deep_level(std::numeric_limits<int32_t>::max());
}

void Picker::restore_highlighted() {
  if (const auto object = highlighted_.lock()) restore(*object);
  highlighted_.reset();
}

void Picker::on_select() {
  const auto object = highlighted_.lock();
  if (!object) return;
  const auto found = std::find_if(selected_.begin(), selected_.end(),
                                  [&](const auto& chosen) { return chosen.lock() == object; });
  // With several allowed, a press toggles the object and the picker stays open until Enter. An
  // object removed and chosen again goes to the end: from "a; b", two presses on a give "b; a".
  if (multiple_) {
    if (found != selected_.end()) {
      selected_.erase(found);
    } else {
      selected_.push_back(object);
    }
    return;
  }
  if (found == selected_.end()) selected_.push_back(object);
  done_ = true;
  restore_highlighted();
}

// The reference is to text_, which the next call rebuilds. Objects destroyed since they were
// chosen are left out, without a stray separator.
const std::string& Picker::value_text() {
  text_.clear();
  for (const auto& chosen : selected_) {
    const auto object = chosen.lock();
    if (!object) continue;
    if (!text_.empty()) text_ += "; ";
    text_ += object->name();
  }
  return text_;
}

void Picker::on_draw(Kovra::Graphics& graphics) {
  const auto highlighted = highlighted_.lock();
  graphics.SetColor(Kovra::Color(255, 255, 255));
  for (const auto& chosen : selected_) {
    const auto object = chosen.lock();
    if (!object || object == highlighted || !object->scene()) continue;
    const auto size = object->dimensions();
    graphics.DrawRect(object->position().x, object->position().y, size.width, size.height);
  }
  if (!highlighted || !highlighted->scene()) return;
  const auto& at = highlighted->position();
  const auto size = highlighted->dimensions();
  graphics.SetColor(Kovra::Color(0, 255, 0));
  graphics.DrawRect(at.x, at.y, size.width, size.height);
  auto& font = name_font();
  const std::wstring name = halvo::to_wide(highlighted->name());
  graphics.SetColor(Kovra::Color(255, 255, 255));
  // The name's baseline lies on the object's top edge, so its background starts one ascent higher:
  // with a top of 100 and an ascent of 9, at 91.
  graphics.FillRect(at.x, at.y - font.GetAscent(), font.StringWidth(name), font.GetHeight());
  graphics.SetFont(&font);
  graphics.SetColor(Kovra::Color(0, 0, 0));
  graphics.DrawString(name, at.x, at.y);
}

// ---- The selecter ----------------------------------------------------------------------

SelectMaterialObjectPropertyValueSelecter::~SelectMaterialObjectPropertyValueSelecter() { close(); }

void SelectMaterialObjectPropertyValueSelecter::begin_edit(const std::string& current_value) {
  const auto scene = current_scene();
  auto* app = Kovra::gKovraApp;
  if (!scene || !app) return;
  // Has to run before the setting is saved below: an open picker has custom cursors off, and
  // saving that would lose the designer's real setting.
  close();
  if (auto* holders = halvo::mobrin::visual_holders_manager(); holders && holders->is_shown()) {
    holders->hide();
  }
  picker_ = std::make_shared<ObjectSelecterControl>(*scene, current_value, multiple_);
  picker_->set_position({0, 0});
  picker_->set_dimensions({app->width, app->height});
  if (auto* manager = app->widgetManager) {
    manager->AddWidget(&picker_->widget());
    manager->SetFocus(&picker_->widget());
  }
  saved_custom_cursors_ = app->customCursorsEnabled;
  app->SetCursorKind(0);
  app->SetCustomCursorsEnabled(false);
}

void SelectMaterialObjectPropertyValueSelecter::end_edit() { close(); }

void SelectMaterialObjectPropertyValueSelecter::close() {
  if (!picker_) return;
  auto* app = Kovra::gKovraApp;
  // The manager was given a plain pointer to the widget, so it must let go of it before picker_ is
  // released. Releasing the last reference also restores a highlighted object.
  if (app && app->widgetManager) app->widgetManager->RemoveWidget(&picker_->widget());
  picker_.reset();
  if (app) app->SetCustomCursorsEnabled(saved_custom_cursors_);
}

bool SelectMaterialObjectPropertyValueSelecter::is_done() { return picker_ && picker_->is_done(); }

// Empty once the picker is closed, so the result has to be read before end_edit.
std::string SelectMaterialObjectPropertyValueSelecter::value() {
  return picker_ ? picker_->value_text() : std::string();
}

bool SelectMaterialObjectPropertyValueSelecter::return_focus() {
  if (auto* app = Kovra::gKovraApp) {
    if (auto* window = app->mainWindow.load()) window->bring_to_front();
  }
  return !picker_ || picker_->is_cancelled();
}

std::shared_ptr<halvo::properties::PropertyValueSelecter> make_select_material_object_selecter(
    bool multiple) {
  return std::make_shared<SelectMaterialObjectPropertyValueSelecter>(multiple);
}

}  // namespace halvo::orlen_vale
