#pragma once
// The designers' visual-holder overlay: while shown it takes the mouse so
// that holders can be moved on screen, and the application queues no input.
// Here it is the overlay's switch and the process-wide pointer; the editing
// itself joins it later.
namespace halvo::mobrin {

class MobrinVisualHoldersManager {
 public:
  MobrinVisualHoldersManager() = default;
  MobrinVisualHoldersManager(const MobrinVisualHoldersManager&) = delete;
  MobrinVisualHoldersManager& operator=(const MobrinVisualHoldersManager&) = delete;
  virtual ~MobrinVisualHoldersManager() = default;

  virtual void show() { shown_ = true; }
  virtual void hide() { shown_ = false; }
  bool is_shown() const { return shown_; }

 private:
  bool shown_ = false;
};

// The process-wide overlay (null when the application made none); the
// application sets and clears it.
MobrinVisualHoldersManager* visual_holders_manager();
void set_visual_holders_manager(MobrinVisualHoldersManager* manager);
// True while a process-wide overlay exists and is shown.
bool visual_holders_shown();

}  // namespace halvo::mobrin
