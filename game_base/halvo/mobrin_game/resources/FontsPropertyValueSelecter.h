#pragma once
// The designers' list of font names: the fonts of the game resources.
#include <memory>
#include <string>
#include <vector>

#include "halvo/properties/PropertyValueSelecter.h"

namespace halvo::mobrin_game {

class GameResources;

class FontsPropertyValueSelecter : public halvo::properties::StringListPropertyValueSelecter {
 public:
  explicit FontsPropertyValueSelecter(std::weak_ptr<GameResources> resources);

  // Fills the names from the catalogue's font entries while the list is
  // empty; a list that holds names is kept as it is.
  int count() override;
  // Null for an index outside the list.
  const char* item(int index) override;

 private:
  std::weak_ptr<GameResources> resources_;
  std::vector<std::string> font_names_;
};

// Makes the process-wide selecter over the resources (design mode).
void register_fonts_value_selecter(const std::shared_ptr<GameResources>& resources);
// The selecter registered last; empty until then.
std::shared_ptr<FontsPropertyValueSelecter> fonts_selecter();

}  // namespace halvo::mobrin_game
