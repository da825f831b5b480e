#pragma once
// The balloon the hint indicator opens: a framed text that fades in at a
// fixed place, stays for a configured time and fades out. The picture is
// rendered once and reused until one of its inputs changes.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game {
class ImageRenderable;
}
namespace halvo::mobrin_game::logic {
class BaseGameSession;
}

namespace halvo::orlen_vale {

class BaloonHint {
 public:
  // Reads the properties of `property_path` (common manager) with live
  // updaters. The session is not owned and outlives the balloon.
  BaloonHint(halvo::mobrin_game::logic::BaseGameSession* session, const std::string& property_path);
  // A balloon still shown leaves the render layers.
  ~BaloonHint();
  BaloonHint(const BaloonHint&) = delete;
  BaloonHint& operator=(const BaloonHint&) = delete;

  void update(float seconds);
  // Shown at the next update (after a balloon still shown is gone).
  void request_show();
  // A shown balloon fades out and is gone within half a second.
  void hide_soon();
  bool is_shown() const { return renderable_ != nullptr; }

  // For tests and tools.
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable>& renderable() const {
    return renderable_;
  }
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return image_; }
  float time_to_hint_remove() const { return time_to_hint_remove_; }
  const std::string& tooltip_base() const { return tooltip_base_; }
  const std::string& font() const { return font_; }
  const std::string& text_key() const { return text_key_; }
  const Kovra::Color& color() const { return color_; }
  int width() const { return width_; }
  const halvo::math::Point2<int>& position() const { return position_; }

 private:
  void show_();
  void render_();
  void remove_renderable_();

  halvo::mobrin_game::logic::BaseGameSession* session_;
  halvo::mobrin_game::ControllerManager controllers_;
  bool show_requested_ = false;
  float time_to_hint_remove_ = 20.0f;
  float remaining_ = 20.0f;
  bool fading_ = false;
  std::string tooltip_base_;
  std::string font_;
  Kovra::Color color_{255, 255, 255, 255};
  std::string text_key_;
  int width_ = 1024;
  halvo::math::Point2<int> position_{0, 0};
  std::shared_ptr<Kovra::MemoryImage> image_;
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> renderable_;
  halvo::mobrin::MobrinPropertyHolder holder_;
};

}  // namespace halvo::orlen_vale
