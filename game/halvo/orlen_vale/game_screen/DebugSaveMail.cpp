/*
 * Serialises the game, captures the screen as a JPEG, offers both files to the mailer as
 * attachments and then deletes them. The two files are independent: a failure of one is logged and
 * shows as an empty path, and the other is still tried. The file names are fixed, so a later run
 * in the same folder uses the same two paths.
 */
#include "halvo/orlen_vale/game_screen/DebugSaveMail.h"

#include <exception>
#include <sstream>

#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "halvo/Log.h"
#include "halvo/RefsIo.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace halvo::orlen_vale {

namespace {

LogChannel& mail_channel() {
  // Created on first use and never deleted, so logging still works while other static objects are
  // being destroyed.
  static LogChannel& channel = *new LogChannel("OrlenVale.DebugMail", log_kind::warning, 0);
  return channel;
}

// The game as the session saves it: the stream header, then the game.
bool write_game_file(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                     const std::string& path) {
  // The game is serialised into memory first, so a failure there leaves the disk untouched.
  std::string bytes;
  try {
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    io::OStream out(&buffer);
    out.write_header();
    out << game;
    // Writing can fail in two ways, a nonzero stream state or an exception; both end in a log line
    // and false.
    if (out.state() != 0) {
      mail_channel().line() << "Debug save: cannot write the game to " << path << std::endl;
      return false;
    }
    bytes = buffer.str();
  } catch (const std::exception& failure) {
    mail_channel().line() << "Debug save: cannot write the game to " << path << ": "
                          << failure.what() << std::endl;
    return false;
  }
  // The temporary name lies beside the target, for example dbg_game.sav.tmp for dbg_game.sav.
  if (!platform::fs::write_replacing(path, bytes, path + ".tmp")) {
    mail_channel().line() << "Debug save: cannot write " << path << ": "
                          << platform::error_text(platform::last_error()) << std::endl;
    return false;
  }
  return true;
}

bool write_screen_file(const std::string& path) {
  // Must outlive picture, which only borrows its pixels; being declared first, it is destroyed
  // last.
  std::shared_ptr<Kovra::MemoryImage> screen = mobrin::create_screen_image();
  // A null or empty capture is turned away before its size and bits are handed to the image
  // library.
  if (!screen || screen->width <= 0 || screen->height <= 0) {
    mail_channel().line() << "Debug save: no screen to capture" << std::endl;
    return false;
  }
  // The pixels stay the captured image's.
  std::unique_ptr<ImageLib::Image> picture =
      ImageLib::Image::Borrow(screen->GetBits(), screen->width, screen->height);
  if (!ImageLib::WriteJPEGImage(path, *picture, debug_save_mail_jpeg_quality)) {
    mail_channel().line() << "Debug save: cannot write " << path << std::endl;
    return false;
  }
  return true;
}

}  // namespace

const char* const debug_save_mail_address = "developers@orlen-vale.invalid";
const char* const debug_save_mail_body =
    "Dear Developers!\n"
    "Looks like game is not work as supposed. Here is game save file. Check it, please.\n"
    "If I wanted I could write some description here ;-).\n"
    "Thanks for your cool work!";
const char* const debug_save_game_file_name = "dbg_game.sav";
const char* const debug_save_screen_file_name = "save_screen.jpg";

std::string debug_save_mail_subject(const std::string& product, const std::string& version) {
  return product + " " + version + ": save file";
}

// Simple MAPI is a Windows service with no counterpart here: the mailer is
// always the absent one.
MapiMailer::MapiMailer(std::uintptr_t parent_window) : parent_window_(parent_window) {}

MapiMailer::~MapiMailer() = default;

// The arguments are unused. The constructor sets only the window, so available_ keeps its initial
// false and that is what comes back.
bool MapiMailer::send(const std::string&, const std::string&, const std::string&,
                      const std::vector<std::string>&) {
  return available_;
}

DebugSaveFiles write_debug_save_files(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                                      const std::string& folder) {
  DebugSaveFiles files;
  // With an empty folder the bare file names would be relative and land in the current directory,
  // so nothing is written.
  if (folder.empty()) {
    mail_channel().line() << "Debug save: no user data folder" << std::endl;
    return files;
  }
  // Plain concatenation: "/data/" gives "/data/dbg_game.sav", whereas "/data" would give
  // "/datadbg_game.sav".
  const std::string game_path = folder + debug_save_game_file_name;
  const std::string screen_path = folder + debug_save_screen_file_name;
  // A path is filled in only after its write succeeded, so a path that is not empty means a
  // completed file.
  if (game && write_game_file(game, game_path)) files.game_file = game_path;
  if (write_screen_file(screen_path)) files.screen_file = screen_path;
  return files;
}

DebugSaveMailResult send_debug_save_mail(const std::shared_ptr<mobrin_game::logic::BaseGame>& game,
                                         const std::string& product, const std::string& version,
                                         const std::string& folder) {
  DebugSaveMailResult result;
  result.subject = debug_save_mail_subject(product, version);
  // The cast assigns only the DebugSaveFiles part, so the subject set just above survives.
  static_cast<DebugSaveFiles&>(result) = write_debug_save_files(game, folder);

  std::vector<std::string> attachments;
  // Gives zero to two attachments, the game before the screenshot; the mail is attempted even with
  // none.
  if (!result.game_file.empty()) attachments.push_back(result.game_file);
  if (!result.screen_file.empty()) attachments.push_back(result.screen_file);

  MapiMailer mailer(0);
  // When this is skipped, sent keeps its default false, which leads into the log line below.
  if (mailer.available())
    result.sent =
        mailer.send(debug_save_mail_address, result.subject, debug_save_mail_body, attachments);
  if (!result.sent)
    mail_channel().line() << "Debug save: "
                          << (mailer.available() ? "the mail failed" : "no mailer")
                          << "; nothing was sent" << std::endl;
  // The files served the mail only (a save of the player's lies elsewhere);
  // both names go, so that a file left half written goes too.
  if (!folder.empty())
    for (const char* name : {debug_save_game_file_name, debug_save_screen_file_name})
      platform::fs::delete_file(folder + name);
  // The paths in the result now name deleted files: they tell what had been written, not what can
  // still be opened.
  return result;
}

}  // namespace halvo::orlen_vale
