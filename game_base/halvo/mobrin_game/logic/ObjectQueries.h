#pragma once
// Typed lookups over an owner of shared members (a scene's objects, a game's
// game objects): the owner offers object_count() and object_at(i), the latter
// giving a shared pointer to the members' polymorphic base. Members are
// tested in the owner's order with a dynamic cast; a result shares ownership
// with the owner's pointer. An empty member never matches.
#include <memory>
#include <string>

namespace halvo::mobrin_game {

// The first member that is a T, or an empty pointer.
template <class T, class Owner>
std::shared_ptr<T> first_object_of_type(Owner& owner) {
  const auto count = owner.object_count();
  for (decltype(+count) i = 0; i < count; ++i) {
    const auto member = owner.object_at(i);
    if (auto typed = std::dynamic_pointer_cast<T>(member)) return typed;
  }
  return {};
}

// The first member that is a T whose name() equals name exactly, or an empty
// pointer.
template <class T, class Owner>
std::shared_ptr<T> first_object_named(Owner& owner, const std::string& name) {
  const auto count = owner.object_count();
  for (decltype(+count) i = 0; i < count; ++i) {
    const auto member = owner.object_at(i);
    auto typed = std::dynamic_pointer_cast<T>(member);
    if (typed && typed->name() == name) return typed;
  }
  return {};
}

// Replaces the contents of objects (a vector or list of std::shared_ptr<T>)
// with every member that is a T, in the owner's order.
template <class Container, class Owner>
void objects_of_type(Container& objects, Owner& owner) {
  using T = typename Container::value_type::element_type;
  objects.clear();
  const auto count = owner.object_count();
  for (decltype(+count) i = 0; i < count; ++i) {
    const auto member = owner.object_at(i);
    if (auto typed = std::dynamic_pointer_cast<T>(member)) objects.push_back(std::move(typed));
  }
}

}  // namespace halvo::mobrin_game
