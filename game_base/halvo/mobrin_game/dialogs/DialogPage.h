#pragma once
// One page of a running dialog: its spots (made invisible and faded in and
// out by their tracks), its sounds started at their times, its duration and
// the script actions the game runs when the page is left. A page's clock and
// sounds run only while it is the page shown.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin {
class MobrinPropertyHolder;
}

namespace halvo::mobrin_game::gui {

class DialogControl;
class DialogPageSpot;

// A list property: the names between ";" trimmed of blanks; empty names
// (between two ";" or after the last one) are left out.
std::vector<std::string> split_list(const std::string& text);

// The spot of that kind ("text", "image", "baloon", "animation",
// "animation_3d"); empty for any other kind.
std::shared_ptr<DialogPageSpot> create_dialog_page_spot(
    const std::string& kind, const std::string& path, const std::string& manager_id,
    DialogControl* owner, const std::shared_ptr<DialogResources>& resources, bool design_mode);

class DialogPage {
 public:
  struct Sound {
    std::string name;
    float start_time = 0;  // below 0 once started
    int32_t handle = 0;    // 0 while not started
  };

  DialogPage(DialogControl* control, std::shared_ptr<DialogResources> resources,
             const std::string& path, const std::string& manager_id,
             DialogActionLoader action_loader, DialogSoundPlayer sound_player, bool design_mode);
  DialogPage(const DialogPage&) = delete;
  DialogPage& operator=(const DialogPage&) = delete;
  // Stops the sounds it started that may still play.
  ~DialogPage();

  void update(float seconds);
  void draw(Kovra::Graphics& graphics);
  // The duration is not 0 and has passed.
  bool is_finished() const;

  const std::vector<NamedProperties>& actions() const { return actions_; }
  const std::map<std::string, std::shared_ptr<DialogPageSpot>>& spots() const { return spots_; }
  const std::vector<Sound>& sounds() const { return sounds_; }
  float elapsed() const { return elapsed_; }
  float duration() const { return duration_; }
  const std::string& path() const { return path_; }

  // Updaters.
  void on_spots(const std::string& list);
  void on_spot_tracks(const std::string& list, const std::string& spot_name);
  void on_sounds(const std::string& list);
  void on_actions(const std::string& text);

 private:
  void apply_track_(const NamedProperties& track);

  DialogControl* control_;
  std::shared_ptr<DialogResources> resources_;
  DialogActionLoader action_loader_;
  DialogSoundPlayer sound_player_;
  bool design_mode_;
  std::string path_;
  std::string manager_id_;
  std::vector<NamedProperties> actions_;
  float elapsed_ = 0;
  float duration_ = 0;
  std::map<std::string, std::vector<NamedProperties>> tracks_;
  std::map<std::string, std::shared_ptr<DialogPageSpot>> spots_;
  RenderableLayers layers_;
  std::vector<Sound> sounds_;
  // Last, so that they go first: their updaters reach the fields above.
  std::map<std::string, std::unique_ptr<mobrin::MobrinPropertyHolder>> spot_holders_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> holder_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> sounds_holder_;
  std::unique_ptr<mobrin::MobrinPropertyHolder> actions_holder_;
};

}  // namespace halvo::mobrin_game::gui
