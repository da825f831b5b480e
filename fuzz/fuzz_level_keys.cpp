// Every level key a scene object reads, on arbitrary text: each is stored in
// a level's property set (under the object's key, or its state's key for the
// per-state ones) and read through the typed read the object uses, with a
// live updater; then the property is edited to a second arbitrary text, which
// runs the updater again; then the holder goes and one more edit must reach
// no updater. A read and its updater must agree, a second read must give the
// same value, a pair read gives its default unless the text starts with two
// integers, and nothing may crash or be undefined.
//
// Input: the first text, a zero byte, the second text (without a zero byte
// the second text is empty).
//
// A longer run (clang, -DFUZZ=ON), with a folder of your own (WORK below)
// first, where libFuzzer adds the inputs it finds; the seeds stay as they are:
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_level_keys -max_len=4096 -timeout=10 WORK fuzz/corpus/fuzz_level_keys
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace {

using fuzz_support::ScratchFolder;
using halvo::mobrin::MobrinPropertyHolder;
namespace math = halvo::math;
namespace properties = halvo::properties;
constexpr const char* kTarget = "fuzz_level_keys";
constexpr const char* kScene = "fuzz_scene";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

enum class Kind { point, vector, dimensions, integer, real, flag, text };

struct Key {
  const char* name;
  Kind kind;
  bool per_state;  // read under <object key>/states/<state>
};

const Key kKeys[] = {
    {"position", Kind::point, false},     {"dimensions", Kind::dimensions, false},
    {"hint_offset", Kind::vector, false}, {"deep_level", Kind::integer, false},
    {"alpha", Kind::real, false},         {"draw_mode", Kind::text, false},
    {"visible", Kind::flag, false},       {"cursor", Kind::text, false},
    {"actions", Kind::text, false},       {"input_offset", Kind::vector, false},
    {"task_context", Kind::text, false},  {"takeable", Kind::flag, false},
    {"slot_name", Kind::text, false},     {"resource_id", Kind::text, true},
    {"next_state", Kind::text, true},     {"shadow_offset", Kind::vector, false},
};

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The first two integers of the text as the pair reads take them, or none.
bool LeadingPair(const std::string& text, int& first, int& second) {
  std::vector<int> numbers;
  properties::read_int_list(text, numbers);
  if (numbers.size() < 2) return false;
  first = numbers[0];
  second = numbers[1];
  return true;
}

// One pair-valued key: the read, its updater, the edit, a second read.
template <class Pair, class Read>
void CheckPair(MobrinPropertyHolder& holder, const char* name, const Pair& default_value,
               const std::string& edit, Read read) {
  Pair updated = default_value;
  int changes = 0;
  auto updater = properties::make_value_updater(&updated, [&] { ++changes; });
  const Pair value = read(holder, name, default_value, updater);
  const properties::Property* property = holder.properties()->find(name);
  Check(property != nullptr, "a read key is not in the set");
  auto as_ints = [](const Pair& pair, int& a, int& b) {
    if constexpr (std::is_same_v<Pair, math::Dimensions2<int>>) {
      a = pair.width;
      b = pair.height;
    } else {
      a = pair.x;
      b = pair.y;
    }
  };
  int a = 0, b = 0, first = 0, second = 0;
  as_ints(value, a, b);
  if (LeadingPair(property->value(), first, second)) {
    Check(a == first && b == second, "a pair read differs from the text's first two integers");
  } else {
    Check(value == default_value, "a pair without two integers did not give its default");
  }
  // The updater takes exactly two integers; when it took the text it agrees.
  if (changes > 0) Check(updated == value, "a pair's updater differs from its read");
  const int before = changes;
  const std::string old_text = property->value();
  holder.properties()->find(name)->set_value(edit);
  const Pair again = read(holder, name, default_value, nullptr);
  if (changes > before) Check(updated == again, "a pair's updater differs after an edit");
  if (edit == old_text) Check(changes == before, "the same text ran the updater");
  Check(again == read(holder, name, default_value, nullptr), "a second pair read differs");
}

void ReadKey(MobrinPropertyHolder& holder, const Key& key, const std::string& edit) {
  const char* name = key.name;
  switch (key.kind) {
    case Kind::point:
      CheckPair(holder, name, math::Point2<int>(0, 0), edit,
                [](MobrinPropertyHolder& h, const char* n, const math::Point2<int>& d,
                   const MobrinPropertyHolder::UpdaterPtr& u) { return h.get_point(n, d, u); });
      break;
    case Kind::vector:
      CheckPair(holder, name, math::Vector2<int>(0, 0), edit,
                [](MobrinPropertyHolder& h, const char* n, const math::Vector2<int>& d,
                   const MobrinPropertyHolder::UpdaterPtr& u) { return h.get_vector(n, d, u); });
      break;
    case Kind::dimensions:
      CheckPair(
          holder, name, math::Dimensions2<int>(0, 0), edit,
          [](MobrinPropertyHolder& h, const char* n, const math::Dimensions2<int>& d,
             const MobrinPropertyHolder::UpdaterPtr& u) { return h.get_dimensions(n, d, u); });
      break;
    case Kind::integer: {
      int updated = 0;
      const int value = holder.get_int(name, 0, properties::make_value_updater(&updated));
      Check(updated == value, "an int's updater differs from its read");
      holder.properties()->find(name)->set_value(edit);
      Check(updated == holder.get_int(name, 0), "an int's updater differs after an edit");
      // A nudge as the on-screen editing does it saturates; it never wraps.
      const int nudged = updated == INT_MAX ? updated : updated + 1;
      holder.properties()->find(name)->set_value(std::to_string(nudged));
      Check(updated == nudged, "a written int reads back otherwise");
      break;
    }
    case Kind::real: {
      float updated = 0.0f;
      const float value = holder.get_float(name, 1.0f, properties::make_value_updater(&updated));
      Check(SameFloat(updated, value), "a float's updater differs from its read");
      holder.properties()->find(name)->set_value(edit);
      const float again = holder.get_float(name, 1.0f);
      Check(SameFloat(updated, again), "a float's updater differs after an edit");
      Check(SameFloat(again, holder.get_float(name, 0.0f)), "a second float read differs");
      break;
    }
    case Kind::flag: {
      bool updated = false;
      const bool value = holder.get_bool(name, true, properties::make_value_updater(&updated));
      Check(updated == value, "a bool's updater differs from its read");
      Check(value == (holder.properties()->find(name)->value() == "true"),
            "a bool is true for a text other than \"true\"");
      holder.properties()->find(name)->set_value(edit);
      Check(updated == (edit == "true"), "a bool's updater differs after an edit");
      break;
    }
    case Kind::text: {
      std::string updated;
      const std::string value =
          holder.get_string(name, "", properties::make_value_updater(&updated));
      Check(updated == value, "a string's updater differs from its read");
      holder.properties()->find(name)->set_value(edit);
      Check(updated == edit && holder.get_string(name, "x") == edit,
            "a string's updater differs after an edit");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  const size_t first_size =
      zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
  const std::string stored(bytes, first_size);
  const std::string edit =
      zero != nullptr ? std::string(bytes + first_size + 1, size - first_size - 1) : std::string();

  // A fresh level manager each run, as a scene registers its own.
  halvo::mobrin::PropertyManagerRegistry registry;
  registry.disable_saving();
  halvo::mobrin::set_property_manager_registry(&registry);
  registry.add_manager(kScene, ScratchFolder(kTarget) + "level.xml");
  const std::string object_key = halvo::orlen_vale::scene_object_key(kScene, "", "thing");
  for (const Key& key : kKeys) {
    const std::string path = key.per_state ? object_key + "/states/open" : object_key;
    properties::Properties* set = nullptr;
    {
      MobrinPropertyHolder holder(path, kScene);
      Check(holder.properties() != nullptr, "a holder on a registered manager is unbound");
      set = holder.properties();
      // The level's own text, stored before the object reads it.
      Check(holder.get_string(key.name, stored) == stored, "a stored text reads otherwise");
      ReadKey(holder, key, edit);
    }
    // The holder and its updaters are gone: an edit reaches nobody (the
    // sanitizers see a dangling updater).
    set->find(key.name)->set_value(stored + "!");
  }
  halvo::mobrin::set_property_manager_registry(nullptr);
  return 0;
}
