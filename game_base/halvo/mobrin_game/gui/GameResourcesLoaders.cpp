/*
 * Looks up fonts and animations by name in a weakly held catalogue. Each load locks the catalogue
 * for the length of the call and gives null when it no longer exists.
 */
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"

#include <utility>

#include "framework/fonts/ImageFont.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin_game/resources/GameResources.h"

namespace halvo::mobrin_game::gui {

namespace {

// The catalogue keeps the font alive, so a plain pointer is handed out.
Kovra::Font* catalogue_font(const std::weak_ptr<GameResources>& catalogue,
                            const std::string& name) {
  const std::shared_ptr<GameResources> resources = catalogue.lock();
  if (resources == nullptr) return nullptr;
  // The lock ends on return, so the pointer is good only while the catalogue still holds the font;
  // a caller must not keep it longer.
  return resources->font(name).get();
}

}  // namespace

GameResourcesTextFontLoader::GameResourcesTextFontLoader(std::weak_ptr<GameResources> resources)
    : resources_(std::move(resources)) {}

Kovra::Font* GameResourcesTextFontLoader::load(const std::string& name) {
  return catalogue_font(resources_, name);
}

GameResourcesButtonFontLoader::GameResourcesButtonFontLoader(std::weak_ptr<GameResources> resources)
    : resources_(std::move(resources)) {}

Kovra::Font* GameResourcesButtonFontLoader::load_font(const std::string& name) {
  return catalogue_font(resources_, name);
}

GameResourcesAnimation3dLoader::GameResourcesAnimation3dLoader(
    std::weak_ptr<GameResources> resources)
    : resources_(std::move(resources)) {}

std::shared_ptr<halvo::mobrin::a3d::Animation> GameResourcesAnimation3dLoader::load(
    const std::string& name) {
  const std::shared_ptr<GameResources> resources = resources_.lock();
  if (resources == nullptr) return nullptr;
  // Unlike the fonts, an animation is returned with shared ownership, so it can outlive the
  // catalogue.
  return resources->animation(name);
}

}  // namespace halvo::mobrin_game::gui
