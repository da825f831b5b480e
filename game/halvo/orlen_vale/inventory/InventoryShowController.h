#pragma once
// How the inventory slides its panel in and out. The inventory updates its
// controller every frame and calls show, hide, show_locked and unlock from its
// own event handling; other game objects lock the panel open while they point
// at it.
namespace halvo::orlen_vale {

// The slide states, as state() reports them.
enum InventoryShowSlideState : int {
  inventory_hidden = 0,
  inventory_showing = 1,  // sliding out
  inventory_shown = 2,
  inventory_hiding = 3,  // sliding back
};

class InventoryShowController {
 public:
  virtual ~InventoryShowController();

  // Once per frame, dt in seconds.
  virtual void update(float dt) = 0;
  // Uncovers every occupied slot, at least one.
  virtual void show() = 0;
  // Slides the panel back, unless it is locked.
  virtual void hide() = 0;
  // Locks the panel open (until the matching unlock) and uncovers `slots`
  // slots.
  virtual void show_locked(int slots) = 0;
  // Ends one lock; the last one hides the panel unless the cursor is over it.
  virtual void unlock() = 0;
  virtual int state() const = 0;
  virtual bool is_locked() const = 0;

  // The names the inventory's users know these by.
  void show_all() { show(); }
  void show_slots_held(int slots) { show_locked(slots); }
  void release() { unlock(); }
  bool is_held() const { return is_locked(); }
};

}  // namespace halvo::orlen_vale
