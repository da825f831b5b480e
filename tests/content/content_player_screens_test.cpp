// The player screens, the saved game's prompt and the menus' panels as a
// person sees them: the generated game run through the program's own
// start-up in this process, under SDL's dummy drivers, from a cold start (no
// player, no settings), in 3D and with 3D off. Real input (clicks, keys,
// typed text) goes through SDL's queue, and each check reads the frame the
// program presented: the new player screen's panel, title, name field and
// buttons, the typed name clear of the field's border; the select player
// screen's panel over the menu's buttons, its places with the names in them,
// the picked name, its buttons; a player made by the keyboard and one by the
// mouse, one picked and deleted; the prompt's panel over the menu's buttons;
// the options screen's rows, each label level with its control, and the
// game menu's panel over the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "content/content_program_driver.h"
#include "content/content_support.h"
#include "engine/mobrin/app/engine_run_support.h"
#include "framework/app/app_test_support.h"
#include "framework/display/DDImage.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/controls/EditBox.h"
#include "halvo/mobrin/controls/Slidebar.h"
#include "halvo/mobrin/gui/LogoFader.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game_menu/GameMenuScreen.h"
#include "halvo/orlen_vale/main_menu/MainMenuScreen.h"
#include "halvo/orlen_vale/options/OptionsScreen.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/player_screens/NewOrContinueGameScreen.h"
#include "halvo/orlen_vale/player_screens/NewPlayerScreen.h"
#include "halvo/orlen_vale/player_screens/SelectPlayerScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/event_script.h"
#include "platform/present.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace m = halvo::mobrin;
namespace gui = halvo::mobrin_game::gui;

// Updates a check may wait for what it looks for (fades, a slow build)
// before the run is told to close.
constexpr int kPatience = 3000;
// Updates the intro may take, however slowly the machine draws.
constexpr int kIntroUpdates = 30000;
// Updates between two tries of an input whose screen has not answered.
constexpr int kRetry = 60;

// The generated layouts' colours: the panels' frame, the edit box's outline
// and inside, the list's empty band, the menu style's and the list's ink,
// and a disabled label.
constexpr uint32_t kPanelEdge = 0x78603Cu;
constexpr uint32_t kEditOutline = 0xDCB464u;
constexpr uint32_t kEditInside = 0x120E0Cu;
constexpr uint32_t kSlotBand = 0x241E1Cu;
constexpr uint32_t kMenuInk = 0xFAECC8u;
constexpr uint32_t kListButtonInk = 0xDCDCF0u;
constexpr uint32_t kDisabledInk = 0x80786Eu;
constexpr uint32_t kNameInk = 0xC8C4D6u;
constexpr uint32_t kPickedInk = 0xFFCE60u;
// Pixels of ink that make a drawn word.
constexpr int kWord = 20;
// The least room between a band's or a field's left edge and the name
// written on it.
constexpr int kNameMargin = 6;
// How far the middle of a label's ink may stand from its control's middle.
constexpr double kLevel = 2.5;
// Where the pointer rests while a frame is read: clear of every screen's
// panel and of the menu's buttons.
constexpr int kRestX = 1000, kRestY = 20;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

std::string Describe(const Box& box) {
  std::ostringstream out;
  out << "(" << box.x << ", " << box.y << ") " << box.width << " x " << box.height;
  return out.str();
}

Box BoxOf(const m::Control& control) {
  const auto at = control.absolute_position();
  const auto size = control.dimensions();
  return {at.x, at.y, size.width, size.height};
}

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

int CountIn(const platform::PresentedFrame& frame, const Box& box, uint32_t colour) {
  int count = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x)
      if (Near(frame.pixel(x, y), colour)) ++count;
  return count;
}

// The share (0..1) of the box's outermost ring of pixels in the colour.
double RingShare(const platform::PresentedFrame& frame, const Box& box, uint32_t colour) {
  int hits = 0, all = 0;
  for (int x = box.x; x < box.x + box.width; ++x)
    for (const int y : {box.y, box.y + box.height - 1}) {
      ++all;
      if (Near(frame.pixel(x, y), colour)) ++hits;
    }
  for (int y = box.y; y < box.y + box.height; ++y)
    for (const int x : {box.x, box.x + box.width - 1}) {
      ++all;
      if (Near(frame.pixel(x, y), colour)) ++hits;
    }
  return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

bool Inside(const Box& box, int x, int y) {
  return x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
}

// The share (0..1) of the area's pixels, leaving out those in `except`,
// that show the screen's picture (its top-left corner at the panel's) at
// their place, each channel within `tolerance`; 0 without a picture.
double PictureShare(const platform::PresentedFrame& frame, Kovra::DDImage* picture,
                    const Box& panel, const Box& area, const std::vector<Box>& except,
                    int tolerance = 8) {
  const uint32_t* bits = picture != nullptr ? picture->GetBits() : nullptr;
  if (bits == nullptr) return 0.0;
  const int width = picture->GetWidth(), height = picture->GetHeight();
  int hits = 0, all = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (std::any_of(except.begin(), except.end(),
                      [x, y](const Box& box) { return Inside(box, x, y); }))
        continue;
      ++all;
      const int px = x - panel.x, py = y - panel.y;
      if (px >= 0 && py >= 0 && px < width && py < height &&
          Near(frame.pixel(x, y), bits[static_cast<size_t>(py) * width + px] & 0xFFFFFFu,
               tolerance))
        ++hits;
    }
  return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

// The ordered steps of one run. A step is called on every update until it
// answers true; while it answers false, `why` says what it still misses.
class Plan {
 public:
  using Step = std::function<bool(int waited, std::string& why)>;
  void Add(std::string name, Step step) { steps_.push_back({std::move(name), std::move(step)}); }
  void Tick() {
    if (done() || failure) return;
    ++waited_;
    if (steps_[next_].step(waited_, why_)) {
      ++next_;
      waited_ = 0;
      why_.clear();
    } else if (waited_ > kPatience) {
      failure = "stuck at \"" + steps_[next_].name + "\": " + why_;
    }
  }
  bool done() const { return next_ >= steps_.size(); }
  std::optional<std::string> failure;

 private:
  struct Named {
    std::string name;
    Step step;
  };
  std::vector<Named> steps_;
  size_t next_ = 0;
  int waited_ = 0;
  std::string why_;
};

class PlanApp : public ov::OrlenValeApp {
 public:
  explicit PlanApp(Plan& plan) : plan_(plan) {}
  bool UpdateApp() override {
    const bool result = ov::OrlenValeApp::UpdateApp();
    if (screen_system() == nullptr || mainWindow.load() == nullptr) return result;
    // The intro moves on with drawn frames, which a loaded machine makes
    // once in ten updates: its updates do not count against a step's
    // patience (up to a limit of their own).
    if (!screen_system()->is_empty() &&
        dynamic_cast<const m::LogoFaderScreen*>(screen_system()->top_screen()) != nullptr &&
        ++intro_updates_ < kIntroUpdates)
      return result;
    plan_.Tick();
    // A run that is stuck, or done, closes its window.
    if ((plan_.failure || plan_.done()) && !closing_) {
      closing_ = true;
      mainWindow.load()->post_message(platform::win::WM_CLOSE, 1, 0);
    }
    return result;
  }

 private:
  Plan& plan_;
  bool closing_ = false;
  int intro_updates_ = 0;
};

class PlayerScreens : public content_support::ProgramTestIn3D {
 protected:
  // The program's start-up, its loop with the plan, and its shutdown; the
  // plan's steps are added by `build` once the main menu is made. The loop
  // runs only in the mode asked for.
  void Run(Plan& plan, const std::function<void(ov::MainMenuScreen&)>& build) {
    auto app = std::make_unique<PlanApp>(plan);
    RunProgram(*app, [&](ov::MainMenuScreen& menu) {
      if (three_d_ != GetParam()) return false;
      build(menu);
      return true;
    });
  }

  std::wstring Player() const { return Session().user() ? Session().user()->name() : L""; }
  void Click(const m::Control& control) {
    ProgramDriver::Click(control);
    Rest();
  }
  void ClickBox(const Box& box) {
    engine_run::click(Window(), box.x + box.width / 2, box.y + box.height / 2);
    Rest();
  }
  // The pointer off every panel, so that no frame read shows it.
  void Rest() { EXPECT_TRUE(platform::push_mouse_move(&Window(), kRestX, kRestY)); }

  // A step that clicks the button of the screen on top (again while the
  // screen stays) until the menu is back with the player logged in.
  template <class Screen>
  Plan::Step ClickedBackTo(const ov::MainMenuScreen& menu, std::wstring player,
                           gui::StringPushButtonProp& (Screen::*button)() const) {
    return [this, &menu, player, button](int waited, std::string& why) {
      if (const Screen* screen = TopAs<Screen>(); screen != nullptr && waited % kRetry == 1)
        Click(((*screen).*button)().button());
      why = "the menu is not back with the player";
      return System().top_screen() == &menu && Player() == player;
    };
  }

  // What is wrong with the screen's panel in the frame ("" when its frame
  // is drawn around the screen's rectangle).
  std::string PanelWrong(const platform::PresentedFrame& frame, const m::BasicScreen& screen) {
    const Box panel = BoxOf(screen.control());
    const double share = RingShare(frame, panel, kPanelEdge);
    if (panel.width > 100 && panel.height > 100 && share > 0.95) return "";
    std::ostringstream out;
    out << "the panel at " << Describe(panel) << " has " << share * 100 << "% of its frame drawn";
    return out.str();
  }
  // What is wrong with a button's label in the frame: it must be drawn in
  // the ink over the rectangle a click takes.
  static std::string LabelWrong(const platform::PresentedFrame& frame,
                                const gui::StringPushButtonProp& button, uint32_t ink) {
    const Box box = BoxOf(button.button());
    const int count = CountIn(frame, box, ink);
    if (box.width > 0 && count >= kWord) return "";
    std::ostringstream out;
    const std::wstring& label = button.button().label();
    out << "the button \"" << std::string(label.begin(), label.end()) << "\" at " << Describe(box)
        << " shows " << count << " pixels of its ink";
    return out.str();
  }
  // A place of the list in screen coordinates.
  static Box SlotBox(const ov::SelectPlayerScreen& screen, const std::wstring& name) {
    const auto found = screen.slots().find(name);
    if (found == screen.slots().end()) return {};
    const auto origin = screen.control().absolute_position();
    const auto at = found->second->spot.position();
    const auto size = found->second->spot.dimensions();
    return {origin.x + at.x, origin.y + at.y, size.width, size.height};
  }
  // What is wrong with the list's place of the name: its band drawn over
  // the rectangle a click picks, the name in the ink, clear of the band's
  // left edge.
  static std::string SlotWrong(const platform::PresentedFrame& frame,
                               const ov::SelectPlayerScreen& screen, const std::wstring& name,
                               uint32_t ink) {
    const Box box = SlotBox(screen, name);
    const int band = CountIn(frame, box, kSlotBand);
    const int inked = CountIn(frame, box, ink);
    // The band's and the name's leftmost columns, the band looked for a
    // little left of the place too.
    int band_left = box.x + box.width, ink_left = box.x + box.width;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x - 40; x < box.x + box.width; ++x) {
        const uint32_t pixel = frame.pixel(x, y);
        if (Near(pixel, kSlotBand)) band_left = std::min(band_left, x);
        if (Near(pixel, ink)) ink_left = std::min(ink_left, x);
      }
    const bool clear = ink_left - band_left >= kNameMargin;
    if (box.width > 100 && box.height > 20 && band > box.width * box.height / 2 &&
        inked >= kWord && clear)
      return "";
    std::ostringstream out;
    out << "the place of \"" << std::string(name.begin(), name.end()) << "\" at " << Describe(box)
        << " shows " << band << " band pixels and " << inked << " of its ink, the name "
        << ink_left - band_left << " pixels from the band's left edge";
    return out.str();
  }
  // What is wrong with the menu's picture buttons behind a screen's panel:
  // each lies whole under it, the panel's picture showing over all of it
  // but where the screen's own buttons stand.
  static std::string MenuShowsBeside(const platform::PresentedFrame& frame,
                                     const m::BasicScreen& screen, Kovra::DDImage* picture,
                                     const std::vector<const gui::StringPushButtonProp*>& own,
                                     const ov::MainMenuScreen& menu) {
    const Box panel = BoxOf(screen.control());
    std::vector<Box> except;
    for (const gui::StringPushButtonProp* button : own) except.push_back(BoxOf(button->button()));
    std::string wrong;
    for (const m::Control* button :
         {static_cast<const m::Control*>(menu.high_scores_button()),
          static_cast<const m::Control*>(menu.options_button()),
          static_cast<const m::Control*>(menu.exit_button())}) {
      const Box behind = BoxOf(*button);
      const double covered = PictureShare(frame, picture, panel, behind, except);
      if (covered < 0.98)
        wrong += "; only " + std::to_string(covered * 100) + "% of the panel shows over the " +
                 "menu's button at " + Describe(behind);
    }
    return wrong;
  }
  // The new player screen as drawn: panel, title, edit box with the text
  // typed so far (its ink when `typed`), OK and Cancel in their inks.
  std::string NewPlayerWrong(const ov::NewPlayerScreen& screen, bool typed, uint32_t ok_ink,
                             uint32_t cancel_ink) {
    const platform::PresentedFrame frame = Frame();
    std::string wrong = PanelWrong(frame, screen);
    const auto origin = screen.control().absolute_position();
    const m::EditBox& edit = screen.edit_box();
    const Box box{origin.x + edit.x, origin.y + edit.y, edit.width, edit.height};
    // The name's field as drawn: its outline about the box that takes the
    // keys and clicks, the typed name inside clear of its left border.
    const content_support::Box drawn =
        content_support::Where(frame, box.x - 16, box.y - 16, box.width + 32, box.height + 32,
                               [](uint32_t pixel) { return Near(pixel, kEditOutline); });
    const Box field = drawn.count == 0 ? Box{} : Box{drawn.left, drawn.top,
                                                     drawn.right - drawn.left + 1,
                                                     drawn.bottom - drawn.top + 1};
    const Box inside{field.x + 2, field.y + 2, field.width - 4, field.height - 4};
    const double outline = RingShare(frame, field, kEditOutline);
    const int text = CountIn(frame, inside, kMenuInk);
    const int room =
        content_support::Where(frame, inside.x, inside.y, inside.width, inside.height,
                               [](uint32_t pixel) { return Near(pixel, kMenuInk); })
            .left -
        field.x;
    const bool about = field.x <= box.x && field.y <= box.y &&
                       field.x + field.width >= box.x + box.width &&
                       field.y + field.height >= box.y + box.height;
    if (!about || outline < 0.95 ||
        CountIn(frame, inside, kEditInside) < inside.width * inside.height / 2 ||
        (text >= kWord) != typed || (typed && room < kNameMargin))
      wrong += "; the name's field at " + Describe(field) + " about the edit box at " +
               Describe(box) + " shows " + std::to_string(outline * 100) + "% of its outline and " +
               std::to_string(text) + " pixels of text, " + std::to_string(room) +
               " pixels from its left border";
    // The title stands above the edit box.
    if (CountIn(frame, {box.x - 100, origin.y, box.width + 200, box.y - origin.y}, kMenuInk) <
        kWord)
      wrong += "; no title";
    for (const std::string& label : {LabelWrong(frame, screen.ok_button(), ok_ink),
                                     LabelWrong(frame, screen.cancel_button(), cancel_ink)})
      if (!label.empty()) wrong += "; " + label;
    return wrong;
  }
  // The select player screen as drawn: panel, title, each name in its
  // place (the picked one in its own ink), and the three buttons.
  std::string SelectPlayerWrong(const ov::SelectPlayerScreen& screen) {
    const platform::PresentedFrame frame = Frame();
    std::string wrong = PanelWrong(frame, screen);
    const Box panel = BoxOf(screen.control());
    if (CountIn(frame, {panel.x, panel.y, panel.width, 70}, kMenuInk) < kWord)
      wrong += "; no title";
    for (const auto& [name, slot] : screen.slots()) {
      const std::string slot_wrong =
          SlotWrong(frame, screen, name, name == screen.selected_name() ? kPickedInk : kNameInk);
      if (!slot_wrong.empty()) wrong += "; " + slot_wrong;
    }
    for (const gui::StringPushButtonProp* button :
         {&screen.ok_button(), &screen.new_button(), &screen.delete_button()}) {
      const uint32_t ink = button->button().is_enabled() ? kListButtonInk : kDisabledInk;
      const std::string label = LabelWrong(frame, *button, ink);
      if (!label.empty()) wrong += "; " + label;
    }
    return wrong;
  }
  // What is wrong with the options screen's rows: the runs of rows inked by
  // its title and labels, on the panel's left half above OK, follow each
  // other at about one step, none left blank between two.
  static std::string OptionsRowsWrong(const platform::PresentedFrame& frame,
                                      const ov::OptionsScreen& screen) {
    const Box panel = BoxOf(screen.control());
    const int bottom = BoxOf(screen.ok_button().button()).y;
    std::vector<int> tops;
    int last_inked = -100;
    for (int y = panel.y; y < bottom; ++y) {
      if (CountIn(frame, {panel.x, y, panel.width / 2, 1}, kMenuInk) == 0) continue;
      // A few blank rows inside one line of text do not part it.
      if (y - last_inked > 6) tops.push_back(y);
      last_inked = y;
    }
    std::ostringstream out;
    out << "rows of text start at";
    for (const int top : tops) out << " " << top - panel.y;
    if (tops.size() < 3) return out.str();
    int least = bottom, most = 0;
    for (size_t i = 1; i < tops.size(); ++i) {
      least = std::min(least, tops[i] - tops[i - 1]);
      most = std::max(most, tops[i] - tops[i - 1]);
    }
    if (2 * most <= 3 * least) return "";
    out << " on the panel: a step of " << most << " beside one of " << least;
    return out.str();
  }
  // What is wrong with the options screen's labels: each stands level with
  // its control (slider or check box), the middle of its ink's rows near the
  // middle of the control's.
  static std::string OptionsLabelsWrong(const platform::PresentedFrame& frame,
                                        const ov::OptionsScreen& screen) {
    const Box panel = BoxOf(screen.control());
    const auto slider = [&panel](const m::Slidebar& widget) {
      return Box{panel.x + widget.x, panel.y + widget.y, widget.width, widget.height};
    };
    const struct {
      const char* label;
      Box control;
    } rows[] = {{"Sounds", slider(screen.sfx_slider())},
                {"Music", slider(screen.music_slider())},
                {"Full screen", BoxOf(screen.full_screen_check())},
                {"Game cursor", BoxOf(screen.custom_cursor_check())}};
    std::string wrong;
    for (const auto& row : rows) {
      // The label's ink left of its control, in rows a little above and
      // below it.
      const Box& control = row.control;
      const content_support::Box ink = content_support::Where(
          frame, panel.x + 6, control.y - 12, control.x - panel.x - 6, control.height + 24,
          [](uint32_t pixel) { return Near(pixel, kMenuInk); });
      const double off =
          (ink.top + ink.bottom) / 2.0 - (control.y + (control.height - 1) / 2.0);
      if (static_cast<int>(ink.count) < kWord || std::abs(off) > kLevel)
        wrong += std::string("; the middle of the label \"") + row.label + "\" stands " +
                 std::to_string(off) + " pixels below that of its control at " +
                 Describe(control);
    }
    return wrong;
  }
  // What is wrong with the game menu's panel: beside its buttons, below its
  // texts, the panel's picture shows as it is, nothing of the game through it.
  static std::string GameMenuWrong(const platform::PresentedFrame& frame,
                                   const ov::GameMenuScreen& screen) {
    const Box panel = BoxOf(screen.control());
    const Box first = BoxOf(screen.continue_button().button());
    const int height = panel.y + panel.height - first.y;
    const int right = first.x + first.width;
    std::string wrong = panel.width > 100 && panel.height > 100 ? "" : "no panel";
    for (const Box& beside : {Box{panel.x, first.y, first.x - panel.x, height},
                              Box{right, first.y, panel.x + panel.width - right, height}}) {
      const double share =
          PictureShare(frame, screen.background().get(), panel, beside, {}, 2);
      if (share < 0.98)
        wrong += "; only " + std::to_string(share * 100) + "% of " + Describe(beside) +
                 " shows the panel's picture";
    }
    return wrong;
  }
};

TEST_P(PlayerScreens, AreDrawnWhereTheyAreClickedAndMakePickAndDeletePlayers) {
  Plan plan;
  const std::wstring first = L"Brisk", second = L"Ada";
  // The first player's folder, and its place in the list of two.
  std::string brisk_folder;
  Box brisk_place;
  Run(plan, [&](ov::MainMenuScreen& menu) {
    // ---- The first start: a name typed, confirmed by Enter. ------------------
    plan.Add("the new player screen drawn", [&](int waited, std::string& why) {
      const auto* screen = TopAs<ov::NewPlayerScreen>();
      if (screen == nullptr) {
        if (Top() == nullptr) {
          why = "nothing on top";
        } else {
          const auto& top = *System().top_screen();
          why = std::string("on top: ") + typeid(top).name();
        }
        return false;
      }
      if (waited < 5) return false;
      if (waited == 5) Rest();
      // At the first start there is nobody to go back to: Cancel is greyed.
      why = NewPlayerWrong(*screen, false, kDisabledInk, kDisabledInk);
      return why.empty();
    });
    plan.Add("a name typed", [&](int waited, std::string& why) {
      const auto* screen = TopAs<ov::NewPlayerScreen>();
      if (screen == nullptr) return false;
      if (screen->edit_box().text().empty() && waited % kRetry == 1) {
        EXPECT_TRUE(platform::push_text(&Window(), "Brisk"));
      }
      if (screen->edit_box().text() != first) return false;
      why = NewPlayerWrong(*screen, true, kMenuInk, kDisabledInk);
      return why.empty();
    });
    plan.Add("the player made by Enter", [&](int waited, std::string& why) {
      if (TopAs<ov::NewPlayerScreen>() != nullptr && waited % kRetry == 1)
        Key(platform::win::VK_RETURN);
      why = "the menu is not back";
      if (System().top_screen() != &menu || Player() != first) return false;
      brisk_folder =
          std::filesystem::path(ov::OrlenValeGameSession::saved_game_path(Session().user()))
              .parent_path()
              .string();
      return true;
    });
    // ---- Change player: a second player made with the mouse. ---------------
    plan.Add("the list with the first player", [&](int waited, std::string& why) {
      if (System().top_screen() == &menu && waited % kRetry == 1)
        Click(menu.logoff_button()->button());
      const auto* screen = TopAs<ov::SelectPlayerScreen>();
      if (screen == nullptr) return false;
      why = SelectPlayerWrong(*screen) +
            MenuShowsBeside(Frame(), *screen, screen->background().get(),
                            {&screen->ok_button(), &screen->new_button(), &screen->delete_button()},
                            menu);
      return why.empty() && screen->selected_name() == first && screen->slots().size() == 1;
    });
    plan.Add("the new player screen over the list", [&](int waited, std::string& why) {
      auto* list = TopAs<ov::SelectPlayerScreen>();
      if (list != nullptr && waited % kRetry == 1) Click(list->new_button().button());
      const auto* screen = TopAs<ov::NewPlayerScreen>();
      if (screen == nullptr) return false;
      // Asked for from the list, the screen can be left: Cancel is lit.
      why = NewPlayerWrong(*screen, false, kDisabledInk, kMenuInk);
      return why.empty();
    });
    plan.Add("Escape back to the list unchanged", [&](int waited, std::string& why) {
      if (TopAs<ov::NewPlayerScreen>() != nullptr && waited % kRetry == 1)
        Key(platform::win::VK_ESCAPE);
      const auto* list = TopAs<ov::SelectPlayerScreen>();
      why = "the list is not back";
      return list != nullptr && list->slots().size() == 1 && Player().empty();
    });
    plan.Add("the second name typed", [&](int waited, std::string& why) {
      auto* list = TopAs<ov::SelectPlayerScreen>();
      if (list != nullptr && waited % kRetry == 1) Click(list->new_button().button());
      const auto* screen = TopAs<ov::NewPlayerScreen>();
      if (screen == nullptr) return false;
      if (screen->edit_box().text().empty() && waited % kRetry == 2) {
        EXPECT_TRUE(platform::push_text(&Window(), "Ada"));
      }
      why = "the name is not in the box";
      return screen->edit_box().text() == second && waited > 5;
    });
    plan.Add("OK clicked closes both screens",
             ClickedBackTo<ov::NewPlayerScreen>(menu, second, &ov::NewPlayerScreen::ok_button));
    // ---- Change player: one picked by the mouse and deleted. ---------------
    plan.Add("the list with both players", [&](int waited, std::string& why) {
      if (System().top_screen() == &menu && waited % kRetry == 1)
        Click(menu.logoff_button()->button());
      const auto* screen = TopAs<ov::SelectPlayerScreen>();
      if (screen == nullptr) return false;
      why = SelectPlayerWrong(*screen);
      return why.empty() && screen->slots().size() == 2 && screen->selected_name() == second;
    });
    plan.Add("the first player picked", [&](int waited, std::string& why) {
      auto* screen = TopAs<ov::SelectPlayerScreen>();
      if (screen == nullptr) return false;
      if (waited % kRetry == 1) ClickBox(SlotBox(*screen, first));
      why = screen->selected_name() != first ? "not picked" : SelectPlayerWrong(*screen);
      brisk_place = SlotBox(*screen, first);
      return why.empty();
    });
    plan.Add("the picked player deleted", [&](int waited, std::string& why) {
      auto* screen = TopAs<ov::SelectPlayerScreen>();
      if (screen == nullptr) return false;
      if (waited == 1) {
        EXPECT_TRUE(platform::fs::attributes(brisk_folder).has_value());
      }
      if (screen->slots().count(first) != 0 && waited % kRetry == 1)
        Click(screen->delete_button().button());
      if (screen->slots().count(first) != 0) return false;
      // The selection moved to the one left, drawn in the picked ink in the
      // first place; the deleted name's place is an empty band again.
      const platform::PresentedFrame frame = Frame();
      why = SelectPlayerWrong(*screen);
      if (CountIn(frame, brisk_place, kNameInk) + CountIn(frame, brisk_place, kPickedInk) > 0)
        why += "; the deleted name is still drawn (frame " + std::to_string(frame.serial) + ")";
      return why.empty() && screen->selected_name() == second;
    });
    plan.Add(
        "Play clicked logs the one left in",
        ClickedBackTo<ov::SelectPlayerScreen>(menu, second, &ov::SelectPlayerScreen::ok_button));
    // ---- The saved game's prompt. -------------------------------------------
    plan.Add("the prompt drawn on its panel", [&](int waited, std::string& why) {
      if (waited == 1) {
        std::ofstream(ov::OrlenValeGameSession::saved_game_path(Session().user())) << "saved";
      }
      if (System().top_screen() == &menu && waited % kRetry == 2) Click(*menu.start_button());
      const auto* prompt = TopAs<ov::NewOrContinueGameScreen>();
      if (prompt == nullptr || waited < 5) return false;
      const platform::PresentedFrame frame = Frame();
      const std::vector<const gui::StringPushButtonProp*> buttons = {
          &prompt->new_button(), &prompt->continue_button(), &prompt->cancel_button()};
      why = PanelWrong(frame, *prompt);
      for (const gui::StringPushButtonProp* button : buttons) {
        const std::string label = LabelWrong(frame, *button, kMenuInk);
        if (!label.empty()) why += "; " + label;
      }
      // Nothing of the menu's buttons comes through the panel.
      why += MenuShowsBeside(frame, *prompt, prompt->background().get(), buttons, menu);
      return why.empty();
    });
    plan.Add("Cancel back to the menu", [&](int waited, std::string& why) {
      if (auto* prompt = TopAs<ov::NewOrContinueGameScreen>();
          prompt != nullptr && waited % kRetry == 1)
        Click(prompt->cancel_button().button());
      why = "the menu is not back";
      return System().top_screen() == &menu && Session().game() == nullptr;
    });
  });
  if (three_d_ != GetParam()) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  EXPECT_EQ(plan.failure.value_or(""), "");
  EXPECT_TRUE(plan.done());
  // The deleted player's folder went with it.
  EXPECT_FALSE(brisk_folder.empty());
  EXPECT_FALSE(platform::fs::attributes(brisk_folder).has_value()) << brisk_folder;
}

TEST_P(PlayerScreens, MenusStandOnWholePanelsRowAfterRow) {
  Plan plan;
  // Updates the screen a step waits for has been on top (past its fade).
  int on_top = 0;
  const auto settled = [&on_top](bool shown) {
    on_top = shown ? on_top + 1 : 0;
    return on_top > 40;
  };
  bool cursor_checked = false, three_d_checked = false;
  Run(plan, [&](ov::MainMenuScreen& menu) {
    plan.Add("a player made", [&](int waited, std::string& why) {
      if (const auto* screen = TopAs<ov::NewPlayerScreen>();
          screen != nullptr && waited % kRetry == 1) {
        if (screen->edit_box().text().empty()) {
          EXPECT_TRUE(platform::push_text(&Window(), "Ada"));
        } else {
          Key(platform::win::VK_RETURN);
        }
      }
      why = "the menu is not back with a player";
      return System().top_screen() == &menu && !Player().empty();
    });
    // ---- The options screen: its rows one after another. ----------------------
    plan.Add("the options screen's rows", [&](int waited, std::string& why) {
      if (System().top_screen() == &menu && waited % kRetry == 1) Click(*menu.options_button());
      const auto* screen = TopAs<ov::OptionsScreen>();
      why = "no options screen";
      if (!settled(screen != nullptr)) return false;
      const platform::PresentedFrame frame = Frame();
      why = PanelWrong(frame, *screen);
      if (why.empty()) why = OptionsRowsWrong(frame, *screen) + OptionsLabelsWrong(frame, *screen);
      cursor_checked = screen->custom_cursor_check().is_checked();
      three_d_checked = screen->acceleration_3d_check().is_checked();
      return why.empty();
    });
    // The hidden 3D switch shares the game cursor's row: a click there is
    // the game cursor's.
    plan.Add("the game cursor's switch clicked", [&](int waited, std::string& why) {
      const auto* screen = TopAs<ov::OptionsScreen>();
      if (screen == nullptr) return false;
      if (screen->custom_cursor_check().is_checked() == cursor_checked && waited % kRetry == 1)
        Click(screen->custom_cursor_check());
      why = "the switch did not turn";
      EXPECT_EQ(screen->acceleration_3d_check().is_checked(), three_d_checked);
      return screen->custom_cursor_check().is_checked() != cursor_checked;
    });
    plan.Add("Escape back to the menu", [&](int waited, std::string& why) {
      if (TopAs<ov::OptionsScreen>() != nullptr && waited % kRetry == 1)
        Key(platform::win::VK_ESCAPE);
      why = "the menu is not back";
      return System().top_screen() == &menu;
    });
    // ---- The game menu over the first scene. -----------------------------------
    plan.Add("the game menu's panel over the game", [&](int waited, std::string& why) {
      if (System().top_screen() == &menu && waited % kRetry == 1) Click(*menu.start_button());
      const auto scene = Scene();
      if (GameOnTop() && scene && scene->resources_loaded() && waited % kRetry == 1)
        Key(platform::win::VK_ESCAPE);
      const auto* screen = TopAs<ov::GameMenuScreen>();
      why = "no game menu";
      if (!settled(screen != nullptr)) return false;
      why = PanelWrong(Frame(), *screen) + GameMenuWrong(Frame(), *screen);
      return why.empty();
    });
    plan.Add("Escape back to the game", [&](int waited, std::string& why) {
      if (TopAs<ov::GameMenuScreen>() != nullptr && waited % kRetry == 1)
        Key(platform::win::VK_ESCAPE);
      why = "the game is not back";
      return GameOnTop();
    });
  });
  if (three_d_ != GetParam()) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  EXPECT_EQ(plan.failure.value_or(""), "");
  EXPECT_TRUE(plan.done());
}

INSTANTIATE_TEST_SUITE_P(ThreeDOnAndOff, PlayerScreens, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThreeD" : "TwoD";
                         });

}  // namespace
