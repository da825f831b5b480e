// The arc a dropped object flies along: a cubic Hermite curve per coordinate,
// reported once per update until its time has run out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "halvo/orlen_vale/controllers/ArcController.h"

namespace {

using halvo::math::Vector2;
using halvo::orlen_vale::ArcController;

// The Hermite value computed independently, in double.
double hermite(double s, double p0, double p1, double m0, double m1) {
  const double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 +
         (s3 - s2) * m1;
}

struct Recorder {
  std::vector<Vector2<float>> points;
  ArcController::PositionCallback callback() {
    return [this](const Vector2<float>& p) { points.push_back(p); };
  }
};

TEST(ArcController, HundredStepsReportNinetyNinePointsThenFinishSilently) {
  ArcController arc({10.0f, 20.0f}, {110.0f, -80.0f}, 1.0f);
  Recorder recorder;
  arc.set_on_position(recorder.callback());
  arc.update(0.01f);
  ASSERT_EQ(recorder.points.size(), 1u);
  // No tangents: the chord, a straight line at constant speed.
  EXPECT_NEAR(recorder.points[0].x, 11.0f, 1e-3f);
  EXPECT_NEAR(recorder.points[0].y, 19.0f, 1e-3f);
  int updates = 1;
  while (!arc.is_finished() && updates < 200) {
    arc.update(0.01f);
    ++updates;
  }
  // Float steps of 0.01 may leave a sliver after the 100th: at most one more.
  EXPECT_GE(updates, 100);
  EXPECT_LE(updates, 101);
  EXPECT_EQ(recorder.points.size(), static_cast<size_t>(updates - 1));
  for (size_t i = 0; i < recorder.points.size(); ++i) {
    const double s = (i + 1) * 0.01;
    EXPECT_NEAR(recorder.points[i].x, 10.0 + 100.0 * s, 2e-3) << i;
    EXPECT_NEAR(recorder.points[i].y, 20.0 - 100.0 * s, 2e-3) << i;
  }
}

TEST(ArcController, ZeroTangentsEaseInAndOutWhileTheOtherAxisIsLinear) {
  ArcController arc({0.0f, 0.0f}, {100.0f, 100.0f}, 2.0f);
  arc.set_x_start_tangent(0.0f);
  arc.set_x_end_tangent(0.0f);
  Recorder recorder;
  arc.set_on_position(recorder.callback());
  for (int i = 0; i < 3; ++i) arc.update(0.5f);
  ASSERT_EQ(recorder.points.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const double s = (i + 1) * 0.25;
    EXPECT_NEAR(recorder.points[i].x, hermite(s, 0, 100, 0, 0), 1e-4) << i;
    EXPECT_NEAR(recorder.points[i].y, 100.0 * s, 1e-4) << i;
  }
  // The midpoint at half time exactly.
  EXPECT_EQ(static_cast<double>(recorder.points[1].x), 50.0);
  arc.update(0.5f);
  EXPECT_TRUE(arc.is_finished());
  EXPECT_EQ(recorder.points.size(), 3u);
}

TEST(ArcController, TangentsBendThePath) {
  // A y tangent against the chord at the start: the object first moves away.
  ArcController arc({0.0f, 100.0f}, {0.0f, 200.0f}, 1.0f);
  arc.set_y_start_tangent(-300.0f);
  arc.set_y_end_tangent(50.0f);
  arc.set_x_start_tangent(40.0f);
  arc.set_x_end_tangent(-40.0f);
  Recorder recorder;
  arc.set_on_position(recorder.callback());
  arc.update(0.1f);
  arc.update(0.6f);
  ASSERT_EQ(recorder.points.size(), 2u);
  EXPECT_LT(recorder.points[0].y, 100.0f);
  EXPECT_NEAR(recorder.points[0].y, hermite(0.1, 100, 200, -300, 50), 1e-3);
  EXPECT_NEAR(recorder.points[1].y, hermite(0.7, 100, 200, -300, 50), 1e-3);
  EXPECT_NEAR(recorder.points[1].x, hermite(0.7, 0, 0, 40, -40), 1e-3);
}

TEST(ArcController, ZeroNegativeOrNonFiniteTimeEndsAtTheFirstUpdate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float time : {0.0f, -1.0f, nan, inf, -inf}) {
    ArcController arc({1.0f, 2.0f}, {3.0f, 4.0f}, time);
    Recorder recorder;
    arc.set_on_position(recorder.callback());
    EXPECT_FALSE(arc.is_finished()) << time;
    arc.update(0.016f);
    EXPECT_TRUE(arc.is_finished()) << time;
    EXPECT_TRUE(recorder.points.empty()) << time;
  }
  // A step that is no number would leave no number remaining, and an arc
  // that neither counts down nor ends: it ends, without a report.
  ArcController arc({1.0f, 2.0f}, {3.0f, 4.0f}, 1.0f);
  Recorder recorder;
  arc.set_on_position(recorder.callback());
  arc.update(0.25f);
  arc.update(nan);
  EXPECT_TRUE(arc.is_finished());
  EXPECT_EQ(recorder.points.size(), 1u);
}

}  // namespace
