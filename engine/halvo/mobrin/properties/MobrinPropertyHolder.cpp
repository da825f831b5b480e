/*
 * Getters that turn stored text into points, sizes, vectors and colours, all passing through this
 * class's get_string. For a bound holder of the common or language manager, that call first moves
 * the value in from the other of the two, then lets the base class read it or store the default.
 * The typed getters write their default as text, read back the stored text and parse it. Without a
 * bound set they return the default and touch no manager.
 */
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"

#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Conversions.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

// The flag is used twice: to look up the manager and to keep its id. The id stays as text because
// get_string compares it and base_holder hands it on.
MobrinPropertyHolder::MobrinPropertyHolder(const std::string& path, bool common)
    : PropertyHolder(property_manager(common), path),
      manager_id_(common ? common_property_manager_id : lang_property_manager_id) {}

MobrinPropertyHolder::MobrinPropertyHolder(const std::string& path, const std::string& manager_id)
    : PropertyHolder(find_property_manager(manager_id), path), manager_id_(manager_id) {}

MobrinPropertyHolder::MobrinPropertyHolder(PropertyHolder* owner_holder,
                                           properties::Properties* set,
                                           const std::string& manager_id)
    : PropertyHolder(find_property_manager(manager_id), owner_holder, set),
      manager_id_(manager_id) {}

MobrinPropertyHolder::~MobrinPropertyHolder() = default;

std::string MobrinPropertyHolder::get_string(const std::string& name,
                                             const std::string& default_text,
                                             const UpdaterPtr& updater) {
  // An unbound holder adds nothing anywhere, so it moves nothing either.
  if (properties() != nullptr) {
    // The comparison is by content, so a holder made with the literal id moves values as well. The
    // move must come before the base class read, which would otherwise miss the value and store
    // the default beside it. Holders of any other manager move nothing.
    if (manager_id_ == common_property_manager_id)
      move_property_to_manager(path(), name, true);
    else if (manager_id_ == lang_property_manager_id)
      move_property_to_manager(path(), name, false);
  }
  return PropertyHolder::get_string(name, default_text, updater);
}

bool MobrinPropertyHolder::get_pair(const std::string& name, int first, int second,
                                    const UpdaterPtr& updater, int& out_first, int& out_second) {
  if (properties() == nullptr) return false;
  // Goes through get_string, so a pair is moved between the managers like any other value, and a
  // missing one is stored in the text form of Point2 whichever type the caller wants.
  const std::string text =
      get_string(name, math::to_string(math::Point2<int>(first, second)), updater);
  std::vector<int> numbers;
  properties::read_int_list(text, numbers);
  // The outputs are untouched on failure, which the callers rely on.
  if (numbers.size() < 2) return false;
  out_first = numbers[0];
  out_second = numbers[1];
  return true;
}

math::Point2<int> MobrinPropertyHolder::get_point(const std::string& name,
                                                  const math::Point2<int>& default_value,
                                                  const UpdaterPtr& updater) {
  math::Point2<int> value = default_value;
  // The result can be ignored: value already holds the default and changes only when two integers
  // were read.
  get_pair(name, default_value.x, default_value.y, updater, value.x, value.y);
  return value;
}

math::Dimensions2<int> MobrinPropertyHolder::get_dimensions(
    const std::string& name, const math::Dimensions2<int>& default_value,
    const UpdaterPtr& updater) {
  math::Dimensions2<int> value = default_value;
  get_pair(name, default_value.width, default_value.height, updater, value.width, value.height);
  return value;
}

math::Vector2<int> MobrinPropertyHolder::get_vector(const std::string& name,
                                                    const math::Vector2<int>& default_value,
                                                    const UpdaterPtr& updater) {
  math::Vector2<int> value = default_value;
  get_pair(name, default_value.x, default_value.y, updater, value.x, value.y);
  return value;
}

Kovra::Color MobrinPropertyHolder::get_color(const std::string& name,
                                             const Kovra::Color& default_value,
                                             const UpdaterPtr& updater) {
  if (properties() == nullptr) return default_value;
  // A default of red 255, green 128, blue 0, alpha 255 becomes "255; 128; 0; 255".
  const std::string default_text =
      std::to_string(default_value.red) + "; " + std::to_string(default_value.green) + "; " +
      std::to_string(default_value.blue) + "; " + std::to_string(default_value.alpha);
  Kovra::Color value;
  // Text that does not parse gives opaque black, not the default; the default serves only unbound
  // holders and missing values.
  if (!properties::conversion::parse_passed_color(get_string(name, default_text, updater), value))
    value = Kovra::Color::OpaqueBlack;
  return value;
}

std::shared_ptr<MobrinPropertyHolder> MobrinPropertyHolder::base_holder(
    const std::string& name, const std::string& default_text) {
  properties::Properties* base = attach_or_create_base(name, default_text);
  if (base == nullptr) return nullptr;
  // The new holder keeps this one's manager id, so its reads follow the same moving rule.
  return std::make_shared<MobrinPropertyHolder>(this, base, manager_id_);
}

}  // namespace halvo::mobrin
