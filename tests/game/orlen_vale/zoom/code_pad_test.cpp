// The computer's number pad: typing, erasing, a wrong code's message and the
// click that takes it away, the right code's print and success actions, the
// buttons' pictures and sounds, and the close-up builder's refusal without a
// code.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/scene_objects/PasswordHolderSceneObject.h"
#include "halvo/orlen_vale/zoom/EnterQuestPasswordControl.h"
#include "halvo/orlen_vale/zoom/ImageWithTextControl.h"
#include "halvo/orlen_vale/zoom/PrintPasswordContent.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace code_pad_test {

namespace {

namespace ov = halvo::orlen_vale;
namespace mobrin = halvo::mobrin;
using Pad = ov::EnterQuestPasswordControl;
using scene_objects_test::Picture;

// The pad's close-up: a 200 x 150 background, a 120 x 40 wrong-code message,
// a 90 x 30 print-done message and one success action.
constexpr const char* kLevel = R"(<zoom><computer><enter_password image="pad_back">
  <incorrect_password image="wrong"/><print_done image="done"/>
  <success actions="set_mark"/></enter_password></computer></zoom>)";

// The normal picture of each button: its name and width (height 20); the
// other states are one, two and three pixels wider.
struct ButtonCase {
  // No check reads this; the failure traces name a case by its picture path instead.
  const char* label;
  std::string images;
  // The start of the sound names; a state is added to it, as in "password_buttons/erase_active".
  // It need not match the picture's name, as the backspace button shows.
  std::string sounds;
  int width;
};
// The order matters: submit first, backspace second, then digit d at index d + 2, which is how the
// picture test finds the button for a case. Digit 7 is thus case 9, with pictures 17 to 20 wide.
// In any one state all twelve widths differ, so a button with another's picture shows.
std::vector<ButtonCase> ButtonCases() {
  std::vector<ButtonCase> out = {{"submit", "buttons/submit", "password_buttons/submit", 40},
                                 {"backspace", "buttons/backspace", "password_buttons/erase", 30}};
  for (int d = 0; d <= 9; ++d)
    out.push_back({"digit", "buttons/number_button_" + std::to_string(d),
                   "password_buttons/number_" + std::to_string(d), 10 + d});
  return out;
}

class CodePadTest : public scene_objects_test::SceneObjectsFixture {
 protected:
  // Files come first, then the resources that scan them, then the world and pads built on both. A
  // picture written after the scan would not be among the loaded ones.
  void SetUp() override {
    mobrin::create_skin(manager.get());
    WriteLevel(kLevel);
    WritePicture("pad_back", Picture(200, 150));
    WritePicture("wrong", Picture(120, 40));
    WritePicture("done", Picture(90, 30));
    const char* states[] = {"normal", "active", "selected", "disabled"};
    // Twelve buttons in four states; the state's index is also the extra width, so submit is 40,
    // 41, 42 and 43 wide.
    for (const ButtonCase& c : ButtonCases())
      for (int s = 0; s < 4; ++s) WriteGuiPicture(c.images + "_" + states[s], c.width + s, 20);
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    MakeWorld();
    world->session.set_game_resources(game_resources);
    LoadResources();
    // From here on the names of the custom actions that run gather in the world's fired list,
    // which the tests compare.
    world->ListenToCustomActions();
  }
  // The pad goes before the session lets go of the pictures its buttons show. The world is still
  // null when the set-up stopped early.
  void TearDown() override {
    pad.reset();
    if (world) world->session.set_game_resources(nullptr);
  }

  // A grey, opaque picture, as only its size is ever checked. The PNG is written over the empty
  // file made first at the same path. The pixels are declared before the image borrowing them, so
  // they outlive it.
  void WriteGuiPicture(const std::string& name, int w, int h) const {
    const std::string relative = "data/gui/" + name + ".png";
    Write(relative, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF808080u);
    const std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), w, h);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }

  // The pad of the scene, matching the code of a holder added first.
  void MakePad(const std::string& code = "58274") {
    // A test may ask for several pads in turn; taking the last holder away keeps one code in the
    // scene. A failed check at the end leaves only this helper, not the test calling it.
    if (holder) world->scene->remove_object(holder.get());
    holder = Add(std::make_shared<ov::PasswordHolderSceneObject>(code));
    pad = ov::make_print_password_pad(world->scene);
    ASSERT_NE(pad, nullptr);
  }

  // A press and its release. The second call still needs the button, even when the first was the
  // right submit that took it off the pad: the pad keeps the submit button itself, only without a
  // parent.
  static void Click(mobrin::ImagePushButton& button) {
    button.set_selected(true);
    button.set_selected(false);
  }
  // Digits only, since the character's distance from '0' is the button's index: '7' presses button
  // 7. The pad must still have its number buttons, so it must not be solved yet.
  void Type(const std::string& digits) const {
    for (char c : digits) Click(pad->number_button(static_cast<size_t>(c - '0')));
  }
  void Submit() const { Click(pad->submit_button()); }
  void Erase() const { Click(pad->backspace_button()); }
  // Copies character by character, which loses nothing while the field holds digits alone.
  std::string Typed() const {
    return std::string(pad->typed_text().begin(), pad->typed_text().end());
  }

  // A left press at the point (screen coordinates) offered to the catcher;
  // whether it took it.
  bool PressOnCatcher(int x, int y) const {
    // The event goes straight to the catcher, past any stacking of controls, so a catcher must
    // exist. The point alone decides whether it is taken.
    mobrin::Input input;
    input.set_position({x, y});
    mobrin::SelectPressEvent press(input);
    return static_cast<bool>(pad->click_catcher()->handle_event(press));
  }

  // The pad's children: wrong-code messages, catchers, all.
  struct Children {
    int messages = 0;
    int catchers = 0;
    int all = 0;
  };
  // Walks the real children of the widget instead of asking the pad's getters, so a message or
  // catcher the pad no longer points to would still be counted.
  Children Count() const {
    Children out;
    for (Kovra::Widget* widget : pad->widget().children) {
      const mobrin::Control* child = mobrin::control_of_widget(widget);
      ++out.all;
      // The print-done message is of the same type as the wrong-code one and is told apart by its
      // address.
      if (dynamic_cast<const ov::ImageWithTextControl*>(child) &&
          child != pad->print_done_message().get())
        ++out.messages;
      if (dynamic_cast<const Pad::InputHandler*>(child)) ++out.catchers;
    }
    return out;
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  // Null until the first MakePad; the random walk adds a holder of its own and leaves this one
  // empty.
  std::shared_ptr<ov::PasswordHolderSceneObject> holder;
  std::shared_ptr<Pad> pad;
};

TEST_F(CodePadTest, TypingKeepsTenDigitsAndBackspaceNeverGoesBelowEmpty) {
  MakePad();
  EXPECT_EQ(pad->dimensions(), (halvo::math::Dimensions2<int>{200, 150}));
  Erase();
  EXPECT_EQ(Typed(), "");
  Type("012");
  Erase();
  EXPECT_EQ(Typed(), "01");
  // Nine more digits on top of "01" would make eleven; the last, a 5, finds the field full and is
  // dropped.
  Type("234567895");
  EXPECT_EQ(Typed(), "0123456789");
  Type("9");
  EXPECT_EQ(Typed(), "0123456789");
}

TEST_F(CodePadTest, OnlyTheExactCodeIsRight) {
  // Nothing typed, the code without its end, the code with a digit too many, a wrong last digit,
  // and the right digits with the first two swapped.
  const struct { const char* typed; } wrong[] = {{""}, {"5827"}, {"582741"}, {"58273"}, {"85274"}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.typed);
    // A fresh pad for each case, because a wrong submit leaves the typed digits in the field and
    // the next case would add to them.
    MakePad();
    Type(c.typed);
    Submit();
    ASSERT_NE(pad->incorrect_message(), nullptr);
    EXPECT_EQ(pad->incorrect_message()->parent(), pad.get());
    EXPECT_EQ(pad->print_done_message(), nullptr);
    // The buttons stay after a wrong code, so the player can go on typing.
    EXPECT_EQ(pad->number_button_count(), 10u);
    EXPECT_EQ(pad->submit_button().parent(), pad.get());
    EXPECT_TRUE(world->fired.empty());
  }
}

TEST_F(CodePadTest, TheRightCodePrintsAndRunsTheSuccessActionsOnce) {
  MakePad();
  Type("58274");
  Submit();
  EXPECT_EQ(pad->number_button_count(), 0u);
  EXPECT_EQ(pad->submit_button().parent(), nullptr);
  // Only the number and submit buttons go; erasing stays possible on a solved pad.
  EXPECT_EQ(pad->backspace_button().parent(), pad.get());
  ASSERT_NE(pad->print_done_message(), nullptr);
  EXPECT_EQ(pad->print_done_message()->parent(), pad.get());
  EXPECT_EQ(pad->print_done_message()->dimensions(), (halvo::math::Dimensions2<int>{90, 30}));
  EXPECT_EQ(pad->incorrect_message(), nullptr);
  EXPECT_EQ(Typed(), "58274");
  // The whole list is compared, so a second run of the actions, on the release for example, would
  // fail here.
  EXPECT_EQ(world->fired, (std::vector<std::string>{"set_mark"}));
  // What is left: the backspace button and the message.
  EXPECT_EQ(Count().all, 2);
}

TEST_F(CodePadTest, AClickOnTheWrongCodeMessageClearsFieldMessageAndCatcher) {
  MakePad();
  Type("123");
  Submit();
  ASSERT_NE(pad->click_catcher(), nullptr);
  // A weak pointer, so the test does not keep the message alive itself and can see it destroyed.
  const std::weak_ptr<ov::ImageWithTextControl> message = pad->incorrect_message();
  EXPECT_EQ(pad->click_catcher()->dimensions(), (halvo::math::Dimensions2<int>{120, 40}));
  EXPECT_EQ(pad->click_catcher()->position(), (halvo::math::Point2<int>{0, 0}));
  // The catcher lies over the message.
  EXPECT_EQ(pad->widget().children.back(), &pad->click_catcher()->widget());

  // Beside the message: nothing changes; a digit still types.
  EXPECT_FALSE(PressOnCatcher(150, 100));
  // The message does not lock the field: the new digit joins the rejected "123".
  Type("4");
  EXPECT_EQ(Typed(), "1234");
  EXPECT_FALSE(message.expired());

  EXPECT_TRUE(PressOnCatcher(5, 5));
  EXPECT_EQ(Typed(), "");
  EXPECT_TRUE(message.expired());
  // The pad still returns the used catcher, now without a parent. Whoever needs a live one must
  // check the parent as well as the pointer.
  EXPECT_EQ(pad->click_catcher()->parent(), nullptr);
  EXPECT_EQ(Count().messages, 0);
  EXPECT_EQ(Count().catchers, 0);
}

TEST_F(CodePadTest, TwoWrongSubmitsLeaveOneMessageAndOneCatcher) {
  MakePad();
  Submit();
  const std::weak_ptr<ov::ImageWithTextControl> first_message = pad->incorrect_message();
  const std::weak_ptr<Pad::InputHandler> first_catcher = pad->click_catcher();
  // "9" alone is wrong too, so the second submit has to replace the first message and catcher, not
  // stack new ones on them.
  Type("9");
  Submit();
  EXPECT_TRUE(first_message.expired());
  EXPECT_TRUE(first_catcher.expired());
  EXPECT_EQ(Count().messages, 1);
  EXPECT_EQ(Count().catchers, 1);
  EXPECT_EQ(pad->click_catcher()->parent(), pad.get());
  EXPECT_TRUE(PressOnCatcher(1, 1));
  EXPECT_EQ(Typed(), "");
}

TEST_F(CodePadTest, ButtonsTakeTheirPicturesSizesAndStateSounds) {
  MakePad();
  const std::vector<ButtonCase> cases = ButtonCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ButtonCase& c = cases[i];
    SCOPED_TRACE(c.images);
    // The index is turned back into a button in the order ButtonCases lists them, digits starting
    // at 2.
    mobrin::ImagePushButton& button = i == 0   ? pad->submit_button()
                                      : i == 1 ? pad->backspace_button()
                                               : pad->number_button(i - 2);
    EXPECT_EQ(button.parent(), pad.get());
    EXPECT_EQ(button.dimensions(), (halvo::math::Dimensions2<int>{c.width, 20}));
    ASSERT_NE(button.current_image(), nullptr);
    EXPECT_EQ(button.current_image()->GetWidth(), c.width);
    button.on_activated();
    ASSERT_NE(button.current_image(), nullptr);
    EXPECT_EQ(button.current_image()->GetWidth(), c.width + 1);
    button.on_deactivated();

    std::vector<std::string> played;
    // Set only after the activation checks, so the list holds just the four sounds asked for
    // below.
    button.set_sound_player([&](const std::string& name) { played.push_back(name); });
    for (const char* state : {"normal", "active", "selected", "disabled"})
      button.play_state_sound(state);
    EXPECT_EQ(played, (std::vector<std::string>{c.sounds + "_normal", c.sounds + "_active",
                                                c.sounds + "_selected", c.sounds + "_disabled"}));
  }
}

TEST_F(CodePadTest, NoHolderNoPad) {
  // No MakePad ran here, so the scene has no holder; a missing scene gets the same answer.
  EXPECT_EQ(ov::make_print_password_pad(world->scene), nullptr);
  EXPECT_EQ(ov::make_print_password_pad(nullptr), nullptr);
}

// Random clicks never show two wrong-code messages or more than ten digits;
// a short code lets some sequences solve the pad too.
TEST_F(CodePadTest, RandomClicksKeepOneMessageAndTenDigitsAtMost) {
  Add(std::make_shared<ov::PasswordHolderSceneObject>("12"));
  const std::string path = ov::scene_objects_key(kScene) + "/zoom/computer/enter_password";
  // How many runs reached a full field and the solved pad: the walk must
  // cover both.
  int full = 0;
  int solved = 0;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    // Built directly with its code, a new pad for each seed. The seed alone decides the clicks, so
    // a failing run can be repeated from its trace.
    pad = std::make_shared<Pad>(path, "12", resources);
    std::mt19937 random(seed);
    for (int step = 0; step < 60; ++step) {
      switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
        case 1:
          // Only digits 0 to 3, so that "12" comes up often enough to solve some pads. A solved
          // pad has no number buttons left, hence the count check.
          if (pad->number_button_count() > 0)
            Click(pad->number_button(std::uniform_int_distribution<size_t>(0, 3)(random)));
          break;
        case 2:
          Erase();
          break;
        case 3:
          if (pad->submit_button().parent() != nullptr) Submit();
          break;
        default:
          // Points spread over 200 x 60 against a message of 120 x 40, so about two presses in
          // five hit it and the rest miss.
          if (pad->click_catcher() && pad->click_catcher()->parent() != nullptr)
            PressOnCatcher(std::uniform_int_distribution<int>(0, 199)(random),
                           std::uniform_int_distribution<int>(0, 59)(random));
      }
      ASSERT_LE(pad->typed_text().size(), 10u);
      const Children children = Count();
      ASSERT_LE(children.messages, 1);
      ASSERT_LE(children.catchers, 1);
      ASSERT_EQ(children.messages, pad->incorrect_message() ? 1 : 0);
      // Counted at every step that ends with ten digits, so one run can add several; solved grows
      // by one a run at most.
      if (pad->typed_text().size() == 10u) ++full;
    }
    if (pad->print_done_message()) ++solved;
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(solved, 0);
}

}  // namespace

}  // namespace code_pad_test
