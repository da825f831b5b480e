#pragma once
// The scene-level queue of scripted dialogs: requests wait in push order,
// one runs at a time, and the running one is driven each tick and dropped
// in the update after it reports that it is finished. The manager neither
// draws nor knows the game: three callables given at construction connect
// it (told when a dialog started, the page actions' loader, the sound
// player), and each request carries the game's resources and dispatcher.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace halvo::io {
class IStream;
class OStream;
}  // namespace halvo::io

namespace halvo::mobrin_game {
class NamedProperties;
}

namespace halvo::mobrin_game::gui {

class DialogControl;
class DialogResources;
class DialogPageActionDispatcher;

// (actions text, property path, property manager id, output list): fills
// the list with the page's script actions.
using DialogActionLoader =
    std::function<void(const std::string& actions, const std::string& path,
                       const std::string& manager_id, std::vector<NamedProperties>& out)>;
// (sound name): the handle of the playing sound, 0 when nothing plays.
using DialogSoundPlayer = std::function<int32_t(const std::string& name)>;

class DialogManager {
 public:
  // One dialog request.
  struct PushedDialog {
    std::shared_ptr<DialogResources> resources;
    std::shared_ptr<DialogPageActionDispatcher> action_dispatcher;  // may be empty
    std::string path;
    std::string manager_id;
    std::string text_key;    // empty for an ordinary dialog
    int32_t start_page = 0;  // pages already finished
  };

  DialogManager(std::function<void()> started_hook, DialogActionLoader action_loader,
                DialogSoundPlayer sound_player, bool design_mode);
  DialogManager(const DialogManager&) = delete;
  DialogManager& operator=(const DialogManager&) = delete;
  // Releases everything without callbacks.
  virtual ~DialogManager();

  // Queues a request; nothing starts before the next update.
  void push_dialog(std::shared_ptr<DialogResources> resources,
                   std::shared_ptr<DialogPageActionDispatcher> action_dispatcher,
                   const std::string& path, const std::string& manager_id);
  // Queues a request without dispatcher whose "baloon" spots show the key.
  void push_text_dialog(std::shared_ptr<DialogResources> resources, const std::string& path,
                        const std::string& manager_id, const std::string& text_key);

  // Once per tick: drops a finished dialog, starts the next request, drives
  // the running dialog (frozen while the designers' overlay is shown).
  void update(float seconds);
  // Drops the running dialog and every request; nothing is told and no page
  // action runs.
  void clear();

  const std::shared_ptr<DialogControl>& current_dialog() const { return current_; }
  const std::list<PushedDialog>& queue() const { return queue_; }

  // The control's finished callback.
  void on_dialog_finished() { close_requested_ = true; }

  // The game's manager returns its own control class.
  virtual std::shared_ptr<DialogControl> create_control(
      std::shared_ptr<DialogResources> resources,
      std::shared_ptr<DialogPageActionDispatcher> action_dispatcher, const std::string& path,
      const std::string& manager_id, const DialogActionLoader& action_loader,
      const DialogSoundPlayer& sound_player, bool design_mode, int32_t start_page);

  friend void write_dialog_manager(io::OStream& out, const DialogManager& manager);
  friend void read_dialog_manager(io::IStream& in, DialogManager& manager);

 private:
  void start_(const std::shared_ptr<PushedDialog>& request);

  std::function<void()> started_hook_;
  DialogActionLoader action_loader_;
  DialogSoundPlayer sound_player_;
  bool design_mode_;
  bool close_requested_ = false;
  std::shared_ptr<DialogControl> current_;
  std::list<PushedDialog> queue_;
  std::shared_ptr<PushedDialog> current_request_;
  bool overlay_shown_;
};

// Copies every set below template_path in the source manager to the same
// place below target_path in the target manager, adding only the properties
// the target lacks. visited holds the set paths copied so far.
void copy_dialog_template(const std::string& template_path, const std::string& source_manager_id,
                          const std::string& target_path, const std::string& target_manager_id,
                          std::set<std::string>& visited);

// The save format: int32 0, the queue (int32 count and the requests), a byte
// telling whether a dialog runs, and then its request at the page it shows.
void write_dialog_manager(io::OStream& out, const DialogManager& manager);
// Replaces the queue with the saved one; the dialog that ran at saving goes
// to its front, and whatever runs now is dropped at the next update. A
// damaged stream fails the stream (an exception when it is masked) and
// leaves the requests read before the damage.
void read_dialog_manager(io::IStream& in, DialogManager& manager);

}  // namespace halvo::mobrin_game::gui
