// The generated garden's mini-games played headless. The scene's start list
// starts the find-the-differences game: three of its five candidates drawn
// on the first board, a second cursor mirroring the player's onto the other
// board, the easel's task title counting the finds. A hint marks one
// difference; a click on a transparent corner finds nothing; the finds by
// clicks on either board remove the elements, play "find_differencies" and
// count in the title; the last closes the game, whose list takes the easel's
// entry and starts the bats. The bats game takes the scene's input: a miss
// does nothing, a hint marks a bat, each bat shot flies into the task panel
// and is taken; the last one gives the scene its input back and completes
// the garden, the scenario's last scene.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_support.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/ShootBatsMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/FindDifferenciesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace content_minigames_3_test {

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using Point = halvo::math::Point2<int>;

// The generated differences: where each lies on the first board (the
// control's corner) and a point of its picture that is drawn.
const std::map<std::string, std::pair<Point, Point>>& Differences() {
  static const std::map<std::string, std::pair<Point, Point>> table = {
      {"diff_sun", {{380, 30}, {20, 20}}},    {"diff_bird", {{200, 60}, {20, 27}}},
      {"diff_flower", {{80, 290}, {20, 16}}}, {"diff_cloud", {{50, 40}, {22, 18}}},
      {"diff_apple", {{280, 190}, {20, 22}}}};
  return table;
}
constexpr Point kSecondBoard{512, 0};

// `at` on the control: the event carries it on the screen.
template <class Event>
void Send(m::Control& control, Point at) {
  const Point corner = control.absolute_position();
  m::Input input;
  input.set_position({corner.x + at.x, corner.y + at.y});
  Event event(input);
  control.handle_event(event);
}

class SampleMiniGames3Play : public content_support::MiniGamesWorld {
 protected:
  SampleMiniGames3Play() : MiniGamesWorld("Halvo77/ContentMiniGames3/quillfern", L"Sorrel") {}

  std::vector<std::string> DrawnDifferences(const ov::FindDifferenciesMiniGameSceneObject& game) {
    std::vector<std::string> names;
    for (size_t i = 0; i < game.spot_count(); ++i)
      if (game.spot_at(i)->is_difference()) names.push_back(game.spot_at(i)->name());
    return names;
  }
  std::wstring EaselTitle() const {
    const auto easel = std::dynamic_pointer_cast<ov::FindDifferenciesSceneObject>(Named("easel"));
    return easel ? easel->task_title() : L"<no easel>";
  }
};

TEST_F(SampleMiniGames3Play, TheDifferencesAndTheBatsArePlayedToTheGardensEnd) {
  ASSERT_NE(Enter(3, "garden"), nullptr);
  const auto boards = Find<ov::FindDifferenciesMiniGameSceneObject>();
  ASSERT_NE(boards, nullptr);
  EXPECT_EQ(boards->name(), "twin_paintings");
  // Built once the scene's pictures are all in: three of the five
  // candidates among the two paintings, by deep level; then it fades in.
  ASSERT_TRUE(StepUntil([&] { return boards->control() && !boards->fade_in(); }));
  EXPECT_EQ(boards->total_count(), 3u);
  ASSERT_EQ(boards->spot_count(), 5u);
  EXPECT_EQ(boards->spot_at(0)->name(), "painting_1");
  EXPECT_EQ(boards->spot_at(1)->name(), "painting_2");
  const std::vector<std::string> drawn = DrawnDifferences(*boards);
  ASSERT_EQ(drawn.size(), 3u);
  for (const auto& name : drawn) EXPECT_EQ(Differences().count(name), 1u) << name;
  const auto control = boards->control();
  EXPECT_TRUE(control->is_visible());
  EXPECT_EQ(BlockCount(), 1);
  EXPECT_NE(EaselTitle().find(L"0 of 3"), std::wstring::npos);

  // The second cursor: the player's cursor on the first board shows on the
  // second, the middle pixel of its ring on the mirrored point.
  ASSERT_NE(control->second_cursor(), nullptr);
  {
    m::Input input;
    const Point corner = control->absolute_position();
    input.set_position({corner.x + 100, corner.y + 100});
    m::PositionEvent move(input, {0, 0});
    control->handle_event(move);
    ASSERT_NE(ov::render_control_to_image(*control), nullptr);
    EXPECT_TRUE(control->second_cursor()->is_visible());
    const auto& ring = control->second_cursor()->image();
    ASSERT_NE(ring, nullptr);
    const Point place = control->second_cursor()->position();
    EXPECT_EQ((Point{place.x + ring->GetWidth() / 2, place.y + ring->GetHeight() / 2}),
              (Point{100 + 512, 100}));
  }

  // One hint: a marker on a drawn difference, for the direct price.
  EXPECT_FLOAT_EQ(boards->give_hint(), boards->hint_price());
  EXPECT_GT(boards->hint_price(), 0.0f);
  EXPECT_EQ(boards->hint_marker_count(), 1u);

  // A transparent corner of a difference lies over the painting: no find.
  {
    const auto& [at, opaque] = Differences().at(drawn[0]);
    Send<m::SelectPressEvent>(*control, {at.x + 1, at.y + 1});
    Step();
    EXPECT_EQ(boards->found_count(), 0u);
    EXPECT_EQ(Played("find_differencies"), 0);
  }

  // The finds: the first two on the first board, the last at the same place
  // on the second. Each removes the element and counts in the title.
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(drawn[i]);
    const auto& [at, opaque] = Differences().at(drawn[i]);
    const Point shift = i + 1 < drawn.size() ? Point{0, 0} : kSecondBoard;
    Send<m::SelectPressEvent>(*control, {shift.x + at.x + opaque.x, shift.y + at.y + opaque.y});
    Step();
    EXPECT_EQ(boards->found_count(), i + 1);
    EXPECT_EQ(Played("find_differencies"), static_cast<int>(i + 1));
    EXPECT_EQ(DrawnDifferences(*boards).size(), drawn.size() - i - 1);
    if (i + 1 < drawn.size()) {
      EXPECT_NE(EaselTitle().find(std::to_wstring(i + 1) + L" of 3"), std::wstring::npos);
    }
  }

  // The last find closes the game over 2 s; its list takes the easel's
  // entry and then starts the bats, once the game has given the clicks back.
  EXPECT_TRUE(boards->complete());
  ASSERT_TRUE(StepUntil([&] { return Find<ov::ShootBatsMiniGameSceneObject>() != nullptr; }));
  EXPECT_EQ(Find<ov::FindDifferenciesMiniGameSceneObject>(), nullptr);
  EXPECT_TRUE(game->has_global_mark("paintings_matched"));
  const auto bats = Find<ov::ShootBatsMiniGameSceneObject>();
  EXPECT_EQ(bats->name(), "night_bats");
  EXPECT_EQ(bats->bats(), (std::set<std::string>{"bat_1", "bat_2", "bat_3"}));
  // The bats game is the scene's input handler now; the scene's own waits,
  // with no block left over from the differences.
  ASSERT_NE(bats->scene_input_handler(), nullptr);
  EXPECT_EQ(bats->scene_input_handler()->block_count(), 0);
  EXPECT_EQ(ov::find_scene_input_handler(*game->current_scene()), nullptr);
  const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(StepUntil([&] { return list->task_item_count() == 3; }));
  Steps(20);

  // Every bat shown, flying in its 3D animation.
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> flock;
  for (const char* name : {"bat_1", "bat_2", "bat_3"}) {
    auto bat = std::dynamic_pointer_cast<ov::ItemByNameSceneObject>(Named(name));
    ASSERT_NE(bat, nullptr) << name;
    EXPECT_TRUE(bat->is_visible()) << name;
    EXPECT_NE(std::dynamic_pointer_cast<ov::Animation3dSceneObjectRenderable>(bat->renderable()),
              nullptr)
        << name;
    flock.push_back(bat);
  }

  // A miss beside every bat does nothing.
  bats->set_cursor_position({20, 700});
  bats->select_press();
  bats->select_release();
  Step();
  EXPECT_EQ(bats->bats().size(), 3u);
  EXPECT_TRUE(bats->flights().empty());

  // A hint on a bat: a marker, for the direct price.
  const auto battery = ov::find_hint_game_object(*game);
  ASSERT_NE(battery, nullptr);
  EXPECT_FLOAT_EQ(bats->hint(flock[0]), battery->direct_hint_price());

  // Each bat shot where its animation is drawn: it hides, flies into its
  // cell of the panel and is taken.
  for (const auto& bat : flock) {
    SCOPED_TRACE(bat->name());
    const Point origin = bat->position();
    bool shot = false;
    for (int y = -8; y < 56 && !shot; y += 3)
      for (int x = -8; x < 72 && !shot; x += 3) {
        bats->set_cursor_position({origin.x + x, origin.y + y});
        bats->select_press();
        bats->select_release();
        shot = bats->bats().count(bat->name()) == 0;
      }
    ASSERT_TRUE(shot);
    EXPECT_FALSE(bat->is_visible());
    // Its entry goes from the task list once the flight (to the entry's
    // cell, when the panel shows one) has ended.
    const auto listed = [&] {
      for (size_t i = 0; i < list->task_item_count(); ++i)
        if (list->task_item_at(i) == bat) return true;
      return false;
    };
    ASSERT_TRUE(StepUntil([&] { return bats->flights().empty() && !listed(); }));
  }

  // The last take: the bats game leaves and the scene has its input back,
  // taking clicks; the garden completes and with it the scenario.
  bool input_back = false;
  ASSERT_TRUE(StepUntil([&] {
    const auto& scene = game->current_scene();
    if (!scene) return true;
    if (!input_back && Find<ov::ShootBatsMiniGameSceneObject>() == nullptr) {
      const auto handler = ov::find_scene_input_handler(*scene);
      input_back = handler && handler->block_count() == 0;
      return true;
    }
    return false;
  }));
  EXPECT_TRUE(input_back);
  ASSERT_TRUE(StepUntil([&] { return game->scene_index() == -1; }));
}

}  // namespace

}  // namespace content_minigames_3_test
