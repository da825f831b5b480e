/*
 * Turns an arrow key into a one-step change of the holder's "deep_level" property, which is kept
 * as decimal text. Other keys, and holders without that property, are left alone.
 */
#include "halvo/orlen_vale/scene_objects/DeepLevelListener.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"

namespace halvo::orlen_vale {

void DeepLevelListener::on_key_down(mobrin::RectanglePropertyHolderBase* holder, int key) {
  if (!holder || (key != up_key && key != down_key)) return;
  properties::Properties* set = holder->properties();
  if (!set) return;
  properties::Property* property = set->find("deep_level");
  if (!property) return;
  // Read wide so that a stored value at the limit stays there.
  long long level = std::strtoll(property->value().c_str(), nullptr, 10);
  // Clamping before the step keeps the addition itself from overflowing; clamping after it holds
  // the limit: 2147483647 plus 1 gives 2147483648, which is cut back to 2147483647.
  if (level > INT_MAX) level = INT_MAX;
  if (level < INT_MIN) level = INT_MIN;
  level += key == up_key ? 1 : -1;
  if (level > INT_MAX) level = INT_MAX;
  if (level < INT_MIN) level = INT_MIN;
  property->set_value(std::to_string(level));
}

}  // namespace halvo::orlen_vale
