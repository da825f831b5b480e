/*
 * Holds one static table with a factory for the scene class and one for the game class, and hands
 * out its entries as a plain array.
 */
#include "halvo/mobrin_game/logic/Factories.h"

#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/mobrin_game/logic/BaseScene.h"

namespace halvo::mobrin_game::logic {

namespace {

struct FactoryTable {
  ObjectFactory<BaseScene> scene{"class halvo::mobrin_game::logic::BaseScene"};
  ObjectFactory<BaseGame> game{"class halvo::mobrin_game::logic::BaseGame"};

  // Declared after the factories because members are initialised in declaration order and these
  // entries read the factories' names.
  FactoryEntry entries[factory_count] = {
      {scene.name().c_str(), &scene},
      {game.name().c_str(), &game},
  };
};

// Registered at start-up, unregistered at exit.
FactoryTable table;

}  // namespace

const FactoryEntry* logic_factories() { return table.entries; }

}  // namespace halvo::mobrin_game::logic
