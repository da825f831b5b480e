#include "halvo/orlen_vale/game_screen/DebugSaveMail.h"

namespace halvo::orlen_vale {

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

MapiMailer::MapiMailer(std::uintptr_t parent_window) : parent_window_(parent_window) {}

MapiMailer::~MapiMailer() = default;

bool MapiMailer::send(const std::string&, const std::string&, const std::string&,
                      const std::vector<std::string>&) {
  return false;
}

DebugSaveMailResult send_debug_save_mail(OrlenValeGame*, const std::string& product,
                                         const std::string& version, const std::string&) {
  DebugSaveMailResult result;
  result.subject = debug_save_mail_subject(product, version);
  return result;
}

}  // namespace halvo::orlen_vale
