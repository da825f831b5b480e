/*
 * Loads a folder's pictures into a logo screen and hands that screen to the screen system on
 * request. All loading happens in the constructor; without an application or a matching file the
 * screen simply gets no logos.
 */
#include "halvo/mobrin_game/main_menu/LogoFader.h"

#include <memory>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/pak/PakFile.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"

namespace halvo::mobrin_game::gui {

LogoFader::LogoFader(GameScreenSystem& system, const std::string& folder)
    : system_(system), screen_(&system) {
  // The callback keeps this object's address, which cannot go stale by copying because copies are
  // deleted.
  screen_.set_finished_callback([this] { finished_ = true; });

  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  if (app == nullptr) return;
  FindFileData data;
  PakFindData* search = PakFindFirstFile(folder + "/*.*", &data);
  if (search == nullptr) return;
  do {
    // In a do-while, continue still runs the condition, so the search moves on.
    if (data.name == "." || data.name == "..") continue;
    std::shared_ptr<Kovra::Image> picture(app->LoadImageFile(folder + "/" + data.name, true));
    if (picture != nullptr) screen_.add_image_logo(std::move(picture));
  } while (PakFindNextFile(search, &data));
  PakFindClose(search);
}

LogoFader::~LogoFader() = default;

void LogoFader::show() { system_.push_modal_screen(&screen_); }
void LogoFader::hide() { system_.pop_screen(); }
void LogoFader::allow_skip() { screen_.set_cancellable(true); }
void LogoFader::forbid_skip() { screen_.set_cancellable(false); }

}  // namespace halvo::mobrin_game::gui
