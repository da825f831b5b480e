/*
 * Offers the font names of the game resources as a list, read from the catalogue on the first
 * count() that finds fonts there. Call count() before item(), which does not fill the list itself.
 */
#include "halvo/mobrin_game/resources/FontsPropertyValueSelecter.h"

#include <utility>

#include "halvo/mobrin_game/resources/GameResources.h"

namespace halvo::mobrin_game {

namespace {

// The slot is allocated once and never destroyed, so it can still be used while other statics are
// torn down at exit.
std::shared_ptr<FontsPropertyValueSelecter>& fonts_slot() {
  static std::shared_ptr<FontsPropertyValueSelecter>& slot =
      *new std::shared_ptr<FontsPropertyValueSelecter>;
  return slot;
}

}  // namespace

FontsPropertyValueSelecter::FontsPropertyValueSelecter(std::weak_ptr<GameResources> resources)
    : resources_(std::move(resources)) {}

int FontsPropertyValueSelecter::count() {
  if (font_names_.empty()) {
    // If the resources are gone the list stays empty, and the next count() tries again.
    if (const std::shared_ptr<GameResources> resources = resources_.lock()) {
      std::vector<ResourceInfo> entries;
      resources->all_resources(entries);
      for (const ResourceInfo& entry : entries)
        if (entry.kind == ResourceKind::font) font_names_.push_back(entry.name);
    }
  }
  return static_cast<int>(font_names_.size());
}

const char* FontsPropertyValueSelecter::item(int index) {
  if (index < 0 || static_cast<size_t>(index) >= font_names_.size()) return nullptr;
  return font_names_[static_cast<size_t>(index)].c_str();
}

void register_fonts_value_selecter(const std::shared_ptr<GameResources>& resources) {
  fonts_slot() = std::make_shared<FontsPropertyValueSelecter>(resources);
}

std::shared_ptr<FontsPropertyValueSelecter> fonts_selecter() { return fonts_slot(); }

}  // namespace halvo::mobrin_game
