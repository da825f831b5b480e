/*
 * Reads named layer records from an XML file and passes their values on as defaults for a layer's
 * properties. Loading turns each child of the root into a record of its attributes, then folds the
 * shadow records into the layers they belong to. Lookups afterwards copy a record out, and seeding
 * writes its values into a property holder.
 */
#include "halvo/mobrin_game/positions/LayerPositions.h"

#include <cstdint>
#include <string_view>

#include "halvo/Path.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/xml/Xml.h"

namespace halvo::mobrin_game {

namespace {

constexpr std::string_view shadow_ending = "_shadow";

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A separator is added only where the folder does not already end in one; an empty folder gives
// the bare file name.
std::string file_in(const std::string& folder) {
  if (folder.empty()) return "layer_positions.xml";
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : "/") + "layer_positions.xml";
}

}  // namespace

LayerPositions::~LayerPositions() = default;

bool LayerPositions::load(const std::string& folder) {
  // Cleared before anything can fail, so a failed load leaves no records of an earlier folder.
  items_.clear();
  mobrin::xml::Document document;
  if (!document.load(file_in(folder))) return false;
  const mobrin::xml::NodePtr root = document.find_node("root");
  if (!root) return false;

  for (const mobrin::xml::NodePtr& child : root->children) {
    if (!child) continue;
    // Keys are stored in lower case while find compares exactly, so callers must ask with a
    // lower-case name.
    NamedProperties record(ascii_lower(child->name));
    for (const mobrin::xml::Attribute& attribute : child->attributes)
      record.set(attribute.name(), to_narrow(attribute.value()));
    const mobrin::xml::NodePtr container =
        mobrin::xml::Document::find_node_in(child->children, "container");
    if (container) {
      if (const mobrin::xml::Attribute* items = container->find_attribute("items"))
        record.set("container_items", to_narrow(items->value()));
    }
    // A later element of the same name replaces an earlier one.
    std::string name = record.name();
    items_.insert_or_assign(std::move(name), std::move(record));
  }
  // Runs after all elements are in, since a shadow may stand before its layer in the file.
  fold_shadows();
  return true;
}

// Turns each shadow's position into an offset stored on its base layer, then removes the shadow
// record. A shadow without a base, or a pair lacking a readable position, is removed with no
// offset stored.
void LayerPositions::fold_shadows() {
  for (auto it = items_.begin(); it != items_.end();) {
    const std::string& name = it->first;
    if (name.size() < shadow_ending.size() ||
        std::string_view(name).substr(name.size() - shadow_ending.size()) != shadow_ending) {
      ++it;
      continue;
    }
    // The base name is a prefix of the shadow's, so it sorts before it and
    // is never a shadow record still waiting.
    const auto base = items_.find(name.substr(0, name.size() - shadow_ending.size()));
    math::Point2<int> shadow_position;
    math::Point2<int> base_position;
    if (base != items_.end() && it->second.get_point("position", shadow_position) &&
        base->second.get_point("position", base_position)) {
      // In 64 bits: positions are clamped to int, their difference may not be.
      const int64_t dx = int64_t{shadow_position.x} - base_position.x;
      const int64_t dy = int64_t{shadow_position.y} - base_position.y;
      // A shadow at (110, 205) over a layer at (100, 200) stores "10; 5".
      base->second.set("shadow_offset", std::to_string(dx) + "; " + std::to_string(dy));
    }
    // Erasing ends the life of the key that name refers to, so this must come after its last use.
    it = items_.erase(it);
  }
}

bool LayerPositions::find(const std::string& name, NamedProperties& out) const {
  const auto found = items_.find(name);
  if (found == items_.end()) return false;
  out = found->second;
  return true;
}

// Copies only properties the record can supply; the initial values here never reach the holder by
// themselves. A value the holder already has is kept.
void seed_layer_defaults(const NamedProperties& record, mobrin::MobrinPropertyHolder& holder) {
  // Reading with a default stores the default when the property is missing.
  math::Point2<int> position{0, 0};
  if (record.get_point("position", position)) holder.get_point("position", position);
  int deep_level = 0;
  if (record.get_int("deep_level", deep_level)) holder.get_int("deep_level", deep_level);
  float alpha = 1.0f;
  if (record.get_float("alpha", alpha)) holder.get_float("alpha", alpha);
  bool visible = true;
  if (record.get_bool("visible", visible)) holder.get_bool("visible", visible);
  std::string draw_mode;
  if (record.get_string("draw_mode", draw_mode)) holder.get_string("draw_mode", draw_mode);
  math::Vector2<int> shadow_offset{0, 0};
  if (record.get_vector("shadow_offset", shadow_offset))
    holder.get_vector("shadow_offset", shadow_offset);
}

}  // namespace halvo::mobrin_game
