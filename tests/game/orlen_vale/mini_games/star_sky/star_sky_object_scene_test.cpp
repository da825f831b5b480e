// The star sky in its scene: the stars it reads from the folder and the
// layer file, the figures from the level, its fades, the closing actions, the
// hints, what it takes from the scene while it runs, and its saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/record_round_trip.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/script/SceneActions.h"
#include "star_sky_object_test_support.h"

namespace {

namespace ov = halvo::orlen_vale;
using halvo::mobrin_game::NamedProperties;
using scene_object_records::Read;
using scene_object_records::Written;
using star_sky_object_test::Sky;
using StarList = std::vector<std::string>;
using Point = halvo::math::Point2<int>;
using Dimensions = halvo::math::Dimensions2<int>;

class StarSkyObjectTest : public star_sky_object_test::StarSkyObjectFixture {
 protected:
  // Two figures: "bear" of s2, s10 (by layer type) and "cup" of c1, c2 with
  // a list in the level; x1 has no layer record.
  void WriteTwoFigures(const std::string& extra = "") {
    WriteStars("stars", {{"s2", "position='10; 20' dimensions='6; 8' type_name='bear'"},
                         {"s10", "position='100; 20' type_name='bear'"},
                         {"c1", "position='5; 5' dimensions='4; 4' type_name='cup'"},
                         {"c2", "type_name='cup'"},
                         {"x1", ""}});
    WriteGame("<stars folder='stars'/><constellations><cup stars='c2; ; c1 ;c2'/></constellations>"
              "<on_complete actions='hide_interface'/>" +
              extra);
  }
  // The game saved, out of the scene, and read back into a new object that
  // is not yet in a scene; the recorders start afresh.
  std::shared_ptr<Sky> SaveAndLoad() {
    const std::string saved = Written(*sky);
    world->scene->remove_object(sky.get());
    records.clear();
    fades.clear();
    auto loaded = std::make_shared<Sky>();
    EXPECT_TRUE(Read(saved, *loaded));
    return loaded;
  }
  size_t Index(const std::string& figure) const {
    for (size_t i = 0; i < sky->constellation_count(); ++i)
      if (sky->constellation_at(i).name() == figure) return i;
    ADD_FAILURE() << figure;
    return 0;
  }
};

TEST_F(StarSkyObjectTest, StarsAreTheFolderPicturesWithTheirLayerRecords) {
  WriteTwoFigures();
  Start();
  ASSERT_TRUE(sky->control());
  // Every picture is a star, the layer file is none.
  StarList names = StarNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (StarList{"c1", "c2", "s10", "s2", "x1"}));
  EXPECT_EQ(sky->find_star("layer_positions"), nullptr);
  EXPECT_EQ(sky->find_star("nothing"), nullptr);

  struct Expected {
    const char* name;
    Point position;
    Dimensions dimensions;
  };
  for (const Expected& e : {Expected{"s2", {10, 20}, {6, 8}}, Expected{"s10", {100, 20}, {50, 50}},
                            Expected{"c2", {0, 0}, {50, 50}}, Expected{"x1", {0, 0}, {50, 50}}}) {
    SCOPED_TRACE(e.name);
    const auto star = sky->find_star(e.name);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->position(), e.position);
    EXPECT_EQ(star->dimensions(), e.dimensions);
    // The defaults went into the level, the picture's id with them.
    EXPECT_EQ(LevelValue(Path("/stars/") + e.name, "image_id"), std::string("stars/") + e.name);
  }
  for (size_t i = 0; i < sky->star_count(); ++i) {
    ASSERT_NE(sky->star_holder_at(i), nullptr);
    EXPECT_EQ(sky->star_holder_at(i)->path(), Path("/stars/") + sky->star_at(i)->name());
  }
  EXPECT_EQ(sky->star_at(sky->star_count()), nullptr);
  EXPECT_EQ(sky->star_holder_at(sky->star_count()), nullptr);
}

TEST_F(StarSkyObjectTest, FiguresComeByTypeInByteOrderOrFromTheirList) {
  WriteTwoFigures();
  Start();
  ASSERT_EQ(sky->constellation_count(), 2u);
  EXPECT_EQ(sky->constellation_at(0).name(), "bear");
  EXPECT_EQ(sky->constellation_at(1).name(), "cup");
  // Byte order, not numbers: s10 before s2; the default is written back.
  EXPECT_EQ(Figure(0), (StarList{"s10", "s2"}));
  EXPECT_EQ(LevelValue(Path("/constellations/bear"), "stars"), "s10; s2");
  // The level's list, trimmed, blanks skipped, repeats kept.
  EXPECT_EQ(Figure(1), (StarList{"c2", "c1", "c2"}));
  EXPECT_EQ(sky->constellation_path("cup"), Path("/constellations/cup"));
}

TEST_F(StarSkyObjectTest, LiveEditsMoveTheStarAndHugeValuesAreCut) {
  WriteTwoFigures();
  Start();
  const auto star = sky->find_star("s2");
  ASSERT_NE(star, nullptr);
  SetLevelValue(Path("/stars/s2"), "position", "-7; 33");
  EXPECT_EQ(star->position(), (Point{-7, 33}));
  SetLevelValue(Path("/stars/s2"), "dimensions", "3; 5");
  EXPECT_EQ(star->dimensions(), (Dimensions{3, 5}));
  constexpr int limit = ov::StarSkyStar::coordinate_limit;
  SetLevelValue(Path("/stars/s2"), "position", "2147483647; -2147483648");
  SetLevelValue(Path("/stars/s10"), "position", "-2147483648; 2147483647");
  SetLevelValue(Path("/stars/s2"), "dimensions", "2147483647; -9");
  EXPECT_EQ(star->position(), (Point{limit, -limit}));
  EXPECT_EQ(star->dimensions(), (Dimensions{limit, 0}));
  // A link across the whole range, restored as a loaded game restores it,
  // still draws within a frame.
  ASSERT_TRUE(sky->constellation_at(0).add_link("s2", "s10"));
  auto loaded = SaveAndLoad();
  sky = loaded;
  Add(sky);
  SetLevelValue(Path("/stars/s2"), "position", "2147483647; -2147483648");
  SetLevelValue(Path("/stars/s10"), "position", "-2147483648; 2147483647");
  SetLevelValue(Path(), "dimensions", "320; 240");
  RunFades(0.1f);
  const auto start = std::chrono::steady_clock::now();
  const auto picture = ov::render_control_to_image(*sky->control());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_NE(picture, nullptr);
}

TEST_F(StarSkyObjectTest, AFolderThatIsNoPlainRelativeNameReadsNoStar) {
  // Stars one level up, beside the scene's folder, which a ".." would reach.
  WriteStars("stars", {{"s1", "type_name='t'"}, {"s2", "type_name='t'"}});
  for (const char* folder : {"../room/stars", "/stars", "stars/..\\stars", "c:stars", ""}) {
    SCOPED_TRACE(folder);
    WriteGame(std::string("<stars folder='") + folder + "'/>");
    Start();
    EXPECT_EQ(sky->star_count(), 0u);
    EXPECT_EQ(sky->constellation_count(), 0u);
    world->scene->remove_object(sky.get());
  }
}

TEST_F(StarSkyObjectTest, TheSkyFadesInAndTakesTheClicksWhileItRuns) {
  WriteTwoFigures();
  Start();
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->start_alpha(), 0.0f);
  EXPECT_EQ(fades[0]->end_alpha(), 1.0f);
  EXPECT_EQ(fades[0]->duration(), 2.0f);
  EXPECT_FALSE(sky->control()->is_visible());
  EXPECT_EQ(input->block_count(), 1);
  EXPECT_TRUE(battery->has_hint_handler());
  EXPECT_GT(sky->hint_price(), 0.0f);
  RunFades(2.1f);
  EXPECT_TRUE(sky->control()->is_visible());
  EXPECT_FALSE(sky->fade_in());
  EXPECT_TRUE(InScene());
  EXPECT_EQ(Records("hide_interface"), 0u);
  // Leaving the scene gives the clicks back once and drops what was built.
  world->scene->remove_object(sky.get());
  world->scene->remove_object(sky.get());
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_FALSE(battery->has_hint_handler());
  EXPECT_FALSE(sky->control());
  EXPECT_EQ(sky->star_count(), 0u);
}

TEST_F(StarSkyObjectTest, WithoutFiguresTheFirstUpdateClosesTheGameOnce) {
  WriteGame("<on_complete actions='hide_interface'/>");
  Start();
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(Records("hide_interface"), 0u);
  Update();
  EXPECT_EQ(Records("hide_interface"), 1u);
  ASSERT_TRUE(sky->fade_out());
  EXPECT_EQ(sky->fade_out()->start_alpha(), 1.0f);
  EXPECT_EQ(sky->fade_out()->end_alpha(), 0.0f);
  EXPECT_EQ(sky->fade_out()->duration(), 2.0f);
  // The closing picture took over from the opening one.
  EXPECT_FALSE(sky->fade_in());
  EXPECT_TRUE(fades[0]->is_removed());
  RunFades(1.9f);
  EXPECT_TRUE(InScene());
  EXPECT_FALSE(sky->complete());
  RunFades(0.2f);
  EXPECT_TRUE(sky->complete());
  EXPECT_FALSE(InScene());
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_EQ(input->block_count(), 0);
}

TEST_F(StarSkyObjectTest, TheGameClosesOnceTheControlsAnimationsHaveEnded) {
  WriteTwoFigures();
  Start();
  RunFades(2.1f);
  // Apart, 10 x 10 each, in a control large enough to hold them.
  SetLevelValue(Path(), "position", "0; 0");
  SetLevelValue(Path(), "dimensions", "800; 600");
  for (const auto& [star, position] :
       std::vector<std::pair<std::string, std::string>>{{"c1", "200; 200"},
                                                        {"c2", "300; 200"},
                                                        {"s2", "200; 300"},
                                                        {"s10", "300; 300"},
                                                        {"x1", "500; 500"}}) {
    SetLevelValue(Path("/stars/") + star, "position", position);
    SetLevelValue(Path("/stars/") + star, "dimensions", "10; 10");
  }
  const auto click = [this](int x, int y) {
    halvo::mobrin::Input input;
    input.set_position({x, y});
    halvo::mobrin::SelectPressEvent event(input);
    return static_cast<bool>(sky->control()->handle_event(event));
  };
  ASSERT_TRUE(click(305, 305));  // s10
  ASSERT_TRUE(click(205, 305));  // s2: bear complete
  ASSERT_TRUE(click(205, 205));  // c1
  ASSERT_TRUE(click(305, 205));  // c2: cup complete
  EXPECT_TRUE(sky->all_constellations_complete());
  // The lines grow and the figures' completion plays first.
  Update();
  EXPECT_FALSE(sky->control()->is_idle());
  EXPECT_FALSE(sky->fade_out());
  EXPECT_EQ(Records("hide_interface"), 0u);
  int frames = 0;
  while (!sky->fade_out() && frames < 400) {
    RunFades(0.01f);
    ++frames;
  }
  ASSERT_TRUE(sky->fade_out());
  EXPECT_GE(frames, 90);
  EXPECT_TRUE(sky->control()->is_idle());
  EXPECT_EQ(Records("hide_interface"), 1u);
  RunFades(2.1f);
  EXPECT_FALSE(InScene());
  EXPECT_EQ(Records("hide_interface"), 1u);
  EXPECT_EQ(input->block_count(), 0);
}

TEST_F(StarSkyObjectTest, HintsDrawUnfinishedFiguresOnly) {
  WriteTwoFigures();
  Start();
  // Draws 0, 0: first "bear" (index 0), then from the rest "cup".
  int draws = 0;
  {
    Kovra::ScopedSharedRandSource source([&draws] {
      ++draws;
      return 0;
    });
    ASSERT_TRUE(sky->constellation_at(Index("bear")).add_link("s10", "s2"));
    EXPECT_EQ(sky->give_hint(), sky->hint_price());
    EXPECT_EQ(draws, 2);
    // Every figure complete: nothing shown, nothing charged.
    auto& cup = sky->constellation_at(Index("cup"));
    ASSERT_TRUE(cup.add_link("c1", "c2"));
    draws = 0;
    EXPECT_EQ(sky->give_hint(), 0.0f);
    EXPECT_EQ(draws, 2);
  }
  // Without a control there is no hint.
  world->scene->remove_object(sky.get());
  EXPECT_EQ(sky->give_hint(), 0.0f);
}

TEST_F(StarSkyObjectTest, TheRecordIsTheVersionNameFiguresAndTheClosingByte) {
  WriteTwoFigures();
  Start();
  ASSERT_TRUE(sky->constellation_at(Index("cup")).add_link("c1", "c2"));

  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  std::vector<ov::ConstellationRecord> figures;
  for (size_t i = 0; i < sky->constellation_count(); ++i)
    figures.push_back(sky->constellation_at(i).record());
  out << int32_t{0} << std::string(kName) << figures << false;
  EXPECT_EQ(Written(*sky), buffer.str());
  EXPECT_EQ(figures[1].links.at("c1"), std::set<std::string>{"c2"});

  // A truncated record fails without a crash.
  const std::string saved = Written(*sky);
  for (size_t cut : {size_t{0}, size_t{3}, saved.size() / 2, saved.size() - 1}) {
    Sky cut_sky;
    EXPECT_FALSE(Read(saved.substr(0, cut), cut_sky)) << cut;
  }
}

TEST_F(StarSkyObjectTest, ALoadedGameKeepsItsLinksAndShowsWithoutFade) {
  WriteTwoFigures();
  Start();
  RunFades(2.1f);
  ASSERT_TRUE(sky->constellation_at(Index("cup")).add_link("c2", "c1"));
  auto loaded = SaveAndLoad();
  EXPECT_TRUE(loaded->loaded());
  EXPECT_EQ(loaded->name(), kName);
  // The level's list changed since: the saved figures stay.
  SetLevelValue(Path("/constellations/cup"), "stars", "c1");
  sky = loaded;
  Add(sky);
  ASSERT_TRUE(sky->control());
  EXPECT_TRUE(fades.empty());
  EXPECT_TRUE(sky->control()->is_visible());
  EXPECT_EQ(sky->star_count(), 5u);
  ASSERT_EQ(sky->constellation_count(), 2u);
  EXPECT_EQ(Figure(Index("cup")), (StarList{"c2", "c1", "c2"}));
  EXPECT_TRUE(sky->constellation_at(Index("cup")).has_link("c1", "c2"));
  EXPECT_TRUE(sky->constellation_at(Index("cup")).is_complete());
  EXPECT_FALSE(sky->constellation_at(Index("bear")).is_complete());
  Update();
  EXPECT_TRUE(InScene());
  EXPECT_EQ(Records("hide_interface"), 0u);
}

TEST_F(StarSkyObjectTest, AGameSavedWhileClosingLeavesWithoutRunningItsActionsAgain) {
  WriteGame("<on_complete actions='hide_interface'/>");
  Start();
  Update();
  ASSERT_TRUE(sky->fade_out());
  ASSERT_EQ(Records("hide_interface"), 1u);
  const std::string saved = Written(*sky);
  EXPECT_EQ(saved.back(), '\1');
  auto loaded = SaveAndLoad();
  EXPECT_TRUE(loaded->complete());
  EXPECT_FALSE(battery->has_hint_handler());
  // Another game's hint handler is not this one's to clear.
  battery->set_hint_handler([](const std::shared_ptr<ov::RenderableSceneObject>&) { return 0.5f; });
  sky = loaded;
  Add(sky);
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_TRUE(fades.empty());
  Update();
  EXPECT_FALSE(InScene());
  EXPECT_EQ(Records("hide_interface"), 0u);
  EXPECT_TRUE(fades.empty());
  EXPECT_EQ(input->block_count(), 0);
  EXPECT_TRUE(battery->has_hint_handler());
}

TEST_F(StarSkyObjectTest, StartMiniGameMakesTheKindAndTheFactoryItsClass) {
  EXPECT_STREQ(halvo::type_name_of(typeid(Sky)), Sky::factory_name);
  EXPECT_EQ(ov::create_mini_game_object("star_sky", ""), nullptr);
  EXPECT_EQ(ov::create_mini_game_object("Star_sky", "sky1"), nullptr);
  WriteTwoFigures();
  StartBattery();
  NamedProperties start("start_mini_game");
  start.set("type", "star_sky");
  start.set("name", kName);
  ov::run_scene_record(*world->scene, start);
  std::shared_ptr<Sky> found;
  for (size_t i = 0; i < world->scene->object_count(); ++i)
    if (auto s = std::dynamic_pointer_cast<Sky>(world->scene->object_at(i))) found = s;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name(), kName);
  EXPECT_EQ(found->star_count(), 5u);
  EXPECT_EQ(found->constellation_count(), 2u);
}

}  // namespace
