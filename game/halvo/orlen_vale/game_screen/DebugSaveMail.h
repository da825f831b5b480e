#pragma once
// The debug save mail: the current game and a screenshot, written below the
// user data folder and handed to the system's mail client for the
// developers, then removed. The mail client is Simple MAPI, which this
// platform does not have: the mailer reports itself absent and the mail is
// not sent.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvo::mobrin_game::logic {
class BaseGame;
}

namespace halvo::orlen_vale {

// Where the developers' mails go.
extern const char* const debug_save_mail_address;
// The body: four lines joined by line feeds, no final line feed.
extern const char* const debug_save_mail_body;
// The JPEG quality of the screenshot.
constexpr int debug_save_mail_jpeg_quality = 60;

// "<product> <version>: save file", of any length.
std::string debug_save_mail_subject(const std::string& product, const std::string& version);

// The system's Simple MAPI mail client. Logs on when built, logs off when
// destroyed; where the client is absent (always, on this platform) it does
// nothing and send fails.
class MapiMailer {
 public:
  explicit MapiMailer(std::uintptr_t parent_window = 0);
  ~MapiMailer();
  MapiMailer(const MapiMailer&) = delete;
  MapiMailer& operator=(const MapiMailer&) = delete;

  // Whether the mail client was found.
  bool available() const { return available_; }
  // The window the client's dialogs belong to (0: none).
  std::uintptr_t parent_window() const { return parent_window_; }
  // True when the client reports the mail sent; false without a client.
  bool send(const std::string& address, const std::string& subject, const std::string& body,
            const std::vector<std::string>& attachments);

 private:
  std::uintptr_t parent_window_ = 0;
  bool available_ = false;
};

// The two files of a debug save mail, each empty when it could not be
// written.
struct DebugSaveFiles {
  std::string game_file;
  std::string screen_file;
};

// What one debug save mail did.
struct DebugSaveMailResult : DebugSaveFiles {
  std::string subject;
  bool sent = false;
};

// The file names below the folder.
extern const char* const debug_save_game_file_name;    // "dbg_game.sav"
extern const char* const debug_save_screen_file_name;  // "save_screen.jpg"

// Writes the game (as the session writes a saved game, so the session's
// reader loads it) and the captured screen (JPEG, quality 60, at the
// application's size) into `folder` (with its final '/'). A null game
// writes no game file; a file that cannot be written is logged and left
// out.
DebugSaveFiles write_debug_save_files(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                                      const std::string& folder);

// Writes the two files, mails them and removes them again, whether or not
// the mail went out.
DebugSaveMailResult send_debug_save_mail(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                                         const std::string& product, const std::string& version,
                                         const std::string& folder);

}  // namespace halvo::orlen_vale
