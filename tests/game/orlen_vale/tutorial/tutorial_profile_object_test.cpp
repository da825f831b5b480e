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

TEST(TutorialProfileObject, IsFiledUnderItsKeyAndWritesItsVersionOnly) {
  auto object = std::make_shared<halvo::orlen_vale::TutorialProfileObject>();
  EXPECT_EQ(object->name(), "tutorial");
  halvo_test::Written w;
  w.out << std::shared_ptr<halvo::mobrin_game::logic::BaseProfileObject>(object);
  const std::string expected = halvo_test::header() + i32(2) +
                               new_name("class halvo::orlen_vale::TutorialProfileObject") + i32(4) +
                               i32(0) + i32(3) + new_name("long") + i32(4) + i32(0);
  EXPECT_EQ(hex(w.bytes()), hex(expected));

  halvo_test::Reading r(w.bytes());
  std::shared_ptr<halvo::mobrin_game::logic::BaseProfileObject> read;
  r.in >> read;
  EXPECT_TRUE(std::dynamic_pointer_cast<halvo::orlen_vale::TutorialProfileObject>(read));
  EXPECT_EQ(read->name(), "tutorial");
  EXPECT_TRUE(r.at_end());
}

}  // namespace
