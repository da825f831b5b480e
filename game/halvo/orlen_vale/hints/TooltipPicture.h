#pragma once
// The framed text picture the hint balloon and the tutorial tooltip show:
// a Tooltip frame from a skin path around a centred StaticText, drawn once
// into a transparent memory image.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {
class MobrinPropertyHolder;
}
namespace halvo::mobrin_game {
class GameResources;
class ImageRenderable;
namespace logic {
class BaseGameSession;
}
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

// Null when `tooltip_base` is empty or the picture would have no area.
// The frame image is the interface image named by "frame_image" of the
// property set `tooltip_base` (common manager); the font comes from the
// game resources' font table. Missing resources (or no resources at all)
// leave the frame without an image or the text without a font. `width` is
// held within 1..the application's screen width, so a wild layout value
// cannot make a giant picture.
std::shared_ptr<Kovra::MemoryImage> render_tooltip_picture(
    const halvo::mobrin_game::GameResources* resources, const std::string& tooltip_base,
    const std::string& font, const Kovra::Color& color, const std::string& text_key, int width);

// The widest text a tooltip picture lays out: the application's screen
// width.
int tooltip_picture_max_width();

// The inputs of a tooltip picture, read from one property set with live
// updaters ("tooltip_base", "font", "text_key", "color", "width",
// "position", in that order), and the picture rendered from them. The
// picture is kept until "tooltip_base", "text_key", "color" or "width"
// changes; "font" and "position" are only stored, so a new font shows once
// another input changes.
class TooltipPictureSettings {
 public:
  // The holder outlives the settings: its updaters write into them.
  explicit TooltipPictureSettings(halvo::mobrin::MobrinPropertyHolder& holder);
  TooltipPictureSettings(const TooltipPictureSettings&) = delete;
  TooltipPictureSettings& operator=(const TooltipPictureSettings&) = delete;

  // The kept picture; rendered first when there is none.
  const std::shared_ptr<Kovra::MemoryImage>& picture(
      const halvo::mobrin_game::GameResources* resources);
  // Drops the kept picture and renders it anew.
  void render(const halvo::mobrin_game::GameResources* resources);
  const std::shared_ptr<Kovra::MemoryImage>& kept_picture() const { return picture_; }

  const std::string& tooltip_base() const { return tooltip_base_; }
  const std::string& font() const { return font_; }
  const std::string& text_key() const { return text_key_; }
  const Kovra::Color& color() const { return color_; }
  int width() const { return width_; }
  const halvo::math::Point2<int>& position() const { return position_; }

 private:
  std::string tooltip_base_;
  std::string font_;
  std::string text_key_;
  Kovra::Color color_{255, 255, 255, 255};
  int width_ = 1024;
  halvo::math::Point2<int> position_{0, 0};
  std::shared_ptr<Kovra::MemoryImage> picture_;
};

// One timed show of a picture in the game screen's render layers: it fades
// in over half a second, fades out over the last half second of its time
// and then leaves.
class TooltipShow {
 public:
  TooltipShow() = default;
  // A show in progress leaves the render layers.
  ~TooltipShow();
  TooltipShow(const TooltipShow&) = delete;
  TooltipShow& operator=(const TooltipShow&) = delete;

  // Replaces a show in progress: `picture` at `position` for `seconds`,
  // announced with "add_renderable" (set 1, layer 0) on the session's
  // dispatcher (nothing is announced without a session).
  void start(halvo::mobrin_game::logic::BaseGameSession* session,
             const std::shared_ptr<Kovra::MemoryImage>& picture,
             const halvo::math::Point2<int>& position, float seconds);
  // Counts a show in progress down by `seconds`: it leaves at 0 and starts
  // fading out when half a second is left. False when no show was in
  // progress. The fades themselves run in run_fades.
  bool count_down(float seconds);
  void run_fades(float seconds) { controllers_.update(seconds); }
  // A show in progress keeps only `seconds` more (its fade-out starts at
  // the next count-down when that is half a second or less).
  void shorten(float seconds) { remaining_ = seconds; }
  // Ends a show at once, without a fade.
  void hide();

  bool is_shown() const { return renderable_ != nullptr; }
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable>& renderable() const {
    return renderable_;
  }

 private:
  halvo::mobrin_game::ControllerManager controllers_;
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> renderable_;
  float remaining_ = 0.0f;
  bool fading_ = false;
};

}  // namespace halvo::orlen_vale
