// The circles puzzle: which clicks open its control, live edits of its
// items, a new control at every activation, the state guards of the
// control, the placed-item bookkeeping and the saved record.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/orlen_vale/scene_objects/CirclesControl.h"
#include "halvo/orlen_vale/scene_objects/CirclesSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace {

using namespace tasks_items_test;

// A control that counts what the guards let through.
class CountingControl : public ov::CirclesControl {
 public:
  explicit CountingControl(ov::CirclesSceneObject* owner) : CirclesControl(owner) {}
  // Counts the call and does nothing else, so an accepted open leaves the state where the test put
  // it. That is why one press can be counted twice: the first open does not shut the guard for the
  // second.
  void on_open() override { ++opens; }
  void on_close() override { ++closes; }
  int opens = 0;
  int closes = 0;
};

// The circles object with a counting control in place of its own.
class CountingCircles : public ov::CirclesSceneObject {
 public:
  using CirclesSceneObject::CirclesSceneObject;
  // The base activation has to run first, because it makes a control of its own and puts it in
  // `control_`. Set before that call, the counting control would be replaced. `counting` shares
  // ownership under the derived type, so tests can reach the counters without a cast.
  void on_activate() override {
    CirclesSceneObject::on_activate();
    counting = std::make_shared<CountingControl>(this);
    control_ = counting;
  }
  std::shared_ptr<CountingControl> counting;
};

// The scene "room" with the pictures coin and lamp and the circles object
// "dial", whose "/circles" entry the test writes. Every "attach_control" is
// kept.
class CirclesTest : public TasksFixture {
 protected:
  // The order matters. The settings are written before the scene starts, and the subscription
  // stands before the first `Add`, so the attachment made while "dial" activates is already
  // recorded as `attached[0]`.
  void Populate(const std::string& circles_settings) {
    WriteScene("<objects><dial><circles " + circles_settings + "/></dial></objects>");
    Start();
    world->actions().subscribe(halvo::mobrin_game::ActionName("attach_control"),
                               [this](const logic::BaseAction& action) {
                                 attached.push_back(
                                     action.parameter<logic::AttachControlParameter>());
                               });
    coin = Add(scene_test::material("coin", 5));
    lamp = Add(scene_test::material("lamp", 2));
    dial = std::make_shared<CountingCircles>("dial", 3);
    dial->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    Add(dial);
  }

  // "dial" presses the circles object; any other name clicks that object.
  int OpensAfter(const std::string& target) {
    // The counter is never reset within a scene, so the difference is returned and a test can call
    // this several times in a row. With 1 open before and 1 after, the answer is 0.
    const int before = dial->counting->opens;
    if (target == "dial")
      dial->on_press({0, 0});
    else
      Announce("click_material_object", world->scene->find_object(target == "coin"
                                                                      ? coin.get()
                                                                      : lamp.get()));
    return dial->counting->opens - before;
  }

  std::shared_ptr<ov::MaterialSceneObject> coin;
  std::shared_ptr<ov::MaterialSceneObject> lamp;
  std::shared_ptr<CountingCircles> dial;
  // Filled by each activation that attaches a control, the one of "dial" included, so a test that
  // adds a second circles object finds its entry at index 1 unless it clears the list first.
  std::vector<logic::AttachControlParameter> attached;
};

// One row: the `items` setting, the state forced on the control before the click, what is clicked,
// and how many times `on_open` must run. The states are 0 at the start, 1 opening, 2 closing and 3
// open.
struct OpenCase {
  const char* label;
  const char* items;
  int32_t state;
  const char* target;
  int opens;
};

// A press opens the puzzle by itself, and a listed name opens it too. With "dial;coin" a press on
// "dial" therefore gives 1 + 1 = 2, while with an empty list it gives 1. States 1 and 3 hold both
// ways back; 0 and 2 let them through.
TEST_F(CirclesTest, ListedClicksAndPressesOpenThePuzzleUnlessItIsOpen) {
  const OpenCase cases[] = {
      {"empty items: a press on the object itself", "", 0, "dial", 1},
      {"empty items: a click on another object", "", 0, "coin", 0},
      {"a listed object", "coin; lamp", 0, "lamp", 1},
      {"an unlisted object", "coin", 0, "lamp", 0},
      {"the object listed as its own item opens twice on a press", "dial;coin", 0, "dial", 2},
      {"a name no object has matches nothing", "ghost", 0, "coin", 0},
      {"open: a listed click places nothing and opens nothing", "coin", 3, "coin", 0},
      {"open: a press is held back by the guard", "", 3, "dial", 0},
      {"opening: the guard holds a listed click back", "coin", 1, "coin", 0},
      {"closing: a listed click opens", "coin", 2, "coin", 1},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    Populate(std::string("items='") + c.items + "'");
    // Comes after `Populate`, since activation makes a new control in state 0 and a state set
    // earlier would be lost with the old one.
    dial->counting->set_state(c.state);
    EXPECT_EQ(OpensAfter(c.target), c.opens);
    EXPECT_TRUE(dial->placed_items().empty());
    world.reset();
  }
}

TEST_F(CirclesTest, AnEditOfTheItemsAppliesAtOnce) {
  Populate("items='coin'");
  EXPECT_EQ(OpensAfter("lamp"), 0);
  // Spaces around a name are trimmed and the empty piece after the last semicolon is dropped, so "
  // lamp ;dial;" becomes two names. The new list replaces the old one: "coin" no longer opens
  // anything.
  SetLevelValue(ObjectKey("dial") + "/circles", "items", " lamp ;dial;");
  EXPECT_EQ(dial->items(), (std::vector<std::string>{"lamp", "dial"}));
  EXPECT_EQ(OpensAfter("lamp"), 1);
  EXPECT_EQ(OpensAfter("coin"), 0);
  // An empty text must give an empty list, not a list with one empty name.
  SetLevelValue(ObjectKey("dial") + "/circles", "items", "");
  EXPECT_TRUE(dial->items().empty());
  EXPECT_EQ(OpensAfter("lamp"), 0);
}

TEST_F(CirclesTest, EachActivationMakesANewControlInStateZeroAndAttachesIt) {
  Populate("items='coin'");
  // The object's own control, as it was attached.
  const auto plain = Add(std::make_shared<ov::CirclesSceneObject>("plate", 4));
  ASSERT_TRUE(plain->control());
  // One entry comes from "dial" in `Populate`, the other from "plate".
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached[1].control, plain->control().get());
  EXPECT_EQ(attached[1].place, 0);
  EXPECT_EQ(attached[1].order, 0);
  EXPECT_EQ(plain->control()->owner(), plain.get());
  EXPECT_EQ(plain->control()->position(), (halvo::math::Point2<int>{0, 0}));
  const ov::CirclesArea area = plain->control()->area();
  EXPECT_EQ(area.position, (halvo::math::Point2<int>{0, 0}));
  EXPECT_EQ(area.size.width, 50);
  EXPECT_EQ(area.size.height, 50);

  // A weak pointer, so the test does not keep the control alive itself. Its expiry after
  // `on_deactivate` shows that no other owner was left.
  const std::weak_ptr<ov::CirclesControl> first = plain->control();
  // A state other than 0 lets the later check tell a new control from the old one put back.
  plain->control()->set_state(3);
  attached.clear();
  plain->on_deactivate();
  EXPECT_EQ(plain->control(), nullptr);
  EXPECT_TRUE(first.expired());
  // Without its holder and subscription the object hears nothing.
  SetLevelValue(ObjectKey("plate") + "/circles", "items", "lamp");
  EXPECT_TRUE(plain->items().empty());
  // The returned count belongs to "dial" and is ignored here; the call is made to send a click
  // while "plate" is inactive.
  OpensAfter("coin");
  EXPECT_TRUE(attached.empty());

  plain->on_activate();
  ASSERT_TRUE(plain->control());
  EXPECT_EQ(plain->control()->state(), 0);
  // The edit missed while inactive is picked up now, because activation reads the settings again.
  EXPECT_EQ(plain->items(), (std::vector<std::string>{"lamp"}));
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].control, plain->control().get());
}

// ---- The control's guards ------------------------------------------------------------

class GuardedControl : public ov::BaseCirclesControl {
 public:
  ov::CirclesArea area() const override { return {}; }
  void on_open() override { ++opens; }
  void on_close() override { ++closes; }
  int opens = 0;
  int closes = 0;
};

TEST(CirclesControl, OpenAndCloseAreGuardedByTheState) {
  struct Case {
    int32_t state;
    int opens;
    int closes;
  };
  // Open passes from 0 and 2, close from 1 and 3, so exactly one of the two calls gets through in
  // each row. The hooks here leave the state alone, so `close` is judged by the same state as
  // `open`: in state 2, open counts 1 and close 0.
  const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 0}, {3, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    GuardedControl control;
    EXPECT_EQ(control.state(), 0);
    control.set_state(c.state);
    control.open();
    control.close();
    EXPECT_EQ(control.opens, c.opens);
    EXPECT_EQ(control.closes, c.closes);
    // The guards only ask: the state is the puzzle's to change.
    EXPECT_EQ(control.state(), c.state);
  }
  ov::CirclesControl plain(nullptr);
  EXPECT_EQ(plain.state(), 0);
  EXPECT_EQ(plain.dimensions(), (halvo::mobrin::Control::Dimensions{0, 0}));
  EXPECT_TRUE(plain.skin_path().empty());
}

// ---- Placed items --------------------------------------------------------------------

TEST_F(CirclesTest, ATakenItemIsKeptByNameAndLeavesTheSceneAtTheNextUpdate) {
  Populate("items='coin'");
  // With false the item is not taken: it enters neither the map nor the removal queue.
  dial->place_item(lamp, false);
  EXPECT_TRUE(dial->placed_items().empty());
  EXPECT_TRUE(dial->pending_removals().empty());

  dial->place_item(coin, true);
  dial->place_item(lamp, true);
  // Another object of the name replaces the entry; both are queued.
  const auto second_coin = scene_test::material("coin", 9);
  dial->place_item(second_coin, true);
  ASSERT_EQ(dial->placed_items().size(), 2u);
  EXPECT_EQ(dial->placed_items().at("coin"), second_coin);
  EXPECT_EQ(dial->placed_items().at("lamp"), lamp);
  // The map is keyed by name and the queue is not: coin, lamp and the second coin make 2 entries
  // but 3 removals. Both coins are queued, although the first is no longer in the map.
  EXPECT_EQ(dial->pending_removals().size(), 3u);
  EXPECT_NE(world->scene->find_object(coin.get()), nullptr);

  Step();
  EXPECT_TRUE(dial->pending_removals().empty());
  EXPECT_EQ(world->scene->find_object(coin.get()), nullptr);
  EXPECT_EQ(world->scene->find_object(lamp.get()), nullptr);
  EXPECT_NE(world->scene->find_object(dial.get()), nullptr);
  // Leaving the scene does not end the placement; the map still holds its objects after the queue
  // is emptied.
  EXPECT_EQ(dial->placed_items().size(), 2u);
}

// ---- The saved record ----------------------------------------------------------------

TEST(CirclesRecord, ANewObjectSavesTwoEmptyCountsAfterTheMaterialRecord) {
  const ov::CirclesSceneObject circles("dial", 3);
  const ov::MaterialSceneObject material("dial", 3);
  // The two trailing zeros are the placed count and then the removal count, four bytes each.
  const Bytes expected = Bytes().i32(0).add(Bytes{Written(material)}).i32(0).i32(0);
  EXPECT_EQ(Written(circles), expected.bytes);
  ov::CirclesSceneObject back;
  ASSERT_TRUE(Read(expected.bytes, back));
  EXPECT_EQ(back.name(), "dial");
  EXPECT_TRUE(back.placed_items().empty());
  EXPECT_TRUE(back.pending_removals().empty());
}

TEST(CirclesRecord, PlacedItemsAndRemovalsReadBackAsTheSameObjects) {
  auto circles = std::make_shared<ov::CirclesSceneObject>("dial", 3);
  const auto coin = scene_test::material("coin", 5);
  const auto lamp = scene_test::material("lamp", 2);
  // Lamp goes in before coin on purpose. The map reads back by name, coin first, while the queue
  // keeps the order of placing, lamp first, so the checks below can tell the two orders apart.
  circles->place_item(lamp, true);
  circles->place_item(coin, true);
  halvo_test::Written written;
  written.out << circles;
  ASSERT_TRUE(written.out.good());

  halvo_test::Reading reading(written.bytes());
  std::shared_ptr<ov::CirclesSceneObject> back;
  reading.in >> back;
  ASSERT_TRUE(reading.in.good());
  EXPECT_TRUE(reading.at_end());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->placed_items().size(), 2u);
  // In name order, whatever the order of placing.
  EXPECT_EQ(back->placed_items().begin()->first, "coin");
  ASSERT_EQ(back->pending_removals().size(), 2u);
  // Compares pointers, not names: an object found in both lists must come back as one object, not
  // as two copies.
  EXPECT_EQ(back->pending_removals().front(), back->placed_items().at("lamp"));
  EXPECT_EQ(back->pending_removals().back(), back->placed_items().at("coin"));
  EXPECT_EQ(back->placed_items().at("coin")->name(), "coin");
}

TEST(CirclesRecord, ImpossibleCountsFailTheReadAndLeaveTheObjectUsable) {
  const Bytes head = Bytes().i32(0).add(Bytes{Written(ov::MaterialSceneObject("dial", 3))});
  struct Case {
    const char* label;
    Bytes tail;
    bool good;
  };
  constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();
  // Each tail follows the same sound head. The value -2 is accepted once the placed items are
  // done, and the real removal count follows it: 0, -2, 0 reads as two empty lists. In the first
  // place, -2 fails like any other negative count.
  const Case cases[] = {
      {"a huge placed count", Bytes().i32(kHuge), false},
      {"a huge removal count", Bytes().i32(0).i32(kHuge), false},
      {"a huge removal count after the marker", Bytes().i32(0).i32(-2).i32(kHuge), false},
      {"a negative placed count", Bytes().i32(-1), false},
      {"the marker has no place before the placed items", Bytes().i32(-2).i32(0).i32(0), false},
      {"a negative removal count", Bytes().i32(0).i32(-7), false},
      {"the marker before an empty removal list", Bytes().i32(0).i32(-2).i32(0), true},
      {"more placed items than bytes", Bytes().i32(3).str("coin"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ov::CirclesSceneObject circles;
    EXPECT_EQ(Read(Bytes(head).add(c.tail).bytes, circles), c.good);
    // Holds for the failed reads as well: no half-read items stay behind.
    EXPECT_TRUE(circles.placed_items().empty());
    EXPECT_TRUE(circles.pending_removals().empty());
    circles.place_item(scene_test::material("coin", 1), true);
    EXPECT_EQ(circles.pending_removals().size(), 1u);
    // The 8 bytes are the two counts of an empty record, so a greater size shows that the placed
    // item was written too.
    EXPECT_GT(Written(circles).size(), head.bytes.size() + 8u);
  }
}

}  // namespace
