// What the scene does when it joins and leaves a game: its input handler,
// its nine subscriptions in order, its parameters, the dialog hooks, and
// everything deactivation ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_base/mobrin_game/dialogs/dialog_control_support.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/dialogs/OVDialogControl.h"
#include "halvo/orlen_vale/input/OrlenValeSceneInputHandler.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "pending_resources.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;
using halvo::mobrin_game::ActionName;

class SceneActivationTest : public dialog_test::DialogFixture {
 protected:
  // The layout holds one dialog of two pages, which the tests push as "root/a".
  SceneActivationTest() { WriteLayout("<root><a deny_skip=\"0\" pages_count=\"2\"/></root>"); }

  // Notes "set_cursor <name>" and "attach_control <place> <order>" and
  // remembers the control attached.
  void Listen(World& world) {
    // The handlers capture the fixture, which outlives a World made in a test's body. Both write
    // to the same list, so the notes also tell which action came first.
    world.actions().subscribe(ActionName("set_cursor"), [this](const logic::BaseAction& action) {
      notes.push_back("set_cursor " + action.parameter<std::string>());
    });
    world.actions().subscribe(
        ActionName("attach_control"), [this](const logic::BaseAction& action) {
          const auto& where = action.parameter<logic::AttachControlParameter>();
          notes.push_back("attach_control " + std::to_string(where.place) + " " +
                          std::to_string(where.order));
          // Kept as a plain pointer that owns nothing: compare it only while the dialog manager
          // still holds the dialog.
          attached = where.control;
        });
  }

  std::vector<std::string> notes;
  // Stays null until an attach_control action arrives after Listen.
  halvo::mobrin::Control* attached = nullptr;
};

TEST_F(SceneActivationTest, ActivationSubscribesTheNineNamesInOrderAndDeactivationWithdrawsThem) {
  const std::vector<std::string> expected = {"click_material_object",
                                             "click_with_inventory_item",
                                             "take_object",
                                             "hide_mini_game",
                                             "draw_input_masks",
                                             "make_psd_from_scene",
                                             "make_scene_objects_name_html",
                                             "reread_layer_positions",
                                             "custom_action"};
  World world;
  const auto& subscriptions = world.scene->subscriptions();
  ASSERT_NE(subscriptions, nullptr);
  // Must hold before the loop, which indexes ids() by the position of the expected name.
  ASSERT_EQ(subscriptions->ids().size(), expected.size());
  // Withdrawing the k-th subscription leaves the k-th name without handler:
  // the subscriptions were made in the order of the names.
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k]);
    // Exactly one handler, so the drop to zero after withdrawing the k-th id can only come from
    // that id. If two names were subscribed in swapped order, the count for the k-th name would
    // stay at 1.
    ASSERT_EQ(world.actions().handler_count(ActionName(expected[k])), 1u);
    world.actions().unsubscribe(subscriptions->ids()[k]);
    EXPECT_EQ(world.actions().handler_count(ActionName(expected[k])), 0u);
  }

  // A fresh world, because the loop above withdrew the first one's subscriptions by hand and would
  // hide a deactivation that withdraws nothing.
  World again;
  auto& dispatcher = again.actions();
  again.game->remove_object(again.scene.get());
  EXPECT_EQ(again.scene->subscriptions(), nullptr);
  for (const std::string& name : expected)
    EXPECT_EQ(dispatcher.handler_count(ActionName(name)), 0u);
}

TEST_F(SceneActivationTest, TheInputHandlerLivesWhileTheSceneIsInAGame) {
  auto scene = std::make_shared<ov::OrlenValeScene>("room");
  EXPECT_EQ(scene->input_handler(), nullptr);
  {
    World world(scene);
    ASSERT_NE(dynamic_cast<ov::OrlenValeSceneInputHandler*>(scene->input_handler().get()), nullptr);
    // The handler is also an object of the scene, so deactivation has to take it out of the scene
    // as well as clear the pointer. The object count of 0 at the end checks the first of these.
    EXPECT_NE(scene->find_object(scene->input_handler().get()), nullptr);
    world.game->remove_object(scene.get());
  }
  EXPECT_EQ(scene->input_handler(), nullptr);
  EXPECT_EQ(scene->object_count(), 0u);
}

TEST_F(SceneActivationTest, VisitOnceDefaultsToTrueAndFollowsTheProperty) {
  {
    World world;  // no level file for "room"
    EXPECT_TRUE(world.scene->visit_once());
  }
  // The file's path of elements, root/scenes/hall/params, carries the scene's name, and the
  // manager below is registered under that name too.
  Write("xml/levels/hall.xml",
        "<root><scenes><hall><params visit_once=\"false\"/></hall></scenes></root>");
  // Registered before the World is made, since the scene joins its game there and the value is
  // expected to be in force straight afterwards.
  registry->add_manager("hall", env.root() + "/xml/levels/hall.xml");
  World world(std::make_shared<ov::OrlenValeScene>("hall"));
  EXPECT_FALSE(world.scene->visit_once());
  auto* level = halvo::mobrin::find_property_manager("hall");
  ASSERT_NE(level, nullptr);
  halvo::properties::Properties* params = level->find_properties("root/scenes/hall/params");
  ASSERT_NE(params, nullptr);
  // Changing the property while the scene is active must reach the scene without another
  // activation.
  params->find_own("visit_once")->set_value("true");
  EXPECT_TRUE(world.scene->visit_once());
  // Once deactivated the scene no longer follows.
  world.game->remove_object(world.scene.get());
  // The scene last saw "true", so a value still followed would turn visit_once() to false here.
  params->find_own("visit_once")->set_value("false");
  EXPECT_TRUE(world.scene->visit_once());
}

TEST_F(SceneActivationTest, AStartedDialogSetsTheNormalCursorThenAttachesItsControl) {
  World world;
  Listen(world);
  // Pushing only queues the dialog; the update below starts it. Listen comes first so that neither
  // action is missed.
  world.scene->dialog_manager().push_dialog(resources, dispatcher, "root/a", dialog_test::kDialogs);
  world.scene->update(0.01f);
  ASSERT_NE(world.scene->dialog_manager().current_dialog(), nullptr);
  // The list is compared whole: the cursor first, then the control at place 2 with order 0, and
  // nothing else.
  EXPECT_EQ(notes, (std::vector<std::string>{"set_cursor normal", "attach_control 2 0"}));
  EXPECT_EQ(attached, world.scene->dialog_manager().current_dialog().get());
  // The scene shows its dialogs in the game's own control.
  EXPECT_NE(dynamic_cast<ov::OVDialogControl*>(attached), nullptr);
}

TEST_F(SceneActivationTest, DialogsWaitWhileResourcesLoadAndEndOnDeactivation) {
  World world;
  // One pending resource, so a single load_next() finishes the loading. Until then an update
  // leaves the dialog in the queue.
  auto loading = scene_test::pending_resources(1);
  world.scene->add_object(loading);
  world.scene->dialog_manager().push_dialog(resources, dispatcher, "root/a", dialog_test::kDialogs);
  world.scene->update(0.01f);
  EXPECT_EQ(world.scene->dialog_manager().current_dialog(), nullptr);
  loading->load_next();
  world.scene->update(0.01f);
  ASSERT_NE(world.scene->dialog_manager().current_dialog(), nullptr);

  // Pushed with no update after it, so it waits behind the running dialog. Deactivation then has
  // both a current dialog and a queued one to end.
  world.scene->dialog_manager().push_dialog(resources, dispatcher, "root/a", dialog_test::kDialogs);
  world.game->remove_object(world.scene.get());
  EXPECT_EQ(world.scene->dialog_manager().current_dialog(), nullptr);
  EXPECT_TRUE(world.scene->dialog_manager().queue().empty());
}

TEST_F(SceneActivationTest, TheInjectedSoundPlayerIsUsedAndPlaysNothingUnset) {
  // No game is needed: the scene hands the name and itself to the player and returns the player's
  // result, 7 here, or 0 while no player is set.
  ov::OrlenValeScene scene("room");
  EXPECT_EQ(scene.play_sound("door"), 0u);
  std::vector<std::string> asked;
  scene.set_sound_player([&](const std::string& name, ov::OrlenValeScene& owner) -> uint32_t {
    asked.push_back(name + "@" + owner.name());
    return 7;
  });
  EXPECT_EQ(scene.play_sound("door"), 7u);
  EXPECT_EQ(asked, std::vector<std::string>{"door@room"});
}

TEST_F(SceneActivationTest, DeactivationEndsDialogsFadesDropsAndMasks) {
  World world;
  auto fading = material("fading", 1);
  auto falling = material("falling", 2);
  world.scene->add_object(fading);
  world.scene->add_object(falling);
  world.scene->update(0.01f);
  // The fade takes 1.0 and the update below passes 0.5, so deactivation meets it half done. The
  // last argument asks for removal once hidden, which the end of the test relies on.
  world.scene->show_hide_manager().hide_object(fading, 1.0f, true);
  world.scene->drop_objects_manager().drop_object(falling, {100, 0}, 1.0f, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt);
  world.scene->dialog_manager().push_dialog(resources, dispatcher, "root/a", dialog_test::kDialogs);
  world.scene->update(0.5f);
  ASSERT_NE(world.scene->dialog_manager().current_dialog(), nullptr);
  const halvo::math::Point2<int> in_flight = falling->position();
  // Proves that the object has moved. Otherwise the later comparison of positions would also pass
  // for a drop that never began.
  ASSERT_GT(in_flight.x, 0);
  auto masks = std::make_shared<ov::PacketRenderables>(&world.actions());
  auto mask = std::make_shared<FakeRenderable>();
  masks->add(mask, 0, 0);
  world.scene->set_input_masks(masks);
  // Gives up the test's own hold on the group, leaving it to the scene. When the scene lets go,
  // the group's destructor removes the mask, which is_removed() then shows.
  masks.reset();

  world.game->remove_object(world.scene.get());
  EXPECT_EQ(world.scene->dialog_manager().current_dialog(), nullptr);
  // Hidden at once, without waiting for the other half of the fade.
  EXPECT_FALSE(fading->is_visible());
  EXPECT_FALSE(world.scene->show_hide_manager().is_fading_out(fading));
  EXPECT_EQ(world.scene->drop_objects_manager().flight_count(), 0u);
  EXPECT_EQ(falling->position(), in_flight);  // stopped where it stood
  EXPECT_EQ(world.scene->input_masks(), nullptr);
  EXPECT_TRUE(mask->is_removed());

  // The object to be removed at the end of its fade leaves at the scene's
  // next update.
  ASSERT_NE(world.scene->find_object(fading.get()), nullptr);
  // Leaving the game did not empty the scene: the fading object is still in it, waiting for
  // removal. Back in a game, one update takes it out, and of the two material objects only the
  // falling one is left.
  world.game->add_object(world.scene);
  world.scene->update(0.01f);
  EXPECT_EQ(world.scene->find_object(fading.get()), nullptr);
  EXPECT_EQ(world.scene->material_object_count(), 1u);
}

}  // namespace
