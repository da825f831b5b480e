#pragma once
// The engine's slider: the framework's slider with skin loading and a
// callback in percent. A slidebar is a widget, not a control: it sits in a
// framework widget container from construction to destruction.
//
// The framework reports value changes with a widget id; one process-wide
// registry hands out the ids (1, 2, ... never reused, separate from the edit
// boxes') and routes the changes to the slidebar of that id.
//
// Percent is floor(value x 100 + 1e-6): the small allowance keeps a value
// set from a whole percent (0.29 is 28.999... in binary) at that percent,
// while 0.999 still gives 99.
//
// Main thread only.
#include <functional>
#include <string>

#include "framework/widgets/Slider.h"

namespace Kovra {
class Image;
class WidgetContainer;
}  // namespace Kovra

namespace halvo::mobrin {

class Slidebar;

namespace impl {

// The listener every slidebar shares: a change goes, in percent, to the
// on-change callback of the slidebar of the id; unknown ids are ignored.
class Listener : public Kovra::SliderListener {
 public:
  void SliderValueChanged(int id, double value) override;
  virtual ~Listener() = default;
};

Listener& slidebar_listener();
// The slidebar registered under the id; null when none is.
Slidebar* find_slidebar(int id);

}  // namespace impl

class Slidebar : public Kovra::Slider {
 public:
  using ChangeCallback = std::function<void(int)>;

  // The value 0..1 in percent (see above).
  static int to_percent(double value);

  // Images are not owned; a null track draws none.
  Slidebar(Kovra::WidgetContainer& container, Kovra::Image* track, Kovra::Image* thumb);
  // Thumb and track from the language skin under the path (path + "/thumb"
  // is required: "Image resource not found: <id>"; path + "/track" is not),
  // then the skin position and size.
  Slidebar(Kovra::WidgetContainer& container, const std::string& skin_path);
  // Leaves the registry, then the widget it sits in.
  ~Slidebar() override;
  Slidebar(const Slidebar&) = delete;
  Slidebar& operator=(const Slidebar&) = delete;

  // 0..1, clamped; the callback is not called.
  void set_value(float value);
  void set_percent(int percent);
  int percent() const;
  void set_on_change(ChangeCallback callback);

  const std::string& skin_path() const;

  // The on-change callback with the value in percent, when one is set.
  void notify_change(double value);

 private:
  struct SkinImages;
  Slidebar(Kovra::WidgetContainer& container, const SkinImages& images,
           const std::string& skin_path);

  std::string skin_path_;
  ChangeCallback on_change_;
};

}  // namespace halvo::mobrin
