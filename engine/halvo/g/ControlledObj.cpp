#include "halvo/g/ControlledObj.h"

#include <typeinfo>
#include <utility>

#include "halvo/AbstractFactory.h"
#include "halvo/CopyContext.h"
#include "halvo/RefsIo.h"
#include "halvo/Registry.h"

namespace halvo::g {

// ---- ControlledObjMixin ---------------------------------------------------------------

ControlledObjMixin::~ControlledObjMixin() = default;

void ControlledObjMixin::remove_controller(const Controller* controller) {
  for (auto entry = controllers_.begin(); entry != controllers_.end(); ++entry) {
    if (entry->get() == controller && controller) {
      erase_entry(entry);
      return;
    }
  }
}

void ControlledObjMixin::erase_entry(ControllerList::iterator entry) {
  if (walking_ == 0) {
    controllers_.erase(entry);
    return;
  }
  // The walk may stand on this entry: it is emptied now (a walk skips empty
  // entries) and erased when the walk is over.
  pending_erase_.push_back(entry);
  entry->reset();
}

void ControlledObjMixin::end_walk() {
  if (--walking_ > 0) return;
  std::vector<ControllerList::iterator> pending;
  pending.swap(pending_erase_);
  for (const auto entry : pending) controllers_.erase(entry);
}

// ---- ControlledObj --------------------------------------------------------------------

ControlledObj::ControlledObj(const ControlledObj& other) : io::Object(other), ControlledObjMixin() {
  auto copy_controllers = [&](CopyContext& context) {
    // Before any controller is copied: their targets resolve to this object.
    context.record(&other, this);
    for (const Refs<Controller>& entry : other.controllers_) {
      Refs<Controller> copy = CopyContext::copy_counted(entry);
      if (copy) copy->set_target(this);
      controllers_.push_back(std::move(copy));
    }
  };
  if (CopyContext* context = CopyContext::current()) {
    copy_controllers(*context);
  } else {
    CopyContext fresh;
    copy_controllers(fresh);
  }
}

ControlledObj::~ControlledObj() = default;

void ControlledObj::write(io::OStream& out) const {
  out << static_cast<int32_t>(controllers_.size());
  for (const Refs<Controller>& entry : controllers_) {
    if (!out.good()) return;
    const Controller* controller = entry.get();
    out.write_object(controller, controller ? type_name_of(typeid(*controller)) : "", false);
  }
}

void ControlledObj::read(io::IStream& in) {
  int32_t count = 0;
  in >> count;
  // A count of 0 or below holds no entry.
  if (!in.good() || count <= 0) return;
  if (!io::detail::check_count(in, count, 4, "controller count")) return;
  // Count blocks made here stay pinned until the outermost read ends, as
  // those of counted references are.
  io::IStream::ReadScope scope(in);
  if (!in.registry()) in.create_default_registry();
  auto* registry = dynamic_cast<io::BasicRegistry*>(in.registry());
  for (int32_t i = 0; i < count; ++i) {
    bool created = false;
    io::Object* object = in.read_object(nullptr, &io::detail::is_a<Controller>, &created);
    if (!in.good()) {
      // A body that failed with the stream's exceptions off still comes
      // back; one made here belongs to nobody.
      io::detail::drop_unclaimed(in, object, created);
      return;
    }
    Refs<Controller> entry;
    if (auto* controller = dynamic_cast<Controller*>(object)) {
      const void* known = registry ? registry->object_block(object) : nullptr;
      if (known) {
        // Met before: one object, one count block.
        auto* data = static_cast<PtrRefsData*>(const_cast<void*>(known));
        entry.reset(controller, static_cast<PtrRefs*>(data));
      } else {
        entry.reset(controller);
        if (registry) registry->note_block(static_cast<PtrRefsData*>(entry.block()), object);
        in.pin(entry.block());
      }
    }
    controllers_.push_back(std::move(entry));
  }
}

ControlledObj::ControllerList::iterator ControlledObj::add_controller(
    const Refs<Controller>& controller) {
  if (controller) controller->set_target(this);
  controllers_.push_front(controller);
  return controllers_.begin();
}

void ControlledObj::set_time(float t) {
  // Applying may add or remove controllers of this object: removals made
  // during the walk wait until it is over.
  struct Walk {
    ControlledObj& self;
    explicit Walk(ControlledObj& object) : self(object) { self.begin_walk(); }
    ~Walk() { self.end_walk(); }
  } walk(*this);
  for (auto entry = controllers_.begin(); entry != controllers_.end();) {
    const auto current = entry++;
    if (!*current) continue;
    if ((*current)->finished()) {
      erase_entry(current);
      continue;
    }
    // Held for the call: the controller may remove itself.
    const Refs<Controller> controller = *current;
    controller->set_target(this);
    controller->apply(t);
  }
}

}  // namespace halvo::g
