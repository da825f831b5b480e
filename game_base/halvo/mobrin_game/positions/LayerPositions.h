#pragma once
// The "layer_positions.xml" of a scene folder: per scene item the position
// of its picture layer and other per-item values, as named property records
// keyed by the lower-cased item name. Each item's shadow layer
// ("<item>_shadow") is folded into the item as "shadow_offset", the shadow's
// position minus the item's, written "dx; dy".
#include <map>
#include <string>

#include "halvo/mobrin_game/actions/NamedProperties.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}

namespace halvo::mobrin_game {

class LayerPositions {
 public:
  using Map = std::map<std::string, NamedProperties>;

  LayerPositions() = default;
  ~LayerPositions();

  // Reads "<folder>/layer_positions.xml" (through the packages or from
  // disk). False, with an empty map, when the file cannot be read or has no
  // "root" element.
  bool load(const std::string& folder);
  // Copies the record of exactly that name (names are stored lower-cased);
  // false when there is none.
  bool find(const std::string& name, NamedProperties& out) const;

  const Map& items() const { return items_; }

 private:
  void fold_shadows();

  Map items_;
};

// Where and how a record shows its item ("position", "deep_level", "alpha",
// "visible", "draw_mode", "shadow_offset", those it has) stored as defaults
// of the holder's set, which the item's object reads: a value the set holds
// already stays. An object read back from a saved game carries only what
// play changed, so it finds the rest there, whether or not this process has
// built its scene.
void seed_layer_defaults(const NamedProperties& record, mobrin::MobrinPropertyHolder& holder);

}  // namespace halvo::mobrin_game
