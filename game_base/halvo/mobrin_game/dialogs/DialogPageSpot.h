#pragma once
// The base of every visible element of a dialog page: a renderable with a
// position, its own opacity and a linear fade driven by the page's tracks.
//
// Concrete spots are built from (resources, owner control, spot path,
// manager id) and bind an engine spot's rectangle to the properties
// "position" and "dimensions" at the spot path (through a
// PropertySpotHolder, so designers can drag it), and read "deep_level" into
// set_deep_level.
#include <cstdint>
#include <optional>
#include <string>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::mobrin {
class PropertySpotHolder;
}

namespace halvo::mobrin_game::gui {

class DialogPageSpot : public BaseRenderable {
 public:
  DialogPageSpot();
  ~DialogPageSpot() override;

  // Runs the fade, when one runs.
  void update(float seconds) override;

  void set_position(const math::Point2<int>& position) { position_ = position; }
  const math::Point2<int>& position() const { return position_; }
  // Not clamped: drawing takes 0 or less as invisible and more than 1 as 1.
  void set_alpha(float alpha) { alpha_ = alpha; }
  float alpha() const { return alpha_; }
  void set_deep_level(int32_t level) { BaseRenderable::set_deep_level(level); }
  int32_t deep_level() const { return BaseRenderable::deep_level(); }

  // With seconds 0 or less the alpha becomes `to` at once and a running fade
  // is left alone; otherwise the alpha starts at `from` and the new fade
  // replaces any running one.
  void start_fade(float from, float to, float seconds);
  bool is_fading() const { return fade_.has_value(); }

 protected:
  void draw(Kovra::Graphics& g) override = 0;

  // The largest side of anything a spot sizes from its properties (text
  // boxes, balloon widths and images, animation frames): a designer's typo
  // must not become a gigabyte image.
  static constexpr int kMaxSide = 4096;
  // The value held within 0..kMaxSide; a value outside is logged with what
  // it is and the spot's path.
  static int held_side(int value, const char* what, const std::string& path);
  static math::Dimensions2<int> held_dimensions(const math::Dimensions2<int>& value,
                                                const char* what, const std::string& path);

  // The first two properties of every kind, at its spot holder:
  // "common_resource" (whether its pictures and fonts are looked up among the
  // common ones; the default differs by kind), then "deep_level".
  void read_base_properties(mobrin::PropertySpotHolder& holder, bool common_default);
  bool common_resource() const { return common_resource_; }
  // "position" (default (0, 0)) at the spot holder, moving the spot itself.
  void read_position(mobrin::PropertySpotHolder& holder);

 private:
  struct Fade {
    float duration;
    float remaining;
    float from;
    float to;
  };

  math::Point2<int> position_{0, 0};
  float alpha_ = 1.0f;
  std::optional<Fade> fade_;
  bool common_resource_ = false;
};

}  // namespace halvo::mobrin_game::gui
