#include "halvo/mobrin/gui/ScreenEffects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

// ---- ScreenEffectControl ---------------------------------------------------------

EventInterest ScreenEffectControl::accepts_event(const events::Event& /*event*/) {
  return EventInterest(true);
}

EventHandled ScreenEffectControl::handle_event(events::Event& /*event*/) {
  return EventHandled(true);
}

void ScreenEffectControl::on_draw(Kovra::Graphics& graphics) {
  if (effect_ != nullptr) effect_->draw(graphics);
}

// ---- Inactive-screen drawers -------------------------------------------------------

InactiveScreenDrawer::InactiveScreenDrawer(BasicScreen& screen)
    : Control(screen.control(), std::string()), screen_(screen) {}

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(BasicScreen& screen,
                                                                       const std::string& key)
    : InactiveScreenDrawer(screen),
      alpha_inc_time_(common_skin().float_value(key, "alpha_inc_time", 1.0f)) {}

InactiveScreenDrawer_BlackAndWhite::~InactiveScreenDrawer_BlackAndWhite() = default;

void InactiveScreenDrawer_BlackAndWhite::update(float seconds) {
  InactiveScreenDrawer::update(seconds);
  update_image(seconds);
}

void InactiveScreenDrawer_BlackAndWhite::on_draw(Kovra::Graphics& graphics) {
  InactiveScreenDrawer::on_draw(graphics);
  draw_image(graphics);
}

namespace {

// The screen's picture as it shows when uncovered. A covered root control
// draws neither its background nor the screen's content while its drawer is
// switched on, so the drawer is switched off for the moment of drawing.
std::unique_ptr<Kovra::MemoryImage> uncovered_picture(BasicScreen& screen, Control& drawer) {
  auto* root = dynamic_cast<ScreenControl*>(&screen.control());
  const bool switch_off = root != nullptr && drawer.is_visible();
  if (switch_off) root->disable_inactive_drawer();
  std::unique_ptr<Kovra::MemoryImage> picture = create_screen_image(screen);
  if (switch_off) root->enable_inactive_drawer();
  return picture;
}

}  // namespace

void InactiveScreenDrawer_BlackAndWhite::update_image(float seconds) {
  if (screen().is_top()) {
    // The next covering makes a new picture of what the screen shows then.
    grey_image_.reset();
    return;
  }
  if (!grey_image_) {
    ProfileScope profile("m_screen_image_black_and_white creation");
    std::shared_ptr<Kovra::MemoryImage> picture = uncovered_picture(screen(), *this);
    convert_to_grey(*picture);
    grey_image_ = std::move(picture);
    alpha_ = 0.0f;
  }
  // A time of 0 or less (or none at all) shows the picture at once rather
  // than dividing by it.
  const float step = alpha_inc_time_ > 0.0f ? seconds * 255.0f / alpha_inc_time_ : 255.0f;
  alpha_ = std::clamp(alpha_ + step, 0.0f, 255.0f);
  if (std::isnan(alpha_)) alpha_ = 255.0f;
}

void InactiveScreenDrawer_BlackAndWhite::draw_image(Kovra::Graphics& graphics) {
  if (grey_image_) draw_image_with_alpha(graphics, *grey_image_, 0, 0, static_cast<int>(alpha_));
}

std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen& screen) {
  const std::string key = screen.skin_path() + "/InactiveScreenDrawer" + "/BlackAndWhite";
  Skin& skin = common_skin();
  if (!skin.value_exist(key, "enabled") || !skin.bool_value(key, "enabled", false)) return {};
  auto drawer = std::make_shared<InactiveScreenDrawer_BlackAndWhite>(screen, key);
  // A child of the root control: covering the root is placing it at the
  // root's own origin.
  drawer->set_position(Control::Point(0, 0));
  drawer->set_dimensions(screen.control().dimensions());
  return drawer;
}

// ---- Picture helpers ----------------------------------------------------------------

void convert_to_grey(Kovra::MemoryImage& image) {
  ProfileScope profile("convert_to_grey");
  uint32_t* bits = image.GetBits();
  if (bits == nullptr) return;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pixel = bits[i];
    const uint32_t grey = (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
    bits[i] = (pixel & 0xFF000000u) | grey << 16 | grey << 8 | grey;
  }
  image.BitsChanged();
}

void draw_image_with_alpha(Kovra::Graphics& graphics, Kovra::Image& image, int x, int y,
                           int alpha) {
  const Kovra::Color colour = graphics.GetColor();
  const bool colourise = graphics.GetColorizeImages();
  graphics.SetColor(Kovra::Color(255, 255, 255, alpha));
  graphics.SetColorizeImages(true);
  graphics.DrawImage(&image, x, y);
  graphics.SetColor(colour);
  graphics.SetColorizeImages(colourise);
}

}  // namespace halvo::mobrin
