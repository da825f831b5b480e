// The generated game as a person sees it, drawn and compared pixel by
// pixel: the easel's entry on the task panel counts the differences found;
// the hint's ring of stars around any difference of the garden clears the
// interface bar and the task panel; the code pad's success message leaves
// its display readable; the hint battery on the interface bar is framed as a
// battery. And a click: the first click on the floppy disk after the ring is
// taken from the chest takes the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/content_minigames_support.h"
#include "content/content_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/utils/ImageHitTest.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameControl.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesMiniGameSceneObject.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesSpotSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/LanternSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
using Point = halvo::math::Point2<int>;

// The generated interface bar along the top edge and the task panel's top.
constexpr int kBarHeight = 36;
constexpr int kTaskPanelTop = 688;

using Pixels = std::vector<uint32_t>;

Pixels Copy(Kovra::MemoryImage& image) {
  const uint32_t* bits = image.GetBits();
  return Pixels(bits, bits + static_cast<size_t>(image.GetWidth()) * image.GetHeight());
}

// The pixels of rows [top, bottom) of an image of the width, in order.
Pixels Rows(const Pixels& pixels, int width, int top, int bottom) {
  return Pixels(pixels.begin() + static_cast<ptrdiff_t>(top) * width,
                pixels.begin() + static_cast<ptrdiff_t>(bottom) * width);
}

class SampleSeen : public content_support::MiniGamesWorld {
 protected:
  SampleSeen() : MiniGamesWorld("Halvo77/ContentSeen/quillfern", L"Linnet") {}

  void SetUp() override {
    MiniGamesWorld::SetUp();
    if (HasFatalFailure()) return;
    screen = std::make_unique<Kovra::MemoryImage>();
    screen->Create(1024, 768);
    screen->ClearPixels();
    canvas = std::make_unique<Kovra::Graphics>(screen.get());
  }
  // The screen goes before the world its images were made in.
  void TearDown() override {
    canvas.reset();
    screen.reset();
    MiniGamesWorld::TearDown();
  }

  // The task panel drawn every update on a clear screen, as the game screen
  // draws it (the panel lays its names out as it draws).
  void Draw() override {
    if (!game || !game->current_scene()) return;
    const auto list = Find<ov::NecessaryObjectsByNameSceneObject>();
    if (!list || !list->task_panel()) return;
    screen->ClearPixels();
    list->task_panel()->on_draw(*canvas);
  }

  // A point of the spot's picture that is drawn, on the screen.
  static std::optional<Point> OnScreen(const ov::FindDifferenciesMiniGameSceneObject& boards,
                                       const ov::FindDifferenciesSpotSceneObject& spot) {
    const auto& picture = spot.renderable();
    if (!picture || !picture->image()) return std::nullopt;
    auto& image = *picture->image();
    const Point corner = boards.control()->absolute_position();
    for (int y = image.GetHeight() / 2; y < image.GetHeight(); ++y)
      for (int x = image.GetWidth() / 2; x < image.GetWidth(); ++x)
        if (halvo::mobrin_game::image_opaque_at(image, {x, y}))
          return Point{corner.x + picture->position().x + x, corner.y + picture->position().y + y};
    return std::nullopt;
  }

  std::vector<std::shared_ptr<ov::FindDifferenciesSpotSceneObject>> Drawn(
      const ov::FindDifferenciesMiniGameSceneObject& boards) const {
    std::vector<std::shared_ptr<ov::FindDifferenciesSpotSceneObject>> drawn;
    for (size_t i = 0; i < boards.spot_count(); ++i)
      if (boards.spot_at(i)->is_difference()) drawn.push_back(boards.spot_at(i));
    return drawn;
  }

  // The garden entered, its paintings faded in.
  std::shared_ptr<ov::FindDifferenciesMiniGameSceneObject> Paintings() {
    if (!Enter(3, "garden")) return nullptr;
    const auto boards = Find<ov::FindDifferenciesMiniGameSceneObject>();
    if (!boards || !StepUntil([&] { return boards->control() && !boards->fade_in(); })) {
      ADD_FAILURE() << "the paintings did not come";
      return nullptr;
    }
    return boards;
  }

  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> CloseUp(const std::string& object) {
    const auto& scene = game->current_scene();
    const auto& open = scene->zoom_objects_manager().zoomed_objects();
    const auto found = open.find(ov::scene_object_key(scene->name(), "", object));
    return found == open.end() ? nullptr : found->second;
  }

  std::unique_ptr<Kovra::MemoryImage> screen;
  std::unique_ptr<Kovra::Graphics> canvas;
};

TEST_F(SampleSeen, TheEaselsEntryOnThePanelCountsEachFind) {
  const auto boards = Paintings();
  ASSERT_NE(boards, nullptr);
  // The names slid into their places.
  Steps(300);
  std::vector<Pixels> shown{Copy(*screen)};
  ASSERT_NE(shown.back(), Pixels(shown.back().size(), 0u)) << "no name drawn";

  const auto drawn = Drawn(*boards);
  ASSERT_EQ(drawn.size(), 3u);
  for (size_t i = 0; i + 1 < drawn.size(); ++i) {
    SCOPED_TRACE(drawn[i]->name());
    const auto at = OnScreen(*boards, *drawn[i]);
    ASSERT_TRUE(at.has_value());
    m::Input input;
    input.set_position(*at);
    m::SelectPressEvent press(input);
    boards->control()->handle_event(press);
    Step();
    ASSERT_EQ(boards->found_count(), i + 1);
    Steps(300);
    // "Paintings: 1 of 3", then "2 of 3": each drawn apart from every
    // earlier count.
    shown.push_back(Copy(*screen));
    for (size_t k = 0; k + 1 < shown.size(); ++k)
      EXPECT_NE(shown.back(), shown[k]) << "the panel still shows the count after " << k
                                        << " finds";
  }
}

TEST_F(SampleSeen, TheHintsRingAroundEveryDifferenceClearsTheBarAndThePanel) {
  const auto boards = Paintings();
  ASSERT_NE(boards, nullptr);
  for (const auto& spot : Drawn(*boards)) {
    SCOPED_TRACE(spot->name());
    for (int tries = 0; tries < 200 && !boards->hint_marker(spot->name()); ++tries)
      boards->give_hint();
    const auto marker = boards->hint_marker(spot->name());
    ASSERT_NE(marker, nullptr);
    marker->update(3.0f);  // past its fade-in
    auto ring = std::make_unique<Kovra::MemoryImage>();
    ring->Create(1024, 768);
    ring->ClearPixels();
    {
      Kovra::Graphics graphics(ring.get());
      marker->draw_if_visible(graphics);
    }
    const Pixels pixels = Copy(*ring);
    const auto stars = [&](int top, int bottom) {
      const Pixels rows = Rows(pixels, 1024, top, bottom);
      return std::count_if(rows.begin(), rows.end(), [](uint32_t p) { return (p >> 24) != 0; });
    };
    EXPECT_GT(stars(kBarHeight, kTaskPanelTop), 0);
    EXPECT_EQ(stars(0, kBarHeight), 0) << "stars under the interface bar";
    EXPECT_EQ(stars(kTaskPanelTop, 768), 0) << "stars under the task panel";
    // Around the difference as it shows.
    const Point centre{marker->position().x, marker->position().y};
    const auto at = OnScreen(*boards, *spot);
    ASSERT_TRUE(at.has_value());
    EXPECT_LE(std::abs(centre.x - at->x), 40);
    EXPECT_LE(std::abs(centre.y - at->y), 40);
  }
}

TEST_F(SampleSeen, TheCodePadsSuccessMessageLeavesItsDisplayReadable) {
  ASSERT_NE(Enter(1, "cellar"), nullptr);
  Click("computer");
  const auto close_up = CloseUp("computer_close_up");
  ASSERT_NE(close_up, nullptr);
  auto* pad = dynamic_cast<ov::EnterQuestPasswordControl*>(close_up->frame->content().get());
  ASSERT_NE(pad, nullptr);
  for (const int digit : {5, 8, 2, 7, 4})
    pad->number_button(static_cast<size_t>(digit)).set_selected(true);
  const auto typed = ov::render_control_to_image(*pad);
  ASSERT_NE(typed, nullptr);
  pad->submit_button().set_selected(true);
  ASSERT_NE(pad->print_done_message(), nullptr);
  const auto done = ov::render_control_to_image(*pad);
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(done->GetWidth(), typed->GetWidth());
  // The title and the display with the code (the pad's top 100 rows) are
  // drawn as they were; the message shows below them.
  const int width = typed->GetWidth();
  EXPECT_EQ(Rows(Copy(*done), width, 0, 100), Rows(Copy(*typed), width, 0, 100));
  EXPECT_NE(Copy(*done), Copy(*typed));
}

TEST_F(SampleSeen, TheHintBatteryIsFramedAsABatteryOnTheBar) {
  // The bar's picture around the indicator's box is lighter than the
  // indicator's grey, which is lighter than its cells.
  auto bar = ImageLib::GetImage("data/gui/interface/background", false);
  ASSERT_NE(bar, nullptr);
  const auto luminance = [&](int x, int y) {
    const uint32_t p = bar->bits[y * bar->width + x];
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
  };
  // The indicator as the generated layout places it: 32 x 12 at (90, 12).
  const int x = 90, y = 12, w = 32, h = 12;
  constexpr int kGrey = (135 * 30 + 136 * 59 + 121 * 11) / 100;
  for (int i = x - 2; i < x + w + 2; ++i) {
    EXPECT_GT(luminance(i, y - 2), kGrey + 60) << i;
    EXPECT_GT(luminance(i, y + h + 1), kGrey + 60) << i;
  }
  for (int j = y - 2; j < y + h + 2; ++j) {
    EXPECT_GT(luminance(x - 2, j), kGrey + 60) << j;
    EXPECT_GT(luminance(x + w + 1, j), kGrey + 60) << j;
  }
}

TEST_F(SampleSeen, TheFirstClickOnTheFloppyAfterTheRingTakesIt) {
  ASSERT_NE(Enter(1, "cellar"), nullptr);
  // The chest opens only in a game that has been through the hall.
  game->global_marks().insert("hall_started");
  const auto chest = Find<ov::ContainerSceneObject>();
  ASSERT_NE(chest, nullptr);
  const auto ring = Named("ring");
  ASSERT_NE(ring, nullptr);
  Click("chest");
  ASSERT_TRUE(StepUntil([&] { return ring->is_visible() && ring->alpha() >= 1.0f; }));
  Click("ring");
  ASSERT_TRUE(StepUntil([&] { return Named("ring") == nullptr; })) << "the ring was not taken";
  // Taking the ring shut the chest: its darkening takes no more clicks.
  EXPECT_FALSE(chest->is_open());
  Steps(100);
  Click("floppy");
  EXPECT_TRUE(StepUntil([&] { return Named("floppy") == nullptr; }))
      << "the first click on the floppy did not take it";
}

}  // namespace
