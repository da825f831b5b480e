/*
 * Checks an item's hit test with a table of points on and just past the four edges of one
 * rectangle.
 */
#include <gtest/gtest.h>

#include "halvo/orlen_vale/mini_games/shyup/ShyupMiniGameSceneObject.h"

namespace halvo::orlen_vale {
namespace {

// Left and top edges inside, right and bottom outside.
TEST(ShyupItem, ContainsKeepsLeftTopEdgesOnly) {
  ShyupItem item;
  item.set_position({10, 20});
  item.set_dimensions({5, 4});
  // x runs from 10 to 14 and y from 20 to 23, so (15, 20) is one pixel too far.
  const struct {
    math::Point2<int> point;
    bool inside;
  } cases[] = {{{10, 20}, true}, {{14, 23}, true}, {{15, 20}, false},
               {{10, 24}, false}, {{9, 20}, false}, {{10, 19}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(item.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
}

}  // namespace
}  // namespace halvo::orlen_vale
