// The generated observatory's mini-games played headless. The scene's start
// list starts the star sky: it fades in over the whole screen, takes the
// scene's clicks, answers one hint with the figure's lines, and is drawn to
// its end by clicks at the stars (a selected star, then its neighbour in a
// figure); each finished figure turns its lines to the done colour and swaps
// its thumbnail for the "_complete" one; the closing list runs and the
// scene's clicks come back. Then the chart desk starts the shyup: a chart on
// the meter shows its number, a press beside the board leaves the puzzle,
// the desk resumes it as it was left, and the charts on their own slots
// solve it, which takes the scene's find and moves the scenario on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_support.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using Point = halvo::math::Point2<int>;

template <class Event>
void Send(m::Control& control, Point at) {
  m::Input input;
  input.set_position(at);
  Event event(input);
  control.handle_event(event);
}

// Pixels of the control's own picture in the box (x0, y0)-(x1, y1) whose
// red, green and blue pass the test.
template <class Test>
size_t CountInBox(m::Control& control, int x0, int y0, int x1, int y1, Test test) {
  const auto image = ov::render_control_to_image(control);
  if (!image || !image->GetBits()) return 0;
  size_t count = 0;
  const uint32_t* bits = image->GetBits();
  for (int y = std::max(0, y0); y < std::min(y1, image->GetHeight()); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, image->GetWidth()); ++x) {
      const uint32_t pixel = bits[y * image->GetWidth() + x];
      if (test((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)) ++count;
    }
  return count;
}
// In a warm colour, as the done lines are over the sky (open lines are blue,
// stars white).
size_t CountWarm(m::Control& control, int x0, int y0, int x1, int y1) {
  return CountInBox(control, x0, y0, x1, y1, [](int r, int g, int b) {
    return r > 90 && r < 245 && r > b + 30 && g > b + 10;
  });
}
// In a blue of the open lines.
size_t CountOpen(m::Control& control, int x0, int y0, int x1, int y1) {
  return CountInBox(control, x0, y0, x1, y1,
                    [](int r, int g, int b) { return r > 90 && b > r + 40 && g > r + 10; });
}
// The boxes of the generated figures.
constexpr int kLyre[4] = {290, 200, 400, 420};
constexpr int kCrown[4] = {590, 170, 880, 280};

// The thumbnail shows the finished figure's picture: its plate is the
// generated "_complete" one's blue, not the open one's dark.
bool IsCompleteThumb(const ov::DelayLoadSimpleImageRenderable& thumb) {
  const auto& image = thumb.image();
  if (!image || !image->GetBits() || image->GetWidth() < 8) return false;
  const uint32_t plate = image->GetBits()[5 * image->GetWidth() + 5];
  return ((plate >> 16) & 0xFF) == 70 && ((plate >> 8) & 0xFF) == 90 && (plate & 0xFF) == 140;
}

class SampleMiniGames2Play : public content_support::MiniGamesWorld {
 protected:
  SampleMiniGames2Play() : MiniGamesWorld("Halvo77/ContentMiniGames2/quillfern", L"Sorrel") {}

  // The observatory entered: its start list started the star sky, which has
  // faded in and takes the scene's clicks.
  std::shared_ptr<ov::StarSkyMiniGameSceneObject> EnterSky() {
    if (!Enter(2, "observatory")) return nullptr;
    const auto sky = Find<ov::StarSkyMiniGameSceneObject>();
    if (!sky) {
      ADD_FAILURE() << "the observatory's start list started no star sky";
      return nullptr;
    }
    if (!StepUntil([&] { return sky->control() && !sky->fade_in(); })) {
      ADD_FAILURE() << "the star sky did not fade in";
      return nullptr;
    }
    return sky;
  }

  // A select press at the star's middle on the screen, then one update.
  void ClickStar(ov::StarSkyMiniGameSceneObject& sky, const std::string& name) {
    const auto star = sky.find_star(name);
    ASSERT_NE(star, nullptr) << name;
    const Point at = sky.control()->absolute_position();
    Send<m::SelectPressEvent>(*sky.control(),
                              {at.x + star->position().x + star->dimensions().width / 2,
                               at.y + star->position().y + star->dimensions().height / 2});
    Step();
  }

  // Every figure joined star after star in its list's order: the first
  // click selects, each later one links to the selected star. The closing
  // list runs once the last figure's animations have ended, and the sky
  // leaves, giving the scene's clicks back.
  void JoinEveryFigure(ov::StarSkyMiniGameSceneObject& sky) {
    // Kept here: the closing sky lets its control go.
    const auto control = sky.control();
    ASSERT_NE(control, nullptr);
    for (size_t c = 0; c < sky.constellation_count(); ++c) {
      const auto& figure = sky.constellation_at(c);
      SCOPED_TRACE(figure.name());
      const auto thumb_before = control->thumb(figure.name());
      for (size_t s = 0; s < figure.star_count(); ++s) {
        ASSERT_NO_FATAL_FAILURE(ClickStar(sky, figure.star_at(s)));
        EXPECT_EQ(control->active_star(), sky.find_star(figure.star_at(s)));
        if (s > 0) {
          EXPECT_TRUE(figure.has_link(figure.star_at(s - 1), figure.star_at(s)));
        }
        // The line grows over 0.5 s before the next click.
        Steps(60);
      }
      EXPECT_TRUE(figure.is_complete());
      // The figure's turn to the done colour and its thumbnail's swap take 1 s.
      Steps(110);
      const auto thumb = control->thumb(figure.name());
      EXPECT_NE(thumb, thumb_before);
      EXPECT_TRUE(IsCompleteThumb(*thumb));
      // The first figure done while the sky stays: its lines in the done
      // colour (seen once the selection's highlight has gone).
      if (c == 0) {
        Send<m::SelectPressEvent>(*control, {40, 40});
        Steps(40);
        EXPECT_GT(CountWarm(*control, kCrown[0], kCrown[1], kCrown[2], kCrown[3]), 20u);
      }
    }
  }
};

TEST_F(SampleMiniGames2Play, TheStarSkyIsDrawnToItsEndByClicksWithOneHint) {
  const auto sky = EnterSky();
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->name(), "night_sky");
  EXPECT_EQ(BlockCount(), 1);
  // The stars of the folder, the figures of their types in the name order.
  ASSERT_EQ(sky->star_count(), 7u);
  ASSERT_EQ(sky->constellation_count(), 2u);
  EXPECT_EQ(sky->constellation_at(0).name(), "crown");
  EXPECT_EQ(sky->constellation_at(1).name(), "lyre");
  EXPECT_EQ(sky->constellation_at(1).star_count(), 3u);
  const auto lyre_2 = sky->find_star("lyre_2");
  ASSERT_NE(lyre_2, nullptr);
  EXPECT_EQ(lyre_2->position(), (Point{360, 290}));
  EXPECT_EQ(lyre_2->dimensions().width, 20);
  const auto control = sky->control();
  ASSERT_TRUE(control->is_visible());
  Steps(2);
  EXPECT_FALSE(IsCompleteThumb(*control->thumb("lyre")));
  EXPECT_EQ(CountWarm(*control, kCrown[0], kCrown[1], kCrown[2], kCrown[3]), 0u);
  EXPECT_EQ(CountOpen(*control, kLyre[0], kLyre[1], kLyre[2], kLyre[3]), 0u);

  // One hint: the whole figure of an unfinished constellation, faded in
  // and out, for the battery's price of a direct hint.
  EXPECT_FLOAT_EQ(sky->give_hint(), sky->hint_price());
  EXPECT_GT(sky->hint_price(), 0.0f);
  EXPECT_EQ(control->hint_group_count(), 1u);
  EXPECT_FALSE(control->is_idle());
  ASSERT_TRUE(StepUntil([&] { return control->hint_group_count() == 0; }));

  // A click on empty sky selects nothing; the lyre's first link is drawn in
  // the open colour.
  Send<m::SelectPressEvent>(*control, {40, 40});
  Step();
  EXPECT_EQ(control->active_star(), nullptr);
  ClickStar(*sky, "lyre_1");
  ClickStar(*sky, "lyre_2");
  Steps(60);
  EXPECT_TRUE(sky->constellation_at(1).has_link("lyre_1", "lyre_2"));
  EXPECT_GT(CountOpen(*control, kLyre[0], kLyre[1], kLyre[2], kLyre[3]), 10u);
  // lyre_1 to lyre_3 is no pair of the figure.
  ClickStar(*sky, "lyre_1");
  ClickStar(*sky, "lyre_3");
  EXPECT_FALSE(sky->constellation_at(1).has_link("lyre_1", "lyre_3"));
  Send<m::SelectPressEvent>(*control, {40, 40});
  Step();

  JoinEveryFigure(*sky);
  ASSERT_TRUE(StepUntil([&] { return Find<ov::StarSkyMiniGameSceneObject>() == nullptr; }));
  EXPECT_TRUE(game->has_global_mark("stars_joined"));
  EXPECT_TRUE(sky->complete());
  EXPECT_EQ(BlockCount(), 0);
  EXPECT_EQ(sky->control(), nullptr);
}

TEST_F(SampleMiniGames2Play, TheShyupIsLeftOnceResumedAndSolved) {
  const auto sky = EnterSky();
  ASSERT_NE(sky, nullptr);
  ASSERT_NO_FATAL_FAILURE(JoinEveryFigure(*sky));
  ASSERT_TRUE(StepUntil([&] { return Find<ov::StarSkyMiniGameSceneObject>() == nullptr; }));
  ASSERT_EQ(BlockCount(), 0);
  const auto find = Named("star_chart");
  ASSERT_NE(find, nullptr);
  EXPECT_FALSE(find->is_visible());

  // The desk starts the puzzle: it fades in over 1 s and takes the clicks.
  Click("chart_desk");
  const auto shyup = Find<ov::ShyupMiniGameSceneObject>();
  ASSERT_NE(shyup, nullptr);
  EXPECT_EQ(shyup->config_name(), "star_chart_puzzle");
  ASSERT_NE(shyup->fade_in(), nullptr);
  int fading = 0;
  ASSERT_TRUE(StepUntil([&] {
    ++fading;
    return shyup->fade_in() == nullptr;
  }));
  EXPECT_NEAR(fading * kDt, 1.0f, 0.1f);
  EXPECT_EQ(BlockCount(), 1);
  ASSERT_EQ(shyup->item_count(), 3u);
  const std::vector<uint32_t> values = {3, 7, 12};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shyup->item(i).value(), values[i]);
    EXPECT_EQ(shyup->item(i).path(),
              "root/scenes/observatory/mini_games/star_chart_puzzle/game/item_" +
                  std::to_string(i + 1));
    EXPECT_FALSE(shyup->item(i).placed());
  }

  // A drag from the item's middle: the picture follows the cursor, the
  // release drops it where the picture lies.
  const auto drag = [&](size_t index, Point target) {
    const auto control = shyup->control();
    const Point origin = control->absolute_position();
    const Point from = shyup->item(index).position();
    const Point grab{origin.x + from.x + 32, origin.y + from.y + 32};
    const Point drop{origin.x + target.x + 32, origin.y + target.y + 32};
    Send<m::SelectPressEvent>(*control, grab);
    m::Input input;
    input.set_position(drop);
    m::PositionEvent move(input, {drop.x - grab.x, drop.y - grab.y});
    control->handle_event(move);
    Send<m::SelectReleaseEvent>(*control, drop);
    Step();
  };
  const auto meter = [&] {
    return shyup->control()->game_field().meter_text().text_spot()->text();
  };

  // The chart of 7 on the meter: the meter shows its number.
  EXPECT_EQ(meter(), L"");
  drag(1, shyup->control()->meter_position());
  EXPECT_EQ(shyup->item(1).position(), shyup->control()->meter_position());
  Step();
  EXPECT_EQ(meter(), L"7");
  // The chart of 3 on its own slot.
  drag(0, shyup->control()->slot_position(*shyup->control()->items()[0]));
  EXPECT_TRUE(shyup->item(0).placed());

  // A press beside the board leaves the puzzle: a 0.5 s fade, then the
  // scene keeps it hidden and has its clicks back.
  Send<m::SelectPressEvent>(*shyup->control(), {8, 8});
  Step();
  EXPECT_TRUE(shyup->left());
  ASSERT_TRUE(StepUntil([&] { return Find<ov::ShyupMiniGameSceneObject>() == nullptr; }));
  EXPECT_EQ(game->current_scene()->hidden_mini_games().count("star_chart_puzzle"), 1u);
  EXPECT_EQ(BlockCount(), 0);
  EXPECT_FALSE(game->has_global_mark("charts_sorted"));

  // The desk again: the same puzzle, as it was left, fading in.
  Click("chart_desk");
  ASSERT_EQ(Find<ov::ShyupMiniGameSceneObject>(), shyup);
  EXPECT_TRUE(game->current_scene()->hidden_mini_games().empty());
  ASSERT_NE(shyup->fade_in(), nullptr);
  EXPECT_FALSE(shyup->left());
  ASSERT_TRUE(StepUntil([&] { return shyup->fade_in() == nullptr; }));
  EXPECT_EQ(BlockCount(), 1);
  EXPECT_TRUE(shyup->item(0).placed());
  EXPECT_EQ(shyup->item(1).position(), shyup->control()->meter_position());
  EXPECT_EQ(meter(), L"7");

  // The other two charts on their own slots solve it: the closing list runs
  // once, the board fades out over 2 s and the game leaves; the scene's one
  // find is taken, which completes the observatory.
  drag(1, shyup->control()->slot_position(*shyup->control()->items()[1]));
  EXPECT_EQ(meter(), L"");
  EXPECT_FALSE(shyup->all_placed());
  drag(2, shyup->control()->slot_position(*shyup->control()->items()[2]));
  EXPECT_TRUE(shyup->all_placed());
  EXPECT_TRUE(game->has_global_mark("charts_sorted"));
  ASSERT_NE(shyup->completion_fade(), nullptr);
  fading = 0;
  ASSERT_TRUE(StepUntil([&] {
    ++fading;
    return shyup->finished();
  }));
  EXPECT_NEAR(fading * kDt, 2.0f, 0.1f);
  ASSERT_TRUE(StepUntil([&] {
    const auto& scene = game->current_scene();
    return scene && scene->name() == "garden";
  }));
  EXPECT_EQ(game->scene_index(), 3);
}

}  // namespace
