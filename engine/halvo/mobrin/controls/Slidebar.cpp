/*
 * Puts skin loading and a percent callback on the framework's slider. A slidebar takes an id,
 * enters the registry under it and joins the container last. A value change arrives at the shared
 * listener with the id, is looked up in the registry and reaches notify_change, which turns it
 * into whole percent for the callback. No percent is stored: it is derived from the slider's value
 * on each call.
 */
#include "halvo/mobrin/controls/Slidebar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/controls/WidgetRegistry.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace impl {
namespace {

using SlidebarRegistry = WidgetRegistry<Slidebar, Listener>;

SlidebarRegistry& registry() {
  static SlidebarRegistry instance;
  return instance;
}

}  // namespace

Listener& slidebar_listener() { return registry().listener; }

Slidebar* find_slidebar(int id) { return registry().find(id); }

void Listener::SliderValueChanged(int id, double value) {
  if (Slidebar* slidebar = find_slidebar(id)) slidebar->notify_change(value);
}

}  // namespace impl

namespace {

int next_slidebar_id() { return impl::registry().next_id(); }

}  // namespace

// Carries both images from the lookup to the private constructor, since the slider base needs them
// in its initialiser.
struct Slidebar::SkinImages {
  Kovra::Image* track = nullptr;
  Kovra::Image* thumb = nullptr;
};

// 0.29f is about 0.28999999; times 100 that is 28.9999992, and the added 0.000001 lifts it over
// 29, so the floor gives 29. NaN is sorted out first because clamp would let it through and the
// cast to int would be undefined.
int Slidebar::to_percent(double value) {
  // The framework keeps the value within 0..1; a NaN counts as 0.
  const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  return static_cast<int>(std::floor(clamped * 100.0 + 1e-6));
}

Slidebar::Slidebar(Kovra::WidgetContainer& container, Kovra::Image* track, Kovra::Image* thumb)
    : Kovra::Slider(track, thumb, next_slidebar_id(), &impl::slidebar_listener()) {
  impl::registry().widgets[id] = this;
  container.AddWidget(this);
}

// The images are looked up before the slider is built, so that a missing
// thumb takes no id.
Slidebar::Slidebar(Kovra::WidgetContainer& container, const std::string& skin_path)
    : Slidebar(
          container,
          [&] {
            Skin& layout = skin();
            SkinImages images;
            images.thumb = layout.image(skin_path + "/thumb");
            images.track = layout.find_image(skin_path + "/track");
            return images;
          }(),
          skin_path) {}

Slidebar::Slidebar(Kovra::WidgetContainer& container, const SkinImages& images,
                   const std::string& skin_path)
    : Kovra::Slider(images.track, images.thumb, next_slidebar_id(), &impl::slidebar_listener()),
      skin_path_(skin_path) {
  impl::registry().widgets[id] = this;
  try {
    Skin& layout = skin();
    const math::Point2<int> position = layout.position(skin_path_);
    const math::Dimensions2<int> size = layout.dimensions(skin_path_);
    Resize(position.x, position.y, std::max(size.width, 0), std::max(size.height, 0));
  } catch (...) {
    // No destructor runs for a slidebar that failed to build.
    impl::registry().widgets.erase(id);
    throw;
  }
  container.AddWidget(this);
}

Slidebar::~Slidebar() {
  impl::registry().widgets.erase(id);
  if (parent != nullptr) parent->RemoveWidget(this);
}

void Slidebar::set_value(float new_value) { SetValue(static_cast<double>(new_value)); }

// Divided as a double: 29 gives 0.29, where whole-number division would give 0.
void Slidebar::set_percent(int new_percent) { SetValue(static_cast<double>(new_percent) / 100.0); }

int Slidebar::percent() const { return to_percent(value); }

void Slidebar::set_on_change(ChangeCallback callback) { on_change_ = std::move(callback); }

const std::string& Slidebar::skin_path() const { return skin_path_; }

void Slidebar::notify_change(double new_value) {
  if (!on_change_) return;
  // A copy, so a callback that replaces itself does not destroy the function still running. It is
  // called on each report, even when the percent is the same: 0.501 and 0.504 both give 50.
  const ChangeCallback callback = on_change_;
  callback(to_percent(new_value));
}

}  // namespace halvo::mobrin
