#pragma once
// The balloon the hint indicator opens: a framed text that fades in at a
// fixed place, stays for a configured time and fades out. The picture is
// rendered once and reused until one of its inputs changes.
#include <memory>
#include <string>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/hints/TooltipPicture.h"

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
  bool is_shown() const { return show_.is_shown(); }

  // For tests and tools.
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable>& renderable() const {
    return show_.renderable();
  }
  const std::shared_ptr<Kovra::MemoryImage>& image() const { return picture_.kept_picture(); }

 private:
  halvo::mobrin_game::logic::BaseGameSession* session_;
  halvo::mobrin::MobrinPropertyHolder holder_;
  bool show_requested_ = false;
  float time_to_hint_remove_;
  TooltipPictureSettings picture_;
  TooltipShow show_;
};

}  // namespace halvo::orlen_vale
