// Typed object queries over a small owner of shared members, standing in for
// a scene or a game.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/ObjectQueries.h"

namespace {

struct Base {
  virtual ~Base() = default;
};
struct Item : Base {
  explicit Item(std::string item_name = "") : item_name_(std::move(item_name)) {}
  const std::string& name() const { return item_name_; }
  std::string item_name_;
};
struct SpecialItem : Item {
  using Item::Item;
};
struct Other : Base {};

// The contract of a scene: a count and the member at an index, as a
// reference to the owner's own pointer (which may be empty).
class Owner {
 public:
  int object_count() const {
    ++count_calls;
    return static_cast<int>(members.size());
  }
  const std::shared_ptr<Base>& object_at(int index) const {
    return members.at(static_cast<std::size_t>(index));
  }

  std::vector<std::shared_ptr<Base>> members;
  mutable int count_calls = 0;
};

class ObjectQueries : public testing::Test {
 protected:
  void SetUp() override { owner.members = {other, nullptr, first_item, special, second_item}; }
  Owner owner;
  std::shared_ptr<Base> other = std::make_shared<Other>();
  std::shared_ptr<Base> first_item = std::make_shared<Item>("key");
  std::shared_ptr<Base> special = std::make_shared<SpecialItem>("lamp");
  std::shared_ptr<Base> second_item = std::make_shared<Item>("lamp");
};

TEST_F(ObjectQueries, FirstOfTypeIsTheLowestIndexAndSharesOwnership) {
  const std::shared_ptr<Item> found = halvo::mobrin_game::first_object_of_type<Item>(owner);
  ASSERT_EQ(found.get(), first_item.get());
  // One owner for both pointers: the test's, the owner's and the result.
  EXPECT_EQ(first_item.use_count(), 3);
  EXPECT_EQ(halvo::mobrin_game::first_object_of_type<SpecialItem>(owner).get(), special.get());
  EXPECT_EQ(halvo::mobrin_game::first_object_of_type<Other>(owner).get(), other.get());
  EXPECT_EQ(owner.count_calls, 3);  // the count is taken once per query
}

TEST_F(ObjectQueries, NothingMatchingGivesEmpty) {
  struct Missing : Base {};
  EXPECT_EQ(halvo::mobrin_game::first_object_of_type<Missing>(owner), nullptr);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, "nothing"), nullptr);
  Owner empty;
  EXPECT_EQ(halvo::mobrin_game::first_object_of_type<Item>(empty), nullptr);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(empty, ""), nullptr);
}

TEST_F(ObjectQueries, FirstNamedComparesTheNameExactlyAndMatchesDerivedClasses) {
  // "lamp" is first held by the derived SpecialItem, which counts as an Item.
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, "lamp").get(), special.get());
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, "key").get(), first_item.get());
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, "Key"), nullptr);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, "key "), nullptr);
  EXPECT_EQ(halvo::mobrin_game::first_object_named<Item>(owner, ""), nullptr);
}

TEST_F(ObjectQueries, ListFormReplacesTheOutputInOwnerOrder) {
  std::vector<std::shared_ptr<Item>> items{std::make_shared<Item>("stale")};
  halvo::mobrin_game::objects_of_type(items, owner);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].get(), first_item.get());
  EXPECT_EQ(items[1].get(), special.get());
  EXPECT_EQ(items[2].get(), second_item.get());

  std::list<std::shared_ptr<SpecialItem>> specials{std::make_shared<SpecialItem>("stale")};
  halvo::mobrin_game::objects_of_type(specials, owner);
  ASSERT_EQ(specials.size(), 1u);
  EXPECT_EQ(specials.front().get(), special.get());
}

TEST_F(ObjectQueries, ListFormEmptiesTheOutputWhenNothingMatches) {
  struct Missing : Base {};
  std::list<std::shared_ptr<Missing>> none{std::make_shared<Missing>()};
  halvo::mobrin_game::objects_of_type(none, owner);
  EXPECT_TRUE(none.empty());
  std::vector<std::shared_ptr<Item>> items{std::make_shared<Item>()};
  Owner empty;
  halvo::mobrin_game::objects_of_type(items, empty);
  EXPECT_TRUE(items.empty());
}

}  // namespace
