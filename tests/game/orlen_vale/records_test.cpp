// The game's small save records through a real object stream: their wire
// layout, the ignored version word in front of each, and shared game objects
// inside them keeping their identity across containers of one stream.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/orlen_vale/SaveRecords.h"
#include "core/stream_test_support.h"

namespace {

using namespace halvo_test;
using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::orlen_vale::AttachedParticlesRecord;
using halvo::orlen_vale::CatStageRecord;
using halvo::orlen_vale::ConstellationRecord;
using halvo::orlen_vale::ShyupItemRecord;
using halvo::orlen_vale::TaskContextRecord;

// Stand-ins for the game's scene objects, counted so that a test can tell
// that nothing read from a stream outlives its owners.
int live_objects = 0;

class SceneItem : public Object {
 public:
  SceneItem() { ++live_objects; }
  explicit SceneItem(std::string item_name) : SceneItem() { name = std::move(item_name); }
  SceneItem(const SceneItem& other) : Object(other), name(other.name) { ++live_objects; }
  ~SceneItem() override { --live_objects; }
  void write(OStream& out) const override { out << name; }
  void read(IStream& in) override { in >> name; }

  std::string name;
};

class SceneMaterial : public SceneItem {
 public:
  using SceneItem::SceneItem;
};

namespace record_names {
constexpr const char* item = "class halvo_test::SceneItem";
constexpr const char* material = "class halvo_test::SceneMaterial";
}  // namespace record_names

halvo::Factory<SceneItem, 3> item_factory{record_names::item};
halvo::Factory<SceneMaterial, 3> material_factory{record_names::material};

class SaveRecords : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(live_objects, 0) << "objects read from the stream leaked"; }
};

// The bytes a value writes on its own (no header).
template <class T>
std::string bytes_of(const T& value) {
  std::stringbuf buffer;
  OStream out(&buffer);
  out << value;
  EXPECT_EQ(out.state(), 0);
  return buffer.str();
}

template <class T>
T read_alone(const std::string& bytes) {
  Reading r(bytes, false);
  T value{};
  r.in >> value;
  EXPECT_EQ(r.in.state(), 0);
  EXPECT_TRUE(r.at_end());
  return value;
}

}  // namespace

// Field-wise comparisons for the checks (found by argument lookup).
namespace halvo::orlen_vale {
bool operator==(const AttachedParticlesRecord& a, const AttachedParticlesRecord& b) {
  return a.image_id == b.image_id && a.psi == b.psi && a.offset == b.offset;
}
bool operator==(const ShyupItemRecord& a, const ShyupItemRecord& b) {
  return a.path == b.path && a.image_id == b.image_id && a.value == b.value &&
         a.placed == b.placed && a.position == b.position && a.dimensions == b.dimensions;
}
bool operator==(const ConstellationRecord& a, const ConstellationRecord& b) {
  return a.name == b.name && a.stars == b.stars && a.links == b.links;
}
}  // namespace halvo::orlen_vale

namespace {

// ---- Golden bytes ------------------------------------------------------------------------

TEST_F(SaveRecords, AttachedParticlesGoldenBytes) {
  const AttachedParticlesRecord record{"spark", "fx/dust.psi", Vector2<int>(-2, 3)};
  // int32 0 (version), string image_id, string psi, int32 x, int32 y.
  const std::string expected =
      i32(0) + i32(5) + "spark" + i32(11) + "fx/dust.psi" + i32(-2) + i32(3);
  EXPECT_EQ(hex(bytes_of(record)), hex(expected));
  EXPECT_EQ(read_alone<AttachedParticlesRecord>(expected), record);

  // A default record: empty strings, (0, 0).
  EXPECT_EQ(hex(bytes_of(AttachedParticlesRecord{})),
            hex(i32(0) + i32(0) + i32(0) + i32(0) + i32(0)));
}

TEST_F(SaveRecords, AttachedParticlesMapIsKeyedByName) {
  std::map<std::string, AttachedParticlesRecord> particles{
      {"smoke", {"img_a", "a.psi", Vector2<int>(1, 2)}},
      {"dust", {"img_b", "b.psi", Vector2<int>(0, -1)}},
  };
  // int32 count, then per entry in ascending key order the key and the record.
  const std::string expected = i32(2) + i32(4) + "dust" + i32(0) + i32(5) + "img_b" + i32(5) +
                               "b.psi" + i32(0) + i32(-1) + i32(5) + "smoke" + i32(0) + i32(5) +
                               "img_a" + i32(5) + "a.psi" + i32(1) + i32(2);
  EXPECT_EQ(hex(bytes_of(particles)), hex(expected));
  EXPECT_EQ((read_alone<std::map<std::string, AttachedParticlesRecord>>(expected)), particles);
}

TEST_F(SaveRecords, ShyupItemGoldenBytesFollowTheWireOrder) {
  ShyupItemRecord item;
  item.path = "g/item_1";
  item.image_id = "pic";
  item.value = 7;
  item.placed = true;
  item.position = Point2<int>(10, -1);
  // int32 0, path, value as int32, placed as one byte, image id, position x
  // and y, dimensions width and height (the default 50 by 50).
  const std::string expected = i32(0) + i32(8) + "g/item_1" + i32(7) + "\x01" + i32(3) + "pic" +
                               i32(10) + i32(-1) + i32(50) + i32(50);
  EXPECT_EQ(hex(bytes_of(item)), hex(expected));
  EXPECT_EQ(read_alone<ShyupItemRecord>(expected), item);
}

TEST_F(SaveRecords, ShyupItemsReadIntoDefaultItems) {
  // The reader fills default items; every field comes from the stream.
  ShyupItemRecord first;
  first.value = 0xFFFFFFFFu;
  first.dimensions = Dimensions2<int>(0, 0);
  ShyupItemRecord second;
  second.path = "p";
  second.placed = false;
  const std::vector<ShyupItemRecord> items{first, second};
  const std::string bytes = bytes_of(items);
  EXPECT_EQ(bytes.substr(0, 4), i32(2));
  EXPECT_EQ(read_alone<std::vector<ShyupItemRecord>>(bytes), items);
  // The vector reader takes the marked count form too.
  EXPECT_EQ(read_alone<std::vector<ShyupItemRecord>>(i32(-2) + bytes), items);
}

TEST_F(SaveRecords, ConstellationRoundTrip) {
  ConstellationRecord constellation;
  constellation.name = "bear";
  constellation.stars = {"a", "b", "c", "a"};
  constellation.links = {{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"b"}}};
  const std::vector<ConstellationRecord> sky{constellation, ConstellationRecord{}};
  const std::string bytes = bytes_of(sky);
  // int32 count 2, then the first record: int32 0, name, the stars as a
  // vector of strings, the links as a map of sets.
  const std::string first_record = i32(0) + i32(4) + "bear" + i32(4) + i32(1) + "a" + i32(1) + "b" +
                                   i32(1) + "c" + i32(1) + "a" + i32(3) + i32(1) + "a" + i32(1) +
                                   i32(1) + "b" + i32(1) + "b" + i32(2) + i32(1) + "a" + i32(1) +
                                   "c" + i32(1) + "c" + i32(1) + i32(1) + "b";
  EXPECT_EQ(hex(bytes), hex(i32(2) + first_record + i32(0) + i32(0) + i32(0) + i32(0)));
  EXPECT_EQ(read_alone<std::vector<ConstellationRecord>>(bytes), sky);
}

// ---- The version word is read and ignored ------------------------------------------------

// Replaces the int32 at offset with value.
std::string patched(std::string bytes, size_t offset, int32_t value) {
  bytes.replace(offset, 4, i32(value));
  return bytes;
}

const int32_t any_versions[] = {0, 1, 3, -1, 0x7fffffff, static_cast<int32_t>(0x80000000)};

TEST_F(SaveRecords, ValueRecordsReadTheSameWhateverTheVersionWord) {
  const AttachedParticlesRecord particles{"i", "p.psi", Vector2<int>(4, 5)};
  ShyupItemRecord item;
  item.path = "x";
  item.value = 3;
  ConstellationRecord constellation;
  constellation.name = "n";
  constellation.stars = {"s"};
  for (int32_t version : any_versions) {
    EXPECT_EQ(read_alone<AttachedParticlesRecord>(patched(bytes_of(particles), 0, version)),
              particles);
    EXPECT_EQ(read_alone<ShyupItemRecord>(patched(bytes_of(item), 0, version)), item);
    EXPECT_EQ(read_alone<ConstellationRecord>(patched(bytes_of(constellation), 0, version)),
              constellation);
  }
}

TEST_F(SaveRecords, ObjectRecordsReadTheSameWhateverTheVersionWord) {
  TaskContextRecord<SceneItem> context;
  context.task_list = {std::make_shared<SceneItem>("cup"), std::make_shared<SceneItem>("key")};
  context.pending_items = {context.task_list[1], std::make_shared<SceneItem>("pen")};
  CatStageRecord<SceneMaterial> stage{std::make_shared<SceneMaterial>("cat_on_sofa"), 2};

  Written w;
  const size_t context_at = w.bytes().size();
  w.out << context;
  const size_t stage_at = w.bytes().size();
  w.out << stage;
  const std::string bytes = w.bytes();

  for (int32_t version : any_versions) {
    std::string damaged = patched(bytes, context_at, version);
    damaged = patched(damaged, stage_at, version);
    Reading r(damaged);
    TaskContextRecord<SceneItem> context_back;
    CatStageRecord<SceneMaterial> stage_back;
    r.in >> context_back >> stage_back;
    EXPECT_EQ(r.in.state(), 0);
    EXPECT_TRUE(r.at_end());
    ASSERT_EQ(context_back.task_list.size(), 2u);
    EXPECT_EQ(context_back.task_list[0]->name, "cup");
    EXPECT_EQ(context_back.task_list[1]->name, "key");
    ASSERT_EQ(context_back.pending_items.size(), 2u);
    EXPECT_EQ(context_back.pending_items.front(), context_back.task_list[1]);
    EXPECT_EQ(context_back.pending_items.back()->name, "pen");
    ASSERT_TRUE(stage_back.object);
    EXPECT_EQ(stage_back.object->name, "cat_on_sofa");
    EXPECT_EQ(stage_back.delay, 2);
  }
}

// ---- Shared objects inside records ----------------------------------------------------------

// The state of a by-name task list as its owner saves it: the items shown,
// a map of items to flags, and the lists of the other contexts.
struct TaskListState {
  std::vector<std::shared_ptr<SceneItem>> task_list;
  std::list<std::shared_ptr<SceneItem>> taken;
  std::map<std::shared_ptr<SceneItem>, bool> flags;
  std::map<std::string, TaskContextRecord<SceneItem>> saved_contexts;
  std::list<std::shared_ptr<SceneMaterial>> materials;
  std::vector<CatStageRecord<SceneMaterial>> stages;

  void write(OStream& out) const {
    out << task_list << taken << flags << saved_contexts << materials << stages;
  }
  void read(IStream& in) {
    in >> task_list >> taken >> flags >> saved_contexts >> materials >> stages;
  }
};

TaskListState sample_state() {
  TaskListState state;
  auto cup = std::make_shared<SceneItem>("cup");
  auto key = std::make_shared<SceneItem>("key");
  auto pen = std::make_shared<SceneItem>("pen");
  auto ring = std::make_shared<SceneItem>("ring");
  auto sofa = std::make_shared<SceneMaterial>("sofa");
  auto shelf = std::make_shared<SceneMaterial>("shelf");
  state.task_list = {cup, key};
  state.taken = {key};
  state.flags = {{cup, true}, {pen, false}, {ring, true}};
  state.saved_contexts["attic"] = TaskContextRecord<SceneItem>{{pen}, {ring, cup}};
  state.saved_contexts["cellar"] = TaskContextRecord<SceneItem>{{}, {}};
  state.materials = {sofa};
  state.stages = {CatStageRecord<SceneMaterial>{sofa, 1}, CatStageRecord<SceneMaterial>{shelf, 3},
                  CatStageRecord<SceneMaterial>{nullptr, 0}};
  return state;
}

std::string write_state(const TaskListState& state) {
  Written w;
  state.write(w.out);
  EXPECT_EQ(w.out.state(), 0);
  return w.bytes();
}

std::shared_ptr<SceneItem> flag_key(const TaskListState& state, const std::string& name) {
  for (const auto& [item, flag] : state.flags) {
    if (item->name == name) return item;
  }
  return nullptr;
}

TEST_F(SaveRecords, MapKeysShareTheirObjectsWithEveryOtherReference) {
  const std::string bytes = write_state(sample_state());
  TaskListState back;
  {
    Reading r(bytes);
    back.read(r.in);
    EXPECT_EQ(r.in.state(), 0);
    EXPECT_TRUE(r.at_end());
  }
  ASSERT_EQ(back.task_list.size(), 2u);
  const auto cup = back.task_list[0];
  const auto key = back.task_list[1];
  const auto pen = flag_key(back, "pen");
  const auto ring = flag_key(back, "ring");
  ASSERT_TRUE(pen && ring);
  EXPECT_EQ(flag_key(back, "cup"), cup);
  EXPECT_EQ(back.taken.front(), key);
  EXPECT_TRUE(back.flags.at(cup));
  EXPECT_FALSE(back.flags.at(pen));

  const auto& attic = back.saved_contexts.at("attic");
  ASSERT_EQ(attic.task_list.size(), 1u);
  EXPECT_EQ(attic.task_list[0], pen);
  ASSERT_EQ(attic.pending_items.size(), 2u);
  EXPECT_EQ(attic.pending_items.front(), ring);
  EXPECT_EQ(attic.pending_items.back(), cup);
  EXPECT_TRUE(back.saved_contexts.at("cellar").task_list.empty());

  // One ownership per object, shared by every pointer read for it: the cup
  // is held by the task list, the flag map, the attic context and `cup`.
  EXPECT_FALSE(cup.owner_before(attic.pending_items.back()) ||
               attic.pending_items.back().owner_before(cup));
  EXPECT_EQ(cup.use_count(), 4);

  ASSERT_EQ(back.stages.size(), 3u);
  EXPECT_EQ(back.stages[0].object, back.materials.front());
  EXPECT_EQ(back.stages[0].delay, 1);
  EXPECT_EQ(back.stages[1].object->name, "shelf");
  EXPECT_EQ(back.stages[1].delay, 3);
  EXPECT_FALSE(back.stages[2].object);
}

TEST_F(SaveRecords, ReadStateWritesTheSameBytesAgain) {
  TaskListState state = sample_state();
  // A map keyed by pointers is ordered by address, which differs between the
  // objects written and those read back; with one entry its bytes repeat.
  const auto first_flag = *state.flags.begin();
  state.flags = {first_flag};
  const std::string bytes = write_state(state);
  TaskListState back;
  Reading r(bytes);
  back.read(r.in);
  EXPECT_EQ(hex(write_state(back)), hex(bytes));
}

TEST_F(SaveRecords, WeakItemListsMeetTheSharedItemsOfTheSameStream) {
  // A multi item keeps weak pointers to its copies; the scene holds them.
  auto first = std::make_shared<SceneItem>("vase");
  auto second = std::make_shared<SceneItem>("vase");
  const std::vector<std::shared_ptr<SceneItem>> scene{first, second};
  const std::vector<std::weak_ptr<SceneItem>> copies{second, first, std::weak_ptr<SceneItem>()};
  Written w;
  w.out << copies << scene;
  std::vector<std::shared_ptr<SceneItem>> scene_back;
  std::vector<std::weak_ptr<SceneItem>> copies_back;
  {
    Reading r(w.bytes());
    r.in >> copies_back >> scene_back;
    EXPECT_EQ(r.in.state(), 0);
  }
  ASSERT_EQ(copies_back.size(), 3u);
  ASSERT_EQ(scene_back.size(), 2u);
  EXPECT_EQ(copies_back[0].lock(), scene_back[1]);
  EXPECT_EQ(copies_back[1].lock(), scene_back[0]);
  EXPECT_TRUE(copies_back[2].expired());
  // Once the stream is gone the scene's pointers are the only owners.
  scene_back.clear();
  EXPECT_TRUE(copies_back[0].expired());
  EXPECT_TRUE(copies_back[1].expired());
}

TEST_F(SaveRecords, TruncatedRecordsFailCleanly) {
  const std::string bytes = write_state(sample_state());
  const std::string header_bytes = header();
  for (size_t length = header_bytes.size(); length < bytes.size(); ++length) {
    TaskListState back;
    Reading r(bytes.substr(0, length));
    EXPECT_THROW(back.read(r.in), halvo::io::Failure) << "cut at " << length;
  }
  ShyupItemRecord item;
  item.path = "a/b";
  const std::string item_bytes = bytes_of(item);
  for (size_t length = 0; length < item_bytes.size(); ++length) {
    Reading r(item_bytes.substr(0, length), false);
    ShyupItemRecord back;
    EXPECT_THROW(r.in >> back, halvo::io::Failure) << "cut at " << length;
  }
}

}  // namespace
