/*
 * Shows the two boards of a find-the-differences game, turns clicks into found spots and mirrors
 * the cursor from one board onto the other. The constructor binds the boards to their properties
 * and puts the spots' pictures and the second cursor into shared layers. Position events only
 * record where the cursor is; on_draw works out the mirrored place from that just before drawing
 * the layers. A press goes through click_, which searches the spots and reports a found difference
 * to the game object as its last act.
 */
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "framework/display/DDImage.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace mobrin = halvo::mobrin;
namespace game = halvo::mobrin_game;

namespace {

using Point = mobrin::Control::Point;

// point - from + to, held to the int range: positions come from events and
// live-edited properties, so any sum must stay defined.
Point moved(const Point& point, const Point& from, const Point& to) {
  // The sum of three ints always fits in 64 bits, so only the result needs holding. Point x 530
  // from 500 to 100 gives 130; 2147483647 from -10 to 0 would be 2147483657 and is held at
  // 2147483647.
  auto held = [](int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
  };
  return Point(held(int64_t{point.x} - from.x + to.x), held(int64_t{point.y} - from.y + to.y));
}

// left <= x < left + width and top <= y < top + height, without overflow.
bool board_contains(const mobrin::BasicSpot& board, const mobrin::Control::Point& point) {
  // A board of zero width or height contains no point, so an unconfigured board neither catches a
  // click nor mirrors the cursor.
  const auto position = board.position();
  const auto size = board.dimensions();
  const int64_t x = int64_t{point.x} - position.x;
  const int64_t y = int64_t{point.y} - position.y;
  return x >= 0 && y >= 0 && x < size.width && y < size.height;
}

// The board holders would store 50 x 50 for a missing size; an unconfigured
// board must stay the empty rectangle, so its defaults go in first.
std::unique_ptr<mobrin::PropertySpotHolder> bind_board(mobrin::BasicSpot& board,
                                                       mobrin::Control& owner,
                                                       const std::string& path,
                                                       const std::string& manager) {
  {
    // The inner scope ends this holder before the spot holder binds the same path.
    mobrin::MobrinPropertyHolder defaults(path, manager);
    defaults.get_point("position", board.position());
    defaults.get_dimensions("dimensions", board.dimensions());
  }
  return std::make_unique<mobrin::PropertySpotHolder>(&board, &owner, path, manager, false);
}

}  // namespace

// Keeps a plain pointer to the game, which therefore has to outlive the control's use of it.
FindDifferenciesMiniGameControl::FindDifferenciesMiniGameControl(
    FindDifferenciesMiniGameSceneObject& game)
    : game_(&game),
      first_board_(std::make_unique<mobrin::BasicSpot>()),
      second_board_(std::make_unique<mobrin::BasicSpot>()) {
  const Dimensions client = game_window_size();
  const std::string path = game.config_path();
  const std::string manager = game.manager_id();
  control_holder_ =
      std::make_unique<mobrin::PropertyControlHolder>(this, path, Point(0, 0), client, manager);
  first_board_holder_ = bind_board(*first_board_, *this, path + "/first_board", manager);
  second_board_holder_ = bind_board(*second_board_, *this, path + "/second_board", manager);
  control_holder_->get_vector("second_cursor_offset", {0, 0},
                              halvo::properties::make_value_updater(&second_cursor_offset_));

  // Pictures go in by spot index, the order that click_ walks backwards. The layers share them
  // with the spots and take only those present now.
  for (size_t i = 0; i < game.spot_count(); ++i) {
    const std::shared_ptr<FindDifferenciesSpotSceneObject> spot = game.spot_at(i);
    if (spot && spot->renderable()) layers_.add(spot->renderable(), 0);
  }

  const auto* scene = game.scene();
  const std::shared_ptr<game::GameResources> resources =
      scene ? game_resources_of(*scene) : nullptr;
  std::shared_ptr<Kovra::DDImage> cursor_image =
      resources ? resources->image("cursors/find_differencies_second_cursor") : nullptr;
  // Without the image second_cursor_ stays null, and on_draw then skips the mirroring altogether.
  if (cursor_image) {
    second_cursor_ = std::make_shared<game::ImageRenderable>(std::move(cursor_image), 0);
    layers_.add(second_cursor_, 1);
  }
}

FindDifferenciesMiniGameControl::~FindDifferenciesMiniGameControl() {
  // The holders' updaters write into this control: they go before it.
  second_board_holder_.reset();
  // The boards are still alive here, as members are destroyed only after this body has run.
  first_board_holder_.reset();
  control_holder_.reset();
}

void FindDifferenciesMiniGameControl::update_layers(float seconds) { layers_.update(seconds); }

mobrin::EventInterest FindDifferenciesMiniGameControl::accepts_event(const mobrin::events::Event&) {
  return mobrin::EventInterest(true);
}

mobrin::EventHandled FindDifferenciesMiniGameControl::handle_event(mobrin::events::Event& event) {
  const mobrin::CursorEvent* cursor = event.as_cursor();
  if (cursor != nullptr) {
    if (event.kind() == mobrin::EventKind::position) {
      // Stored relative to the control's corner, the frame in which the boards are placed.
      cursor_ = moved(cursor->position(), absolute_position(), Point(0, 0));
      // An event that already has a handler belongs to something else, so the mirrored cursor is
      // hidden while that lasts.
      cursor_taken_ = event.handler() != nullptr;
      cursor_known_ = true;
    } else if (event.kind() == mobrin::EventKind::select_press && event.handler() == nullptr) {
      // Passed on unconverted, because click_ subtracts the control's corner itself.
      click_(cursor->position());
    }
  }
  return mobrin::EventHandled(true);
}

void FindDifferenciesMiniGameControl::click_(const Point& position) {
  Point d = moved(position, absolute_position(), Point(0, 0));
  if (board_contains(*second_board_, d)) d = moved(d, second_board_->position(), Point(0, 0));
  // From the top of the picture down: the first opaque pixel decides.
  for (size_t i = game_->spot_count(); i-- > 0;) {
    // Held while the game reacts: finding it takes the spot out of the game.
    const std::shared_ptr<FindDifferenciesSpotSceneObject> spot = game_->spot_at(i);
    if (!spot) continue;
    const std::shared_ptr<FindDifferenciesImageRenderable> picture = spot->renderable();
    if (!picture || !picture->image()) continue;
    const Point p = moved(d, picture->position(), Point(0, 0));
    // A transparent pixel, or a point off this picture, lets the click fall through to the spot
    // below.
    if (!game::image_opaque_at(*picture->image(), p)) continue;
    // An opaque picture that is no difference still ends the search: it covers whatever lies under
    // it, and nothing is reported.
    if (spot->is_difference()) {
      if (const OrlenValeScene* scene = game_->game_scene())
        play_scene_sound("find_differencies", *scene);
      // A local copy keeps the name valid whatever the find does to the spot.
      const std::string name = spot->name();
      // Last: what the find sets off may release this control.
      game_->difference_found(name);
    }
    // Leaves without touching a member, since the control may be gone after a find.
    return;
  }
}

void FindDifferenciesMiniGameControl::on_draw(Kovra::Graphics& graphics) {
  if (second_cursor_) {
    // Until the first position event cursor_ holds no real place, so nothing is mirrored yet.
    bool hidden = cursor_taken_ || !cursor_known_;
    Point c(0, 0);
    const Point first = first_board_->position();
    const Point second = second_board_->position();
    // Overlapping boards: the first one wins.
    if (board_contains(*first_board_, cursor_)) {
      // Keeps the cursor's offset within its board: with boards at (100, 50) and (500, 50), a
      // cursor at (130, 80) is mirrored to (530, 80).
      c = moved(cursor_, first, second);
    } else if (board_contains(*second_board_, cursor_)) {
      c = moved(cursor_, second, first);
    } else {
      hidden = true;
    }
    if (hidden) {
      second_cursor_->hide();
    } else {
      // The configured offset is added last and is the same for both directions; (-4, 0) would
      // turn (530, 80) into (526, 80).
      second_cursor_->set_position(
          moved(c, Point(0, 0), Point(second_cursor_offset_.x, second_cursor_offset_.y)));
      second_cursor_->set_visible(true);
    }
  }
  // Drawn after the cursor is placed, so the mirrored cursor does not lag a frame behind.
  layers_.draw(graphics);
}

}  // namespace halvo::orlen_vale
