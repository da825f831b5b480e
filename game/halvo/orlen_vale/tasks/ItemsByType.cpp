/*
 * Keeps the count of finds still missing for one item type and streams it in a field order that
 * write and read must share.
 */
#include "halvo/orlen_vale/tasks/ItemsByType.h"

#include <utility>

#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

// With total 5, limit 3 needs 3, while limit 8 or 0 needs all 5.
ItemsByType::ItemsByType(std::string type_name, uint32_t total, uint32_t limit)
    : type_name_(std::move(type_name)),
      total_(total),
      needed_(limit != 0 && total >= limit ? limit : total),
      remaining_(needed_) {}

void ItemsByType::write(io::OStream& stream) const {
  stream << int32_t{0} << type_name_ << total_ << needed_ << remaining_;
}

void ItemsByType::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> type_name_ >> total_ >> needed_ >> remaining_;
}

ItemsByType& ItemsByType::decrement() {
  if (remaining_ != 0) --remaining_;
  return *this;
}

}  // namespace halvo::orlen_vale
