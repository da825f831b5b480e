// Every spot property under arbitrary texts: spots of every kind made,
// given random property texts (names of resources, extremes, malformed
// numbers, raw bytes), updated, faded and drawn. The run must end without
// a crash or a sanitizer report, within bounded memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "engine/mobrin/gui/control_test_support.h"
#include "game_base/mobrin_game/dialogs/dialog_test_support.h"
#include "halvo/mobrin/gui/Control.h"

namespace {

using dialog_test::BalloonFrame;

class DialogSpotPropertiesTest : public control_test::SkinFixture {};

TEST_F(DialogSpotPropertiesTest, ArbitraryTextsInEveryProperty) {
  MakeSkins("<root/>", "<root>" + BalloonFrame::skin_node("tip") + "</root>");
  dialog_test::TestDialogResources resources;
  resources.add_image("frame", BalloonFrame::image());
  resources.add_font("font");
  resources.add_image("picture", 120, 80, 0xFFE01010u);
  resources.add_image("strip", 40, 10, 0xFF00FF00u);
  resources.add_animation("box", dialog_test::rectangle_animation(0, 0, 10.5f, 7.5f, 0xFFE01010u));
  halvo::mobrin::Control owner;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    dialog_test::SpotPropertyExercise exercise(resources, owner);
    exercise.run([&] { return static_cast<uint8_t>(random() & 0xFFu); }, 400);
  }
}

}  // namespace
