// The interface panel over a game whose resources hold generated button and
// background pictures: the buttons' sizes and what they post, the panel
// without a game, and what it and the inventory button draw (pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/inventory/panel_pixels_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/interface/OVInterfaceControl.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace interface_panel_test {

namespace {

namespace ov = halvo::orlen_vale;
namespace mobrin = halvo::mobrin;
namespace logic = halvo::mobrin_game::logic;
using Point = halvo::math::Point2<int>;
using Dimensions = halvo::math::Dimensions2<int>;
using panel_pixels::Coarse;
using panel_pixels::Draw;
using panel_pixels::Pixel;

// Opaque ARGB colours, one for each kind of look, so a single pixel tells which picture was drawn.
constexpr uint32_t kBackground = 0xFF2040C0u;
constexpr uint32_t kNormal = 0xFF00FF00u;
constexpr uint32_t kHover = 0xFFFF0000u;

// WritePictures, when a test wants pictures, has to run before Start, because Start scans and
// loads the resources once. A test that skips it gets the panel with the layout's values alone.
class InterfacePanelTest : public control_test::SkinFixture {
 protected:
  InterfacePanelTest() {
    // The layout asks for sizes the pictures override.
    SetProperty(true, "root/gui/interface/menu", "position", "300; 5");
    SetProperty(true, "root/gui/interface/menu", "dimensions", "100; 100");
    SetProperty(true, "root/gui/interface/inventory/button", "position", "20; 10");
    SetProperty(true, "root/gui/interface/inventory/button", "dimensions", "90; 90");
  }
  // The panel holds a raw pointer to the game, so it goes first. The game exists only if Start got
  // far enough to make it, hence the check before it is taken out of the session.
  ~InterfacePanelTest() override {
    panel.reset();
    if (game) session.remove_game();
  }

  // Writes a PNG of one flat colour under the data folder. The fatal assertion leaves only this
  // helper: the calling test carries on and would fail later on a missing look or size.
  void WriteGuiPicture(const std::string& name, int width, int height, uint32_t argb) const {
    Write("data/gui/" + name + ".png", "");
    // The image borrows this buffer instead of copying it, so the buffer is declared first and
    // outlives it.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), width, height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/data/gui/" + name + ".png", *image));
  }
  void WritePictures() const {
    WriteGuiPicture("interface/background", 400, 60, kBackground);
    // All four menu button states share one picture, since the menu test looks at size and clicks,
    // not at the look of a state.
    for (const char* state : {"normal", "active", "selected", "disabled"})
      WriteGuiPicture(std::string("buttons/menu_button_") + state, 30, 20, kNormal);
    WriteGuiPicture("buttons/inventory_button_normal", 24, 16, kNormal);
    // Same size as the normal picture but another colour, so hovering changes the pixels and not
    // the area that counts as hovered.
    WriteGuiPicture("buttons/inventory_button_active", 24, 16, kHover);
  }

  // A game in a session with the resources as written; the panel over it.
  void Start() {
    // The resources are complete before the session and the game see them, and the panel comes
    // last, when there is a game to attach to.
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session.set_game_resources(game_resources);
    game = std::make_shared<ov::OrlenValeGame>();
    session.set_game(game);
    // The subscriptions are made before the panel exists, so anything it posted while taking the
    // game would be recorded too. The deactivation is listened for just to show that leaving the
    // button does not post it.
    for (const auto* name :
         {&ov::game_action_names::want_game_menu, &ov::game_action_names::activate_inventory,
          &ov::game_action_names::deactivate_inventory})
      session.actions().subscribe(
          *name, [this, name](const logic::BaseAction&) { posted.push_back(name->name()); });
    panel = std::make_unique<ov::OVInterfaceControl>();
    panel->set_dimensions({400, 60});
    // The panel gets a plain pointer; the fixture's shared pointer keeps the game alive.
    panel->set_game(game.get());
  }

  // Every pixel is 0: nothing was drawn.
  static bool Blank(Kovra::MemoryImage& image) {
    const uint32_t* bits = image.GetBits();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
      if (bits[i] != 0) return false;
    return true;
  }

  template <class Event>
  static bool Send(mobrin::Control& control, Point at) {
    // The point is in the panel's coordinates, like the button's position: (25, 15) sent to a
    // button at (20, 10) falls 5, 5 inside it. The result tells whether the control took the
    // event.
    mobrin::Input input;
    input.set_position(at);
    Event event(input);
    return static_cast<bool>(control.handle_event(event));
  }
  // Separate from Send because a position event needs a second constructor argument.
  static bool Move(mobrin::Control& control, Point at) {
    mobrin::Input input;
    input.set_position(at);
    mobrin::PositionEvent event(input, {0, 0});
    return static_cast<bool>(control.handle_event(event));
  }

  // Declared first and so destroyed last, after the resources, the game and the panel.
  logic::BaseGameSession session;
  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::unique_ptr<ov::OVInterfaceControl> panel;
  // Names of the posted actions, in the order they arrived.
  std::vector<std::string> posted;
};

TEST_F(InterfacePanelTest, MenuButtonHasItsPictureSizeAndPostsOneMenuRequestPerClick) {
  WritePictures();
  Start();
  mobrin::ImagePushButton& menu = panel->menu_button();
  EXPECT_EQ(menu.parent(), panel.get());
  EXPECT_EQ(menu.position(), (Point{300, 5}));
  EXPECT_EQ(menu.dimensions(), (Dimensions{30, 20}));
  EXPECT_NE(menu.current_image(), nullptr);

  // At 10, 5 within the button, well inside its 30 x 20.
  const Point inside{310, 10};
  for (int click = 1; click <= 2; ++click) {
    Send<mobrin::SelectPressEvent>(menu, inside);
    Send<mobrin::SelectReleaseEvent>(menu, inside);
    // The list grows by exactly one name per press and release: one after the first click, two
    // after the second.
    EXPECT_EQ(posted, std::vector<std::string>(static_cast<size_t>(click), "want_game_menu"));
  }
  // A press and release outside the picture's size (inside the layout's)
  // is no click.
  Send<mobrin::SelectPressEvent>(menu, {350, 50});
  // The point is 50, 45 from the button's corner: outside 30 x 20 but inside the 100 x 100 of the
  // layout, so a button that kept the layout's size would post a third request.
  Send<mobrin::SelectReleaseEvent>(menu, {350, 50});
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(InterfacePanelTest, InventoryButtonPostsOneActivationPerEntryAndNothingOnLeaving) {
  WritePictures();
  Start();
  ov::InventoryButton& button = panel->inventory_button();
  EXPECT_EQ(button.parent(), panel.get());
  EXPECT_EQ(button.position(), (Point{20, 10}));
  EXPECT_EQ(button.dimensions(), (Dimensions{24, 16}));

  // Normal look, hovered look while over it, normal again after.
  EXPECT_EQ(Pixel(*Draw(button, {24, 16}), 5, 5), Coarse(kNormal));
  // Both moves are inside the button. They are taken, but only the first is an entry, which is why
  // a single activation is expected below.
  EXPECT_TRUE(Move(button, {25, 15}));
  EXPECT_TRUE(Move(button, {30, 20}));
  EXPECT_EQ(Pixel(*Draw(button, {24, 16}), 5, 5), Coarse(kHover));
  // Moves outside are not taken, yet they still end the hover, as the normal look returns.
  EXPECT_FALSE(Move(button, {100, 100}));
  EXPECT_FALSE(Move(button, {101, 100}));
  EXPECT_EQ(Pixel(*Draw(button, {24, 16}), 5, 5), Coarse(kNormal));
  EXPECT_EQ(posted, std::vector<std::string>{"activate_inventory"});
  // Inside the layout's 90 x 90 but outside the picture: not over it.
  EXPECT_FALSE(Move(button, {100, 90}));
  // One pixel inside the corner: coming back after leaving counts as a new entry.
  Move(button, {21, 11});
  EXPECT_EQ(posted, (std::vector<std::string>{"activate_inventory", "activate_inventory"}));

  // A move another control already took is left alone.
  Move(button, {100, 100});
  // The pointer has just left, so this point inside the button would normally be an entry. With a
  // handler already set, the button neither takes the event nor posts a third activation.
  mobrin::Input input;
  input.set_position({25, 15});
  mobrin::PositionEvent taken(input, {0, 0});
  taken.set_handler(panel.get());
  EXPECT_FALSE(static_cast<bool>(button.handle_event(taken)));
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(InterfacePanelTest, TheBackgroundIsDrawnOnlyWithAGame) {
  WritePictures();
  Start();
  auto image = Draw(*panel, {400, 60});
  // Opposite corners, to show that the background covers the whole 400 x 60.
  EXPECT_EQ(Pixel(*image, 0, 0), Coarse(kBackground));
  EXPECT_EQ(Pixel(*image, 399, 59), Coarse(kBackground));

  // Without a game: neither button attached, no pictures, no background.
  panel->set_game(nullptr);
  EXPECT_EQ(panel->menu_button().parent(), nullptr);
  EXPECT_EQ(panel->inventory_button().parent(), nullptr);
  EXPECT_EQ(panel->menu_button().current_image(), nullptr);
  EXPECT_EQ(panel->inventory_button().current_image(), nullptr);
  EXPECT_TRUE(Blank(*Draw(*panel, {400, 60})));
  // Hovering the detached button posts nothing.
  Move(panel->inventory_button(), {25, 15});
  // Nothing was posted during the whole test so far, so dropping the game posts nothing either.
  EXPECT_TRUE(posted.empty());

  // The game again: attached and drawn again.
  panel->set_game(game.get());
  EXPECT_EQ(panel->menu_button().parent(), panel.get());
  EXPECT_EQ(panel->inventory_button().parent(), panel.get());
  // This pixel is clear of both buttons, which start at x 20 and x 300, so it shows the background
  // itself.
  EXPECT_EQ(Pixel(*Draw(*panel, {400, 60}), 10, 10), Coarse(kBackground));
}

TEST_F(InterfacePanelTest, MissingPicturesKeepTheLayoutSizesAndDrawNothing) {
  Start();
  EXPECT_EQ(panel->menu_button().parent(), panel.get());
  EXPECT_EQ(panel->menu_button().dimensions(), (Dimensions{100, 100}));
  EXPECT_EQ(panel->inventory_button().dimensions(), (Dimensions{90, 90}));
  EXPECT_TRUE(Blank(*Draw(*panel, {400, 60})));
  EXPECT_TRUE(Blank(*Draw(panel->inventory_button(), {90, 90})));
  // Still a working menu button.
  Send<mobrin::SelectPressEvent>(panel->menu_button(), {350, 50});
  // The same point that is no click on the 30 x 20 picture lies inside the layout's 100 x 100, so
  // here it counts.
  Send<mobrin::SelectReleaseEvent>(panel->menu_button(), {350, 50});
  EXPECT_EQ(posted, std::vector<std::string>{"want_game_menu"});
}

}  // namespace

}  // namespace interface_panel_test
