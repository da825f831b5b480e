// The engine's screen and its root control on a real screen system over a
// headless application, with skins, images and .a3d files written by the
// tests: the dimmer of modal screens by pixels, centring, the background,
// Enter, Escape and clicks through window messages, and the effects.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "framework/widgets/WidgetManager.h"
#include "engine/mobrin/a3d/a3d_test_support.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenEffects.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace basic_screen_test {

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::BasicScreen;
using halvo::mobrin::Control;
using halvo::mobrin::ScreenControl;

// Colours are packed 0xAARRGGBB: alpha in the top byte, then red, green and blue. The pixel checks
// rely on this when they read red with >> 16 and blue with a plain mask.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// The values are those of the Win32 messages of the same names, so handle_message gets the numbers
// a window procedure would get.
constexpr uint32_t WM_MOUSEMOVE = 0x200;
constexpr uint32_t WM_LBUTTONDOWN = 0x201;
constexpr uint32_t WM_LBUTTONUP = 0x202;
constexpr uint32_t WM_KEYDOWN = 0x100;
constexpr uint32_t WM_KEYUP = 0x101;

// Counts the hooks the root control hands over.
class RecordingScreen : public BasicScreen {
 public:
  using BasicScreen::BasicScreen;
  // The three hooks only count and do not call the BasicScreen versions, so the counters show how
  // often each hook was reached and nothing else.
  void on_click() override { ++clicks; }
  void on_enter() override { ++enters; }
  void on_escape() override { ++escapes; }
  int clicks = 0;
  int enters = 0;
  int escapes = 0;
};

// A control that takes every left press.
class PressTaker : public Control {
 public:
  using Control::Control;
  // Interest in every event leaves the choice to handle_event, which sorts the events by their
  // type.
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event&) override {
    return halvo::mobrin::EventInterest(true);
  }
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override {
    // Only a press is reported as handled. For a release or a move the cast gives null, and the
    // event is returned as not taken.
    const bool press = dynamic_cast<halvo::mobrin::SelectPressEvent*>(&event) != nullptr;
    if (press) ++presses;
    return halvo::mobrin::EventHandled(press);
  }
  int presses = 0;
};

// Gives each test a fresh screen system on top of the application and the skins of the base
// fixture, with helpers that feed it window messages.
class BasicScreenTest : public control_test::SkinFixture {
 protected:
  // The base fixture is already constructed here, so app and manager exist when the system is
  // built on them.
  BasicScreenTest() {
    system = std::make_unique<halvo::mobrin::ScreenSystem>(app->widgetManager, manager.get());
  }
  // The system goes before the base fixture's app and manager, on which it was built. Screens that
  // are locals of a test body are gone by now, so they may use the system in their own
  // destructors.
  ~BasicScreenTest() override { system.reset(); }

  // Packs a point as mouse messages carry it in lParam: x in the low 16 bits, y above them.
  // Point(10, 10) is 0x000A000A. The mask keeps the sign bits of a negative x out of y's half.
  static intptr_t Point(int x, int y) { return static_cast<intptr_t>((y << 16) | (x & 0xFFFF)); }
  void Click(int x, int y) {
    // Move, press and release arrive in the order a window would send them. The 1 in wParam marks
    // the left button as held during the press; on release it is up again.
    system->handle_message(WM_MOUSEMOVE, 0, Point(x, y));
    system->handle_message(WM_LBUTTONDOWN, 1, Point(x, y));
    system->handle_message(WM_LBUTTONUP, 0, Point(x, y));
  }
  // The key is a virtual key code and travels in wParam. No character message follows, and lParam,
  // with its repeat count and scan code, stays 0.
  void Key(int key) {
    system->handle_message(WM_KEYDOWN, static_cast<uintptr_t>(key), 0);
    system->handle_message(WM_KEYUP, static_cast<uintptr_t>(key), 0);
  }

  std::unique_ptr<halvo::mobrin::ScreenSystem> system;
};

// ---- The dimmer ------------------------------------------------------------------------

// The dimmer's black over white, by pixels: 255 - alpha within rounding.
void ExpectDimmedWhite(Control& dimmer, int alpha) {
  // The dimmer is sized to cover the whole canvas, so (2, 2) is a plain blend: black at alpha 128
  // over 255 leaves about 127.
  control_test::Canvas canvas(4, 4, kWhite);
  dimmer.set_dimensions(Dimensions2<int>(4, 4));
  // A hidden control draws nothing, so the dimmer is shown for this one draw and then put back.
  // Callers also check its visibility, which this helper must not change; the 4 x 4 size, however,
  // stays.
  const bool was_visible = dimmer.is_visible();
  dimmer.set_visible(true);
  dimmer.draw_at(canvas.g(), 0, 0);
  dimmer.set_visible(was_visible);
  const uint32_t pixel = canvas.at(2, 2);
  const int red = static_cast<int>(pixel >> 16 & 0xFF);
  EXPECT_NEAR(red, 255 - alpha, 1) << "alpha " << alpha;
  // Equal red and blue show that the shade carries no tint between these two channels; green is
  // not compared.
  EXPECT_EQ(pixel >> 16 & 0xFF, pixel & 0xFF);
}

TEST_F(BasicScreenTest, EachStackedModalScreenHalvesTheNextDimmer) {
  BasicScreen base(system.get(), "");
  system->push_screen(&base);
  // A push is only queued until calculate() carries it out. Without this call the checks that
  // follow would still see the old stack.
  system->calculate();

  // The system gets raw pointers, so the modal screens are kept here until after they are popped.
  // Holding them by unique_ptr keeps their addresses fixed when the vector grows.
  std::vector<std::unique_ptr<BasicScreen>> modals;
  // The values follow 128 divided by the place in the stack, with the fraction dropped: 128 / 1,
  // 128 / 2 and 128 / 3 = 42. The third dimmer is thus a third of the first, not a quarter.
  const int expected[] = {128, 64, 42};
  for (int alpha : expected) {
    auto screen = std::make_unique<BasicScreen>(system.get(), "");
    // The alpha is right before the screen is pushed, so it follows from the modal screens already
    // on the stack when this one is constructed. The dimmer itself appears only with the push.
    EXPECT_NEAR(screen->dim_alpha() * 255.0f, static_cast<float>(alpha), 0.01f);
    EXPECT_FALSE(screen->dimmer().is_visible());
    system->push_modal_screen(screen.get());
    system->calculate();
    EXPECT_TRUE(screen->dimmer().is_visible()) << alpha;
    ExpectDimmedWhite(screen->dimmer(), alpha);
    modals.push_back(std::move(screen));
  }
  // A screen pushed plainly shows no dimmer.
  EXPECT_FALSE(base.dimmer().is_visible());
  // Each round takes the top screen off and lets calculate() finish it, until only the base is
  // left.
  for (size_t i = 0; i < modals.size(); ++i) {
    system->pop_screen();
    system->calculate();
  }
  // The popped screens are still alive in the vector, so it can be seen that leaving the stack hid
  // their dimmers again.
  for (const auto& screen : modals) EXPECT_FALSE(screen->dimmer().is_visible());
}

TEST_F(BasicScreenTest, DimAlphaFractionsRoundToTheNearestByte) {
  BasicScreen screen(system.get(), "");
  // 0.5 * 255 is 127.5, which rounds up to 128, so dim_alpha() reads back 128 / 255, about 0.502,
  // and not the 0.5 that was set.
  screen.set_dim_alpha(0.5f);
  EXPECT_NEAR(screen.dim_alpha() * 255.0f, 128.0f, 0.01f);
  // The two ends of the range: alpha 255 turns the white pixel black, alpha 0 leaves it at 255.
  // The screen is never pushed; the helper shows the dimmer itself.
  screen.set_shade_alpha(1.0f);
  ExpectDimmedWhite(screen.dimmer(), 255);
  screen.set_dim_alpha_byte(0);
  ExpectDimmedWhite(screen.dimmer(), 0);
}

// ---- Centring --------------------------------------------------------------------------

TEST_F(BasicScreenTest, AModalScreenIsCentredWhenItBecomesTheTop) {
  // The skins must be in place before the screens are made, since a screen reads its layout while
  // it is constructed.
  MakeSkins("<root><dialog position=\"5; 5\" dimensions=\"201; 100\"/></root>", "<root/>");
  BasicScreen base(system.get(), "");
  system->push_screen(&base);
  system->calculate();
  BasicScreen dialog(system.get(), "root/dialog");
  // Until it is pushed the dialog sits where its skin puts it; centring replaces that position
  // later.
  EXPECT_EQ(dialog.control().position(), Point2<int>(5, 5));
  system->push_modal_screen(&dialog);
  system->calculate();
  // Each half is truncated by itself: 201 / 2 is 100, so x is 512 - 100 = 412. Halving the whole
  // gap, (1024 - 201) / 2, would give 411, so the odd width tells the two ways apart.
  EXPECT_EQ(dialog.control().position(), Point2<int>(512 - 100, 384 - 50));
  EXPECT_EQ(dialog.dimensions(), Dimensions2<int>(201, 100));
  // The cast is unchecked and holds because this screen made its own root. A screen that was
  // handed a plain Control as its root must not be cast like this.
  EXPECT_TRUE(static_cast<ScreenControl&>(dialog.control()).is_modal());
  system->pop_screen();
  system->calculate();
}

TEST_F(BasicScreenTest, AScreenWithoutControlFailsWithTheStatedText) {
  // An explicit null leaves the screen without a root. Construction itself succeeds; only asking
  // for the control throws.
  BasicScreen screen(system.get(), "", nullptr);
  try {
    screen.control();
    ADD_FAILURE() << "no failure";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "There is no control installed.");
  }
  // A given control becomes the root.
  auto given = std::make_unique<Control>();
  // The address is taken before the move, because given is empty afterwards.
  Control* root = given.get();
  BasicScreen other(system.get(), "", std::move(given));
  EXPECT_EQ(&other.control(), root);
}

// ---- Background ------------------------------------------------------------------------

// Stretching may lose a little of each channel.
bool Near(uint32_t pixel, uint32_t expected) {
  // The shifts 0, 8, 16 and 24 visit blue, green, red and alpha, so the opacity of the result is
  // compared as well.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(pixel >> shift & 0xFF);
    const int b = static_cast<int>(expected >> shift & 0xFF);
    // The channels are signed ints, so the difference can be tested both ways without wrapping.
    // 0xFD against 0xFF passes, 0xFC does not.
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

// An image whose left half is red and right half green.
std::string HalvesTga(int width, int height) {
  image_files::Tga tga;
  tga.width = width;
  tga.height = height;
  tga.topDown = true;
  // Pixels are appended row by row. At width 80, columns 0 to 39 are red and 40 to 79 green.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) tga.pixels.push_back(x < width / 2 ? kRed : kGreen);
  return image_files::TgaBytes(tga);
}

TEST_F(BasicScreenTest, ABackgroundImageIsStretchedToTheControl) {
  // The file is written under data/ while the skin names it without that folder, so the lookup has
  // to find it there.
  Write("data/pics/bg.tga", HalvesTga(80, 60));
  MakeSkins(
      "<root><big dimensions=\"160; 120\"><background-image path=\"pics/bg.tga\"/></big>"
      "<natural><background-image path=\"pics/bg.tga\"/></natural></root>",
      "<root/>");
  BasicScreen big(system.get(), "root/big");
  auto& root = static_cast<ScreenControl&>(big.control());
  ASSERT_NE(root.background_image(), nullptr);
  EXPECT_EQ(big.dimensions(), Dimensions2<int>(160, 120));
  // The canvas is larger than the 160 x 120 control, which leaves a black margin to show drawing
  // past its edges. Stretching 80 x 60 to twice its size moves the colour border from column 40 to
  // 80; the samples at 70 and 90 keep clear of the blended columns around it.
  control_test::Canvas canvas(200, 150, kBlack);
  root.draw_at(canvas.g(), 0, 0);
  EXPECT_PRED2(Near, canvas.at(0, 0), kRed);
  EXPECT_PRED2(Near, canvas.at(70, 100), kRed);
  EXPECT_PRED2(Near, canvas.at(90, 100), kGreen);
  EXPECT_PRED2(Near, canvas.at(159, 119), kGreen);
  // Column 165 and row 125 lie outside the control, so these pixels must be exactly the canvas
  // colour, without the tolerance used inside.
  EXPECT_EQ(canvas.at(165, 100), kBlack);
  EXPECT_EQ(canvas.at(100, 125), kBlack);

  // Skin dimensions 0, 0: the control takes the image's size.
  BasicScreen natural(system.get(), "root/natural");
  EXPECT_EQ(natural.dimensions(), Dimensions2<int>(80, 60));
}

TEST_F(BasicScreenTest, TheCommonSkinsPathChoosesBetweenAnimationAndImage) {
  Write("pics/plain.tga", HalvesTga(8, 6));
  // The animation is written with its extension, but the skin names it as anims/intro without one;
  // the image path in the skin keeps its .tga.
  Write("anims/intro.a3d", a3d_test::write_animation(*a3d_test::sample_animation()));
  MakeSkins("<root/>",
            "<root><image><backgroundA3D-image path=\"pics/plain.tga\"/></image>"
            "<anim><backgroundA3D-image path=\"anims/intro\"/></anim>"
            "<missing><backgroundA3D-image path=\"pics/none\"/></missing></root>");
  struct Case {
    const char* path;
    bool image;
    bool animation;
  };
  // The kinds exclude each other, and a path that finds neither file leaves the screen without a
  // background instead of failing. No screen is pushed, so the choice is made during construction.
  for (const Case& c : {Case{"root/image", true, false}, Case{"root/anim", false, true},
                        Case{"root/missing", false, false}}) {
    BasicScreen screen(system.get(), c.path);
    auto& root = static_cast<ScreenControl&>(screen.control());
    EXPECT_EQ(root.background_image() != nullptr, c.image) << c.path;
    EXPECT_EQ(root.has_background_animation(), c.animation) << c.path;
  }
}

// ---- Enter, Escape and clicks ------------------------------------------------------------

TEST_F(BasicScreenTest, TheTopScreenGetsWhatNoControlTook) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/></root>", "<root/>");
  RecordingScreen menu(system.get(), "root/menu");
  system->push_screen(&menu);
  system->calculate();

  // Nothing on the menu takes these, so they end at the screen's hooks. Code 13 is Enter, 27
  // Escape and 65 the letter A, which must reach none of them. Key sends down and up, yet each
  // hook counts once.
  Click(10, 10);
  Key(13);
  Key(27);
  Key(65);
  EXPECT_EQ(menu.clicks, 1);
  EXPECT_EQ(menu.enters, 1);
  EXPECT_EQ(menu.escapes, 1);

  // A control of the screen that takes the press keeps it from the screen.
  PressTaker button(menu.control(), "");
  // A control without a skin starts at 0 x 0 and would contain no point; with this size it covers
  // (10, 10).
  button.set_dimensions(Dimensions2<int>(50, 50));
  Click(10, 10);
  EXPECT_EQ(button.presses, 1);
  // The count is still that of the first click. PressTaker does not take the release, so a release
  // alone is no click for the screen.
  EXPECT_EQ(menu.clicks, 1);
  // The button is a local that the menu does not own, so it leaves the tree while the menu is
  // still on the stack.
  button.detach_from_parent();
  system->pop_screen();
  system->calculate();
}

TEST_F(BasicScreenTest, AModalScreenSwallowsInputForTheScreenBelow) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/><dialog dimensions=\"100; 100\"/></root>",
            "<root/>");
  RecordingScreen menu(system.get(), "root/menu");
  system->push_screen(&menu);
  system->calculate();
  RecordingScreen dialog(system.get(), "root/dialog");
  system->push_modal_screen(&dialog);
  system->calculate();

  // The 100 x 100 dialog is centred with its corner at (462, 334), so (5, 5) lies outside it and
  // over the menu. The click still counts for the dialog.
  Click(5, 5);
  Key(27);
  EXPECT_EQ(menu.clicks, 0);
  EXPECT_EQ(menu.escapes, 0);
  EXPECT_EQ(dialog.clicks, 1);
  EXPECT_EQ(dialog.escapes, 1);
  system->pop_screen();
  system->calculate();
  system->pop_screen();
  system->calculate();
}

// ---- The top screen test ------------------------------------------------------------------

class Editable : public Control {
 public:
  using Control::Control;
  // Answers for the kind of control only. The holder's answer also depends on the control being
  // visible.
  bool is_visually_editable() const override { return true; }
};

TEST_F(BasicScreenTest, OnlyControlsOfTheTopScreenAreOnTop) {
  MakeSkins("<root><menu dimensions=\"1024; 768\"/><panel dimensions=\"10; 10\"/></root>",
            "<root/>");
  BasicScreen menu(system.get(), "root/menu");
  Control panel(menu.control(), "root/panel");
  // Two levels below the root, so the test has to climb through the panel to find the screen.
  Control inner(panel, "");
  EXPECT_FALSE(halvo::mobrin::is_on_top_screen(inner));  // not pushed yet
  system->push_screen(&menu);
  system->calculate();
  EXPECT_TRUE(halvo::mobrin::is_on_top_screen(inner));
  EXPECT_TRUE(halvo::mobrin::is_on_top_screen(menu.control()));

  // The cover is pushed plainly, not as a modal screen, and still takes the top place from the
  // menu.
  BasicScreen cover(system.get(), "");
  system->push_screen(&cover);
  system->calculate();
  EXPECT_FALSE(halvo::mobrin::is_on_top_screen(inner));
  EXPECT_FALSE(panel.property_holder()->is_visually_editable());
  system->pop_screen();
  system->calculate();
  EXPECT_TRUE(halvo::mobrin::is_on_top_screen(inner));
  // The control base is not editable by kind, wherever it is.
  EXPECT_FALSE(panel.property_holder()->is_visually_editable());
  // The skins have no image node, yet the control gets a holder: the skin path is enough for that.
  Editable image(menu.control(), "root/image");
  EXPECT_TRUE(image.property_holder()->is_visually_editable());
  // Hiding alone changes the holder's answer, though the control still calls itself editable and
  // its screen is on top.
  image.hide();
  EXPECT_FALSE(image.property_holder()->is_visually_editable());
  image.detach_from_parent();
  inner.detach_from_parent();
  panel.detach_from_parent();
  system->pop_screen();
  system->calculate();
}

// ---- Effects ------------------------------------------------------------------------------

// An effect that runs a given number of updates.
class CountedEffect : public halvo::mobrin::ScreenEffect {
 public:
  CountedEffect(BasicScreen* screen, int updates)
      : halvo::mobrin::ScreenEffect(screen), left(updates) {}
  void start() override { ++starts; }
  void stop() override { ++stops; }
  // Returns whether the effect goes on. With 3 updates the calls leave 2 and 1 and return true,
  // then leave 0 and return false, which ends it.
  bool update() override { return --left > 0; }
  int left;
  int starts = 0;
  int stops = 0;
};

class PoppingScreen : public BasicScreen {
 public:
  using BasicScreen::BasicScreen;
  // Points to a member of the screen, so whoever gets it must not delete it.
  halvo::mobrin::ScreenEffect* create_pop_effect() override { return &effect; }
  // The base version is not called, and the screen is popped all the same.
  void on_pop_effect_finished() override { ++finished; }
  // The BasicScreen part is complete when members are initialised, so this may be handed to the
  // effect here.
  CountedEffect effect{this, 3};
  int finished = 0;
};

TEST_F(BasicScreenTest, APopEffectPopsItsScreenWhenItEnds) {
  BasicScreen base(system.get(), "");
  system->push_screen(&base);
  system->calculate();
  PoppingScreen screen(system.get(), "");
  system->push_screen(&screen);
  system->calculate();
  ASSERT_EQ(system->top_screen(), &screen);

  // Starting takes effect at once, without calculate(): the effect has begun and the control is
  // hidden, while the screen stays on the stack.
  screen.start_pop_effect();
  EXPECT_EQ(screen.effect.starts, 1);
  EXPECT_FALSE(screen.control().is_visible());
  system->calculate();  // 2 left
  system->calculate();  // 1 left
  EXPECT_EQ(system->top_screen(), &screen);
  EXPECT_EQ(screen.finished, 0);
  system->calculate();  // over: the pop is queued
  EXPECT_EQ(screen.finished, 1);
  EXPECT_EQ(screen.effect.stops, 1);
  // The finished hook and stop() came in the previous step; the stack itself changes only in this
  // one.
  system->calculate();
  EXPECT_EQ(system->top_screen(), &base);
}

class PushingScreen : public BasicScreen {
 public:
  PushingScreen(halvo::mobrin::ScreenSystem* system, int updates)
      : BasicScreen(system, ""), effect(this, updates) {}
  // As with the pop effect, the screen keeps ownership of the member it returns.
  halvo::mobrin::ScreenEffect* create_push_effect() override { return &effect; }
  void on_push_effect_finished() override { ++finished; }
  CountedEffect effect;
  int finished = 0;
};

TEST_F(BasicScreenTest, APushEffectHidesTheScreenUntilItEnds) {
  PushingScreen screen(system.get(), 2);
  system->push_screen(&screen);
  system->calculate();  // pushed and started; one update: 1 left
  EXPECT_EQ(screen.effect.starts, 1);
  EXPECT_TRUE(screen.effect.is_running());
  EXPECT_FALSE(screen.control().is_visible());
  // The second update leaves 0 and ends the effect. Its stop, the finished hook and the return of
  // the control all fall within this one step.
  system->calculate();  // over
  EXPECT_EQ(screen.effect.stops, 1);
  EXPECT_FALSE(screen.effect.is_running());
  EXPECT_EQ(screen.finished, 1);
  EXPECT_TRUE(screen.control().is_visible());
  system->pop_screen();
  system->calculate();
}

TEST_F(BasicScreenTest, DeactivationEndsARunningPushEffect) {
  // So many updates cannot run out in the two steps before the checks, so only the deactivation
  // can have stopped the effect.
  PushingScreen screen(system.get(), 1000);
  system->push_screen(&screen);
  system->calculate();
  ASSERT_FALSE(screen.control().is_visible());
  BasicScreen cover(system.get(), "");
  system->push_screen(&cover);
  system->calculate();
  EXPECT_EQ(screen.effect.stops, 1);
  // An effect cut short is stopped but not reported as finished. The control is shown all the
  // same, or the screen would still be hidden when it comes back to the top.
  EXPECT_EQ(screen.finished, 0);
  EXPECT_TRUE(screen.control().is_visible());
  system->pop_screen();
  system->calculate();
  system->pop_screen();
  system->calculate();
}

}  // namespace

}  // namespace basic_screen_test
