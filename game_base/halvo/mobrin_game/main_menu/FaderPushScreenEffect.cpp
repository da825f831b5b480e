#include "halvo/mobrin_game/main_menu/FaderPushScreenEffect.h"

#include <limits>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"

namespace halvo::mobrin_game::gui {

namespace {

// The application's client size; nothing without an application.
math::Dimensions2<int> client_area() {
  const Kovra::KovraAppBase* app = Kovra::gKovraApp;
  return app == nullptr ? math::Dimensions2<int>(0, 0)
                        : math::Dimensions2<int>(app->width, app->height);
}

}  // namespace

FaderPushScreenEffect::FaderPushScreenEffect(mobrin::BasicScreen* screen, GameScreenSystem& system,
                                             float seconds)
    : mobrin::PushScreenEffect(screen),
      tick_(system.tick_seconds()),
      speed_(seconds > 0.0f ? 1.0f / seconds : std::numeric_limits<float>::infinity()) {}

FaderPushScreenEffect::~FaderPushScreenEffect() = default;

void FaderPushScreenEffect::start() {
  progress_ = 0.0f;
  picture_.reset();
  if (screen() != nullptr) picture_ = mobrin::create_screen_image(*screen());
}

bool FaderPushScreenEffect::update() {
  progress_ += speed_ * tick_;
  // A progress that already draws at alpha 255 counts as the end, so that
  // the rounding of the summed steps adds no step of a finished-looking
  // fade. Written so that a step of infinity times 0 (no number) also ends
  // it.
  if (!(progress_ < 1.0f - 0.5f / 255.0f)) progress_ = 1.0f;
  return progress_ < 1.0f;
}

void FaderPushScreenEffect::draw(Kovra::Graphics& graphics) {
  const math::Dimensions2<int> area = client_area();
  const float shade = screen() != nullptr ? screen()->dim_alpha() : 0.0f;
  const Kovra::Color saved = graphics.GetColor();
  graphics.SetColor(Kovra::Color(0, 0, 0, static_cast<int>(shade * progress_ * 255.0f + 0.5f)));
  graphics.FillRect(0, 0, area.width, area.height);
  graphics.SetColor(saved);
  if (picture_ == nullptr) return;
  const int left = area.width / 2 - picture_->GetWidth() / 2;
  const int top = area.height / 2 - picture_->GetHeight() / 2;
  mobrin::draw_image_alpha(picture_.get(), &graphics, static_cast<float>(left),
                           static_cast<float>(top), progress_, 0);
}

}  // namespace halvo::mobrin_game::gui
