// The shoot-the-bats game in its scene: what it takes from the scene and
// gives back, which bat a click shoots and where its picture flies, the
// takes, the hint marker that follows a bat, and its saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/RefsIo.h"
#include "halvo/math/Conversions.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/orlen_vale/mini_games/shoot_bats/BatsHintRenderable.h"
#include "halvo/stream.h"
#include "shoot_bats_test_support.h"

namespace {

using namespace shoot_bats_test;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using scene_object_records::Read;
using scene_object_records::Written;

class ShootBatsTest : public ShootBatsFixture {
 protected:
  // Two bats, bat2 drawn above bat1 over the same place; a third object of
  // the list that is no bat.
  void StartTwoBats(const std::string& list = "bat1; bat2") {
    WriteBat("bat1", *BatAnimation(2, 3, 20, 10, 10));
    WriteBat("bat2", *BatAnimation(2, 3, 20, 10));
    WriteBats(list, {"bat1", "bat2"});
    StartScene({{"bat1", 1}, {"bat2", 2}});
    Bat("bat1")->set_position({100, 50});
    Bat("bat2")->set_position({100, 50});
    StartGame();
    ASSERT_NE(bats, nullptr);
  }
};

TEST(ShootBatsPointTest, RoundsEachComponentHalfAwayFromZero) {
  struct Case {
    Vector2<float> value;
    Point2<int> point;
  };
  const Case cases[] = {{{2.5f, -2.5f}, {3, -3}},   {{0.49f, -0.49f}, {0, 0}},
                        {{-0.5f, 0.5f}, {-1, 1}},   {{1.4999f, -1.5f}, {1, -2}},
                        {{0.0f, -0.0f}, {0, 0}},    {{-7.51f, 7.49f}, {-8, 7}}};
  for (const Case& c : cases)
    EXPECT_EQ(Bats::point_from_vector2f(c.value), c.point) << c.value.x << ", " << c.value.y;
}

// A list naming nothing to shoot ends at once; names of no by-name item are
// left out when the game is added, so that the game does not keep the
// scene's input for good.
TEST_F(ShootBatsTest, AGameWithNothingToShootLeavesAtItsFirstUpdateAndGivesTheInputBack) {
  for (const std::string list : {"", " ; ", "ghost", "ghost; ; bat9"}) {
    SCOPED_TRACE(list);
    WriteBat("bat1", *BatAnimation(0, 0, 8, 8));
    WriteBats(list, {"bat1"});
    StartScene({{"bat1", 1}});
    StartGame();
    ASSERT_NE(bats, nullptr);
    EXPECT_TRUE(bats->bats().empty());
    EXPECT_FALSE(InScene(input.get())) << "the scene's handler is set aside while the game runs";
    EXPECT_EQ(bats->scene_input_handler(), input);
    Step();
    EXPECT_FALSE(InScene(bats.get()));
    EXPECT_TRUE(InScene(input.get()));
    EXPECT_EQ(ov::find_scene_input_handler(*world->scene), input);
    EXPECT_TRUE(Bat("bat1")->is_visible()) << "an object not listed is left alone";
    world.reset();
    records.clear();
  }
}

TEST_F(ShootBatsTest, TheLaterOfTwoBatsUnderTheCursorIsShotAndFliesIntoItsFittedCell) {
  StartTwoBats();
  EXPECT_EQ(bats->bats(), (std::set<std::string>{"bat1", "bat2"}));
  ASSERT_NE(list->find_task_item(Bat("bat2").get()), nullptr);
  const auto& panel = list->task_panel();
  ASSERT_NE(panel, nullptr);
  const int cell = panel->cell_index_of(Bat("bat2").get());
  ASSERT_GE(cell, 0);
  const auto box = Animation(*Bat("bat2"))->bounds();

  // The click lands inside both rectangles.
  Click(PointIn("bat2"));
  EXPECT_FALSE(Bat("bat2")->is_visible());
  EXPECT_TRUE(Bat("bat1")->is_visible());
  EXPECT_EQ(bats->bats(), (std::set<std::string>{"bat1"}));
  ASSERT_EQ(bats->flights().size(), 1u);
  EXPECT_EQ(bats->flights().begin()->first, Bat("bat2"));
  EXPECT_FALSE(bats->flights().begin()->second);
  EXPECT_EQ(Played("take_item_by_name"), 1u);

  // From the box's corner at the bat to the cell, fitted and centred.
  ASSERT_EQ(flights.size(), 1u);
  const auto& flight = flights.front();
  EXPECT_EQ(flight->start(), (Point2<int>{100 + static_cast<int>(std::trunc(box.left())),
                                          50 + static_cast<int>(std::trunc(box.top()))}));
  Dimensions2<int> size{static_cast<int>(std::lround(box.width())),
                        static_cast<int>(std::lround(box.height()))};
  ASSERT_EQ(size, (Dimensions2<int>{20, 10}));
  const Dimensions2<int> cell_size = panel->cell_size(cell);
  ASSERT_GT(cell_size.width, 0);
  const double scale = std::min(static_cast<double>(cell_size.width) / 20.0,
                                static_cast<double>(cell_size.height) / 10.0);
  const Dimensions2<int> fitted{static_cast<int>(scale * 20 + 0.5),
                                static_cast<int>(scale * 10 + 0.5)};
  EXPECT_EQ(flight->target_size(), fitted);
  const auto origin = panel->absolute_position();
  const auto offset = panel->cell_target(cell);
  EXPECT_EQ(flight->target(),
            (Point2<int>{origin.x + offset.x + (cell_size.width - fitted.width) / 2,
                         origin.y + offset.y + (cell_size.height - fitted.height) / 2}));

  // The take comes at the end of the flight.
  EXPECT_EQ(Records("take_object bat2"), 0u);
  Fly(flight);
  EXPECT_EQ(Records("take_object bat2"), 1u);
  EXPECT_TRUE(bats->flights().empty());
  EXPECT_TRUE(InScene(bats.get())) << "bat1 is still to shoot";

  // The other bat, and the game ends; the scene's input handler is back.
  Click(PointIn("bat1"));
  ASSERT_EQ(flights.size(), 2u);
  Fly(flights.back());
  EXPECT_EQ(Records("take_object bat1"), 1u);
  Step();
  EXPECT_FALSE(InScene(bats.get()));
  EXPECT_EQ(ov::find_scene_input_handler(*world->scene), input);
}

TEST_F(ShootBatsTest, AClickBesideEveryBatOrOnABatNotListedDoesNothing) {
  StartTwoBats("bat1");
  struct Case {
    const char* what;
    Point2<int> point;
  };
  const Case cases[] = {{"far from both", {10, 10}},
                        {"right of the bats", PointIn("bat1", 1.3f, 0.5f)},
                        {"above the bats", PointIn("bat1", 0.5f, -0.4f)}};
  for (const Case& c : cases) {
    Click(c.point);
    EXPECT_TRUE(flights.empty()) << c.what;
  }
  // bat2 lies above bat1 but is not listed: the click goes through to bat1.
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(bats->bats(), (std::set<std::string>{"bat1"}));
  Click(PointIn("bat2"));
  EXPECT_FALSE(Bat("bat1")->is_visible());
  EXPECT_TRUE(Bat("bat2")->is_visible());
}

// The panel shows no cell for an entry appended after its last refresh:
// there is nowhere to fly, and the bat is taken at once.
TEST_F(ShootBatsTest, ABatWhoseEntryHasNoCellIsTakenAtOnce) {
  WriteBat("bat1", *BatAnimation(0, 0, 20, 10));
  WriteBat("bat3", *BatAnimation(0, 0, 20, 10));
  WriteBats("bat3", {"bat1", "bat3"});
  StartScene({{"bat1", 1}});
  // bat3 joins the scene after the list's fill, in no group.
  auto late = Add(std::make_shared<ov::ItemByNameSceneObject>("bat3", 3));
  late->set_position({300, 200});
  list->add_task_item(late);
  ASSERT_EQ(list->task_panel()->cell_index_of(late.get()), -1);
  StartGame();
  Click(PointIn("bat3"));
  EXPECT_TRUE(flights.empty());
  EXPECT_EQ(Records("take_object bat3"), 1u);
  EXPECT_FALSE(late->is_visible());
  EXPECT_TRUE(bats->flights().empty());
  Step();
  EXPECT_FALSE(InScene(bats.get()));
}

TEST_F(ShootBatsTest, SavedDuringAFlightTheBatIsTakenAtTheFirstUpdateAfterLoading) {
  StartTwoBats();
  Click(PointIn("bat2"));
  ASSERT_EQ(bats->flights().size(), 1u);

  // The scene travels as a saved game holds it: the game, the bats and the
  // set-aside handler by reference.
  const std::string saved = game_test::written(
      [&](halvo::io::OStream& out) { out << std::shared_ptr<logic::BaseObject>(world->scene); },
      true);
  std::shared_ptr<logic::BaseObject> object;
  {
    std::stringbuf buffer(saved, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    in.read_header();
    in >> object;
    ASSERT_TRUE(in.good());
  }
  auto loaded = std::dynamic_pointer_cast<ov::OrlenValeScene>(object);
  ASSERT_NE(loaded, nullptr);
  auto game_of = halvo::mobrin_game::first_object_of_type<Bats>(*loaded);
  ASSERT_NE(game_of, nullptr);
  EXPECT_EQ(game_of->name(), "hunt");
  EXPECT_EQ(game_of->bats(), (std::set<std::string>{"bat1"}));
  ASSERT_EQ(game_of->flights().size(), 1u);
  EXPECT_EQ(game_of->flights().begin()->first->name(), "bat2");
  EXPECT_TRUE(game_of->flights().begin()->second) << "every flight read counts as finished";
  ASSERT_NE(game_of->scene_input_handler(), nullptr);
  EXPECT_EQ(ov::find_scene_input_handler(*loaded), nullptr);

  // The loaded scene replaces the running one.
  world->game->remove_object(world->scene.get());
  world->scene = loaded;
  world->game->add_object(loaded);
  resources = ov::scene_resources_of(*loaded);
  ASSERT_NE(resources, nullptr);
  records.clear();
  flights.clear();
  LoadResources();
  EXPECT_EQ(Records("take_object bat2"), 1u);
  EXPECT_TRUE(flights.empty()) << "no picture flies after loading";
  EXPECT_TRUE(game_of->flights().empty());
  EXPECT_TRUE(InScene(game_of.get()));
}

// Leaving the scene drops the flying pictures with the game's renderables:
// their bats are taken when the scene is active again.
TEST_F(ShootBatsTest, AFlightCutByLeavingTheSceneEndsInATakeOnReturn) {
  StartTwoBats();
  Click(PointIn("bat2"));
  ASSERT_EQ(flights.size(), 1u);
  world->scene->on_deactivate();
  EXPECT_TRUE(flights.front()->is_removed());
  world->scene->on_activate();
  Step();
  EXPECT_EQ(Records("take_object bat2"), 1u);
  EXPECT_TRUE(bats->flights().empty());
}

TEST_F(ShootBatsTest, AHintRingsTheBatFollowsItsBoxAndFadesWhenItIsShot) {
  StartTwoBats();
  ASSERT_TRUE(battery->has_hint_handler());
  // Something not a listed bat costs nothing and shows nothing.
  auto stone = Add(std::make_shared<ov::TakeableSceneObject>("stone", 5));
  stone->set_renderable(std::make_shared<scene_test::FakeRenderable>());
  Want(stone);
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_EQ(markers.size(), 0u);

  Want(Bat("bat1"));
  EXPECT_FLOAT_EQ(battery->level(), std::max(0.0f, 1.0f - battery->direct_hint_price()));
  ASSERT_EQ(markers.size(), 1u);
  auto marker = std::dynamic_pointer_cast<ov::BatsHintRenderable>(markers.front());
  ASSERT_NE(marker, nullptr);
  const auto animation = Animation(*Bat("bat1"));
  EXPECT_EQ(marker->animation(), animation);
  for (int frame = 0; frame < 3; ++frame) {
    animation->update(0.25f);
    Tick();
    const auto box = animation->bounds();
    EXPECT_EQ(marker->position(),
              Bats::point_from_vector2f({100 + box.left() + box.width() / 2,
                                         50 + box.top() + box.height() / 2}))
        << frame;
    EXPECT_FALSE(marker->is_fast_removing());
  }
  EXPECT_GT(animation->bounds().left(), 2.0f) << "the bat moved";

  // Its right end has left bat2 behind.
  Click(PointIn("bat1", 0.9f));
  ASSERT_FALSE(Bat("bat1")->is_visible());
  ASSERT_TRUE(Bat("bat2")->is_visible());
  const auto before = marker->position();
  Tick();
  EXPECT_TRUE(marker->is_fast_removing());
  EXPECT_EQ(marker->position(), before) << "a fading marker stays where it is";

  // A shot bat is no longer worth a charge.
  battery->set_level(1.0f);
  Want(Bat("bat1"));
  EXPECT_FLOAT_EQ(battery->level(), 1.0f);
  EXPECT_EQ(markers.size(), 1u);
}

TEST_F(ShootBatsTest, AMarkerOnAnObjectNotDrawnAsAnAnimationRemovesItself) {
  StartTwoBats();
  auto stone = Add(std::make_shared<ov::TakeableSceneObject>("stone", 5));
  stone->set_renderable(std::make_shared<scene_test::FakeRenderable>());
  ov::BatsHintRenderable marker(stone);
  EXPECT_EQ(marker.animation(), nullptr);
  EXPECT_TRUE(marker.is_removed());
}

// ---- The saved record ------------------------------------------------------------

TEST_F(ShootBatsTest, TheRecordRoundTripsAndEveryFlightReadIsFinished) {
  StartTwoBats();
  Click(PointIn("bat2"));
  Bats copy;
  ASSERT_TRUE(Read(Written(*bats), copy));
  EXPECT_EQ(copy.name(), "hunt");
  EXPECT_EQ(copy.bats(), bats->bats());
  ASSERT_EQ(copy.flights().size(), 1u);
  EXPECT_EQ(copy.flights().begin()->first->name(), "bat2");
  EXPECT_TRUE(copy.flights().begin()->second);
  EXPECT_NE(copy.scene_input_handler(), nullptr);
}

// Hand-made records: each reference of the wrong class, and counts out of
// range, fail the read and leave the object as it was.
TEST_F(ShootBatsTest, AReadOfAWrongClassReferenceOrABadCountFailsAndChangesNothing) {
  StartTwoBats();
  const std::shared_ptr<logic::BaseObject> handler = input;
  const std::shared_ptr<logic::BaseObject> item = Bat("bat1");
  const std::shared_ptr<logic::BaseObject> nothing;
  struct Case {
    const char* what;
    std::shared_ptr<logic::BaseObject> handler;
    int32_t bat_count;
    std::shared_ptr<logic::BaseObject> flight;
    bool good;
  };
  const Case cases[] = {
      {"sound", handler, 1, item, true},
      {"no handler, no flight item", nothing, 1, nothing, true},
      {"an item as the input handler", item, 1, item, false},
      {"the input handler flying", handler, 1, handler, false},
      {"a negative bat count", handler, -1, item, false},
      {"a bat count past the cap", handler, Bats::max_saved_entries + 1, item, false},
  };
  for (const Case& c : cases) {
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    {
      halvo::io::OStream out(&buffer);
      out << int32_t{0} << std::string("other") << c.handler << c.bat_count;
      for (int32_t i = 0; i < std::min(c.bat_count, 1); ++i) out << std::string("bat1");
      out << int32_t{1} << c.flight << uint8_t{0};
    }
    Bats copy("kept");
    EXPECT_EQ(Read(buffer.str(), copy), c.good) << c.what;
    EXPECT_EQ(copy.name(), c.good ? "other" : "kept") << c.what;
    if (!c.good) {
      EXPECT_TRUE(copy.bats().empty() && copy.flights().empty()) << c.what;
    }
  }
}

}  // namespace
