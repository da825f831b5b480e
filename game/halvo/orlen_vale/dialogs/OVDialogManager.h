#pragma once
// The scene's dialog manager: the base queue, showing each dialog in the
// game's own control. It may be made with its scene on the worker thread
// that prepares the next scene; there it only reads the design-mode switch.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "halvo/mobrin_game/dialogs/DialogManager.h"

namespace halvo::orlen_vale {

class OVDialogManager : public mobrin_game::gui::DialogManager {
 public:
  // The design-mode flag is debug/@design_mode as it stands now.
  OVDialogManager(std::function<void()> started_hook,
                  mobrin_game::gui::DialogActionLoader action_loader,
                  mobrin_game::gui::DialogSoundPlayer sound_player);
  ~OVDialogManager() override;

  // An OVDialogControl made from exactly these arguments.
  std::shared_ptr<mobrin_game::gui::DialogControl> create_control(
      std::shared_ptr<mobrin_game::gui::DialogResources> resources,
      std::shared_ptr<mobrin_game::gui::DialogPageActionDispatcher> action_dispatcher,
      const std::string& path, const std::string& manager_id,
      const mobrin_game::gui::DialogActionLoader& action_loader,
      const mobrin_game::gui::DialogSoundPlayer& sound_player, bool design_mode,
      int32_t start_page) override;
};

}  // namespace halvo::orlen_vale
