#pragma once
// Loaders through which the engine's text spots, the styled push buttons and
// the 3D animation controls take fonts and animations from the game
// resources. Each holds the catalogue weakly: a loader never keeps it alive,
// and finds nothing once it is gone.
#include <memory>
#include <string>

#include "halvo/mobrin/controls/Animation3dButton.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"

namespace halvo::mobrin_game {
class GameResources;
}

namespace halvo::mobrin_game::gui {

class GameResourcesTextFontLoader : public halvo::mobrin::TextSpotProp::FontLoader {
 public:
  explicit GameResourcesTextFontLoader(std::weak_ptr<GameResources> resources);
  // The catalogue's font of the name (the catalogue keeps it alive); null
  // when absent or when the catalogue is gone.
  Kovra::Font* load(const std::string& name) override;

 private:
  std::weak_ptr<GameResources> resources_;
};

class GameResourcesButtonFontLoader : public StringPushButtonProp::FontLoader {
 public:
  explicit GameResourcesButtonFontLoader(std::weak_ptr<GameResources> resources);
  // As GameResourcesTextFontLoader::load.
  Kovra::Font* load_font(const std::string& name) override;

 private:
  std::weak_ptr<GameResources> resources_;
};

class GameResourcesAnimation3dLoader : public halvo::mobrin::Animation3dLoader {
 public:
  explicit GameResourcesAnimation3dLoader(std::weak_ptr<GameResources> resources);
  std::shared_ptr<halvo::mobrin::a3d::Animation> load(const std::string& name) override;

 private:
  std::weak_ptr<GameResources> resources_;
};

}  // namespace halvo::mobrin_game::gui
