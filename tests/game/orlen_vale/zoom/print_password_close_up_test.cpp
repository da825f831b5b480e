// The computer's close-up in a running game: the factory makes the code pad
// only when the current scene holds a code, the pad's buttons sound through
// that scene, and the right code runs the scene's success actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/sound_notes.h"
#include "game/orlen_vale/zoom/zoom_test_support.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ZoomObjectsManager.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

class PrintPasswordCloseUpTest : public zoom_test::ZoomFixture {
 protected:
  sound_test::SoundNotes notes{*app, env.root() + "/cached"};
};

TEST_F(PrintPasswordCloseUpTest, OpensThePadOfTheSceneCodeOnlyWithAHolder) {
  WriteGameResources();
  WriteGuiPicture("buttons/submit_normal", scene_objects_test::Picture(40, 20));
  WriteLevel(
      "<computer content_type=\"print_password\"/>"
      "<zoom><computer><enter_password><success actions=\"set_mark\"/>"
      "</enter_password></computer></zoom>");
  MakeGame();
  std::vector<std::string> fired;
  session.actions().subscribe(
      halvo::mobrin_game::ActionName("custom_action"), [&](const logic::BaseAction& action) {
        fired.push_back(action.parameter<halvo::mobrin_game::NamedProperties>().name());
      });

  Zoom().zoom_object(ObjectKey("computer"));
  EXPECT_TRUE(Zoom().zoomed_objects().empty());
  EXPECT_TRUE(posted.empty());

  scene->add_object(std::make_shared<ov::PasswordHolderSceneObject>("58274"));
  Zoom().zoom_object(ObjectKey("computer"));
  const auto open = Open("computer");
  ASSERT_NE(open, nullptr);
  auto* pad = dynamic_cast<ov::EnterQuestPasswordControl*>(open->frame->content().get());
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->submit_button().dimensions(), (halvo::math::Dimensions2<int>{40, 20}));

  // The buttons play the scene's sounds while it is the current scene.
  // A sound the scene's table has not loaded is asked for as its file.
  notes.sounds->clear();
  pad->number_button(7).play_state_sound("active");
  EXPECT_EQ(notes.asked_in(ov::scene_objects_folder(scene->name())),
            (std::vector<std::string>{"sounds/password_buttons/number_7_active"}));

  for (int digit : {5, 8, 2, 7, 4})
    pad->number_button(static_cast<size_t>(digit)).set_selected(true);
  pad->submit_button().set_selected(true);
  EXPECT_EQ(fired, (std::vector<std::string>{"set_mark"}));
  EXPECT_NE(pad->print_done_message(), nullptr);
}

}  // namespace
