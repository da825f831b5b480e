// The task panel by name: layout, sliding, fonts, delimiters, hover, hints,
// design spots and the cheat take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/fonts/ImageFont.h"
#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/scene_objects/ItemsByNameGroupManagerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"
#include "halvo/properties/Properties.h"

namespace by_name_panel_test {
namespace {

using halvo::math::Point2;

// A multi item of three copies shows "dd (3)".
const std::string kMultiTitle = "<tasks><multi_item_by_name title=\"%name% (%count%)\"/></tasks>";

// Whether two colours differ by at most 3 in each channel (the picture and
// font paths round).
bool near_colour(uint32_t seen, uint32_t wanted) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((seen >> shift) & 0xFFu);
    const int b = static_cast<int>((wanted >> shift) & 0xFFu);
    if (a - b > 3 || b - a > 3) return false;
  }
  return true;
}
MATCHER_P(NearColour, argb, "") { return near_colour(arg, static_cast<uint32_t>(argb)); }

// Three two-letter names, 20 pixels each in "names", 10 apart: the row is
// 80 wide and starts at x = 60 in the 200-wide panel.
class PanelTest : public ByNamePanelFixture {
 protected:
  void SetUp() override {
    // The switches are process-wide: off unless a test turns them on.
    SetSwitches(false);
    SetTexts(NameTexts({{"a", "aa"}, {"b", "bb"}, {"c", "cc"}, {"d", "dd"}}) + kMultiTitle);
    SetProperty(true, kPanelPath, "slot_distance", "10");
    MakeList();
  }
  void ListThree() {
    a = ListedItem("a");
    b = ListedItem("b");
    c = ListedItem("c");
  }
  // Updates until no cell moves any more.
  void Settle() {
    for (int i = 0; i < 2000; ++i) panel->update(0.01f);
  }
  std::vector<int> Xs() const {
    std::vector<int> xs;
    for (int i = 0; i < panel->cell_count(); ++i) xs.push_back(panel->cell_at(i)->position.x);
    return xs;
  }
  std::vector<int> Targets() const {
    std::vector<int> xs;
    for (int i = 0; i < panel->cell_count(); ++i) xs.push_back(panel->cell_target(i).x);
    return xs;
  }
  static int CountPixels(const Kovra::MemoryImage& image, uint32_t argb) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x) n += near_colour(Pixel(image, x, y), argb) ? 1 : 0;
    return n;
  }

  ~PanelTest() override {
    // Read-only switches keep what they loaded: load them over the empty
    // configuration so that later tests see the defaults.
    halvo::mobrin::app_config()->clear();
    halvo::mobrin::app_config()->load_values();
    halvo::mobrin::app_config()->clear();
  }
  void SetSwitches(bool on) {
    const char* value = on ? "true" : "false";
    Write("config/app.cfg.xml", std::string("<config><debug design_mode=\"") + value +
                                    "\" cheat_enabled=\"" + value + "\"/></config>\n");
    halvo::mobrin::ConfigFilePaths paths;
    paths.application = env.root() + "/config/app.cfg.xml";
    paths.user = env.root() + "/product/config/app_user.cfg.xml";
    paths.fallback_user = env.root() + "/config/app_user.cfg.xml";
    ASSERT_TRUE(halvo::mobrin::load_config_files(paths));
  }

  std::shared_ptr<ov::ItemByNameSceneObject> a, b, c;
};

TEST_F(PanelTest, NamesCentreWithDelimitersBetweenNeighbours) {
  SetProperty(true, kPanelPath, "delimeter_image", "delimiter");
  struct Case {
    int names;
    int delimiters;
  };
  for (const Case& test : {Case{0, 0}, Case{1, 0}, Case{3, 2}}) {
    SCOPED_TRACE(test.names);
    MakeList();
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < test.names; ++i) ListedItem(names[i]);
    MakePanel();
    Draw();
    Settle();
    const auto image = Draw();
    ASSERT_EQ(panel->cell_count(), test.names);
    // Each delimiter is 4 x 4, centred in the 10-pixel gap and the height.
    EXPECT_EQ(CountPixels(*image, 0xFFFF0000u), 16 * test.delimiters);
    if (test.names == 3) {
      EXPECT_EQ(Targets(), (std::vector<int>{60, 90, 120}));
      EXPECT_THAT(Pixel(*image, 83, 8), NearColour(0xFFFF0000u));
      EXPECT_THAT(Pixel(*image, 86, 11), NearColour(0xFFFF0000u));
      EXPECT_EQ(Pixel(*image, 82, 8), 0u);
      // The names are drawn in black, vertically within the 20 rows.
      EXPECT_THAT(Pixel(*image, 60, 0), NearColour(0xFF000000u));
      EXPECT_EQ(Pixel(*image, 69, 19), 0u);  // the bar is a pixel narrower than its advance
    }
  }
}

TEST_F(PanelTest, NamesSlideInFromTheRightByATenthPer32MsAndSnap) {
  ListThree();
  MakePanel();
  EXPECT_EQ(panel->cell_count(), 0);  // nothing before the first draw
  Draw();
  ASSERT_EQ(panel->cell_count(), 3);
  EXPECT_EQ(Xs(), (std::vector<int>{200, 230, 260}));
  EXPECT_EQ(panel->cell_size(1), (halvo::math::Dimensions2<int>{20, 20}));

  // The widget tick does not move them: only the task list's update does.
  static_cast<mobrin::Control&>(*panel).update(0.01f);
  EXPECT_EQ(Xs(), (std::vector<int>{200, 230, 260}));

  panel->update(0.01f);
  // 200 + (60 - 200) * 0.03125 = 195.625.
  EXPECT_EQ(panel->cell_at(0)->position.x, 195);
  panel->update(0.01f);
  // 195.625 - 135.625 * 0.03125 = 191.37...
  EXPECT_EQ(panel->cell_at(0)->position.x, 191);

  // It never passes its target and lands on it exactly.
  int steps = 0;
  while (panel->cell_at(0)->position.x != 60 && steps < 1000) {
    panel->update(0.01f);
    EXPECT_GE(panel->cell_at(0)->position.x, 60);
    ++steps;
  }
  EXPECT_LT(steps, 1000);
  Settle();
  EXPECT_EQ(Xs(), (std::vector<int>{60, 90, 120}));
}

TEST_F(PanelTest, ALongStepLandsOnTheTargetInsteadOfOvershooting) {
  ListThree();
  MakePanel();
  for (float dt : {0.32f, 0.5f, 3.0f, 1e9f}) {
    SCOPED_TRACE(dt);
    panel->invalidate();
    for (int i = 0; i < panel->cell_count(); ++i) panel->cell_at(i)->set_position({200, 0});
    Draw();
    panel->update(dt);
    EXPECT_EQ(Xs(), Targets());
  }
}

TEST_F(PanelTest, ATakenNameVanishesTheRestCloseUpAndANewOneSlidesIn) {
  ListThree();
  MakePanel();
  Draw();
  Settle();
  ASSERT_EQ(Xs(), (std::vector<int>{60, 90, 120}));

  list->finish_take(b);
  list->update(0.0f);
  ASSERT_EQ(list->task_item_count(), 2u);
  panel->invalidate();
  Draw();
  ASSERT_EQ(panel->cell_count(), 2);
  EXPECT_EQ(panel->cell_index_of(b.get()), -1);
  EXPECT_EQ(panel->cell_index_of(c.get()), 1);
  // Kept cells stay where they are and get the new centred targets.
  EXPECT_EQ(Xs(), (std::vector<int>{60, 120}));
  EXPECT_EQ(Targets(), (std::vector<int>{75, 105}));
  panel->update(0.01f);
  EXPECT_LT(panel->cell_at(1)->position.x, 120);

  auto d = ListedItem("d");
  panel->invalidate();
  Draw();
  ASSERT_EQ(panel->cell_count(), 3);
  EXPECT_EQ(panel->cell_index_of(d.get()), 2);
  EXPECT_EQ(panel->cell_at(2)->position.x, 200);
  EXPECT_EQ(Targets(), (std::vector<int>{60, 90, 120}));
}

// As in the game: a task list short of its size asks for a relayout every
// frame (also when it had nothing to add), then steps the panel, and the
// screen draws it. The row narrows when a wide middle name leaves, so the
// first name slides right and the others left; each settles on its target
// and the row is drawn evenly, at any frame rate.
TEST_F(PanelTest, AfterAWideMiddleNameLeavesTheRowSettlesEvenWhileRelaidEveryFrame) {
  SetProperty(true, kPanelPath, "delimeter_image", "delimiter");
  SetTexts(NameTexts({{"a", "aa"}, {"b", "bbbbbbbb"}, {"c", "cc"}, {"d", "dd"}}));
  for (float dt : {0.01f, 1.0f / 60.0f, 1.0f / 30.0f}) {
    SCOPED_TRACE(dt);
    MakeList();
    ListThree();
    ListedItem("d");
    MakePanel();
    Draw();
    Settle();
    // 20 + 80 + 20 + 20 and three gaps of 10: 170 wide from x = 15.
    ASSERT_EQ(Xs(), (std::vector<int>{15, 45, 135, 165}));

    list->finish_take(b);
    list->update(0.0f);
    ASSERT_EQ(list->task_item_count(), 3u);
    std::shared_ptr<Kovra::MemoryImage> image;
    for (int frame = 0; frame < 600; ++frame) {
      panel->invalidate();
      panel->update(dt);
      image = Draw();
    }
    // 3 x 20 and two gaps of 10: 80 wide from x = 60.
    EXPECT_EQ(Targets(), (std::vector<int>{60, 90, 120}));
    EXPECT_EQ(Xs(), Targets());
    // Drawn so: each name starts at its place, and each delimiter lies in the
    // middle of its 10-pixel gap.
    for (int x : {60, 90, 120}) {
      EXPECT_THAT(Pixel(*image, x, 0), NearColour(0xFF000000u)) << x;
      EXPECT_EQ(Pixel(*image, x - 1, 0), 0u) << x;
    }
    for (int x : {83, 113}) {
      EXPECT_THAT(Pixel(*image, x, 8), NearColour(0xFFFF0000u)) << x;
      EXPECT_THAT(Pixel(*image, x + 3, 11), NearColour(0xFFFF0000u)) << x;
      EXPECT_EQ(Pixel(*image, x - 1, 8), 0u) << x;
      EXPECT_EQ(Pixel(*image, x + 4, 8), 0u) << x;
    }
    EXPECT_EQ(CountPixels(*image, 0xFFFF0000u), 2 * 16);
  }
}

TEST_F(PanelTest, AWideRowUsesTheSmallFontOrOverhangsBothEdgesEqually) {
  // 3 x 20 + 2 x 10 = 80 pixels in "names" against a 50-wide panel.
  SetPanelLayout(50, 20);
  for (bool small : {true, false}) {
    SCOPED_TRACE(small);
    SetProperty(false, kPanelPath, "small_font", small ? "small" : "none");
    MakeList();
    ListThree();
    MakePanel();
    Draw();
    Settle();
    ASSERT_EQ(panel->cell_count(), 3);
    if (small) {
      // 3 x 8 + 2 x 10 = 44: centred at 3.
      EXPECT_EQ(Targets(), (std::vector<int>{3, 21, 39}));
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel->cell_at(i)->font,
                  static_cast<Kovra::Font*>(game_resources->font("small").get()));
        EXPECT_EQ(panel->cell_size(i).width, 2 * kSmallAdvance);
      }
      const auto image = Draw();
      // A small name's bar is 10 high, centred in the 20 rows.
      EXPECT_THAT(Pixel(*image, 3, 5), NearColour(0xFF000000u));
      EXPECT_EQ(Pixel(*image, 3, 4), 0u);
    } else {
      EXPECT_EQ(Targets(), (std::vector<int>{-15, 15, 45}));
      const int right_overhang = panel->cell_target(2).x + panel->cell_size(2).width - 50;
      EXPECT_EQ(right_overhang, 15);
      EXPECT_EQ(panel->cell_at(0)->font,
                static_cast<Kovra::Font*>(game_resources->font("names").get()));
    }
  }
}

// The row is measured with what is drawn: a text missing from the skin
// shows its key, a multi item its count, both much wider than the name.
TEST_F(PanelTest, TheSmallFontChoiceMeasuresTheTitlesDrawn) {
  SetProperty(false, kPanelPath, "small_font", "small");
  // "xy" has no text: its title is "root/object_names/room/@xy" (26 characters).
  // A multi item of three copies: "%name% (%count%)" -> "aa (3)".
  SetTexts(NameTexts({{"a", "aa"}}) + kMultiTitle);
  struct Case {
    const char* what;
    int width;
    bool multi;
  };
  for (const Case& test : {Case{"missing text", 220, false}, Case{"multi item count", 50, true}}) {
    SCOPED_TRACE(test.what);
    SetPanelLayout(test.width, 20);
    MakeList();
    std::shared_ptr<ov::ItemByNameSceneObject> entry;
    if (test.multi) {
      auto multi = std::make_shared<ov::MultiItemByNameSceneObject>("a");
      Add(multi);
      for (const char* copy : {"a_1", "a_2", "a_3"}) multi->add_item(Item(copy));
      entry = multi;
    } else {
      entry = Item("xy");
    }
    list->add_task_item(entry);
    MakePanel();
    Draw();
    ASSERT_EQ(panel->cell_count(), 1);
    EXPECT_EQ(panel->cell_at(0)->font,
              static_cast<Kovra::Font*>(game_resources->font("small").get()));
    EXPECT_EQ(panel->cell_size(0).width,
              static_cast<int>(entry->task_title().size()) * kSmallAdvance);
    EXPECT_LE(panel->cell_size(0).width, test.width);
  }
}

TEST_F(PanelTest, OneNameIsLitAtATimeAndAColourEditRecoloursAll) {
  ListThree();
  MakePanel();
  Draw();
  Settle();
  const Kovra::Color white(255, 255, 255, 255);
  const Kovra::Color black(0, 0, 0, 255);
  auto colour_of = [&](int i) { return panel->cell_at(i)->color; };

  EXPECT_TRUE(Move(65, 5));
  EXPECT_EQ(colour_of(0), white);
  EXPECT_THAT(Pixel(*Draw(), 60, 10), NearColour(0xFFFFFFFFu));
  EXPECT_TRUE(Move(95, 5));
  EXPECT_EQ(colour_of(0), black);
  EXPECT_EQ(colour_of(1), white);
  // In the gap between names nothing is lit.
  EXPECT_TRUE(Move(85, 5));
  EXPECT_EQ(colour_of(1), black);
  EXPECT_EQ(panel->hovered_cell(), nullptr);
  // Outside the panel the event is not taken, but the light still goes.
  EXPECT_TRUE(Move(125, 5));
  EXPECT_FALSE(Move(125, 25));
  EXPECT_EQ(colour_of(2), black);

  EXPECT_TRUE(Move(125, 5));
  SetProperty(false, kPanelPath, "color", "0; 0; 255; 255");
  const auto image = Draw();
  EXPECT_THAT(Pixel(*image, 60, 10), NearColour(0xFF0000FFu));
  EXPECT_THAT(Pixel(*image, 90, 10), NearColour(0xFF0000FFu));
  EXPECT_THAT(Pixel(*image, 120, 10), NearColour(0xFF0000FFu));  // the lit one too
  // Leaving restores the new colour.
  Move(5, 5);
  EXPECT_THAT(Pixel(*Draw(), 120, 10), NearColour(0xFF0000FFu));
}

TEST_F(PanelTest, TheHoveredNameGoesWithItsEntry) {
  ListThree();
  MakePanel();
  Draw();
  Settle();
  Move(95, 5);
  ASSERT_EQ(panel->hovered_cell(), panel->cell_at(1));
  list->finish_take(b);
  list->update(0.0f);
  panel->invalidate();
  Draw();
  EXPECT_EQ(panel->hovered_cell(), nullptr);
  // A press where it was hints nothing.
  scene_objects_test::ActionRecorder hints(world->actions(), {"want_hint"});
  LeftPress(95, 5);
  EXPECT_TRUE(hints.notes.empty());
}

TEST_F(PanelTest, ALeftPressAsksForAHintOnTheLitName) {
  scene_objects_test::ActionRecorder hints(world->actions(), {"want_hint"});
  ListThree();
  auto multi = std::make_shared<ov::MultiItemByNameSceneObject>("d");
  Add(multi);
  std::vector<std::shared_ptr<ov::ItemByNameSceneObject>> copies;
  for (const char* copy : {"d_1", "d_2", "d_3"}) {
    copies.push_back(Item(copy));
    multi->add_item(copies.back());
  }
  list->add_task_item(multi);
  MakePanel();
  Draw();
  Settle();
  // Rows: a, b, c and "dd (3)" at 25, 55, 85, 115.
  ASSERT_EQ(Targets(), (std::vector<int>{25, 55, 85, 115}));

  EXPECT_TRUE(LeftPress(60, 5));  // nothing lit yet
  EXPECT_TRUE(hints.notes.empty());
  Move(60, 5);
  EXPECT_TRUE(LeftPress(60, 5));
  EXPECT_EQ(hints.notes, (std::vector<std::string>{"want_hint b"}));

  // A multi item hints one of its live copies: the draw 1 of 2 left.
  hints.notes.clear();
  world->scene->remove_object(copies[0].get());
  copies[0].reset();
  Move(140, 5);
  {
    Kovra::ScopedSharedRandSource draw([] { return 1; });
    LeftPress(140, 5);
  }
  EXPECT_EQ(hints.notes, (std::vector<std::string>{"want_hint d_3"}));

  hints.notes.clear();
  for (auto& copy : copies)
    if (copy) world->scene->remove_object(copy.get());
  copies.clear();
  LeftPress(140, 5);
  EXPECT_TRUE(hints.notes.empty());
}

TEST_F(PanelTest, CellLookupsOutsideTheRowFindNothing) {
  ListThree();
  auto stranger = Item("d");
  MakePanel();
  Draw();
  Settle();
  EXPECT_EQ(panel->cell_index_of(stranger.get()), -1);
  EXPECT_EQ(panel->cell_index_of(nullptr), -1);
  EXPECT_EQ(panel->cell_index_of(c.get()), 2);
  EXPECT_EQ(panel->cell_at(3), nullptr);
  EXPECT_EQ(panel->cell_at(-1), nullptr);
  EXPECT_EQ(panel->cell_size(-1), (halvo::math::Dimensions2<int>{0, 0}));
  EXPECT_EQ(panel->cell_target(7), (Point2<int>{0, 0}));
  // Left and top edges inside, right and bottom outside.
  struct Case {
    Point2<int> point;
    int cell;
  };
  for (const Case& test : {Case{{60, 0}, 0}, Case{{79, 19}, 0}, Case{{80, 0}, -1},
                           Case{{60, 20}, -1}, Case{{90, 10}, 1}, Case{{59, 10}, -1}}) {
    SCOPED_TRACE(std::to_string(test.point.x) + "," + std::to_string(test.point.y));
    EXPECT_EQ(panel->cell_at_point(test.point), panel->cell_at(test.cell));
  }
}

TEST_F(PanelTest, NoFontMeansAnEmptyPanel) {
  SetProperty(false, kPanelPath, "font", "absent");
  ListThree();
  MakePanel();
  Draw();
  EXPECT_EQ(panel->cell_count(), 0);
  // The font arriving later fills it.
  SetProperty(false, kPanelPath, "font", "names");
  Draw();
  EXPECT_EQ(panel->cell_count(), 3);
}

// With the designers' switches on: design mode and the cheat.
class PanelSwitchesTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    SetSwitches(true);
    ListenToTakes();
  }
  // The "name" of every "take_object" record dispatched since the last call.
  std::vector<std::string> TakenNames() {
    std::vector<std::string> names = std::move(taken_);
    taken_.clear();
    return names;
  }
  void ListenToTakes() {
    world->actions().subscribe(
        halvo::mobrin_game::ActionName("custom_action"),
        [this](const halvo::mobrin_game::logic::BaseAction& action) {
          const auto& record = action.parameter<halvo::mobrin_game::NamedProperties>();
          if (record.name() != "take_object") return;
          const auto found = record.properties().find("name");
          taken_.push_back(found == record.properties().end() ? "?" : found->second);
        });
  }
  std::vector<std::string> taken_;
  void Ctrl(bool down) { app->ctrlDown = down; }
};

TEST_F(PanelSwitchesTest, DesignSpotsFollowTheCellsAndAreNeverSaved) {
  ASSERT_TRUE(ov::is_design_mode());
  ListThree();
  MakePanel();
  Draw();
  ASSERT_EQ(panel->design_spots().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& spot = panel->design_spots()[static_cast<size_t>(i)];
    ASSERT_TRUE(spot);
    const std::string name = std::string(1, static_cast<char>('a' + i));
    EXPECT_EQ(spot->text_key(), "root/object_names/room/@" + name);
    EXPECT_EQ(spot->rectangle_holder().properties()->name(),
              "for_remove/necessary_objects_by_name/object_names/slot_" + std::to_string(i + 1));
    EXPECT_TRUE(spot->rectangle_holder().properties()->is_transient());
    EXPECT_TRUE(spot->style_holder().properties()->is_transient());
    EXPECT_EQ(spot->rectangle_holder().position(), panel->cell_target(i));
    EXPECT_EQ(spot->rectangle_holder().dimensions(), panel->cell_size(i));
  }
  // An edit of a name's text renders that name again.
  halvo::mobrin::skin().set_text("root/object_names/room/@b", L"bbbb");
  panel->design_spots()[1]->refresh_text();
  Draw();
  EXPECT_EQ(panel->cell_size(1).width, 40);

  // A name the skin has no text for shows its key until its spot makes the
  // entry (holding the name): then it shows that.
  auto z = ListedItem("zz");
  panel->invalidate();
  Draw();
  Draw();
  ASSERT_EQ(panel->cell_index_of(z.get()), 3);
  EXPECT_EQ(z->task_title(), L"zz");
  EXPECT_EQ(panel->cell_size(3).width, 2 * kNamesAdvance);

  // The spots follow the cells' count and order.
  list->finish_take(a);
  list->update(0.0f);
  panel->invalidate();
  Draw();
  ASSERT_EQ(panel->design_spots().size(), 3u);
  EXPECT_EQ(panel->design_spots()[0]->text_key(), "root/object_names/room/@b");
}

TEST_F(PanelSwitchesTest, ARightPressTakesTheNameOrItsGroupUpToTheQuota) {
  WriteLevel("");
  ListThree();
  for (auto& item : {a, b, c}) item->set_group("g");
  auto unlisted = Item("d");
  unlisted->set_group("g");
  auto other_group = Item("e");
  other_group->set_group("h");
  auto too_small = Item("f", {1, 1});
  too_small->set_group("g");
  MakePanel();
  Draw();
  Settle();

  struct Case {
    const char* what;
    bool ctrl;
    bool manager;
    int quota;  // "need_objects"; 0: none
    std::vector<std::string> taken;
  };
  const std::vector<Case> cases = {
      {"one name", false, true, 2, {"b"}},
      // Listed ones first; the 1 x 1 picture cannot be taken.
      {"the group without a group manager", true, false, 0, {"a", "b", "c", "d"}},
      {"the group up to its quota", true, true, 2, {"a", "b"}},
      {"a group without a quota: all of it", true, true, 0, {"a", "b", "c", "d"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    if (auto manager = world->scene->items_by_name_group_manager())
      world->scene->remove_object(manager.get());
    SetLevelValue(ov::scene_collect_by_name_key(kScene) + "/g", "need_objects",
                  std::to_string(test.quota));
    if (test.manager) {
      auto manager = std::make_shared<ov::ItemsByNameGroupManagerSceneObject>();
      Add(manager);
      manager->update(0.0f);
    }
    ASSERT_EQ(world->scene->items_by_name_group_manager() != nullptr, test.manager);
    Ctrl(test.ctrl);
    EXPECT_TRUE(RightPress(95, 5));
    Ctrl(false);
    EXPECT_EQ(TakenNames(), test.taken);
  }
  // Off the names nothing is taken; off the panel the press is not taken.
  EXPECT_TRUE(RightPress(85, 5));
  EXPECT_FALSE(RightPress(85, 30));
  EXPECT_TRUE(TakenNames().empty());
}

}  // namespace
}  // namespace by_name_panel_test
