/*
 * Opens, tracks and closes framed panels over a scene, keyed by property path. Opening builds the
 * content through the game's factory, wraps it in a frame with a close button and an optional
 * fader, and posts attach actions to the scene. The map owns the controls, while the actions carry
 * bare pointers to them. Clicks on the button or the fader only add a path to the queue, and
 * update does the destroying, so update has to run for a close to take effect.
 */
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"

#include <algorithm>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace m = halvo::mobrin;
using halvo::mobrin_game::logic::BaseAction;

namespace {

// Used when the shared style names no "frame_image".
constexpr const char* default_frame_image = "data/gui/tooltips/zoomed_object_frame";
// The program's screen, for a fader made without a running application.
constexpr int default_screen_width = 1024;
constexpr int default_screen_height = 768;
constexpr int fader_alpha = 150;

}  // namespace

// ---- FaderControl --------------------------------------------------------------------

FaderControl::FaderControl(Callback on_click) : on_click_(std::move(on_click)) {}

FaderControl::~FaderControl() = default;

// The fader has to be offered every event, because handle_event can hold back only what it
// receives.
m::EventInterest FaderControl::accepts_event(const m::events::Event&) {
  return m::EventInterest(true);
}

// There are three outcomes: an event with a handler is left alone, a select press runs the
// callback and is taken, and any other event is taken with no effect.
m::EventHandled FaderControl::handle_event(m::events::Event& event) {
  // What a control above took is theirs.
  if (event.handler() != nullptr) return m::EventHandled(false);
  if (event.kind() == m::EventKind::select_press && on_click_) {
    // The callback only queues: this fader lives on until the next update.
    const Callback callback = on_click_;
    callback();
  }
  return m::EventHandled(true);
}

void FaderControl::on_draw(Kovra::Graphics& graphics) {
  // The colour belongs to the shared graphics object, so it is put back for whatever is drawn
  // next.
  const Kovra::Color previous = graphics.GetColor();
  graphics.SetColor(Kovra::Color(0, 0, 0, fader_alpha));
  const Dimensions size = dimensions();
  graphics.FillRect(0, 0, size.width, size.height);
  graphics.SetColor(previous);
}

// ---- ZoomObjectsManager --------------------------------------------------------------

ZoomObjectsManager::ZoomedObject::ZoomedObject() = default;

ZoomObjectsManager::ZoomedObject::~ZoomedObject() {
  // The holders call the frame: they go first.
  holder.reset();
  frame_holder.reset();
}

ZoomObjectsManager::ZoomObjectsManager(OrlenValeScene* scene) : scene_(scene) {}

ZoomObjectsManager::~ZoomObjectsManager() = default;

// Everything that can refuse the request is checked before the first action is posted, so a
// refusal leaves the screen and the map unchanged. The new close-up enters the map only as the
// last step.
void ZoomObjectsManager::zoom_object(const std::string& path) {
  if (scene_ == nullptr || scene_->game() == nullptr) return;
  const auto& game = *scene_->game();
  const auto factory = find_zoomed_content_factory(game);
  if (!factory) return;

  auto holder = std::make_shared<m::MobrinPropertyHolder>(path, scene_->name());
  const std::string content_type = holder->get_string("content_type", "");
  const auto content = factory->create_content(content_type, path);
  if (!content) return;

  const auto resources = session_game_resources(game);
  auto zoomed = std::make_shared<ZoomedObject>();
  // Looks up a picture and stores its owner in the close-up, because the frame and the button get
  // bare pointers. A missing picture gives null: the frame's setter is then skipped, while the
  // button's setters are passed the null.
  const auto game_image = [&](const std::string& name) -> Kovra::DDImage* {
    auto image = resources ? resources->image(name) : nullptr;
    if (!image) return nullptr;
    zoomed->images.push_back(image);
    return image.get();
  };

  m::MobrinPropertyHolder style(style_path, m::common_property_manager_id);
  zoomed->frame = std::make_shared<m::Tooltip>(style_path, content);
  if (auto* image = game_image(style.get_string("frame_image", default_frame_image)))
    zoomed->frame->set_frame_image(image);
  // Measured only after the frame image is set, because the frame adds to the content's size.
  const m::Control::Dimensions frame_size = zoomed->frame->dimensions();

  // Only the place comes from the close-up's properties: the size is what
  // the content and the frame give.
  zoomed->frame_holder =
      std::make_shared<m::PropertyControlHolder>(zoomed->frame.get(), path, scene_->name());
  zoomed->frame_holder->set_dimensions(frame_size);
  zoomed->frame->set_dimensions(frame_size);

  zoomed->close_button = std::make_shared<m::ImagePushButton>(*zoomed->frame, std::string());
  auto& button = *zoomed->close_button;
  button.set_normal_image(game_image("buttons/close_normal"));
  button.set_active_image(game_image("buttons/close_active"));
  button.set_selected_image(game_image("buttons/close_selected"));
  button.set_disabled_image(game_image("buttons/close_disabled"));
  // The size comes from the normal image, so the images must be set first.
  if (const auto* normal = button.current_image())
    button.set_dimensions({normal->GetWidth(), normal->GetHeight()});
  // The path is captured by value because the caller's string may be gone by the time of the
  // click. The manager is captured bare and must outlive the button.
  button.set_on_click([this, path] { queue_close(path); });
  const math::Vector2<int> offset = style.get_vector("close_button_right_offset", {0, 0});
  // The x offset counts from the frame's right edge. With a frame 400 wide and an offset of (-30,
  // 8) the button is placed at (370, 8).
  button.set_position({frame_size.width + offset.x, offset.y});

  // The updater keeps the address of allow_hint. That address stays valid when the close-up goes
  // into the map, since only the shared pointer moves.
  holder->get_bool("allow_hint", false, properties::make_value_updater(&zoomed->allow_hint));
  const bool with_fader = holder->get_bool("fader", false);
  zoomed->holder = std::move(holder);

  auto* dispatcher = scene_->actions();
  if (with_fader) {
    zoomed->fader = std::make_shared<FaderControl>([this, path] { queue_close(path); });
    // Both sizes must be positive or both defaults apply: an application of 1280 by 0 gives a
    // fader of 1024 by 768.
    const auto* app = Kovra::gKovraApp;
    zoomed->fader->set_dimensions(
        app != nullptr && app->width > 0 && app->height > 0
            ? m::Control::Dimensions(app->width, app->height)
            : m::Control::Dimensions(default_screen_width, default_screen_height));
    if (dispatcher)
      dispatcher->dispatch(BaseAction::make_attach_control(zoomed->fader.get(), 0, 0));
  }
  if (dispatcher) {
    dispatcher->dispatch(
        BaseAction::make(halvo::mobrin_game::action_names::set_cursor, std::string("normal")));
    // After the fader, so that the frame lies above it.
    dispatcher->dispatch(BaseAction::make_attach_control(zoomed->frame.get(), 0, 0));
  }
  // Replacing an entry releases the earlier close-up here, after the new one's attach actions were
  // posted.
  zoomed_objects_[path] = std::move(zoomed);
}

// A path may be queued twice, for example by two clicks before one update; the second erase then
// finds nothing.
void ZoomObjectsManager::queue_close(const std::string& path) { close_queue_.push_back(path); }

// Only the queue changes here, so the close-ups still count in hint_allowed until the update.
void ZoomObjectsManager::close_all() {
  for (const auto& entry : zoomed_objects_) close_queue_.push_back(entry.first);
}

// The path is popped after the erase, which still reads it from the queue. The queue is tested
// again each round, so a path added during a release is handled in the same call.
void ZoomObjectsManager::update(float) {
  while (!close_queue_.empty()) {
    // Released controls leave the screen as they are destroyed.
    zoomed_objects_.erase(close_queue_.front());
    close_queue_.pop_front();
  }
}

// Releases the controls at once instead of waiting for update, so it must not be called from a
// close-up's own click.
void ZoomObjectsManager::clear() {
  zoomed_objects_.clear();
  close_queue_.clear();
}

// One close-up without "allow_hint" is enough to forbid hints, since the flag defaults to false.
bool ZoomObjectsManager::hint_allowed() const {
  return std::all_of(zoomed_objects_.begin(), zoomed_objects_.end(),
                     [](const auto& entry) { return entry.second->allow_hint; });
}

}  // namespace halvo::orlen_vale
