// The star sky on screen: a click picks the star whose box holds it (the
// last read wins) or, outside every box, the nearest centre within 10 px;
// the selected star clicked again changes nothing; a neighbour of the
// selected star draws the link into the last figure that takes it; the
// highlight fades in over 0.5 s and out over alpha x 0.25 s; a completed
// figure turns its lines, fades its titles in and cross-fades its
// thumbnail; hints draw a figure once per pair, fade in and out, and go; a
// saved game shows its links, titles and "_complete" thumbnails at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/orlen_vale/hints/HintRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"
#include "star_sky_control_test_support.h"

namespace {

namespace ov = halvo::orlen_vale;
using scene_object_records::Read;
using scene_object_records::Written;
using star_sky_test::kDt;
using Layer = ov::StarSkyMiniGameControl::Layer;

const Kovra::Color kConnected(0, 255, 0, 255);
const Kovra::Color kNotConnected(255, 0, 0, 255);
const Kovra::Color kHint(0, 0, 255, 255);

class StarSkyControlTest : public star_sky_test::StarSkyFixture {
 protected:
  // a: a small star (4 x 4, centre 102; 102); b and c overlap (c is read
  // after b); d far away. Figures: "one" a-b, "two" b-a-c.
  void StartFigures(const std::string& figures = "") {
    WriteInterface();
    WriteStars({{"a", 100, 100, 4, 4, "one"},
                {"b", 200, 100, 40, 40, "one"},
                {"c", 220, 100, 40, 40, "two"},
                {"d", 100, 250, 10, 10, "two"}});
    WriteGame(Figures(figures.empty() ? Figure("one", "a; b") + Figure("two", "b; a; c")
                                      : figures));
    StartSky();
    Advance(kDt);  // the pictures and the dots are fetched
  }
  ov::StarSkyMiniGameSceneObject::Constellation& Named(const std::string& name) {
    for (size_t i = 0; i < sky->constellation_count(); ++i)
      if (sky->constellation_at(i).name() == name) return sky->constellation_at(i);
    ADD_FAILURE() << "no figure " << name;
    return sky->constellation_at(0);
  }
  // The lines placed in their layer (new ones wait for the next update).
  std::vector<std::shared_ptr<ov::StarSkyStarConnectionRenderable>> Lines() {
    control->update_game(0.0f);
    return Live<ov::StarSkyStarConnectionRenderable>(Layer::lines_layer);
  }
};

TEST_F(StarSkyControlTest, AClickPicksTheStarUnderItOrTheNearestCentreWithinTenPixels) {
  StartFigures();
  ASSERT_EQ(sky->star_count(), 4u);
  struct Case {
    const char* what;
    int x, y;
    const char* picked;
  } cases[] = {
      {"inside the small box", 101, 103, "a"},
      {"exactly 10.0 from a's centre", 112, 102, "a"},
      {"just over 10 from a's centre", 112, 103, "<none>"},
      {"b's own part", 205, 110, "b"},
      {"where b and c overlap: the last read wins", 225, 110, "c"},
      {"empty sky", 50, 50, "<none>"},
      {"nearest of two centres: d's (105; 255) at 8", 105, 247, "d"},
  };
  for (const Case& c : cases) {
    Click(50, 50);  // nothing selected
    EXPECT_TRUE(Click(c.x, c.y)) << c.what;
    EXPECT_EQ(Active(), c.picked) << c.what;
    const auto found = control->find_star_at({c.x, c.y});
    EXPECT_EQ(found ? found->name() : "<none>", c.picked) << c.what;
  }
  // Outside the control nothing is taken.
  EXPECT_FALSE(Click(5000, 5000));
}

TEST_F(StarSkyControlTest, TheControlTakesCursorEventsOnItAndPressesNoOneTookBefore) {
  StartFigures();
  namespace m = halvo::mobrin;
  m::Input input;
  struct Case {
    const char* what;
    int x, y;
    bool press;         // a press, else a cursor move
    bool already_taken;  // another control handled it first
    bool handled;
    const char* selected;
  } cases[] = {
      {"a move on the sky", 102, 102, false, false, true, "<none>"},
      {"a move off the control", 5000, 10, false, false, false, "<none>"},
      {"a press taken by another control", 102, 102, true, true, false, "<none>"},
      {"a press on a star", 102, 102, true, false, true, "a"},
  };
  halvo::mobrin::Control other;
  for (const Case& c : cases) {
    input.set_position({c.x, c.y});
    m::SelectPressEvent press(input);
    m::PositionEvent move(input, {1, 0});
    m::events::Event& event = c.press ? static_cast<m::events::Event&>(press) : move;
    if (c.already_taken) event.set_handler(&other);
    EXPECT_TRUE(control->accepts_event(event)) << c.what;
    EXPECT_EQ(static_cast<bool>(control->handle_event(event)), c.handled) << c.what;
    EXPECT_EQ(Active(), c.selected) << c.what;
  }
  m::KeyPressEvent key(input, 'A', false);
  EXPECT_FALSE(control->accepts_event(key)) << "only the cursor's events";
}

TEST_F(StarSkyControlTest, HighlightFadesInOverHalfASecondAndOutOverAlphaTimesAQuarter) {
  StartFigures();
  Click(102, 102);
  const auto highlight = control->highlight("a");
  ASSERT_TRUE(highlight);
  // Centred on the star: 102 - 6 / 2.
  EXPECT_EQ(highlight->position(), halvo::math::Point2<int>(99, 99));
  EXPECT_FLOAT_EQ(control->busy_time(), 0.5f);
  Advance(0.25f);
  EXPECT_NEAR(highlight->alpha(), 0.5f, 0.03f);
  Advance(0.26f);
  EXPECT_FLOAT_EQ(highlight->alpha(), 1.0f);
  EXPECT_TRUE(control->is_idle());

  // The selected star clicked again changes nothing.
  Click(102, 102);
  EXPECT_EQ(Active(), "a");
  EXPECT_TRUE(control->is_idle());
  EXPECT_EQ(control->highlight("a"), highlight);
  Advance(0.1f);
  EXPECT_FLOAT_EQ(highlight->alpha(), 1.0f);

  // Empty sky: out over 1 x 0.25 s, then gone.
  Click(50, 50);
  EXPECT_EQ(Active(), "<none>");
  EXPECT_FLOAT_EQ(control->busy_time(), 0.25f);
  Advance(0.12f);
  EXPECT_NEAR(highlight->alpha(), 0.5f, 0.06f);
  EXPECT_FALSE(highlight->is_removed());
  Advance(0.15f);
  EXPECT_TRUE(highlight->is_removed());

  // Picked again halfway through a fade-out, the highlight turns back from
  // where it stands.
  Click(102, 102);
  Advance(0.5f);
  const auto again = control->highlight("a");
  Click(50, 50);
  Advance(0.13f);
  const float alpha = again->alpha();
  ASSERT_GT(alpha, 0.3f);
  ASSERT_LT(alpha, 0.7f);
  Click(102, 102);
  EXPECT_EQ(control->highlight("a"), again) << "the picture is kept";
  EXPECT_NEAR(control->busy_time(), (1.0f - alpha) * 0.5f, 1e-4f);
  Advance(0.5f);
  EXPECT_FALSE(again->is_removed());
  EXPECT_FLOAT_EQ(again->alpha(), 1.0f);
}

TEST_F(StarSkyControlTest, APairSharedByTwoFiguresLinksIntoTheLaterOneFirst) {
  StartFigures();
  Click(102, 102);
  Click(205, 110);  // a, then b: "two" (index 1) takes it
  EXPECT_EQ(Active(), "b") << "the clicked star becomes the selected one";
  EXPECT_TRUE(Named("two").has_link("a", "b"));
  EXPECT_FALSE(Named("one").has_link("a", "b"));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0]->color(), kNotConnected);
  EXPECT_TRUE(Lines()[0]->is_growing());
  EXPECT_EQ(control->open_connections().count(1), 1u);

  // b, then a: "two" has it, so "one" takes it and is complete.
  Click(102, 102);
  EXPECT_TRUE(Named("one").has_link("b", "a"));
  EXPECT_EQ(Lines().size(), 2u);

  // A pair no figure allows, or one every figure has, draws nothing.
  Click(100, 255);  // d
  Click(102, 102);  // a: d-a is no pair
  Click(205, 110);  // b: a-b is in both
  EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(StarSkyControlTest, ACompletedFigureTurnsItsLinesFadesItsTitlesInAndSwapsItsThumbnail) {
  StartFigures(Figure("one", "a; b") + Figure("two", "c; d"));
  const auto old_thumb = control->thumb("one");
  ASSERT_TRUE(old_thumb);
  Advance(kDt);
  ASSERT_TRUE(old_thumb->image());
  EXPECT_EQ(star_sky_test::PixelAt(*old_thumb->image(), 0, 0), star_sky_test::kThumb);
  const auto task_title = control->task_title("one");
  ASSERT_TRUE(game_resources->font("tiny")) << "the font was not loaded";
  ASSERT_TRUE(task_title) << "the font was not found";
  EXPECT_FALSE(task_title->is_visible()) << "hidden until the figure is complete";
  // Centred under the 8 x 8 box at (300, 10): "AB" is 6 wide.
  EXPECT_EQ(task_title->position(), halvo::math::Point2<int>(301, 18));
  EXPECT_TRUE(control->sky_title_images().empty());

  Click(102, 102);
  Click(205, 110);
  EXPECT_TRUE(Named("one").is_complete());
  ASSERT_EQ(control->open_connections().count(0), 1u);
  const auto line = control->open_connections().at(0).at(0);
  EXPECT_EQ(line->target_color(), kNotConnected);
  control->update_game(0.0f);

  // The completion is seen at the update after the link.
  ASSERT_TRUE(control->open_connections().empty());
  EXPECT_EQ(line->target_color(), kConnected);
  EXPECT_TRUE(line->is_fading());
  EXPECT_GE(control->busy_time(), 1.0f);
  ASSERT_EQ(control->sky_title_images().size(), 1u);
  const auto sky_title = control->sky_title_images()[0];
  EXPECT_TRUE(task_title->is_visible());
  EXPECT_EQ(task_title->alpha(), 0.0f);
  const auto new_thumb = control->thumb("one");
  ASSERT_NE(new_thumb, old_thumb);
  EXPECT_EQ(new_thumb->position(), old_thumb->position());

  Advance(0.5f);
  EXPECT_NEAR(task_title->alpha(), 0.5f, 0.03f);
  EXPECT_NEAR(sky_title->alpha(), 0.5f, 0.03f);
  EXPECT_NEAR(new_thumb->alpha(), 0.5f, 0.03f);
  EXPECT_NEAR(old_thumb->alpha(), 0.5f, 0.03f);
  ASSERT_TRUE(new_thumb->image());
  EXPECT_EQ(star_sky_test::PixelAt(*new_thumb->image(), 0, 0), star_sky_test::kThumbComplete);
  EXPECT_FALSE(control->is_idle());
  Advance(0.52f);
  EXPECT_EQ(line->color(), kConnected);
  EXPECT_FALSE(line->is_fading());
  EXPECT_FLOAT_EQ(task_title->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(sky_title->alpha(), 1.0f);
  EXPECT_TRUE(old_thumb->is_removed());
  EXPECT_TRUE(control->is_idle());
  // The title text drawn: two 3 x 4 glyphs of the sky titles' colour.
  ASSERT_TRUE(sky_title->image());
  EXPECT_EQ(sky_title->image()->GetWidth(), 6);
  EXPECT_EQ(sky_title->image()->GetHeight(), 4);
}

TEST_F(StarSkyControlTest, DesignersSeeThumbnailAndTitleBoxesOfTheirPicturesAndMoveThemLive) {
  LoadDebug(true, false);
  WriteInterface();
  WriteStars({{"a", 100, 100, 4, 4, "one"}, {"b", 200, 100, 40, 40, "one"}});
  // The level's thumbnail box (20 x 20) gives way to the picture's (8 x 8).
  WriteGame(Figures("<one stars='a; b'><thumb image_id='ui/thumb' position='300; 10'"
                    " dimensions='20; 20'/><on_sky_title title_key='AB'/></one>"));
  StartSky();
  const std::string figure = Path("/constellations/one");
  EXPECT_EQ(LevelValue(figure + "/thumb", "dimensions"), "8; 8");
  const auto task_title = control->task_title("one");
  ASSERT_TRUE(task_title);
  // Placed before the box took the picture's size: under the 20 x 20 box
  // until the next move.
  EXPECT_EQ(task_title->position(), halvo::math::Point2<int>(307, 30));

  SetLevelValue(figure + "/thumb", "position", "320; 40");
  EXPECT_EQ(control->thumb("one")->position(), halvo::math::Point2<int>(320, 40));
  EXPECT_EQ(task_title->position(), halvo::math::Point2<int>(321, 48)) << "under the box";
  SetLevelValue(figure + "/thumb", "image_id", "ui/thumb_complete");
  control->update_game(0.0f);
  ASSERT_TRUE(control->thumb("one")->image());
  EXPECT_EQ(star_sky_test::PixelAt(*control->thumb("one")->image(), 0, 0),
            star_sky_test::kThumbComplete);
  // The line colours follow their properties too; new lines take them.
  SetLevelValue(Path(), "not_connected_line_color", "1; 2; 3; 255");
  EXPECT_EQ(control->not_connected_line_color(), Kovra::Color(1, 2, 3, 255));

  // Completed: the title on the sky gets the box of its picture and follows
  // its (language) position.
  Click(102, 102);
  Click(205, 110);
  control->update_game(0.0f);
  ASSERT_EQ(control->sky_title_images().size(), 1u);
  const auto* box = halvo::mobrin::lang_property_manager()
                        ->find_properties(figure + "/on_sky_title")
                        ->find_own("dimensions");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->value(), "6; 4");
  SetProperty(false, figure + "/on_sky_title", "position", "40; 50");
  EXPECT_EQ(control->sky_title_images()[0]->position(), halvo::math::Point2<int>(40, 50));
}

TEST_F(StarSkyControlTest, AHintDrawsEachPairOnceFadesInAndOutAndGoes) {
  StartFigures(Figure("one", "a; b; a; c") + Figure("two", "c; d"));
  control->show_hint(0);
  control->update_game(0.0f);
  ASSERT_EQ(control->hint_group_count(), 1u);
  const auto lines = control->hint_lines();
  ASSERT_EQ(lines.size(), 2u) << "a-b, then b-a again (skipped), then a-c";
  const auto markers = Live<ov::HintRenderable>(Layer::hints_layer);
  ASSERT_EQ(markers.size(), 1u);
  // The middle of the box around a, b and c: (100..260, 100..140).
  EXPECT_EQ(markers[0]->position(), halvo::math::Point2<int>(180, 120));
  EXPECT_EQ(lines[0]->color().alpha, 0);
  EXPECT_EQ(lines[0]->target_color(), kHint);
  EXPECT_FLOAT_EQ(control->busy_time(), 2.0f);

  Advance(1.0f);
  EXPECT_NEAR(lines[0]->current_color().alpha, 128, 4);
  Advance(1.05f);
  // In, then out from the hint colour to transparent.
  EXPECT_EQ(lines[0]->color(), kHint);
  EXPECT_EQ(lines[0]->target_color().alpha, 0);
  EXPECT_TRUE(lines[0]->is_fading());
  EXPECT_FALSE(control->is_idle());
  Advance(2.05f);
  EXPECT_TRUE(lines[0]->is_removed());
  EXPECT_TRUE(lines[1]->is_removed());
  EXPECT_EQ(control->hint_group_count(), 0u);
  EXPECT_TRUE(markers[0]->is_fast_removing());
}

TEST_F(StarSkyControlTest, ASavedGameDrawsItsLinksTitlesAndCompleteThumbnailsAtOnce) {
  StartFigures(Figure("one", "a; b") + Figure("two", "b; c; d"));
  Click(102, 102);
  Click(205, 110);  // a-b: "one" complete
  Click(225, 110);  // b-c into "two"
  Advance(0.1f);
  const std::string saved = Written(*sky);
  world->scene->remove_object(sky.get());
  sky = std::make_shared<ov::StarSkyMiniGameSceneObject>();
  ASSERT_TRUE(Read(saved, *sky));
  StartSkyAgain();

  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << "each link once, whichever star's set names it";
  for (const auto& line : lines) {
    EXPECT_FALSE(line->is_growing());
    EXPECT_FALSE(line->is_fading());
  }
  EXPECT_EQ(lines[0]->color(), kConnected) << "one: a-b";
  EXPECT_EQ(lines[1]->color(), kNotConnected) << "two: b-c";
  EXPECT_EQ(control->open_connections().count(1), 1u);
  EXPECT_EQ(control->open_connections().count(0), 0u);
  ASSERT_EQ(control->sky_title_images().size(), 1u);
  EXPECT_FLOAT_EQ(control->sky_title_images()[0]->alpha(), 1.0f);
  EXPECT_TRUE(control->task_title("one")->is_visible());
  EXPECT_FLOAT_EQ(control->task_title("one")->alpha(), 1.0f);
  EXPECT_FALSE(control->task_title("two")->is_visible());
  Advance(kDt);
  ASSERT_TRUE(control->thumb("one")->image());
  EXPECT_EQ(star_sky_test::PixelAt(*control->thumb("one")->image(), 0, 0),
            star_sky_test::kThumbComplete);
  EXPECT_EQ(star_sky_test::PixelAt(*control->thumb("two")->image(), 0, 0), star_sky_test::kThumb);
  EXPECT_TRUE(control->is_idle());

  // The drawn lines lie where the links are: a's centre is (102, 102),
  // b's (220, 120).
  const auto image = Drawn();
  const uint32_t dot = star_sky_test::PixelAt(*image, 110, 103);
  EXPECT_EQ(dot & 0xFFFF00FFu, 0xFF000000u);
  EXPECT_GE((dot >> 8) & 0xFF, 250u) << "the green of the connected colour";
}

}  // namespace
