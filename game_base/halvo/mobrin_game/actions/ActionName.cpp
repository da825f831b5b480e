/*
 * Turns texts into ids and back under one mutex, with a map for the first direction and a deque
 * for the second. Names are built through the shared table, and the stream operators go through
 * text.
 */
#include "halvo/mobrin_game/actions/ActionName.h"

#include "halvo/stream.h"

namespace halvo::mobrin_game {

int32_t ActionNameTable::intern(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
  // The count before the append is the new text's index: with two texts stored, the third gets id
  // 2 and lands in names_[2].
  const auto id = static_cast<int32_t>(names_.size());
  names_.emplace_back(text);
  ids_.emplace(names_.back(), id);
  return id;
}

const std::string& ActionNameTable::name(int32_t id) const {
  static const std::string none;
  std::lock_guard lock(mutex_);
  if (id < 0 || static_cast<size_t>(id) >= names_.size()) return none;
  // The reference is used after the lock is released, which holds only while stored texts are
  // never changed or removed.
  return names_[static_cast<size_t>(id)];
}

int32_t ActionNameTable::size() const {
  std::lock_guard lock(mutex_);
  return static_cast<int32_t>(names_.size());
}

ActionNameTable& ActionNameTable::instance() {
  static ActionNameTable* const table = new ActionNameTable;
  return *table;
}

ActionName::ActionName() : ActionName(std::string_view()) {}

ActionName::ActionName(std::string_view text) : id(ActionNameTable::instance().intern(text)) {}

const std::string& ActionName::name() const { return ActionNameTable::instance().name(id); }

io::OStream& operator<<(io::OStream& out, const ActionName& name) {
  return out << int32_t{0} << name.name();
}

io::IStream& operator>>(io::IStream& in, ActionName& name) {
  int32_t version = 0;
  std::string text;
  in >> version >> text;
  // Tested before interning, so a failed read adds no text to the table.
  if (in.good()) name = ActionName(text);
  return in;
}

}  // namespace halvo::mobrin_game
