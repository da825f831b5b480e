#pragma once
// What a scene and a game do with the list of children they have just read,
// before taking any of them: null entries (objects of classes nobody
// registered) are dropped, and a child that already has an owner, or that is
// listed twice, fails the stream, so no child ends up in two owners.
#include <algorithm>
#include <memory>
#include <vector>

#include "halvo/stream.h"

namespace halvo::mobrin_game::logic::detail {

// True when every child may be taken; otherwise the stream has failed as a
// format error (which throws when its exceptions cover it).
template <class Child, class OwnerOf>
bool check_read_children(halvo::io::IStream& stream, std::vector<std::shared_ptr<Child>>& children,
                         OwnerOf owner_of, const char* error) {
  std::erase(children, nullptr);
  std::vector<const Child*> seen;
  seen.reserve(children.size());
  for (const auto& child : children) {
    if (owner_of(*child) != nullptr) {
      stream.format_error(error);
      return false;
    }
    seen.push_back(child.get());
  }
  std::sort(seen.begin(), seen.end());
  if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
    stream.format_error(error);
    return false;
  }
  return true;
}

}  // namespace halvo::mobrin_game::logic::detail
