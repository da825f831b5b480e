// The saved forms of the show/hide manager (versions 1 and 0) and of the
// sub-scene groups, byte for byte, and what their readers refuse. The
// objects are written first, as the scene writes its objects before its
// members, so a member's part holds back references only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/stream_test_support.h"
#include "game/orlen_vale/scene/members_test_support.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"
#include "halvo/orlen_vale/scene/SubSceneGroups.h"

namespace {

using halvo::orlen_vale::RenderableSceneObject;
using halvo::orlen_vale::ShowHideObjectManager;
using halvo::orlen_vale::SubSceneGroups;
using halvo_test::i32;
using members_test::make_object;

// The references of a and b when both were written before: a is identity 2
// with count block 3, b identity 4 with block 5.
const std::string ref_a = i32(2) + i32(3);
const std::string ref_b = i32(4) + i32(5);

// A string is saved as its 32-bit length and then its characters, with no terminator, so
// str("cave") is i32(4) and four characters, and str("") is i32(0) alone.
std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }

// The two objects the forms refer to. Only b is given a sub-scene name, so the groups test gets
// one group under the empty name and one under "cave".
struct Pair {
  std::shared_ptr<RenderableSceneObject> a = make_object("a");
  std::shared_ptr<RenderableSceneObject> b = make_object("b", "cave");

  // Writes a before b into a fresh stream, since ref_a and ref_b hold only for that order. The
  // objects are saved as they stand at the call: the golden comparisons call this after hiding, so
  // that the flags match those in the bytes under test.
  std::string prefix() const {
    halvo_test::Written written;
    written.out << a << b;
    return written.bytes();
  }
};

// The two objects read back from the front of the bytes.
struct Loaded {
  // Reads a and b in the order they were written, which leaves the stream at the first byte of the
  // member's part. The null checks keep a failed read from crashing here, so the test's own
  // assertions can report it.
  explicit Loaded(const std::string& bytes) : reading(bytes) {
    reading.in >> a >> b;
    if (a) a->set_renderable(std::make_shared<members_test::FakeRenderable>());
    if (b) b->set_renderable(std::make_shared<members_test::FakeRenderable>());
  }
  halvo_test::Reading reading;
  std::shared_ptr<RenderableSceneObject> a, b;
};

TEST(ShowHideStream, Version1GoldenBytesAndTheLoadHidesWhatWasFadingOut) {
  Pair pair;
  ShowHideObjectManager manager;
  manager.hide_object(pair.a, 1.0f, true);  // fading out, to be removed
  manager.hide_object(pair.b, 0.0f, true);  // queued at once
  halvo_test::Written written;
  written.out << pair.a << pair.b;
  manager.write(written.out);
  ASSERT_EQ(written.out.state(), 0);
  // The fields in order: record version 1, one fading entry (object a, entry version 0, flag byte
  // 1 for removal at the end of the fade), then a queue of one, object b.
  const std::string form = i32(1) + i32(1) + ref_a + i32(0) + "\x01" + i32(1) + ref_b;
  EXPECT_EQ(halvo_test::hex(written.bytes()), halvo_test::hex(pair.prefix() + form));

  // Read back, also with the -2 escape in front of the queue's count.
  const std::string escaped = i32(1) + i32(1) + ref_a + i32(0) + "\x01" + i32(-2) + i32(1) + ref_b;
  // Both spellings of the queue's count must load into the same state, so one set of checks serves
  // them.
  for (const std::string& bytes : {written.bytes(), pair.prefix() + escaped}) {
    Loaded loaded(bytes);
    ShowHideObjectManager read_back;
    read_back.read(loaded.reading.in);
    ASSERT_EQ(loaded.reading.in.state(), 0);
    // Reaching the end shows that the reader took exactly its own fields. In the game's stream
    // another member's part follows, and a byte too many or too few would shift it.
    EXPECT_TRUE(loaded.reading.at_end());
    // a was fading out: hidden now and queued after b; nothing fades.
    EXPECT_FALSE(loaded.a->is_visible());
    EXPECT_FALSE(loaded.b->is_visible());  // saved hidden with its own flag
    EXPECT_FALSE(read_back.is_fading_out(loaded.a));
    EXPECT_FALSE(read_back.removes_on_hide(loaded.a));
    // One from the saved queue (b) and one from the fading entry whose flag asked for removal (a).
    EXPECT_EQ(read_back.removal_queue_size(), 2u);
    // The queue holds the objects read, not copies: they leave their scene.
    auto scene = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
    scene->add_object(loaded.a);
    scene->add_object(loaded.b);
    read_back.process_removals();
    EXPECT_EQ(scene->object_count(), 0u);
  }
}

TEST(ShowHideStream, Version0ReadsASetOfFadingObjectsNoneRemoved) {
  Pair pair;
  // The old form is the version, a count and bare references: no entry version, no removal flag
  // and no queue. With nothing asking for removal, both objects end up hidden and the queue stays
  // empty.
  const std::string form = i32(0) + i32(2) + ref_a + ref_b;
  Loaded loaded(pair.prefix() + form);
  ShowHideObjectManager manager;
  manager.read(loaded.reading.in);
  ASSERT_EQ(loaded.reading.in.state(), 0);
  EXPECT_TRUE(loaded.reading.at_end());
  EXPECT_FALSE(loaded.a->is_visible());
  EXPECT_FALSE(loaded.b->is_visible());
  EXPECT_EQ(manager.removal_queue_size(), 0u);
}

TEST(ShowHideStream, BadFormsAreRefused) {
  Pair pair;
  struct Case {
    const char* what;
    std::string form;
    const char* message;
  };
  // Each form is sound up to the field that must be refused. The huge counts have no elements
  // behind them, so 0x40000000 entries with no bytes left has to fail on the count itself. A count
  // of -1 is refused too; only -2 is an escape.
  const Case cases[] = {
      {"version 2", i32(2) + i32(0) + i32(0), "Unknown show/hide record version."},
      {"version -1", i32(-1), "Unknown show/hide record version."},
      {"entry version 3", i32(1) + i32(1) + ref_a + i32(3) + "\x01" + i32(0),
       "Unknown show/hide entry version."},
      {"flags beyond the bytes", i32(1) + i32(0x40000000), "Invalid element count"},
      {"queue beyond the bytes", i32(1) + i32(0) + i32(0x7fffffff), "Invalid element count"},
      {"a set beyond the bytes", i32(0) + i32(0x7fffffff), "Invalid element count"},
      {"a negative set", i32(0) + i32(-1), "Invalid element count"},
  };
  for (const Case& c : cases) {
    Loaded loaded(pair.prefix() + c.form);
    ShowHideObjectManager manager;
    // The message is looked for inside the failure text, so wording around it does not matter.
    const std::string text = halvo_test::failure_text([&] { manager.read(loaded.reading.in); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    // A refused read must not hide anything. The entry version case is the telling one: the
    // reference to a comes before the bad version in the stream, yet a stays visible.
    EXPECT_TRUE(loaded.a->is_visible()) << c.what;
  }
}

TEST(SubSceneStream, GoldenBytesAndTheRecordsKeepTheObjectsRead) {
  Pair pair;
  auto c = make_object("c", "cave");
  auto scene = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
  scene->add_object(pair.a);
  scene->add_object(pair.b);
  SubSceneGroups groups(scene.get());
  groups.build();
  // Opening "cave" and hiding b there gives b's record something to note. Without the hide both
  // records would carry flag 1, and the bytes could not show that the flag is saved.
  groups.show_sub_scene("cave");
  pair.b->hide();
  groups.show_sub_scene("");  // b's record notes it hidden
  halvo_test::Written written;
  written.out << pair.a << pair.b;
  groups.write(written.out);
  ASSERT_EQ(written.out.state(), 0);
  // The fields in order: record version 0, the current name, two groups, and for each its name,
  // one record, the record's version 0, the object and its visible flag. The last byte is built as
  // std::string(1, '\0') because a "\0" literal would be appended as an empty string.
  const std::string form = i32(0) + str("") + i32(2) +                   //
                           str("") + i32(1) + i32(0) + ref_a + "\x01" +  //
                           str("cave") + i32(1) + i32(0) + ref_b + std::string(1, '\0');
  EXPECT_EQ(halvo_test::hex(written.bytes()), halvo_test::hex(pair.prefix() + form));

  // Here "cave" is current and holds both objects, b with flag 1 and a with flag 0, and the -2
  // escape stands before the count of records.
  const std::string escaped = i32(0) + str("cave") + i32(1) + str("cave") + i32(-2) + i32(2) +
                              i32(0) + ref_b + "\x01" + i32(0) + ref_a + std::string(1, '\0');
  {
    Loaded loaded(written.bytes());
    auto room = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
    room->add_object(loaded.a);
    room->add_object(loaded.b);
    SubSceneGroups read_back(room.get());
    read_back.read(loaded.reading.in);
    ASSERT_EQ(loaded.reading.in.state(), 0);
    EXPECT_TRUE(loaded.reading.at_end());
    EXPECT_EQ(read_back.current(), "");
    ASSERT_EQ(read_back.groups().size(), 2u);
    // The record must point at the very object read earlier in the stream, not at an equal one.
    EXPECT_EQ(read_back.groups().at("cave").at(0).object.lock(), loaded.b);
    EXPECT_FALSE(read_back.groups().at("cave").at(0).visible);
    EXPECT_EQ(read_back.groups().at("").at(0).object.lock(), loaded.a);
    read_back.build();  // groups from the saved game: not built again
    EXPECT_EQ(read_back.groups().at("").size(), 1u);
  }
  {
    Loaded loaded(pair.prefix() + escaped);
    auto room = std::make_shared<halvo::mobrin_game::logic::BaseScene>("room");
    room->add_object(loaded.a);
    room->add_object(loaded.b);
    SubSceneGroups read_back(room.get());
    read_back.read(loaded.reading.in);
    ASSERT_EQ(loaded.reading.in.state(), 0);
    EXPECT_EQ(read_back.current(), "cave");
    ASSERT_EQ(read_back.groups().at("cave").size(), 2u);
    // Set the live flags, leave for "none", which the saved groups do not contain, and come back:
    // b must be shown again and a must stay hidden.
    loaded.a->hide();
    loaded.b->set_visible(true);
    read_back.show_sub_scene("none");
    read_back.show_sub_scene("cave");
    EXPECT_TRUE(loaded.b->is_visible());
    EXPECT_FALSE(loaded.a->is_visible());  // noted hidden when "cave" was left
  }
}

TEST(SubSceneStream, BadFormsAreRefused) {
  Pair pair;
  struct Case {
    const char* what;
    std::string form;
    const char* message;
  };
  // The refused field moves further in from case to case: the record version, a record's own
  // version, the count of groups, the count of records. The count -3 shows that negative values
  // other than the -2 escape are refused.
  const Case cases[] = {
      {"version 1", i32(1) + str("") + i32(0), "Unknown sub-scene groups record version."},
      {"record version 1", i32(0) + str("") + i32(1) + str("") + i32(1) + i32(1) + ref_a + "\x01",
       "Unknown sub-scene record version."},
      {"groups beyond the bytes", i32(0) + str("") + i32(0x7fffffff), "Invalid element count"},
      {"records beyond the bytes", i32(0) + str("") + i32(1) + str("x") + i32(0x7fffffff),
       "Invalid element count"},
      {"a negative group count", i32(0) + str("") + i32(-3), "Invalid element count"},
  };
  for (const Case& c : cases) {
    Loaded loaded(pair.prefix() + c.form);
    // No scene is given: these refusals depend on the stream alone.
    SubSceneGroups groups(nullptr);
    const std::string text = halvo_test::failure_text([&] { groups.read(loaded.reading.in); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
  }
}

}  // namespace
