// Containers and their shared fader: opening at once or after a delay,
// items a script hides on their own, closers, conditions, two containers on
// one fader, the fader's generated veil, and the saved record.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/scene_objects/ContainerSceneObject.h"
#include "halvo/orlen_vale/scene_objects/KeyHolderSceneObject.h"
#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace {

using namespace tasks_items_test;
using Log = std::vector<std::string>;

// The two ends of the depth range, for the fader's depth of one below the lowest item: one below
// kMinDepth does not fit in int32_t, so that case must stay at kMinDepth.
constexpr int32_t kMaxDepth = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinDepth = std::numeric_limits<int32_t>::min();

// A scene "room" with the pictures coin (depth 5), key (7) and lamp (2), a
// key holder for the open conditions, and the container "chest" whose
// "/container" entry the test writes. Every show/hide record a container
// produces is noted as "show <names> <time>" / "hide <names> <time>", and
// every mark set as "set_mark <name>".
class ContainerTest : public TasksFixture {
 protected:
  // The settings are pasted in as the attributes of the chest's container entry, inner as its
  // child elements and others as entries beside the chest. Nothing is escaped, so the text must be
  // valid XML as it stands. Call this before Populate, which builds the scene from it.
  void Level(const std::string& settings, const std::string& inner = "",
             const std::string& others = "") {
    WriteScene("<objects><chest><container " + settings + ">" + inner + "</container></chest>" +
               others + "</objects>");
  }

  void Populate() {
    Start();
    // The subscription needs the world that Start makes, and comes before the chest is added so
    // that none of the chest's records is missed.
    world->actions().subscribe(halvo::mobrin_game::ActionName("custom_action"),
                               [this](const logic::BaseAction& action) { Note(action); });
    Add(std::make_shared<ov::KeyHolderSceneObject>());
    coin = Add(scene_test::material("coin", 5));
    key = Add(scene_test::material("key", 7));
    lamp = Add(scene_test::material("lamp", 2));
    chest = AddContainer(std::make_shared<ov::ContainerSceneObject>("chest", 3));
  }

  // Every container enters the scene through here, restored ones too, so each has a renderable
  // before it is added.
  std::shared_ptr<ov::ContainerSceneObject> AddContainer(
      std::shared_ptr<ov::ContainerSceneObject> container) {
    container->set_renderable(std::make_shared<scene_test::FakeRenderable>());
    return Add(std::move(container));
  }

  // Marks are logged whoever sets them. Show and hide records are logged only when they carry
  // "container_name", so a script's own "hide coin" from Run, which has just a name, leaves no
  // line, while the chest's gives "chest hide container/fader; coin 0.50".
  void Note(const logic::BaseAction& action) {
    const auto* record = action.find_parameter<NamedProperties>();
    if (record == nullptr) return;
    std::string names;
    std::string time;
    std::string owner;
    record->get_string("name", names);
    if (record->name() == "set_mark") log.push_back("set_mark " + names);
    if (!record->get_string("container_name", owner)) return;
    if (record->name() == "show_object") {
      record->get_string("show_time", time);
      log.push_back(owner + " show " + names + " " + time);
    } else if (record->name() == "hide_object") {
      record->get_string("hide_time", time);
      log.push_back(owner + " hide " + names + " " + time);
    }
  }

  // The fader is looked up in the scene on each call and is null until a container has made one.
  std::shared_ptr<ov::ContainerFaderSceneObject> Fader() const {
    return ov::find_container_fader(*world->scene);
  }

  // The chest as a loaded game brings it back: its record read into a new
  // object that takes its place in the scene.
  void SaveAndLoad() {
    // The record is taken before the chest leaves the scene. Only the container is replaced: the
    // world, the items and a fader already made stay, so the restored chest has to bind that fader
    // to itself again.
    const std::string bytes = Written(*chest);
    world->scene->remove_object(chest.get());
    auto restored = std::make_shared<ov::ContainerSceneObject>();
    ASSERT_TRUE(Read(bytes, *restored));
    chest = AddContainer(std::move(restored));
  }

  // Runs one step written as text. Steps ending in "?" check the state, the others act on the
  // scene. The space in prefixes such as "close " matters: without it "closed?" would be taken for
  // a close step.
  void Run(const std::string& step) {
    SCOPED_TRACE(step);
    const auto arg = [&step](size_t from) { return step.substr(from); };
    if (step == "press") {
      chest->on_press({0, 0});
    } else if (step.rfind("update", 0) == 0) {
      // "update 2" is longer than the six letters of "update", so the number is read from position
      // 7 and two updates run; a bare "update" runs one.
      Step(step.size() > 6 ? std::stoi(arg(7)) : 1);
    } else if (step == "fader") {
      ASSERT_TRUE(Fader());
      Fader()->on_press({0, 0});
    } else if (step == "lamp") {
      lamp->on_press({0, 0});
    } else if (step.rfind("hide ", 0) == 0) {
      // The rest of the step is passed on whole, so "hide lamp; coin" sends one record whose name
      // is the list "lamp; coin".
      Script("hide_object", {{"name", arg(5)}});
    } else if (step.rfind("show ", 0) == 0) {
      Script("show_object", {{"name", arg(5)}});
    } else if (step.rfind("close ", 0) == 0) {
      Script("close_container", {{"name", arg(6)}});
    } else if (step.rfind("mark ", 0) == 0) {
      Script("set_mark", {{"name", arg(5)}});
    } else if (step == "save") {
      SaveAndLoad();
    } else if (step == "open?") {
      EXPECT_TRUE(chest->is_open());
    } else if (step == "closed?") {
      EXPECT_FALSE(chest->is_open());
    } else if (step == "no fader?") {
      EXPECT_EQ(Fader(), nullptr);
    } else {
      // A mistyped step fails the test; otherwise it would be skipped and the case would check
      // less than it says.
      FAIL() << "unknown step";
    }
  }

  std::shared_ptr<ov::MaterialSceneObject> coin;
  std::shared_ptr<ov::MaterialSceneObject> key;
  std::shared_ptr<ov::MaterialSceneObject> lamp;
  std::shared_ptr<ov::ContainerSceneObject> chest;
  Log log;
};

// ---- Opening and closing -------------------------------------------------------------

struct FlowCase {
  const char* label;
  std::string settings;
  std::string inner;
  // The steps are given to Run in this order, with the "?" checks between the actions.
  std::vector<std::string> steps;
  // The entire log is compared, so an extra record fails the case just as a missing one does.
  Log expected;
};

TEST_F(ContainerTest, OpensAndClosesThroughShowAndHideRecords) {
  // Opening needs the mark "open_me". A refused press sets "refused" and a close sets "closed",
  // which makes both action lists visible in the log.
  const std::string refuse =
      "<conditions conditions='have_marks'><have_marks keys='open_me'/></conditions>"
      "<cant_open_actions actions='set_mark'><set_mark name='refused'/></cant_open_actions>"
      "<on_close_actions actions='set_mark'><set_mark name='closed'/></on_close_actions>";
  // The names in a record are sorted but the fader is put first: a plain sort would place "coin"
  // before "container/fader". Cases that set no times expect 0.50. In the delay case the chest is
  // still closed after four updates and open after the fifth; had the second press started the
  // delay again, only three would have counted by then. In the saved case the delay of 5 is not
  // waited out after loading. A close names every item, also those that were kept out when it
  // opened.
  const std::vector<FlowCase> cases = {
      {"a press opens at once: fader first, items in byte order",
       "items='key; coin'",
       "",
       {"press", "open?"},
       {"chest show container/fader; coin; key 0.50"}},
      {"a fader click hides the fader and every item",
       "items='key; coin'",
       "",
       {"press", "fader", "closed?"},
       {"chest show container/fader; coin; key 0.50",
        "chest hide container/fader; coin; key 0.50"}},
      {"a second press during the delay does nothing; the delay counts from the first",
       "items='coin' open_delay='0.045'",
       "",
       {"press", "update 2", "press", "update 2", "closed?", "update", "open?"},
       {"chest show container/fader; coin 0.50"}},
      {"saved during the delay, it opens at the first update after loading",
       "items='coin' open_delay='5'",
       "",
       {"press", "update", "save", "closed?", "update", "open?"},
       {"chest show container/fader; coin 0.50"}},
      {"a script's hide keeps an item out, its show brings it back; closing hides all",
       "items='coin; key'",
       "",
       {"hide coin", "press", "fader", "show coin", "press"},
       {"chest show container/fader; key 0.50", "chest hide container/fader; coin; key 0.50",
        "chest show container/fader; coin; key 0.50"}},
      {"script names outside the items are not remembered",
       "items='coin'",
       "",
       {"hide lamp; coin", "show lamp", "press"},
       {"chest show container/fader 0.50"}},
      {"the container's own records never change the hidden items",
       "items='coin; key'",
       "",
       {"press", "fader", "press"},
       {"chest show container/fader; coin; key 0.50", "chest hide container/fader; coin; key 0.50",
        "chest show container/fader; coin; key 0.50"}},
      {"without the fader: no fader made, none in either list; a closer closes",
       "items='coin' need_fader='false' closers='ghost; lamp'",
       "",
       {"press", "no fader?", "lamp", "closed?", "no fader?"},
       {"chest show coin 0.50", "chest hide coin 0.50"}},
      {"a closer click on a closed container does nothing",
       "items='coin' closers='lamp'",
       "",
       {"lamp", "closed?"},
       {}},
      {"close_container naming another container leaves this one open",
       "items='coin'",
       "",
       {"press", "close box", "open?", "close chest", "closed?"},
       {"chest show container/fader; coin 0.50", "chest hide container/fader; coin 0.50"}},
      {"times are written as %0.2f",
       "items='coin' show_time='0.333' hide_time='1'",
       "",
       {"press", "fader"},
       {"chest show container/fader; coin 0.33", "chest hide container/fader; coin 1.00"}},
      {"failing conditions run the can't-open actions; a later press tries again",
       "items='coin'",
       refuse,
       {"press", "closed?", "mark open_me", "press", "open?", "fader"},
       {"set_mark refused", "set_mark open_me", "chest show container/fader; coin 0.50",
        "chest hide container/fader; coin 0.50", "set_mark closed"}},
      {"initially hidden items stay out until a script shows them",
       "items='coin; key' initially_hidden='key'",
       "",
       {"press", "fader", "show key", "press"},
       {"chest show container/fader; coin 0.50", "chest hide container/fader; coin; key 0.50",
        "chest show container/fader; coin; key 0.50"}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.label);
    Level(c.settings, c.inner);
    Populate();
    for (const std::string& step : c.steps) Run(step);
    EXPECT_EQ(log, c.expected);
    // The log, the chest and the world are dropped so that the next case starts from its own level
    // and its own fader.
    log.clear();
    chest.reset();
    world.reset();
  }
}

TEST_F(ContainerTest, ItemsAndTheFaderFadeInAndOutInTheScene) {
  Level("items='coin; key'");
  Populate();
  // The items are hidden first, so that finding them visible later proves the chest's show record
  // worked on them.
  coin->hide();
  key->hide();
  chest->on_press({0, 0});
  // One hundred updates are enough for the default fade of 0.50 to finish.
  Step(100);
  ASSERT_TRUE(Fader());
  EXPECT_TRUE(coin->is_visible());
  EXPECT_TRUE(key->is_visible());
  EXPECT_TRUE(Fader()->is_visible());
  Fader()->on_press({0, 0});
  Step(100);
  EXPECT_FALSE(coin->is_visible());
  EXPECT_FALSE(key->is_visible());
  EXPECT_FALSE(Fader()->is_visible());
}

TEST_F(ContainerTest, HasItemCountsHiddenItemsAndTheSceneAsksIt) {
  Level("items='coin; key' initially_hidden='key'");
  Populate();
  // An item that is hidden is still an item of the chest: has_item answers by the level's list,
  // is_hidden_item by what is being kept out.
  EXPECT_TRUE(chest->has_item("key"));
  EXPECT_TRUE(chest->is_hidden_item("key"));
  EXPECT_FALSE(chest->is_hidden_item("coin"));
  // Item names are matched with their case.
  EXPECT_FALSE(chest->has_item("Coin"));
  EXPECT_EQ(ov::find_container_holding("key", *world->scene), chest);
  EXPECT_EQ(ov::find_container_holding("lamp", *world->scene), nullptr);
  // An edit of the level takes effect at once.
  SetLevelValue(ObjectKey("chest") + "/container", "items", "lamp");
  // There is no update between the edit and this question, so the answer cannot come from a list
  // copied when the chest was made.
  EXPECT_TRUE(chest->has_item("lamp"));
  EXPECT_FALSE(chest->has_item("coin"));
}

// ---- The fader -----------------------------------------------------------------------

TEST_F(ContainerTest, FaderDepthIsOneBelowTheLowestItemAndNeverWraps) {
  struct DepthCase {
    const char* label;
    std::vector<std::pair<std::string, int32_t>> items;
    int32_t expected;
  };
  // The lowest of 9, 4 and 6 is 4, so the fader goes to 3. With no item in the scene the result is
  // the same as for an item at kMaxDepth, one below the top. An item at kMinDepth leaves no room
  // below it, so the fader shares its depth.
  const std::vector<DepthCase> cases = {
      {"the lowest item", {{"a", 9}, {"b", 4}, {"c", 6}}, 3},
      {"no item present", {}, kMaxDepth - 1},
      {"an item at the top depth", {{"a", kMaxDepth}}, kMaxDepth - 1},
      {"an item at the bottom depth", {{"a", kMinDepth}}, kMinDepth},
      {"a negative depth", {{"a", -20}}, -21},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.label);
    // "ghost" is never added and must be passed over. The lamp from Populate lies at 2, lower than
    // the items of the first case, but is not in this list and so must not pull the fader down.
    Level("items='a; b; c; ghost'");
    Populate();
    for (const auto& [name, depth] : c.items) Add(scene_test::material(name, depth));
    chest->on_press({0, 0});
    EXPECT_EQ(chest->fader_depth(), c.expected);
    ASSERT_TRUE(Fader());
    // The depth the container keeps and the depth of the fader in the scene must agree.
    EXPECT_EQ(Fader()->deep_level(), c.expected);
    chest.reset();
    world.reset();
  }
}

TEST_F(ContainerTest, TwoContainersShareOneFaderWhichClosesTheLastOpened) {
  Level("items='coin'", "", "<box><container items='key'/></box>");
  Populate();
  auto box = AddContainer(std::make_shared<ov::ContainerSceneObject>("box", 3));
  chest->on_press({0, 0});
  // The pointer is kept to show that the second container takes over this same fader and does not
  // make another.
  const auto fader = Fader();
  box->on_press({0, 0});
  EXPECT_EQ(Fader(), fader);
  EXPECT_EQ(fader->deep_level(), 6) << "the box's item key lies at 7";
  size_t faders = 0;
  for (size_t i = 0; i < world->scene->object_count(); ++i)
    if (dynamic_cast<ov::ContainerFaderSceneObject*>(world->scene->object_at(i).get())) ++faders;
  EXPECT_EQ(faders, 1u);
  // The click goes to the box, which opened last. The chest stays open, and the expected log has
  // no hide record from it.
  fader->on_press({0, 0});
  EXPECT_FALSE(box->is_open());
  EXPECT_TRUE(chest->is_open());
  EXPECT_EQ(log, (Log{"chest show container/fader; coin 0.50", "box show container/fader; key 0.50",
                      "box hide container/fader; key 0.50"}));
}

TEST_F(ContainerTest, FailedConditionsLeaveTheFaderHiddenYetBoundToThisContainer) {
  Level("items='coin'",
        "<conditions conditions='have_marks'><have_marks keys='open_me'/></conditions>");
  Populate();
  auto other = AddContainer(std::make_shared<ov::ContainerSceneObject>("other", 3));
  // The press is refused, but the fader is still made and placed: the coin lies at 5, so its depth
  // is already 4 while it stays hidden.
  chest->on_press({0, 0});
  ASSERT_TRUE(Fader());
  EXPECT_FALSE(chest->fader_shown());
  EXPECT_FALSE(Fader()->is_visible());
  EXPECT_EQ(Fader()->deep_level(), 4);
  Script("set_mark", {{"name", "open_me"}});
  // The same chest can be pressed again once the mark is set; a refusal does not block later
  // tries.
  chest->on_press({0, 0});
  ASSERT_TRUE(chest->is_open());
  EXPECT_TRUE(chest->fader_shown());
}

TEST_F(ContainerTest, TheFaderHoldsItsContainerWeakly) {
  Level("items='coin'");
  Populate();
  chest->on_press({0, 0});
  const auto fader = Fader();
  ASSERT_TRUE(fader);
  const std::weak_ptr<ov::ContainerSceneObject> weak = chest;
  // The scene and the fixture each hold the chest. Once both have let go, only a strong reference
  // elsewhere, such as in the fader's callback, could keep it alive.
  world->scene->remove_object(chest.get());
  chest.reset();
  EXPECT_TRUE(weak.expired()) << "the fader's callback keeps the removed container alive";
  // The records of the opening are cleared, so an empty log below means that the click on the
  // orphaned fader did nothing.
  log.clear();
  fader->on_press({0, 0});
  EXPECT_TRUE(log.empty());
}

TEST_F(ContainerTest, ARestoredOpenContainerRebindsTheFaderAndItsDepth) {
  Level("items='coin'");
  Populate();
  chest->on_press({0, 0});
  SaveAndLoad();
  ASSERT_TRUE(chest->is_open());
  // The depth is set wrong on purpose, so the 4 found after the update must have been worked out
  // again by the restored chest, one below the coin at 5.
  Fader()->set_deep_level(50);
  Step();
  EXPECT_EQ(Fader()->deep_level(), 4);
  // The chest that first bound the fader is gone; this click closes the restored one only if that
  // one has bound itself.
  Fader()->on_press({0, 0});
  EXPECT_FALSE(chest->is_open());
  EXPECT_EQ(log.back(), "chest hide container/fader; coin 0.50");
}

TEST_F(ContainerTest, GeneratedFaderIsTheClientAreaInTranslucentBlack) {
  // The client size is set before the press that makes the fader, whose picture takes its width
  // and height from it.
  app->width = 1024;
  app->height = 768;
  Level("items='coin'");
  Populate();
  chest->on_press({0, 0});
  ASSERT_TRUE(Fader());
  const auto* renderable = dynamic_cast<ov::SceneObjectRenderable*>(Fader()->renderable().get());
  ASSERT_NE(renderable, nullptr);
  const auto& image = renderable->image();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->GetWidth(), 1024);
  ASSERT_EQ(image->GetHeight(), 768);
  const uint32_t* bits = image->GetBits();
  size_t wrong = 0;
  // Wrong pixels are counted and not checked one by one, so a bad veil gives one failure instead
  // of up to 786432. The top byte 0x96 is the alpha, 150.
  for (size_t i = 0; i < size_t{1024} * 768; ++i)
    if (bits[i] != 0x96000000u) ++wrong;
  EXPECT_EQ(wrong, 0u) << "every pixel is (0, 0, 0, 150)";
  EXPECT_EQ(Fader()->name(), "container/fader");
  EXPECT_EQ(ov::container_fader_object_name(), "container/fader");
}

// ---- The record ----------------------------------------------------------------------

// The MaterialSceneObject record of a fresh "chest".
std::string BaseRecord() { return Written(ov::MaterialSceneObject("chest", 3)); }

// The start that all versions share: the version number, then the material record. The caller
// appends the fields that its version holds.
Bytes Record(int32_t version) {
  Bytes bytes;
  bytes.i32(version);
  bytes.bytes += BaseRecord();
  return bytes;
}

TEST(ContainerRecord, WritesVersionFourAndReadsEveryOlderVersion) {
  // After the shared start come the open flag, the fader's depth, whether the fader is shown, the
  // hidden names with their count, the activated-once flag and the timer. The hidden names are a
  // sorted set, so "coin" stands before "key" for the bytes to come back the same.
  const std::string v4 =
      Record(4).u8(1).i32(-12).u8(1).i32(2).str("coin").str("key").u8(1).f32(-1.0f).bytes;
  ov::ContainerSceneObject chest;
  ASSERT_TRUE(Read(v4, chest));
  EXPECT_EQ(Written(chest), v4);

  struct VersionCase {
    const char* label;
    std::string bytes;
    bool open;
    int32_t depth;
    bool shown;
    std::set<std::string> hidden;
    bool once;
  };
  // Each version adds to the end of the one before: 1 the fader-shown flag, 2 the hidden names, 3
  // the activated-once flag. A field the record does not have must read as false, empty or 0.
  const std::vector<VersionCase> cases = {
      {"v0", Record(0).u8(1).i32(7).bytes, true, 7, false, {}, false},
      {"v1", Record(1).u8(1).i32(7).u8(1).bytes, true, 7, true, {}, false},
      {"v2",
       Record(2).u8(0).i32(7).u8(1).i32(1).str("coin").bytes,
       false,
       7,
       true,
       {"coin"},
       false},
      {"v3", Record(3).u8(0).i32(-3).u8(0).i32(0).u8(1).bytes, false, -3, false, {}, true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.label);
    ov::ContainerSceneObject read;
    ASSERT_TRUE(Read(c.bytes, read));
    EXPECT_EQ(read.is_open(), c.open);
    EXPECT_EQ(read.fader_depth(), c.depth);
    EXPECT_EQ(read.fader_shown(), c.shown);
    EXPECT_EQ(read.hidden_items(), c.hidden);
    EXPECT_EQ(read.activated_once(), c.once);
    // The timer came with version 4, so none of these older records may leave an opening pending.
    EXPECT_EQ(read.open_timer(), 0.0f);
    EXPECT_EQ(read.name(), "chest");
  }
}

TEST(ContainerRecord, ASavedTimerReadsAsPendingOrNone) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The time left is not kept: a saved 2.5 reads as -1, which means open at the next update, and 0
  // means nothing is pending. NaN and the infinities also read as 0, so a damaged timer never
  // opens the container.
  const std::vector<std::pair<float, float>> cases = {{0.0f, 0.0f}, {2.5f, -1.0f}, {-1.0f, -1.0f},
                                                      {nan, 0.0f},  {inf, 0.0f},   {-inf, 0.0f}};
  for (const auto& [saved, expected] : cases) {
    SCOPED_TRACE(saved);
    ov::ContainerSceneObject chest;
    ASSERT_TRUE(Read(Record(4).u8(0).i32(0).u8(0).i32(0).u8(0).f32(saved).bytes, chest));
    EXPECT_EQ(chest.open_timer(), expected);
  }
}

TEST(ContainerRecord, DamagedRecordsFailCleanly) {
  const std::string whole = Record(4).u8(1).i32(0).u8(1).i32(1).str("coin").u8(1).f32(0.0f).bytes;
  // Every shorter length is tried, from an empty record to one lacking its last byte, so the read
  // must notice the end inside each field.
  for (size_t size = 0; size < whole.size(); ++size) {
    ov::ContainerSceneObject chest;
    EXPECT_FALSE(Read(whole.substr(0, size), chest)) << size;
  }
  // A hidden-item count far beyond the bytes allocates nothing for it.
  ov::ContainerSceneObject huge;
  EXPECT_FALSE(Read(Record(4).u8(1).i32(0).u8(1).i32(0x7FFFFFFF).str("coin").bytes, huge));
  // The one name that is present in the bytes must not be left in the container after the failed
  // read.
  EXPECT_TRUE(huge.hidden_items().empty());
  ov::ContainerSceneObject negative;
  // A negative count must fail by itself and not be taken for an empty set.
  EXPECT_FALSE(Read(Record(4).u8(1).i32(0).u8(1).i32(-5).bytes, negative));
}

TEST(ContainerRecord, FaderWritesVersionZeroAndBothClassesAreRegistered) {
  ov::ContainerFaderSceneObject fader;
  EXPECT_EQ(fader.name(), "container/fader");
  EXPECT_EQ(fader.deep_level(), 0);
  const std::string bytes =
      Bytes{}.i32(0).bytes + Written(ov::ClickNotifyMaterialSceneObject("container/fader", 0));
  EXPECT_EQ(Written(fader), bytes);
  // The object starts with another name, so finding "container/fader" after the read proves that
  // the name came from the record.
  ov::ContainerFaderSceneObject read("elsewhere", 3);
  ASSERT_TRUE(Read(bytes, read));
  EXPECT_EQ(read.name(), "container/fader");
  // The factories are looked up by the full name, including the leading "class ".
  for (const char* name : {"class halvo::orlen_vale::ContainerSceneObject",
                           "class halvo::orlen_vale::ContainerFaderSceneObject"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(halvo::find_factory(name), nullptr);
  }
}

}  // namespace
