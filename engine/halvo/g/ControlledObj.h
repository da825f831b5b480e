#pragma once
// An object that owns a list of keyframe controllers and applies them when
// the animation time changes (materials and morphs of the 3D animations).
#include <cstddef>
#include <list>
#include <vector>

#include "halvo/Refs.h"
#include "halvo/g/Controller.h"
#include "halvo/stream.h"

namespace halvo::g {

class ControlledObjMixin {
 public:
  // In application order; an entry may hold null. A list: entries stay put
  // while others are added or removed during a walk.
  using ControllerList = std::list<Refs<Controller>>;

  ControlledObjMixin() = default;
  ControlledObjMixin(const ControlledObjMixin&) = delete;
  ControlledObjMixin& operator=(const ControlledObjMixin&) = delete;
  virtual ~ControlledObjMixin();

  // Removes the first entry holding the controller and releases it; nothing
  // when there is none. During set_time the entry is emptied at once and
  // erased after the walk.
  virtual void remove_controller(const Controller* controller);

  const ControllerList& controllers() const { return controllers_; }

 protected:
  // Erases an entry now, or after the walk when one is running.
  void erase_entry(ControllerList::iterator entry);
  // set_time's walk: removals made meanwhile wait until the outermost ends.
  void begin_walk() { ++walking_; }
  void end_walk();

  ControllerList controllers_;

 private:
  int walking_ = 0;
  std::vector<ControllerList::iterator> pending_erase_;
};

class ControlledObj : public io::Object, public ControlledObjMixin {
 public:
  ControlledObj() = default;
  // Deep copies of the source's controllers, in order, each driving the new
  // object. The new object is recorded in the copy context before its
  // controllers are copied, so their targets resolve to it.
  ControlledObj(const ControlledObj& other);
  ControlledObj& operator=(const ControlledObj&) = delete;
  ~ControlledObj() override;

  // The count, then each controller as an object reference (no count block).
  void write(io::OStream& out) const override;
  // Appends the controllers read. An entry that is not a controller fails
  // the stream. A controller met again (the tag alone) joins the count block
  // made when it was first met, so it is released once.
  void read(io::IStream& in) override;

  // The controller (when set) drives this object; the entry goes first.
  virtual ControllerList::iterator add_controller(const Refs<Controller>& controller);
  // Applies every controller at t, front to back, dropping finished ones.
  virtual void set_time(float t);
};

}  // namespace halvo::g
