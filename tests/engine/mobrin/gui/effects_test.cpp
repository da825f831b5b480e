// Screen effects and the inactive-screen drawer: the effect control takes
// every event and draws its effect, a push effect that is over at once runs
// inside one calculation, the skin switches the drawer on, the grey picture
// (made from what the screen shows when uncovered) fades in over 32 steps of
// 0.032 s and is released when the screen comes back on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/gui/ScreenEffects.h"
#include "halvo/mobrin/gui/ScreenSystem.h"

namespace {

using halvo::mobrin::BasicScreen;
using halvo::mobrin::Control;
using halvo::mobrin::InactiveScreenDrawer_BlackAndWhite;
using halvo::mobrin::ScreenEffect;
using halvo::mobrin::ScreenEffectControl;

// Packs the channels as 0xAARRGGBB, so argb(255, 0, 255, 0) is 0xFF00FF00. Arguments must lie in
// 0..255, as nothing masks them. The casts come before the shifts because an alpha of 128 or more
// shifted by 24 does not fit a signed int.
uint32_t argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Blending rounds by a step or two.
bool close_rgb(uint32_t pixel, uint32_t rgb) {
  // Shifts 0, 8 and 16 cover blue, green and red; alpha is not compared. A channel may be off by
  // 3, so 0x55 (85) accepts 82 to 88.
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > 3) return false;
  }
  return true;
}

std::unique_ptr<Kovra::MemoryImage> image_of(const std::vector<uint32_t>& pixels, int w, int h) {
  auto image = std::make_unique<Kovra::MemoryImage>();
  image->SetBits(pixels.data(), w, h);
  return image;
}

TEST(ConvertToGrey, MeanOfTheChannelsInIntegersAlphaKept) {
  // The sum is divided by 3 as an integer: 10 + 20 + 31 = 61 gives 20, and 254 + 255 + 255 = 764
  // gives 254. A fully transparent pixel is converted too: 255 / 3 = 85.
  const struct {
    uint32_t in, out;
  } cases[] = {
      {argb(128, 10, 20, 31), argb(128, 20, 20, 20)},
      {argb(255, 255, 255, 255), argb(255, 255, 255, 255)},
      {argb(0, 255, 0, 0), argb(0, 85, 85, 85)},
      {argb(7, 1, 1, 0), argb(7, 0, 0, 0)},  // 2 / 3 truncates
      {argb(200, 0, 0, 0), argb(200, 0, 0, 0)},
      {argb(255, 254, 255, 255), argb(255, 254, 254, 254)},
  };
  std::vector<uint32_t> pixels;
  for (const auto& c : cases) pixels.push_back(c.in);
  auto image = image_of(pixels, static_cast<int>(pixels.size()), 1);
  halvo::mobrin::convert_to_grey(*image);
  for (size_t i = 0; i < pixels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(image->GetBits()[i], cases[i].out) << std::hex << image->GetBits()[i];
  }
}

TEST(ConvertToGrey, AnEmptyImageIsLeftAlone) {
  Kovra::MemoryImage empty;
  halvo::mobrin::convert_to_grey(empty);
  EXPECT_EQ(empty.width, 0);
}

TEST(DrawImageWithAlpha, TintsWithTheAlphaAndPutsTheContextBack) {
  // The white image covers (1, 1) to (2, 2) of the black canvas. Alpha 128 turns 255 into 128 =
  // 0x80 per channel, while the corners (0, 0) and (3, 3) lie outside and stay exactly black.
  control_test::Canvas canvas(4, 4, argb(255, 0, 0, 0));
  auto white = image_of(std::vector<uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
  // Neither this colour nor the switched-off flag suits a white tint at alpha 128, so a call that
  // left its own state in the context would fail the checks at the end.
  const Kovra::Color before(1, 2, 3, 4);
  canvas.g().SetColor(before);
  canvas.g().SetColorizeImages(false);
  halvo::mobrin::draw_image_with_alpha(canvas.g(), *white, 1, 1, 128);
  EXPECT_TRUE(close_rgb(canvas.at(1, 1), 0x808080)) << std::hex << canvas.at(1, 1);
  EXPECT_TRUE(close_rgb(canvas.at(2, 2), 0x808080));
  EXPECT_EQ(canvas.at(0, 0), argb(255, 0, 0, 0));
  EXPECT_EQ(canvas.at(3, 3), argb(255, 0, 0, 0));
  EXPECT_EQ(canvas.g().GetColor().red, before.red);
  EXPECT_EQ(canvas.g().GetColor().alpha, before.alpha);
  EXPECT_FALSE(canvas.g().GetColorizeImages());
}

// Records what the screen does with it, in order.
class RecordingEffect : public halvo::mobrin::PushScreenEffect {
 public:
  // updates is the number of the update call that reports the end: with 1 the first call already
  // returns false, with 3 the calls return true, true, false. The log is held by reference and
  // must outlive the effect.
  RecordingEffect(BasicScreen* screen, std::vector<std::string>& log, int updates)
      : PushScreenEffect(screen), log_(log), updates_(updates) {}
  void start() override { log_.push_back("start"); }
  void stop() override { log_.push_back("stop"); }
  bool update() override {
    log_.push_back("effect update");
    return --updates_ > 0;
  }
  void draw(Kovra::Graphics& g) override {
    log_.push_back("draw");
    g.SetColor(Kovra::Color(0, 255, 0));
    g.FillRect(0, 0, 2, 2);
  }

 private:
  std::vector<std::string>& log_;
  int updates_;
};

// A screen that fills its area with one colour and may bring a push effect.
class FilledScreen : public BasicScreen {
 public:
  FilledScreen(halvo::mobrin::ScreenSystem* system, const std::string& path,
               const Kovra::Color& colour)
      : BasicScreen(system, path), colour_(colour) {}
  void on_draw(Kovra::Graphics& g) override {
    g.SetColor(colour_);
    g.FillRect(0, 0, dimensions().width, dimensions().height);
  }
  void update() override {
    BasicScreen::update();
    if (log != nullptr) log->push_back("screen update");
  }
  // Hands out a plain pointer and keeps the ownership, so the effect can still be questioned after
  // it has run. An unset push_effect gives null, a push without an effect.
  ScreenEffect* create_push_effect() override { return push_effect.get(); }

  Kovra::Color colour_;
  std::vector<std::string>* log = nullptr;
  std::unique_ptr<ScreenEffect> push_effect;
};

class EffectsTest : public control_test::SkinFixture {
 protected:
  // The system gets no widget manager here, so the tests update and draw the controls directly. As
  // a member of the derived fixture it is destroyed before the environment in the base.
  EffectsTest() : system(nullptr, manager.get()) {}

  // Screens "root/a" and "root/b" of 16 x 12; the common skin as given.
  void Skins(const std::string& common) {
    MakeSkins("<root><a dimensions=\"16; 12\"/><b dimensions=\"16; 12\"/></root>", common);
  }
  static std::string Enabled(const std::string& attributes) {
    return "<root><a><InactiveScreenDrawer><BlackAndWhite " + attributes +
           "/></InactiveScreenDrawer></a></root>";
  }

  // The drawer the root control of the screen made at its update.
  static InactiveScreenDrawer_BlackAndWhite* DrawerOf(BasicScreen& screen) {
    // An update of zero seconds lets the control make its drawer without moving a fade on.
    screen.control().update(0.0f);
    // dynamic_cast turns other controls, and a null pointer, into null, so they are passed over.
    // The result is null when there is no drawer; otherwise it is a borrowed pointer that must not
    // be used after the screen is gone.
    InactiveScreenDrawer_BlackAndWhite* found = nullptr;
    for (Kovra::Widget* child : screen.control().widget().children)
      if (auto* d = dynamic_cast<InactiveScreenDrawer_BlackAndWhite*>(
              halvo::mobrin::control_of_widget(child)))
        found = d;
    return found;
  }

  halvo::mobrin::ScreenSystem system;
};

TEST_F(EffectsTest, TheEffectControlTakesEveryEventAndDrawsItsEffect) {
  Skins("<root/>");
  std::vector<std::string> log;
  RecordingEffect effect(nullptr, log, 1);
  ScreenEffectControl control(nullptr);
  halvo::mobrin::SelectPressEvent click(system.input());
  halvo::mobrin::KeyPressEvent key(system.input(), 'A', false);
  halvo::mobrin::WheelEvent wheel(system.input(), -120);
  for (halvo::mobrin::events::Event* event :
       std::vector<halvo::mobrin::events::Event*>{&click, &key, &wheel}) {
    EXPECT_TRUE(control.accepts_event(*event).get());
    EXPECT_TRUE(control.handle_event(*event).get());
  }
  control_test::Canvas canvas(4, 4, argb(255, 0, 0, 0));
  control.on_draw(canvas.g());  // no effect: nothing
  EXPECT_TRUE(log.empty());
  control.set_effect(&effect);
  control.on_draw(canvas.g());
  EXPECT_EQ(log, std::vector<std::string>{"draw"});
  EXPECT_EQ(canvas.at(1, 1), argb(255, 0, 255, 0));
}

TEST_F(EffectsTest, AnEffectStartsUnboundAndNotRunning) {
  Skins("<root/>");
  FilledScreen screen(&system, "root/a", Kovra::Color(0, 0, 0));
  // Nothing has been pushed, so the effect knows its screen but has no control. The base update
  // returns false, which means that the effect is over.
  halvo::mobrin::PushScreenEffect effect(&screen);
  EXPECT_EQ(effect.screen(), &screen);
  EXPECT_EQ(effect.control(), nullptr);
  EXPECT_FALSE(effect.is_running());
  EXPECT_FALSE(effect.update());
}

TEST_F(EffectsTest, APushEffectOverAtOnceRunsWithinOneCalculation) {
  Skins("<root/>");
  std::vector<std::string> log;
  FilledScreen screen(&system, "root/a", Kovra::Color(0, 0, 0));
  // With a count of 1 the first update returns false, so a single calculation has to start, update
  // and stop the effect and still reach the screen's own update.
  screen.push_effect = std::make_unique<RecordingEffect>(&screen, log, 1);
  screen.log = &log;
  system.push_screen(&screen);
  system.calculate();
  EXPECT_EQ(log, (std::vector<std::string>{"start", "effect update", "stop", "screen update"}));
  EXPECT_FALSE(screen.push_effect->is_running());
  EXPECT_TRUE(screen.control().is_visible());
  // The screen is a local and dies before the fixture's system, so it is popped, and the pop
  // carried out, before the function ends.
  system.pop_screen();
  system.calculate();
}

// Each case has its own screen: a value once read through the skin stays
// as a layout property for the rest of the run.
TEST_F(EffectsTest, TheSkinSwitchesTheDrawerOn) {
  // A missing enabled attribute counts as false, and TRUE counts as true. Without alpha_inc_time
  // the time is 1. In the last case the node belongs to another screen and must not count.
  const struct {
    const char* node;        // the drawer's node under the case's screen
    const char* other_node;  // the same under another screen
    bool made;
    float time;
  } cases[] = {
      {nullptr, nullptr, false, 0},
      {"<BlackAndWhite/>", nullptr, false, 0},
      {"<BlackAndWhite enabled=\"false\"/>", nullptr, false, 0},
      {"<BlackAndWhite enabled=\"true\"/>", nullptr, true, 1.0f},
      {"<BlackAndWhite enabled=\"TRUE\" alpha_inc_time=\"2.5\"/>", nullptr, true, 2.5f},
      {nullptr, "<BlackAndWhite enabled=\"true\"/>", false, 0},
  };
  std::string values = "<root>";
  std::string common = "<root>";
  // Case 4 is screen s4 with its node under s4 in the common skin; case 5 puts its node under
  // others5 instead.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "s" + std::to_string(i);
    values += "<" + name + " dimensions=\"16; 12\"/>";
    if (cases[i].node != nullptr)
      common += "<" + name + "><InactiveScreenDrawer>" + cases[i].node +
                "</InactiveScreenDrawer></" + name + ">";
    if (cases[i].other_node != nullptr)
      common += "<other" + name + "><InactiveScreenDrawer>" + cases[i].other_node +
                "</InactiveScreenDrawer></other" + name + ">";
  }
  MakeSkins(values + "</root>", common + "</root>");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    FilledScreen screen(&system, "root/s" + std::to_string(i), Kovra::Color(0, 0, 0));
    std::shared_ptr<Control> drawer = halvo::mobrin::create_inactive_screen_drawer(screen);
    ASSERT_EQ(drawer != nullptr, c.made);
    if (!drawer) continue;
    auto* bw = dynamic_cast<InactiveScreenDrawer_BlackAndWhite*>(drawer.get());
    ASSERT_NE(bw, nullptr);
    // The exact comparison works because 1.0 and 2.5 have exact binary values. The drawer comes
    // back already hung on the root control and covering it, with no picture yet.
    EXPECT_EQ(bw->alpha_inc_time(), c.time);
    EXPECT_EQ(drawer->parent(), &screen.control());
    EXPECT_EQ(drawer->position(), Control::Point(0, 0));
    EXPECT_EQ(drawer->dimensions(), Control::Dimensions(16, 12));
    EXPECT_EQ(bw->grey_image(), nullptr);
  }
}

TEST_F(EffectsTest, TheGreyPictureFadesInOver32StepsAndGoesWhenUncovered) {
  Skins(Enabled("enabled=\"true\""));
  FilledScreen a(&system, "root/a", Kovra::Color(255, 0, 0));
  FilledScreen b(&system, "root/b", Kovra::Color(0, 0, 255));
  system.push_screen(&a);
  system.calculate();
  InactiveScreenDrawer_BlackAndWhite* drawer = DrawerOf(a);
  ASSERT_NE(drawer, nullptr);

  // On top: no picture.
  drawer->update(0.032f);
  EXPECT_EQ(drawer->grey_image(), nullptr);

  system.push_screen(&b);
  system.calculate();
  ASSERT_FALSE(a.is_top());
  // The default time is 1 s, so a step of 0.032 s adds 255 * 0.032 = 8.16. After 31 steps alpha is
  // 252.96; the 32nd would make 261.12 and is held at 255, where further updates leave it.
  for (int step = 1; step <= 31; ++step) {
    drawer->update(0.032f);
    ASSERT_NE(drawer->grey_image(), nullptr);
    EXPECT_LT(drawer->alpha(), 255.0f) << step;
  }
  EXPECT_NEAR(drawer->alpha(), 31 * 8.16f, 0.01f);
  drawer->update(0.032f);
  EXPECT_EQ(drawer->alpha(), 255.0f);
  drawer->update(0.032f);
  EXPECT_EQ(drawer->alpha(), 255.0f);

  // The picture is of the screen as it shows uncovered, red in grey.
  Kovra::MemoryImage* picture = drawer->grey_image();
  // The mean of pure red is (255 + 0 + 0) / 3 = 85 = 0x55.
  ASSERT_EQ(picture->width, 16);
  ASSERT_EQ(picture->height, 12);
  EXPECT_TRUE(close_rgb(picture->GetBits()[0], 0x555555)) << std::hex << picture->GetBits()[0];
  EXPECT_TRUE(close_rgb(picture->GetBits()[16 * 12 - 1], 0x555555));

  // Drawn: the covered screen shows the grey picture, not its live content.
  control_test::Canvas canvas(16, 12, argb(255, 0, 0, 0));
  a.control().draw_at(canvas.g(), 0, 0);
  EXPECT_TRUE(close_rgb(canvas.at(5, 5), 0x555555)) << std::hex << canvas.at(5, 5);

  // Uncovered half-way through a new fade: released; covered again: from 0.
  system.pop_screen();
  system.calculate();
  ASSERT_TRUE(a.is_top());
  drawer->update(0.032f);
  EXPECT_EQ(drawer->grey_image(), nullptr);
  // Cyan has the mean (0 + 255 + 255) / 3 = 170 = 0xAA, so the next picture must be a new one and
  // not the old 0x55. Its alpha starts over as well, with one step of 8.16.
  a.colour_ = Kovra::Color(0, 255, 255);
  system.push_screen(&b);
  system.calculate();
  drawer->update(0.032f);
  ASSERT_NE(drawer->grey_image(), nullptr);
  EXPECT_NEAR(drawer->alpha(), 8.16f, 0.001f);
  EXPECT_TRUE(close_rgb(drawer->grey_image()->GetBits()[0], 0xAAAAAA))
      << std::hex << drawer->grey_image()->GetBits()[0];
  system.pop_screen();
  system.calculate();
  system.pop_screen();
  system.calculate();
}

TEST_F(EffectsTest, AScreenImageIsDrawnEvenWhileTheScreenIsHidden) {
  Skins("<root/>");
  FilledScreen a(&system, "root/a", Kovra::Color(0, 0, 255));
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    // The screen is never pushed, so the picture cannot depend on that. The flag is checked again
    // afterwards, as taking the picture must not change it.
    a.control().set_visible(visible);
    std::unique_ptr<Kovra::MemoryImage> image = halvo::mobrin::create_screen_image(a);
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 12);
    EXPECT_TRUE(close_rgb(image->GetBits()[0], 0x0000FF)) << std::hex << image->GetBits()[0];
    EXPECT_TRUE(close_rgb(image->GetBits()[16 * 12 - 1], 0x0000FF));
    EXPECT_EQ(a.control().is_visible(), visible);
  }
}

TEST_F(EffectsTest, AFadeTimeOfZeroShowsThePictureAtOnce) {
  Skins(Enabled("enabled=\"true\" alpha_inc_time=\"0\""));
  FilledScreen a(&system, "root/a", Kovra::Color(255, 0, 0));
  FilledScreen b(&system, "root/b", Kovra::Color(0, 0, 255));
  system.push_screen(&a);
  system.push_screen(&b);
  system.calculate();
  InactiveScreenDrawer_BlackAndWhite* drawer = DrawerOf(a);
  ASSERT_NE(drawer, nullptr);
  // With the default time this step would give 8.16; with a time of 0 it must reach 255 at once.
  drawer->update(0.032f);
  EXPECT_EQ(drawer->alpha(), 255.0f);
  system.pop_screen();
  system.pop_screen();
  system.calculate();
}

}  // namespace
