// The tutorial object's record and its class name in player files.
#include <gtest/gtest.h>

#include <memory>

#include "core/stream_test_support.h"
#include "halvo/mobrin_game/users/BaseProfileObject.h"
#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

namespace {

using halvo_test::hex;
using halvo_test::i32;
using halvo_test::new_name;

// Written through a pointer to the base class, so the stream has to carry the concrete class name
// for the reader to build the right type.
TEST(TutorialProfileObject, IsFiledUnderItsKeyAndWritesItsStepsAndShowsLeft) {
  auto object = std::make_shared<halvo::orlen_vale::TutorialProfileObject>();
  EXPECT_EQ(object->name(), "tutorial");
  halvo_test::Written w;
  w.out << std::shared_ptr<halvo::mobrin_game::logic::BaseProfileObject>(object);
  // The 13 is the record's size: 4 bytes of leading zero, 5 flags and 4 bytes for the shows left.
  // The third flag is already set in a new object, since the inventory step starts out as seen.
  // The string needs its explicit length because it begins with a zero byte.
  const std::string expected = halvo_test::header() + i32(2) +
                               new_name("class halvo::orlen_vale::TutorialProfileObject") +
                               i32(13) + i32(0) + std::string("\0\0\1\0\0", 5) + i32(3) + i32(3) +
                               new_name("long") + i32(4) + i32(0);
  EXPECT_EQ(hex(w.bytes()), hex(expected));

  halvo_test::Reading r(w.bytes());
  std::shared_ptr<halvo::mobrin_game::logic::BaseProfileObject> read;
  r.in >> read;
  EXPECT_TRUE(std::dynamic_pointer_cast<halvo::orlen_vale::TutorialProfileObject>(read));
  EXPECT_EQ(read->name(), "tutorial");
  EXPECT_TRUE(r.at_end());
}

TEST(TutorialProfileObject, TheRecordRoundTripsEveryStepAndTheShowsLeft) {
  halvo::orlen_vale::TutorialProfileObject object;
  object.set_dialog_seen(true);
  object.set_task_panel_shown(false);
  object.set_inventory_shown(false);
  object.set_container_shown(true);
  object.set_battery_shown(true);
  // A negative count shows that the sign survives and that nothing clamps the value on the way.
  object.set_item_hint_count(-7);
  halvo_test::Written w;
  // Called directly, write puts down no class name or size, just the stream header and the record.
  object.write(w.out);
  // Flags as single bytes, in declaration order.
  EXPECT_EQ(hex(w.bytes()),
            hex(halvo_test::header() + i32(0) + std::string("\1\0\0\1\1", 5) + i32(-7)));

  halvo_test::Reading r(w.bytes());
  halvo::orlen_vale::TutorialProfileObject read;
  read.read(r.in);
  // A new object starts with the inventory flag set and the dialog, container and battery flags
  // clear, so these four values can only come from the stream.
  EXPECT_TRUE(read.dialog_seen());
  EXPECT_FALSE(read.task_panel_shown());
  EXPECT_FALSE(read.inventory_shown());
  EXPECT_TRUE(read.container_shown());
  EXPECT_TRUE(read.battery_shown());
  EXPECT_EQ(read.item_hint_count(), -7);
  EXPECT_TRUE(r.at_end());
  // Nothing held or awaited comes back from a record.
  EXPECT_EQ(read.inventory_holds(), 0);
  EXPECT_EQ(read.input_blocks(), 0);
  EXPECT_FALSE(read.container_point());
}

}  // namespace
