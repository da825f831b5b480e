/*
 * Draws a pipes board and turns its tiles on clicks. The board itself belongs to the owner; this
 * control adds one picture per tile to layers_ and reaches it through weak pointers in cells_.
 * rebuild_board() has to run before tiles show or clicks map to cells, as it sets both the
 * pictures and the cell size. A press goes through cell_at() to rotate_cell(), which changes the
 * board at once and lets a controller turn the picture, while busy_ locks the cell until the turn
 * ends. update_animations() moves turns and hints on.
 */
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"

#include <cstdint>
#include <utility>

#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/controllers/WaiterController.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/controllers/RotateImageController.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
namespace game = halvo::mobrin_game;
namespace pipes = halvo::mobrin_game::pipes;
using halvo::properties::make_property_value_updater;

namespace {

constexpr float pi = 3.1415927f;
// Toward minus infinity, so that a point left of or above the board is in a
// negative column or row; wide enough for any int difference.
int32_t floor_div(int64_t value, int64_t divisor) {
  // Built-in division truncates toward zero: -5 / 64 is 0 with a remainder, so 1 is taken off and
  // the result is -1. An exact -64 / 64 stays -1.
  int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return static_cast<int32_t>(quotient);
}

}  // namespace

PipesMiniGameControl::PipesMiniGameControl(PipesMiniGameSceneObject& owner) : owner_(&owner) {
  const Dimensions client = game_window_size();
  holder_ = std::make_shared<mobrin::PropertyControlHolder>(this, path_(), Point(0, 0), client,
                                                            scene_name_());
  holder_->get_vector("board_offset", math::Vector2<int>(0, 0),
                      make_property_value_updater<const math::Vector2<int>&>(
                          [this](const math::Vector2<int>& v) { set_board_offset_(v); }));
  holder_->get_string("background", "",
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& name) { set_background_(name); }));
  // The two buttons share one configuration path, the pictures and the click action and differ in
  // sound; update_submit_buttons() shows one of them at a time.
  submit_button_ = make_submit_button_("submit_button/submit_%state%", submit_holder_);
  failed_submit_button_ =
      make_submit_button_("submit_button/failed_submit_%state%", failed_submit_holder_);
  update_submit_buttons();
}

PipesMiniGameControl::~PipesMiniGameControl() {
  // No end action may reach a control on its way out.
  finish_animations();
}

std::string PipesMiniGameControl::scene_name_() const { return owner_->manager_id(); }

std::string PipesMiniGameControl::path_() const { return owner_->config_path(); }

std::shared_ptr<mobrin::ImagePushButton> PipesMiniGameControl::make_submit_button_(
    const std::string& sound_template, Holder& holder) {
  auto button = std::make_shared<mobrin::ImagePushButton>();
  add_child(*button);
  const OrlenValeScene* scene = owner_->game_scene();
  const std::shared_ptr<game::GameResources> resources =
      scene ? game_resources_of(*scene) : nullptr;
  // The button takes bare pointers, so button_images_ must keep the pictures alive. Without
  // resources the result is null and the button gets no picture.
  auto image = [&](const char* name) -> Kovra::Image* {
    std::shared_ptr<Kovra::DDImage> picture = resources ? resources->image(name) : nullptr;
    if (!picture) return nullptr;
    button_images_.push_back(picture);
    return picture.get();
  };
  Kovra::Image* normal = image("buttons/pipes_normal");
  button->set_normal_image(normal);
  button->set_active_image(image("buttons/pipes_active"));
  button->set_selected_image(image("buttons/pipes_selected"));
  button->set_disabled_image(normal);
  button->use_custom_cursor();
  button->set_sound(sound_template);
  // Only the game's current scene plays: that is the one shared pointer at hand.
  const game::logic::BaseGame* running = scene ? scene->game() : nullptr;
  const std::shared_ptr<OrlenValeScene> current = running ? current_scene_of(*running) : nullptr;
  button->set_sound_player(current.get() == scene ? scene_sound_player(current) : nullptr);
  PipesMiniGameSceneObject* owner = owner_;
  button->set_on_click([owner] { owner->submit(); });
  holder = std::make_shared<mobrin::PropertyControlHolder>(button.get(), path_() + "/submit",
                                                           Point(0, 0), button->dimensions(),
                                                           scene_name_());
  if (normal != nullptr) holder->set_dimensions(Dimensions(normal->GetWidth(), normal->GetHeight()));
  return button;
}

// Moves tiles already built; positions without a picture lock to null and are skipped. With offset
// (10, 20) and 64 x 64 cells, tile (2, 1) goes to (138, 84).
void PipesMiniGameControl::set_board_offset_(const math::Vector2<int>& offset) {
  board_offset_ = offset;
  for (size_t x = 0; x < cells_.size(); ++x)
    for (size_t y = 0; y < cells_[x].size(); ++y)
      if (auto picture = cells_[x][y].lock())
        picture->set_position(Point(board_offset_.x + cell_size_.width * static_cast<int>(x),
                                    board_offset_.y + cell_size_.height * static_cast<int>(y)));
}

// The name is remembered because rebuild_board() clears the layers and sets the background again
// from it. A picture still alive just gets another image; after a clear a new one is made.
void PipesMiniGameControl::set_background_(const std::string& name) {
  background_ = name;
  std::shared_ptr<game::ImageRenderable> picture = background_renderable_.lock();
  if (!picture) {
    picture = std::make_shared<game::ImageRenderable>(nullptr, 0);
    background_renderable_ = picture;
    layers_.add(picture, 0);
  }
  const std::shared_ptr<SceneResourcesObject> resources = object_scene_resources(*owner_);
  picture->set_image(resources ? resources->resource(name) : nullptr);
}

// Clearing the layers also drops a hint on screen. The background is put back first, then a tile
// for each node that is not a chain end and has a picture.
void PipesMiniGameControl::rebuild_board() {
  cells_.clear();
  layers_.clear();
  set_background_(background_);
  const pipes::Board& board = owner_->board();
  const int32_t width = board.width();
  const int32_t height = board.height();
  // Columns come first, as in cells_[x][y]. A negative size becomes 0, since the cast would make
  // it huge.
  cells_.assign(static_cast<size_t>(width > 0 ? width : 0),
                std::vector<CellPointer>(static_cast<size_t>(height > 0 ? height : 0)));
  cell_size_ = Dimensions(0, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (board.is_chain_end(pipes::NodePosition{x, y})) continue;
      std::shared_ptr<Kovra::MemoryImage> image = owner_->picture(board.node(x, y));
      if (!image) continue;
      // The first picture found sets the size for the whole grid, so the tile pictures need equal
      // dimensions to line up.
      if (cell_size_.width == 0 || cell_size_.height == 0)
        cell_size_ = Dimensions(image->GetWidth(), image->GetHeight());
      auto picture = std::make_shared<game::ImageRenderable>(std::move(image), 0);
      picture->set_position(Point(board_offset_.x + cell_size_.width * x,
                                  board_offset_.y + cell_size_.height * y));
      cells_[static_cast<size_t>(x)][static_cast<size_t>(y)] = picture;
      layers_.add(std::move(picture), 1);
    }
  }
}

void PipesMiniGameControl::update_animations(float seconds) {
  // The end actions of turns and hint steps run from the controllers, so without these updates a
  // turning cell would stay locked.
  controllers_.update(seconds);
  layers_.update(seconds);
}

void PipesMiniGameControl::finish_animations() { controllers_.finish_all(); }

// The configuration is read again at each call. False means no picture was found and nothing was
// started; after true the hint removes itself when its chain ends.
bool PipesMiniGameControl::show_hint() {
  const std::string id = holder_->get_string("hint_image_id", "");
  const math::Vector2<int> offset = holder_->get_vector("hint_image_offset", {0, 0});
  const float hint_time = holder_->get_float("hint_time", 5.0f);
  const std::shared_ptr<SceneResourcesObject> resources = object_scene_resources(*owner_);
  std::shared_ptr<Kovra::MemoryImage> image = resources ? resources->resource(id) : nullptr;
  if (!image) return false;
  auto picture = std::make_shared<game::ImageRenderable>(std::move(image), 0);
  picture->set_position(Point(offset.x, offset.y));
  // Invisible from the start, as a draw before the first controller update could show it ahead of
  // its fade.
  picture->set_alpha(0.0f);
  layers_.add(picture, 2);

  // Fade in, stay, fade out, then go; each step queues the next, so every
  // hint runs its own chain.
  auto fade_in =
      std::make_shared<game::AlphaImageRenderableController>(picture, 0.0f, 1.0f, hint_fade_time);
  auto wait = std::make_shared<game::WaiterController>(hint_time);
  auto fade_out =
      std::make_shared<game::AlphaImageRenderableController>(picture, 1.0f, 0.0f, hint_fade_time);
  // Held weakly, so the last step does nothing when the picture is already gone, for example after
  // a rebuild.
  const std::weak_ptr<game::ImageRenderable> shown = picture;
  fade_out->set_on_done([shown] {
    if (auto p = shown.lock()) p->remove();
  });
  // The locals end with this call, so each step's action holds the next controller and keeps it
  // alive until it is queued.
  wait->set_callback([this, fade_out] { controllers_.add(fade_out); });
  fade_in->set_on_done([this, wait] { controllers_.add(wait); });
  controllers_.add(std::move(fade_in));
  return true;
}

// Called on construction and after each turn; rebuild_board() does not call it, so code that
// replaces the board has to.
void PipesMiniGameControl::update_submit_buttons() {
  const bool solved = owner_->board().all_chains_connected();
  submit_button_->set_visible(solved);
  failed_submit_button_->set_visible(!solved);
}

// The board and the submit buttons change at once, before the picture has turned, so a solved
// board counts without waiting for the animation.
void PipesMiniGameControl::rotate_cell(int32_t quarter_turns, const pipes::NodePosition& cell) {
  // A press during the cell's turn is dropped, not queued, and before the board changes, so that
  // board and picture stay in step.
  if (busy_.count({cell.x, cell.y}) != 0) return;
  pipes::Board& board = owner_->board();
  // cell_at() can give positions off the board, even negative ones; they must not reach
  // board.node().
  if (!board.inside(cell)) return;
  if (const OrlenValeScene* scene = owner_->game_scene()) play_scene_sound("pipe_rotate", *scene);
  pipes::rotate_node(board.node(cell.x, cell.y), quarter_turns);
  update_submit_buttons();
  const auto x = static_cast<size_t>(cell.x);
  const auto y = static_cast<size_t>(cell.y);
  std::shared_ptr<game::ImageRenderable> picture =
      x < cells_.size() && y < cells_[x].size() ? cells_[x][y].lock() : nullptr;
  // Without a picture the node is still turned, but the cell is not locked, as no end action would
  // free it.
  if (!picture) return;
  const std::pair<int32_t, int32_t> key(cell.x, cell.y);
  busy_.insert(key);
  auto turn = std::make_shared<RotateImageController>(
      picture, static_cast<float>(quarter_turns) * pi / 2.0f, rotation_time);
  const CellPointer turned = picture;
  turn->set_on_finished([this, key, turned] {
    // Freed first because settling can return early, and the cell must take clicks again in either
    // case.
    busy_.erase(key);
    settle_turned_cell_(key, turned);
  });
  controllers_.add(std::move(turn));
}

void PipesMiniGameControl::settle_turned_cell_(const std::pair<int32_t, int32_t>& cell,
                                               const CellPointer& turned) {
  // The turn ends on the tile's own picture for its connectors now, upright,
  // as a rebuild shows it: a turned blit of the old picture would stand a
  // pixel or two off the cell. Gone with a rebuild: that drew it afresh.
  const std::shared_ptr<game::ImageRenderable> picture = turned.lock();
  if (!picture) return;
  const pipes::Board& board = owner_->board();
  if (!board.inside({cell.first, cell.second})) return;
  std::shared_ptr<Kovra::MemoryImage> upright =
      owner_->picture(board.node(cell.first, cell.second));
  // Without one the turned picture stays: it still shows the connectors.
  if (!upright) return;
  picture->set_image(std::move(upright));
  // The new picture already shows the turned connectors; leaving the rotation would turn them
  // twice.
  picture->set_rotation(0.0f);
}

std::shared_ptr<game::ImageRenderable> PipesMiniGameControl::cell(int32_t x, int32_t y) const {
  const auto ux = static_cast<size_t>(x);
  const auto uy = static_cast<size_t>(y);
  if (x < 0 || y < 0 || ux >= cells_.size() || uy >= cells_[ux].size()) return nullptr;
  return cells_[ux][uy].lock();
}

std::pair<int32_t, int32_t> PipesMiniGameControl::cell_at(const Point& point) const {
  // No tile has set the size yet, and the division below would be by zero.
  if (cell_size_.width == 0 || cell_size_.height == 0) return {0, 0};
  const Point origin = absolute_position();
  // With the control at (100, 50), offset (10, 20) and 64 x 64 cells, the point (180, 140) lies
  // (70, 70) from the board's corner and gives cell (1, 1), while (105, 60) gives (-1, -1).
  const int64_t x = int64_t{point.x} - origin.x - board_offset_.x;
  const int64_t y = int64_t{point.y} - origin.y - board_offset_.y;
  return {floor_div(x, cell_size_.width), floor_div(y, cell_size_.height)};
}

mobrin::EventInterest PipesMiniGameControl::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.kind() == mobrin::EventKind::select_press ||
                               event.kind() == mobrin::EventKind::context_press);
}

mobrin::EventHandled PipesMiniGameControl::handle_event(mobrin::events::Event& event) {
  if (event.handler() != nullptr) return mobrin::EventHandled(false);
  const mobrin::CursorEvent* cursor = event.as_cursor();
  int32_t quarter_turns = 0;
  if (event.kind() == mobrin::EventKind::select_press)
    quarter_turns = 1;
  else if (event.kind() == mobrin::EventKind::context_press)
    quarter_turns = -1;
  if (cursor == nullptr || quarter_turns == 0 || !contains(cursor->position()))
    return mobrin::EventHandled(false);
  const auto [x, y] = cell_at(cursor->position());
  const pipes::NodePosition cell{x, y};
  if (!owner_->board().is_chain_end(cell)) rotate_cell(quarter_turns, cell);
  // Handled even when nothing turned: on a chain end, on a locked cell, or inside the control but
  // off the board.
  return mobrin::EventHandled(true);
}

void PipesMiniGameControl::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

}  // namespace halvo::orlen_vale
