/*
 * Plays one fading picture as a screen of its own: update passes the system's tick to the layers,
 * which move the fader, and the fader's finish callback removes the screen.
 */
#include "halvo/orlen_vale/main_menu/ImageFaderScreen.h"

#include <string>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"

namespace halvo::orlen_vale {

ImageFaderScreen::ImageFaderScreen(mobrin_game::gui::GameScreenSystem& system,
                                   std::shared_ptr<Kovra::MemoryImage> picture, float fade_seconds)
    : mobrin::BasicScreen(&system, std::string()) {
  // The screens below stay visible through the fading picture.
  set_dim_alpha_byte(0);
  // The size has to be read before the next statement, which moves the picture into the fader and
  // leaves this pointer empty.
  if (picture != nullptr)
    control().set_dimensions(math::Dimensions2<int>(picture->GetWidth(), picture->GetHeight()));
  fader_ =
      std::make_shared<AlphaFaderImageRenderable>(std::move(picture), 0, 1.0f, 0.0f, fade_seconds);
  // The callback holds a bare this, which works because the screen owns the fader through its
  // member and its layers.
  fader_->set_on_finished([this] {
    if (screen_system() != nullptr) screen_system()->pop_screen();
  });
  layers_.add(fader_, 0);
}

ImageFaderScreen::~ImageFaderScreen() = default;

void ImageFaderScreen::update() {
  mobrin::BasicScreen::update();
  const auto* system = static_cast<const mobrin_game::gui::GameScreenSystem*>(screen_system());
  if (system != nullptr) layers_.update(system->tick_seconds());
}

void ImageFaderScreen::on_draw(Kovra::Graphics& graphics) { layers_.draw(graphics); }

}  // namespace halvo::orlen_vale
