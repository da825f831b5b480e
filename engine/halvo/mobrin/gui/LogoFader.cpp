#include "halvo/mobrin/gui/LogoFader.h"

#include <algorithm>
#include <list>
#include <utility>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/FlashWidget.h"
#include "framework/widgets/Widget.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace {

// fraction x 255 + 0.5, truncated, within 0..255.
int alpha_of(float fraction) {
  return static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A new image of the application's size filled with the colour.
std::unique_ptr<Kovra::MemoryImage> filled_image(const Kovra::Color* colour) {
  const math::Dimensions2<int> area = screen_dimensions();
  auto image = std::make_unique<Kovra::MemoryImage>();
  image->Create(area.width, area.height);
  image->ClearPixels();
  Kovra::Graphics g(image.get());
  if (colour != nullptr) g.SetColor(*colour);
  g.FillRect(0, 0, area.width, area.height);
  return image;
}

// Catches clicks and key presses for the screen's cancel operation, and
// leaves them to the root control to report handled.
class CancelControl : public Control {
 public:
  CancelControl(Control& parent, std::function<void()> action)
      : Control(parent, std::string()), action_(std::move(action)) {}
  EventInterest accepts_event(const events::Event& event) override {
    return EventInterest(dynamic_cast<const SelectPressEvent*>(&event) != nullptr ||
                         dynamic_cast<const KeyPressEvent*>(&event) != nullptr);
  }
  EventHandled handle_event(events::Event& /*event*/) override {
    if (action_) action_();
    return EventHandled(false);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// ---- Logos ---------------------------------------------------------------------------

ImageLogoFaderObject::ImageLogoFaderObject(std::shared_ptr<Kovra::Image> image)
    : image_(std::move(image)) {}

ImageLogoFaderObject::~ImageLogoFaderObject() = default;

void ImageLogoFaderObject::draw(Kovra::Graphics& graphics, float fraction) {
  if (!image_) return;
  const math::Dimensions2<int> area = screen_dimensions();
  Kovra::Image* shown = image_.get();
  if (image_->width != area.width || image_->height != area.height) {
    // The software stretch draws untinted only, so the logo is stretched
    // once into a picture of the area's size, which then fades as a plain
    // blit does.
    if (!stretched_ || stretched_->width != area.width || stretched_->height != area.height) {
      stretched_ = std::make_unique<Kovra::MemoryImage>();
      stretched_->Create(area.width, area.height);
      stretched_->ClearPixels();
      Kovra::Graphics into(stretched_.get());
      into.DrawImage(image_.get(), Kovra::Rect(0, 0, area.width, area.height),
                     Kovra::Rect(0, 0, image_->width, image_->height));
    }
    shown = stretched_.get();
  }
  Kovra::Graphics g(graphics);
  g.SetClipRect(0, 0, area.width, area.height);
  g.SetColor(Kovra::Color(255, 255, 255, alpha_of(fraction)));
  g.SetColorizeImages(true);
  g.DrawImage(shown, 0, 0);
}

class FlashLogoFaderObject::Impl {
 public:
  // An overlay over the movie that vanishes as the fraction grows.
  class Fader : public Kovra::Widget {
   public:
    void Draw(Kovra::Graphics* g) override {
      if (g == nullptr || !image) return;
      Kovra::Graphics copy(*g);
      copy.SetColor(Kovra::Color(255, 255, 255, alpha_of(1.0f - fraction)));
      copy.SetColorizeImages(true);
      copy.DrawImage(image.get(), 0, 0, width, height);
    }
    std::shared_ptr<Kovra::MemoryImage> image;
    float fraction = 0.0f;
  };

  Impl() : flash(0, nullptr) {}

  Kovra::FlashWidget flash;
  Fader fader;
};

FlashLogoFaderObject::FlashLogoFaderObject(const std::string& movie_path)
    : impl_(std::make_unique<Impl>()) {
  const math::Dimensions2<int> area = screen_dimensions();
  impl_->flash.Resize(0, 0, area.width, area.height);
  impl_->flash.StartMovie(movie_path);
  impl_->fader.Resize(0, 0, area.width, area.height);
  // Filled with the colour a new drawing context starts with.
  impl_->fader.image = filled_image(nullptr);
  impl_->flash.AddWidget(&impl_->fader);
}

FlashLogoFaderObject::~FlashLogoFaderObject() { impl_->flash.RemoveWidget(&impl_->fader); }

void FlashLogoFaderObject::draw(Kovra::Graphics& graphics, float fraction) {
  impl_->fader.fraction = fraction;
  impl_->flash.Draw(&graphics);
  impl_->fader.Draw(&graphics);
}

// ---- The screen ----------------------------------------------------------------------

class LogoFaderScreen::Impl {
 public:
  Impl(Control& root_control, std::function<void()> cancel)
      : root(&root_control), cancel_control(root_control, std::move(cancel)) {}

  // The share of the front logo shown now, at most 1.
  float fraction() const {
    // A fade of no time is over at once rather than a division by zero.
    const float done = fade_time > 0.0f ? (fade_time - timer) / fade_time : 1.0f;
    float value = 1.0f;
    if (phase == 1) value = done;
    if (phase == 3) value = 1.0f - done;
    return std::min(value, 1.0f);
  }

  std::list<std::shared_ptr<LogoFaderObject>> logos;
  std::unique_ptr<Kovra::MemoryImage> background;
  float hold_time = 2.0f;
  float fade_time = 2.0f;
  float timer = 0.0f;
  bool drawn = true;
  int phase = 0;
  bool cancellable = true;
  float step = 0.032f;
  FinishedCallback finished;
  Control* root;
  CancelControl cancel_control;
};

LogoFaderScreen::LogoFaderScreen(ScreenSystem* system) : BasicScreen(system, std::string()) {
  impl_ = std::make_unique<Impl>(control(), [this] { cancel_(); });
  set_background_colour(Kovra::Color(0, 0, 0, 255));
  control().set_position(Control::Point(0, 0));
  control().set_dimensions(screen_dimensions());
}

// The private part goes first: the cancel control leaves the root control
// while the root still exists.
LogoFaderScreen::~LogoFaderScreen() { impl_.reset(); }

void LogoFaderScreen::add_image_logo(std::shared_ptr<Kovra::Image> image) {
  add_logo(std::make_shared<ImageLogoFaderObject>(std::move(image)));
}

void LogoFaderScreen::add_logo(std::shared_ptr<LogoFaderObject> logo) {
  if (logo) impl_->logos.push_back(std::move(logo));
}

void LogoFaderScreen::set_finished_callback(FinishedCallback callback) {
  impl_->finished = std::move(callback);
}

void LogoFaderScreen::set_cancellable(bool cancellable) { impl_->cancellable = cancellable; }
void LogoFaderScreen::set_hold_time(float seconds) { impl_->hold_time = seconds; }
void LogoFaderScreen::set_fade_time(float seconds) { impl_->fade_time = seconds; }
void LogoFaderScreen::set_step(float seconds) { impl_->step = seconds; }

void LogoFaderScreen::set_background_colour(const Kovra::Color& colour) {
  impl_->background = filled_image(&colour);
}

int LogoFaderScreen::phase() const { return impl_->phase; }
float LogoFaderScreen::timer() const { return impl_->timer; }
size_t LogoFaderScreen::logo_count() const { return impl_->logos.size(); }

void LogoFaderScreen::update() {
  Impl& s = *impl_;
  if (s.logos.empty()) {
    // Repeats at every update until the callback replaces the screen; it
    // may destroy this screen, so nothing follows it.
    if (s.finished) s.finished();
    return;
  }
  if (!s.drawn) return;
  s.drawn = false;
  if (s.phase == 0) {
    s.phase = 1;
    s.timer = s.fade_time;
  }
  s.timer -= s.step;
  control().mark_dirty();
}

void LogoFaderScreen::on_draw(Kovra::Graphics& graphics) {
  Impl& s = *impl_;
  s.drawn = true;
  if (s.background) graphics.DrawImage(s.background.get(), 0, 0);
  if (s.phase == 0 || s.logos.empty()) return;
  const float fraction = s.fraction();
  if (fraction > 0.0f) s.logos.front()->draw(graphics, fraction);
  if (s.timer > 0.0f) return;
  switch (s.phase) {
    case 1:
      s.phase = 2;
      s.timer = s.hold_time;
      break;
    case 2:
      s.phase = 3;
      s.timer = s.fade_time;
      break;
    case 3:
      s.logos.pop_front();
      if (s.logos.empty()) {
        s.phase = 0;
        if (s.finished) s.finished();
      } else {
        s.phase = 1;
        s.timer = s.fade_time;
      }
      break;
    default:
      break;
  }
}

void LogoFaderScreen::cancel_() {
  Impl& s = *impl_;
  if (!s.cancellable) return;
  s.logos.clear();
  if (s.finished) s.finished();
}

}  // namespace halvo::mobrin
