/*
 * Plugs the game's own dialog control into the base manager by overriding its factory method.
 * Design mode is read once, at construction, and given to the base; create_control takes the flag
 * as an argument and does not read the switch again.
 */
#include "halvo/orlen_vale/dialogs/OVDialogManager.h"

#include <utility>

#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/dialogs/OVDialogControl.h"

namespace halvo::orlen_vale {

namespace gui = mobrin_game::gui;

OVDialogManager::OVDialogManager(std::function<void()> started_hook,
                                 gui::DialogActionLoader action_loader,
                                 gui::DialogSoundPlayer sound_player)
    : DialogManager(std::move(started_hook), std::move(action_loader), std::move(sound_player),
                    is_design_mode()) {}

OVDialogManager::~OVDialogManager() = default;

std::shared_ptr<gui::DialogControl> OVDialogManager::create_control(
    std::shared_ptr<gui::DialogResources> resources,
    std::shared_ptr<gui::DialogPageActionDispatcher> action_dispatcher, const std::string& path,
    const std::string& manager_id, const gui::DialogActionLoader& action_loader,
    const gui::DialogSoundPlayer& sound_player, bool design_mode, int32_t start_page) {
  // The two shared pointers came by value and are moved on; the loader and player are passed on as
  // the references they came as.
  return std::make_shared<OVDialogControl>(std::move(resources), std::move(action_dispatcher), path,
                                           manager_id, action_loader, sound_player, design_mode,
                                           start_page);
}

}  // namespace halvo::orlen_vale
