/*
 * Runs the player's first-scene tutorial as a set of steps, each with a saved flag so it is not
 * repeated. Session actions arrive in on_action, which takes input blocks and remembers a hinted
 * container's point; update then polls the current scene, opens the dialogs and drives the task
 * tooltip. Input blocks and inventory holds are counted beside a weak pointer to the scene or
 * inventory that took them, so a release never reaches a different one. Once is_complete holds,
 * update takes the object out of the user's profile objects.
 */
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/inventory/InventoryGameObject.h"
#include "halvo/orlen_vale/inventory/InventoryShowController.h"
#include "halvo/orlen_vale/inventory/InventorySlotGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace logic = halvo::mobrin_game::logic;
namespace names = game_action_names;
using halvo::math::Point2;

namespace {

constexpr const char* task_panel_dialog = "tutorial_task_panel";
constexpr const char* inventory_dialog = "tutorial_inventory";
constexpr const char* battery_dialog = "tutorial_battery";
constexpr const char* black_picture = "tutorial/black";
constexpr const char* dodger_picture = "tutorial/container_hint_dodger";
constexpr const char* battery_item = "battery";
// The show controller's state while the panel slides in.
constexpr int panel_sliding_in = 1;
// The balloon points at the container from this far above its hint point.
constexpr int balloon_lift = 30;

// Callers test the result for null and treat a scene without such a list as having no task panel.
std::shared_ptr<NecessaryObjectsByNameSceneObject> task_list_of(OrlenValeScene& scene) {
  return halvo::mobrin_game::first_object_of_type<NecessaryObjectsByNameSceneObject>(scene);
}

// The scene's place in the game's scenario; -1 outside it.
int scenario_index(const logic::BaseGame& game, const OrlenValeScene& scene) {
  // A game of another type, or one without a scenario, gives -1. Callers compare the index with 0
  // or, as unsigned, with 1, so -1 never passes for one of the first two scenes.
  const auto* ov_game = dynamic_cast<const OrlenValeGame*>(&game);
  if (ov_game == nullptr || !ov_game->scenario()) return -1;
  return ov_game->scenario()->scene_index(scene.name());
}

bool shows_dialog(OrlenValeScene& scene) {
  return scene.dialog_manager().current_dialog() != nullptr;
}

bool resources_ready(const OrlenValeScene& scene) {
  // The counts are compared for equality, so a scene with zero resources is ready, while a scene
  // without a resources object is not.
  const auto& resources = scene.scene_resources();
  return resources && resources->loaded_count() == resources->resource_count();
}

// The container a container_hint carries, whichever pointer form it came in.
const RenderableSceneObject* hinted_container(const logic::BaseAction& action) {
  // The pointer forms are tried one by one and the first one present wins, even if the pointer it
  // holds is null. The result is borrowed: in the shared_ptr forms the action's parameter holds
  // the reference, so use it only while the action is being handled.
  if (const auto* p = action.find_parameter<ContainerSceneObject*>()) return *p;
  if (const auto* p = action.find_parameter<const ContainerSceneObject*>()) return *p;
  if (const auto* p = action.find_parameter<RenderableSceneObject*>()) return *p;
  if (const auto* p = action.find_parameter<const RenderableSceneObject*>()) return *p;
  if (const auto* p = action.find_parameter<std::shared_ptr<ContainerSceneObject>>())
    return p->get();
  if (const auto* p = action.find_parameter<std::shared_ptr<RenderableSceneObject>>())
    return p->get();
  if (const auto* p = action.find_parameter<std::shared_ptr<logic::BaseSceneObject>>())
    return dynamic_cast<const RenderableSceneObject*>(p->get());
  return nullptr;
}

}  // namespace

TutorialProfileObject::TutorialProfileObject() : BaseProfileObject(profile_key) {}

TutorialProfileObject::~TutorialProfileObject() = default;

void TutorialProfileObject::write(io::OStream& stream) const {
  // The leading zero is the version that read takes off first. The flags follow in the same order
  // as the pointer list in read; reordering one list alone would load one step's flag into
  // another.
  stream << int32_t{0};
  for (bool flag :
       {dialog_seen_, task_panel_shown_, inventory_shown_, container_shown_, battery_shown_})
    stream << static_cast<uint8_t>(flag ? 1 : 0);
  stream << item_hint_count_;
}

void TutorialProfileObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  for (bool* flag :
       {&dialog_seen_, &task_panel_shown_, &inventory_shown_, &container_shown_, &battery_shown_}) {
    // A nonzero byte loads as true, so 2 reads the same as 1.
    uint8_t byte = 0;
    stream >> byte;
    *flag = byte != 0;
  }
  stream >> item_hint_count_;
}

bool TutorialProfileObject::is_complete() const {
  // The flags alone are not enough. Right after the battery step all five can be true while the
  // panel is still held, and finishing then would detach the object and cut that hold short.
  return dialog_seen_ && task_panel_shown_ && inventory_shown_ && container_shown_ &&
         battery_shown_ && inventory_holds_ == 0 && !container_point_ && item_hint_count_ == 0 &&
         !item_hint_;
}

void TutorialProfileObject::on_attached() {
  logic::BaseGameSession* game_session = session();
  if (game_session == nullptr) return;
  registrations_ = std::make_shared<logic::PacketActionRegistrator>(&game_session->actions());
  // The handler captures this, so the subscriptions must not outlast the object; on_detached drops
  // them.
  const auto handler = [this](const logic::BaseAction& action) { on_action(action); };
  for (const auto* name : {&names::take_camera, &names::container_hint,
                           &names::click_material_object, &names::want_hint, &names::detach_scene})
    registrations_->subscribe(*name, handler);
  // A loaded count of 0 means the tooltip is used up: none is made, and the null item_hint_ lets
  // is_complete pass. A count of 2 resumes with two shows left.
  if (item_hint_count_ > 0) {
    item_hint_ = std::make_shared<TutorialItemInTaskHint>(game_session, item_hint_path);
    item_hint_->set_shows_left(item_hint_count_);
  }
}

void TutorialProfileObject::on_detached() {
  // What this tutorial holds must not outlive it: a blocked scene would
  // ignore the mouse, a held panel would never slide back.
  release_input_blocks();
  release_inventory_holds();
  if (item_hint_) item_hint_->hide();
  item_hint_.reset();
  registrations_.reset();
}

void TutorialProfileObject::release_input_blocks() {
  const auto scene = blocked_scene_.lock();
  if (scene) {
    // The handler keeps a count, not a flag, so each block needs its own release: after three
    // counted take_camera actions this loop runs three times.
    for (; input_blocks_ > 0; --input_blocks_) set_scene_input_blocked(*scene, false);
  }
  // If the scene is already gone there is nobody to give the blocks back to, and the count is just
  // cleared so that it cannot be charged to the next scene.
  input_blocks_ = 0;
  blocked_scene_.reset();
}

void TutorialProfileObject::release_inventory_holds() {
  const auto inventory = held_inventory_.lock();
  if (inventory && inventory->show_controller()) {
    for (; inventory_holds_ > 0; --inventory_holds_) inventory->show_controller()->release();
  }
  inventory_holds_ = 0;
  held_inventory_.reset();
}

void TutorialProfileObject::hold_inventory(const std::shared_ptr<InventoryGameObject>& inventory,
                                           int slots) {
  // Without a show controller nothing is held, so nothing may be counted either.
  if (!inventory->show_controller()) return;
  // Holds are given back to the inventory that took them.
  if (held_inventory_.lock() != inventory) release_inventory_holds();
  held_inventory_ = inventory;
  // Each show_slots_held call is matched by one release() later, so the count grows by one per
  // call whatever slots is. If the battery turns up while the inventory dialog's hold is still on,
  // the count is 2.
  inventory->show_controller()->show_slots_held(slots);
  ++inventory_holds_;
}

void TutorialProfileObject::on_action(const logic::BaseAction& action) {
  logic::BaseGameSession* game_session = session();
  // Without a session or game, scene stays null. The click, want_hint and detach_scene branches do
  // not use it and still work then.
  const std::shared_ptr<logic::BaseGame> game =
      game_session != nullptr ? game_session->game() : nullptr;
  const std::shared_ptr<OrlenValeScene> scene = game ? current_scene_of(*game) : nullptr;

  if (action.name == names::take_camera) {
    // Only the first scene's task panel gives the block back; anywhere else
    // it would freeze the scene for good.
    if (task_panel_shown_ || !scene || scenario_index(*game, *scene) != 0 || !task_list_of(*scene))
      return;
    // All counted blocks must belong to the one scene in blocked_scene_, so those of an earlier
    // scene are returned before a new one is taken.
    if (blocked_scene_.lock() != scene) release_input_blocks();
    // A block is counted only when the scene had a handler to take it; otherwise a later release
    // would lower a count that was never raised.
    if (set_scene_input_blocked(*scene, true)) {
      blocked_scene_ = scene;
      ++input_blocks_;
    }
  } else if (action.name == names::container_hint) {
    if (container_shown_) return;
    // The step is marked done before the checks below, so a hint that opens no dialog still uses
    // it up and cannot keep is_complete false.
    container_shown_ = true;
    const RenderableSceneObject* container = hinted_container(action);
    if (container == nullptr || !scene || scenario_index(*game, *scene) != 0) return;
    // The point is the container's centre moved by its hint offset. With x 100, width 60 and
    // offset 5 it lies at 100 + 30 + 5 = 135.
    const auto& position = container->position();
    const auto& size = container->dimensions();
    const auto& offset = container->hint_offset();
    // The point is stored before the dialog is requested; update passes it on once that dialog is
    // the current one.
    container_point_ = std::make_shared<WaitForContainerHintDialog>();
    container_point_->point = Point2<int>(position.x + size.width / 2 + offset.x,
                                          position.y + size.height / 2 + offset.y);
    show_tutorial_dialog(*scene, tutorial_container_hint_dialog);
  } else if (action.name == names::click_material_object) {
    const auto* clicked = action.find_parameter<std::shared_ptr<logic::BaseSceneObject>>();
    if (clicked == nullptr) return;
    // Clicking a container also finishes the container step, so a later container_hint returns at
    // once.
    if (!container_shown_ && dynamic_cast<const ContainerSceneObject*>(clicked->get()))
      container_shown_ = true;
    if (item_hint_) item_hint_->on_object_clicked(*clicked);
  } else if (action.name == names::want_hint) {
    if (item_hint_) item_hint_->restart();
  } else if (action.name == names::detach_scene) {
    if (item_hint_) item_hint_->hide();
    // The scene leaves before its panel could give the block back.
    release_input_blocks();
  }
}

void TutorialProfileObject::update(float seconds) {
  logic::BaseGameSession* game_session = session();
  if (game_session == nullptr || !game_session->game()) return;
  const std::shared_ptr<logic::BaseGame> game = game_session->game();
  const std::shared_ptr<OrlenValeScene> scene = current_scene_of(*game);
  if (!scene) return;
  const int index = scenario_index(*game, *scene);
  // As unsigned, -1 becomes the largest value, so the single test > 1 below covers both later
  // scenes and scenes outside the scenario.
  const auto unsigned_index = static_cast<unsigned>(index);

  if (item_hint_ && task_list_of(*scene)) {
    // Past the second scene the tooltip is given up for good: the zero count is what gets saved,
    // and on_attached will not make it again.
    if (unsigned_index > 1) {
      item_hint_->hide();
      item_hint_.reset();
      item_hint_count_ = 0;
    } else if (!shows_dialog(*scene)) {
      // The tooltip's time does not run while the scene is still loading.
      if (resources_ready(*scene)) {
        item_hint_->update(seconds);
        // The count is copied back on each update because write saves item_hint_count_, not the
        // tooltip's own number.
        item_hint_count_ = item_hint_->shows_left();
        // The last show is allowed to end: with no shows left but the tooltip still visible, the
        // object is kept until a later update.
        if (item_hint_count_ == 0 && !item_hint_->is_showing()) item_hint_.reset();
      }
    } else if (item_hint_->is_showing()) {
      item_hint_->hide();
    }
  }

  // This comes after the tooltip block, so a tooltip dropped above counts in the same update, and
  // before the index test, so removal can happen in a later scene too.
  if (is_complete()) {
    // The session walks a copy of the profile objects: removing this one
    // during its own update is safe; detaching drops the subscriptions.
    const std::shared_ptr<logic::User> user = game_session->user();
    if (user) {
      auto& objects = user->profile_objects();
      const auto found = objects.find(name());
      // Another object may be filed under the same name; only this one may be erased.
      if (found != objects.end() && found->second.get() == this) {
        // The map entry may hold the last reference. Without keep, erase could destroy the object
        // while its own update is running.
        const std::shared_ptr<logic::BaseProfileObject> keep = found->second;
        objects.erase(found);
        keep->set_session(nullptr);
      }
    }
    return;
  }

  if (index != 0) return;

  // Whatever dialog is current in the first scene satisfies this step; its name is not looked at.
  if (!dialog_seen_ && shows_dialog(*scene)) dialog_seen_ = true;

  if (!task_panel_shown_ && task_panel_settled(*scene)) {
    task_panel_shown_ = true;
    // From here on the player may click: the blocks taken on take_camera end with this step, and
    // on_action takes no new ones once the flag is set.
    release_input_blocks();
    show_tutorial_dialog(*scene, task_panel_dialog);
  }

  const std::shared_ptr<InventoryGameObject> inventory = find_inventory_game_object(*game);
  if (!inventory_shown_) {
    if (inventory && inventory->show_controller() &&
        inventory->show_controller()->state() == panel_sliding_in) {
      inventory_shown_ = true;
      show_tutorial_dialog(*scene, inventory_dialog);
      hold_inventory(inventory, 0);
    }
  } else if (inventory_holds_ > 0 && !shows_dialog(*scene) && inventory) {
    // The panel stays held while a dialog is open and is let go on the first update without one.
    // The battery step comes after this test, so a hold it takes lasts at least until the next
    // update.
    release_inventory_holds();
  }

  if (inventory_shown_ && !battery_shown_ && inventory) {
    for (size_t slot = 0; slot < inventory->slot_count(); ++slot) {
      // An empty place has no top item and is skipped. Only the top item is checked, and the first
      // battery found ends the search.
      const auto top = inventory->slot_top_item(slot);
      if (!top || top->name() != battery_item) continue;
      battery_shown_ = true;
      show_tutorial_dialog(*scene, battery_dialog);
      // The count of places to reveal: up to and including the battery's.
      hold_inventory(inventory, static_cast<int>(slot) + 1);
      break;
    }
  }

  if (container_point_) show_container_hint(*scene);
}

void TutorialProfileObject::show_container_hint(OrlenValeScene& scene) {
  const auto& dialog = scene.dialog_manager().current_dialog();
  // The dialog was requested through an action and may not be current yet, or another may be open.
  // The point then stays pending and the next first-scene update tries again.
  if (!dialog ||
      dialog->path() != scene_dialogs_key(scene.name()) + "/" + tutorial_container_hint_dialog)
    return;
  // The point is copied before reset destroys its holder. Clearing it ahead of the resource checks
  // means a missing picture cannot leave the tutorial waiting forever.
  const Point2<int> point = container_point_->point;
  container_point_.reset();

  logic::BaseGameSession* game_session = session();
  const auto& resources = game_session->game_resources();
  if (!resources) return;
  const auto black = resources->image(black_picture);
  const auto dodger = resources->image(dodger_picture);
  if (!black || !dodger) return;

  auto picture = std::make_shared<Kovra::MemoryImage>();
  const int width = black->GetWidth();
  const int height = black->GetHeight();
  if (const uint32_t* bits = black->GetBits())
    picture->SetBits(bits, width, height);
  else
    return;
  // The mask is centred on the point: with point.x 300 and a mask 101 wide, the corner is at 300 -
  // 50 = 250.
  cut_hole(*picture,
           Point2<int>(point.x - dodger->GetWidth() / 2, point.y - dodger->GetHeight() / 2),
           *dodger);

  // Both spots are optional on a page, and the casts skip a spot of another type filed under the
  // same key. Pages with an image spot share the one picture.
  for (const auto& page : dialog->pages()) {
    const auto& spots = page->spots();
    if (const auto image = spots.find("image"); image != spots.end())
      if (auto* spot =
              dynamic_cast<halvo::mobrin_game::gui::DialogPageImageSpot*>(image->second.get()))
        spot->set_picture(picture);
    if (const auto balloon = spots.find("baloon"); balloon != spots.end())
      if (auto* spot =
              dynamic_cast<halvo::mobrin_game::gui::DialogPageBaloonSpot*>(balloon->second.get()))
        spot->center_on(Point2<int>(point.x, point.y - balloon_lift));
  }
  dialog->set_click_through(true);
}

bool task_panel_settled(OrlenValeScene& scene) {
  const auto list = task_list_of(scene);
  // With no items there would be no cell to check and an empty list would pass as settled, so it
  // is refused here.
  if (!list || list->task_item_count() == 0) return false;
  const auto& panel = list->task_panel();
  if (!panel || static_cast<size_t>(panel->cell_count()) != list->task_item_count()) return false;
  for (int i = 0; i < panel->cell_count(); ++i) {
    const auto cell = panel->cell_at(i);
    // The comparison is exact: one cell a single step short of its target keeps the whole panel
    // unsettled.
    if (!cell || cell->position != panel->cell_target(i)) return false;
  }
  return true;
}

bool set_scene_input_blocked(OrlenValeScene& scene, bool block) {
  const auto handler = find_scene_input_handler(scene);
  if (!handler) return false;
  handler->change_block_count(!block);
  return true;
}

void show_tutorial_dialog(OrlenValeScene& scene, const std::string& name) {
  halvo::mobrin_game::NamedProperties record("show_dialog");
  record.set("name", name);
  record.set("action_delay", 0);
  run_actions(std::vector<halvo::mobrin_game::NamedProperties>{record}, &scene);
}

void cut_hole(Kovra::MemoryImage& picture, Point2<int> corner, const Kovra::MemoryImage& mask) {
  // The cast serves only to call the mask's getters; its pixels are read through a const pointer
  // and not changed.
  auto& source = const_cast<Kovra::MemoryImage&>(mask);
  uint32_t* target = picture.GetBits();
  const uint32_t* holes = source.GetBits();
  if (target == nullptr || holes == nullptr) return;
  const int64_t width = picture.GetWidth();
  const int64_t height = picture.GetHeight();
  const int mask_width = source.GetWidth();
  const int mask_height = source.GetHeight();
  for (int y = 0; y < mask_height; ++y) {
    // The sums are made in 64 bits so that a corner near the int limits cannot wrap round into the
    // picture.
    const int64_t ty = int64_t{corner.y} + y;
    if (ty < 0 || ty >= height) continue;
    for (int x = 0; x < mask_width; ++x) {
      const int64_t tx = int64_t{corner.x} + x;
      if (tx < 0 || tx >= width) continue;
      uint32_t& pixel = target[ty * width + tx];
      const uint32_t alpha = pixel >> 24;
      // With alpha 200 and mask alpha 128: (200 * 127 * 2 + 255) / 510 = 51055 / 510 = 100. A mask
      // alpha of 255 gives 0 and one of 0 keeps 200. The largest numerator, 130305, fits easily in
      // 32 bits.
      const uint32_t mask_alpha = holes[static_cast<size_t>(y) * mask_width + x] >> 24;
      // trunc(alpha (255 - mask) / 255 + 0.5), in integers.
      const uint32_t kept = (alpha * (255 - mask_alpha) * 2 + 255) / 510;
      pixel = (pixel & 0x00FFFFFFu) | (kept << 24);
    }
  }
  picture.BitsChanged();
}

}  // namespace halvo::orlen_vale
