#pragma once
// The designers' visual-holder overlay. Every registered rectangle holder
// can be dragged with the mouse or nudged with Shift and the arrow keys
// while the overlay is shown; moves are written to the holders' "position"
// properties and kept on an undo and a redo stack. A right click selects a
// holder's property set in the property window, and the keyboard acts on
// the holders of the selected sets. While the overlay is shown it takes all
// mouse and keyboard input, and the application queues none for its
// screens. Main thread only.
#include <memory>
#include <set>

#include "halvo/math/Point2.h"

namespace Kovra {
class Widget;
}

namespace halvo::mobrin {

class RectanglePropertyHolderBase;

// Told about the keys and selection changes of the overlay for one holder
// (a text spot's in-place editor, the game's own tools). All operations are
// empty here.
class MobrinVisualHoldersEventListener {
 public:
  MobrinVisualHoldersEventListener() = default;
  virtual ~MobrinVisualHoldersEventListener() = default;

  virtual void on_key_down(RectanglePropertyHolderBase* /*holder*/, int /*key*/) {}
  virtual void on_char(RectanglePropertyHolderBase* /*holder*/, char16_t /*character*/) {}
  virtual void on_select(RectanglePropertyHolderBase* /*holder*/) {}
  virtual void on_deselect(RectanglePropertyHolderBase* /*holder*/) {}

  // Kept up to date by the overlay.
  void set_control_down(bool down) { control_down_ = down; }
  bool control_down() const { return control_down_; }
  void set_shift_down(bool down) { shift_down_ = down; }
  bool shift_down() const { return shift_down_; }

 private:
  bool control_down_ = false;
  bool shift_down_ = false;
};

class MobrinVisualHoldersManager {
 public:
  // Holders moved together by one drag or one nudge sequence. While a drag
  // is in progress `vector` holds the mouse-down point; once the move is
  // complete it holds the total displacement.
  struct MoveRecord {
    std::set<RectanglePropertyHolderBase*> holders;
    math::Point2<int> vector;
  };

  class Impl;

  // The overlay starts hidden with no holders and empty stacks.
  MobrinVisualHoldersManager();
  MobrinVisualHoldersManager(const MobrinVisualHoldersManager&) = delete;
  MobrinVisualHoldersManager& operator=(const MobrinVisualHoldersManager&) = delete;
  // Hides the overlay first, so that the widget manager never keeps it.
  virtual ~MobrinVisualHoldersManager();

  virtual void show();
  virtual void hide();
  bool is_shown() const;

  // Appends the holder on top; a holder already registered is removed first
  // (dropping its listeners).
  void add_holder(RectanglePropertyHolderBase* holder);
  // Forgets the holder everywhere (hover, drag, move records, listeners).
  void remove_holder(RectanglePropertyHolderBase* holder);
  // The holder need not be registered yet.
  void add_listener(RectanglePropertyHolderBase* holder,
                    const std::shared_ptr<MobrinVisualHoldersEventListener>& listener);

  // The overlay widget (for the widget manager and tests).
  Kovra::Widget* widget() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The process-wide overlay (null when the application made none); the
// application sets and clears it.
MobrinVisualHoldersManager* visual_holders_manager();
void set_visual_holders_manager(MobrinVisualHoldersManager* manager);
// True while a process-wide overlay exists and is shown.
bool visual_holders_shown();

}  // namespace halvo::mobrin
