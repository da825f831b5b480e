#pragma once
// The progress of one group of a find-by-type task: the item type asked for,
// how many items of it the scene holds, how many the player must find and how
// many are still missing. It travels with its task in the saved game.
#include <cstdint>
#include <string>

#include "halvo/stream.h"

namespace halvo::orlen_vale {

class ItemsByType : public io::Object {
 public:
  // The name the class is written under in object streams.
  static constexpr const char* factory_name = "class halvo::orlen_vale::ItemsByType";

  // Empty type, all counts 0 (made so by the factory before a read).
  ItemsByType() = default;
  // needed = limit when limit is not 0 and the scene holds at least that
  // many, else every item of the type; nothing found yet.
  ItemsByType(std::string type_name, uint32_t total, uint32_t limit);

  // int32 0 (version), the type name, then total, needed and remaining.
  void write(io::OStream& stream) const override;
  // The version word is read and ignored.
  void read(io::IStream& stream) override;

  const std::string& type_name() const { return type_name_; }
  uint32_t total() const { return total_; }
  uint32_t needed() const { return needed_; }
  uint32_t remaining() const { return remaining_; }

  // One item fewer to find; never below 0.
  ItemsByType& decrement();

 private:
  std::string type_name_;
  uint32_t total_ = 0;
  uint32_t needed_ = 0;
  uint32_t remaining_ = 0;
};

}  // namespace halvo::orlen_vale
