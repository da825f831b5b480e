#pragma once
// The makers' logos at start: every picture of a folder, in search order,
// played by the engine's logo screen pushed modally over the main menu.
// Main thread only.
#include <string>

#include "halvo/mobrin/gui/LogoFader.h"

namespace halvo::mobrin_game::gui {

class GameScreenSystem;

class LogoFader {
 public:
  // Loads every picture of "<folder>/*.*"; files that are no pictures are
  // skipped.
  LogoFader(GameScreenSystem& system, const std::string& folder);
  LogoFader(const LogoFader&) = delete;
  LogoFader& operator=(const LogoFader&) = delete;
  ~LogoFader();

  // Queue a modal push of the logo screen, and a pop of the top screen.
  void show();
  void hide();
  // Whether a click or a key press ends the logos (allowed at first).
  void allow_skip();
  void forbid_skip();
  // The last logo has faded out, or a click skipped them.
  bool is_finished() const { return finished_; }

 private:
  GameScreenSystem& system_;
  mobrin::LogoFaderScreen screen_;
  bool finished_ = false;
};

}  // namespace halvo::mobrin_game::gui
