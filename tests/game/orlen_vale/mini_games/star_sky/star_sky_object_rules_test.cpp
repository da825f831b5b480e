// The star sky's figures on their own: which links a figure accepts, when it
// is complete, and the folder names the stars may be read from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "halvo/orlen_vale/mini_games/star_sky/StarSkyMiniGameSceneObject.h"

namespace {

using Constellation = halvo::orlen_vale::StarSkyMiniGameSceneObject::Constellation;
using Sky = halvo::orlen_vale::StarSkyMiniGameSceneObject;

// Exercises a figure, the folder-name check and a star's box as plain values, with no scene, level
// or picture files behind them. Figures are built star by star, since the order of the list
// decides which links they accept, and links are then tried against that list. A table row holds
// the list, the attempts in order with the answer expected from each, and whether the figure is
// complete after the last one.
struct LinkCase {
  const char* what;
  std::vector<std::string> stars;
  // Each attempted link with whether it is taken.
  std::vector<std::tuple<std::string, std::string, bool>> links;
  bool complete;
};

TEST(StarSkyObjectRules, LinksAreTakenOnlyBetweenNeighboursOfTheList) {
  const std::vector<LinkCase> cases = {
      {"a chain in order", {"A", "B", "C"}, {{"A", "B", true}, {"B", "C", true}}, true},
      {"a chain backwards and out of order",
       {"A", "B", "C"},
       {{"C", "B", true}, {"B", "A", true}},
       true},
      {"the ends are no neighbours", {"A", "B", "C"}, {{"A", "C", false}, {"A", "B", true}}, false},
      {"a repeated link adds nothing",
       {"A", "B", "C"},
       {{"A", "B", true}, {"A", "B", false}, {"B", "A", false}},
       false},
      {"A, B, A is one link", {"A", "B", "A"}, {{"B", "A", true}}, true},
      {"one star is complete at once", {"A"}, {{"A", "A", false}}, true},
      {"no star is complete and allows nothing", {}, {{"A", "B", false}}, true},
      {"a name of no neighbour is refused", {"A", "B"}, {{"A", "X", false}, {"a", "B", false}},
       false},
      {"a star linked to itself only where listed twice in a row",
       {"A", "A", "B"},
       {{"A", "A", true}, {"A", "B", true}},
       true},
      {"other links leave it incomplete",
       {"A", "B", "C", "D"},
       {{"A", "B", true}, {"C", "D", true}},
       false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Constellation figure("type");
    for (const auto& star : c.stars) figure.add_star(star);
    for (const auto& [a, b, taken] : c.links) {
      SCOPED_TRACE(a + "-" + b);
      // Both answers are taken before add_link, which changes what has_link returns; asked
      // afterwards, a newly taken link would look like a repeat.
      const bool allowed = figure.is_link_allowed(a, b);
      const bool had = figure.has_link(a, b);
      EXPECT_EQ(figure.add_link(a, b), taken);
      // A link is taken exactly when it is allowed and not yet there. For A, B, C, the second A-B
      // is still allowed but already held, so add_link returns false.
      EXPECT_EQ(taken, allowed && !had);
      // Branches on allowed, not taken: a refused repeat must still be found, from either end,
      // while a link that is not allowed must leave no trace.
      if (allowed) {
        EXPECT_TRUE(figure.has_link(a, b));
        EXPECT_TRUE(figure.has_link(b, a));
      } else {
        EXPECT_FALSE(figure.has_link(a, b));
      }
    }
    EXPECT_EQ(figure.is_complete(), c.complete);
  }
}

TEST(StarSkyObjectRules, LinksAreStoredBothWaysAndReadBack) {
  Constellation figure("bear");
  // The repeated b keeps its own place, giving four stars and the neighbour pairs a-b, b-c and
  // c-b.
  for (const char* star : {"a", "b", "c", "b"}) figure.add_star(star);
  EXPECT_EQ(figure.name(), "bear");
  ASSERT_EQ(figure.star_count(), 4u);
  EXPECT_EQ(figure.star_at(3), "b");
  // The leftover entry shows that a failed links_of leaves the set untouched, and that a
  // successful one replaces the contents instead of adding to them.
  std::set<std::string> linked{"stale"};
  EXPECT_FALSE(figure.links_of("b", linked));
  EXPECT_EQ(linked, std::set<std::string>{"stale"});
  ASSERT_TRUE(figure.add_link("b", "a"));
  ASSERT_TRUE(figure.add_link("c", "b"));
  ASSERT_TRUE(figure.links_of("b", linked));
  EXPECT_EQ(linked, (std::set<std::string>{"a", "c"}));
  ASSERT_TRUE(figure.links_of("a", linked));
  EXPECT_EQ(linked, std::set<std::string>{"b"});
  // The pair c-b listed twice is the same link.
  EXPECT_TRUE(figure.is_complete());
  // One entry per linked star, not per link: a holds b, b holds a and c, c holds b.
  EXPECT_EQ(figure.record().links.size(), 3u);
}

TEST(StarSkyObjectRules, OnlyPlainRelativeFoldersAreRead) {
  // A dot within a name passes, as in stars.v2, but a whole part that is "." or ".." does not;
  // empty parts, backslashes, colons and tabs are refused too.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"stars", true},
      {"sky/stars", true},
      {"stars.v2", true},
      {"", false},
      {"/stars", false},
      {"/", false},
      {"..", false},
      {"../room2/stars", false},
      {"stars/../../x", false},
      {"./stars", false},
      {"stars/", false},
      {"sky//stars", false},
      {"sky\\..\\stars", false},
      {"c:stars", false},
      {"C:/stars", false},
      {"stars\ttab", false},
  };
  for (const auto& [folder, plain] : cases) EXPECT_EQ(Sky::is_plain_folder(folder), plain) << folder;
}

TEST(StarSkyObjectRules, HugeStarBoxesAreCutToTheLimit) {
  halvo::orlen_vale::StarSkyStar star("s");
  EXPECT_EQ(star.position(), (halvo::math::Point2<int>{0, 0}));
  EXPECT_EQ(star.dimensions(), (halvo::math::Dimensions2<int>{10, 10}));
  constexpr int limit = halvo::orlen_vale::StarSkyStar::coordinate_limit;
  // The smallest int is written as a difference because 2147483648 itself does not fit an int.
  // Positions are cut to the same distance on both sides of zero.
  star.set_position({2147483647, -2147483647 - 1});
  EXPECT_EQ(star.position(), (halvo::math::Point2<int>{limit, -limit}));
  // Sizes have a different lower bound: a negative one becomes 0, not -limit.
  star.set_dimensions({2147483647, -5});
  EXPECT_EQ(star.dimensions(), (halvo::math::Dimensions2<int>{limit, 0}));
  // Values within the range pass unchanged, negative positions included, and nothing of the
  // earlier cut remains.
  star.set_position({-30, 40});
  star.set_dimensions({7, 9});
  EXPECT_EQ(star.position(), (halvo::math::Point2<int>{-30, 40}));
  EXPECT_EQ(star.dimensions(), (halvo::math::Dimensions2<int>{7, 9}));
}

}  // namespace
