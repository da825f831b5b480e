#pragma once
// The factories of every class of the game that a saved game may hold, all
// made together at start-up in one table and registered under the fixed
// names "class halvo::orlen_vale::<Class>" that saved games carry, so that a
// saved game loads whatever compiler built the program.
//
// Every unit that includes this header names game_factories (see
// link_factory_table below), so a program that links any game class has
// them all.
#include <cstddef>
#include <type_traits>

#include "halvo/mobrin_game/logic/Factories.h"

namespace halvo::orlen_vale {

using halvo::mobrin_game::logic::FactoryEntry;

// A class's factory: copies through the copy constructor when the class has
// one; the game's logic objects have none (a copy would claim its owner's
// back pointer), so theirs refuse a copy with a factory exception. Null
// storage or a null source copies nothing.
template <class T>
class GameFactory final
    : public std::conditional_t<std::is_copy_constructible_v<T>, halvo::Factory<T, 3>,
                                halvo::mobrin_game::logic::ObjectFactory<T>> {
  using Base = std::conditional_t<std::is_copy_constructible_v<T>, halvo::Factory<T, 3>,
                                  halvo::mobrin_game::logic::ObjectFactory<T>>;

 public:
  explicit GameFactory(const char* type_name) : Base(type_name) {}

  void* uninitialized_copy(void* storage, const void* source) override {
    if (!storage || !source) return nullptr;
    return Base::uninitialized_copy(storage, source);
  }
};

// The game's factories, in the order they are made at start-up.
inline constexpr size_t game_factory_count = 57;
const FactoryEntry* game_factories();

namespace {
// Each unit that includes this header names the table, so linking any game
// class links every game class's factory with it.
[[gnu::used]] const FactoryEntry* (*const link_factory_table)() = &game_factories;
}  // namespace

}  // namespace halvo::orlen_vale
