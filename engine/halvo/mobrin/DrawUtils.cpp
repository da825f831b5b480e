#include "halvo/mobrin/DrawUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/base/Rect.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Path.h"
#include "halvo/Profile.h"
#include "halvo/StdErrors.h"
#include "halvo/mobrin/a3d/Matrix.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"

namespace halvo::mobrin {

namespace {

// floor(value + 0.5): the nearest pixel, halves going up on both sides of
// zero (truncation would move negative positions a pixel right). False for a
// value that is undefined or beyond the int range; nothing drawn there could
// be seen.
bool nearest_int(double value, int& out) {
  const double rounded = std::floor(value + 0.5);
  if (!(rounded >= static_cast<double>(std::numeric_limits<int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<int>::max()))) {
    return false;
  }
  out = static_cast<int>(rounded);
  return true;
}

// The position plus the context's translation, to the nearest pixel.
bool translated_position(const Kovra::Graphics& g, float x, float y, int& out_x, int& out_y) {
  return nearest_int(static_cast<double>(x) + g.transX, out_x) &&
         nearest_int(static_cast<double>(y) + g.transY, out_y);
}

// Alpha 0..1 to a channel value; callers have refused alphas at or below 0.
int alpha_channel(float alpha) {
  const float held = std::clamp(alpha, 0.0f, 1.0f);
  return static_cast<int>(held * 255.0f + 0.5f);
}

// alpha > 0 (false for NaN as well).
bool visible_alpha(float alpha) { return alpha > 0.0f; }

uint32_t pack_clamped(const Kovra::Color& color) {
  const auto channel = [](int32_t value) {
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
  };
  return channel(color.alpha) << 24 | channel(color.red) << 16 | channel(color.green) << 8 |
         channel(color.blue);
}

}  // namespace

void draw_image(Kovra::Image* image, Kovra::Graphics* g, int x, int y) {
  draw_image_alpha(image, g, static_cast<float>(x), static_cast<float>(y), 1.0f, 0);
}

void draw_image_alpha(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                      int draw_mode) {
  if (image == nullptr || g == nullptr || !visible_alpha(alpha)) return;
  int px = 0, py = 0;
  if (!translated_position(*g, x, y, px, py)) return;
  Kovra::Image* dest = g->destImage;
  const Kovra::Rect placed(px, py, image->GetWidth(), image->GetHeight());
  const Kovra::Rect visible =
      placed.Intersection(Kovra::Rect(0, 0, dest->GetWidth(), dest->GetHeight()))
          .Intersection(g->clipRect);
  if (visible.width < 1 || visible.height < 1) return;
  // The part of the image that lands inside: the draw is cut, not moved.
  const Kovra::Rect source(visible.x - px, visible.y - py, visible.width, visible.height);
  dest->Blit(image, visible.x, visible.y, source, Kovra::Color(255, 255, 255, alpha_channel(alpha)),
             draw_mode);
}

void draw_image_stretched(Kovra::Image* image, Kovra::Graphics* g, int x, int y, int width,
                          int height) {
  if (image == nullptr || g == nullptr || width <= 0 || height <= 0) return;
  g->DrawImage(image, x, y, width, height);
}

void draw_image_scaled(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                       float scale, int draw_mode) {
  if (image == nullptr || g == nullptr || !visible_alpha(alpha) || !(scale > 0.0f)) return;
  if (scale == 1.0f) {
    draw_image_alpha(image, g, x, y, alpha, draw_mode);
    return;
  }
  int px = 0, py = 0, width = 0, height = 0;
  if (!translated_position(*g, x, y, px, py)) return;
  if (!nearest_int(static_cast<double>(scale) * image->GetWidth(), width) ||
      !nearest_int(static_cast<double>(scale) * image->GetHeight(), height)) {
    return;
  }
  // A scale small enough to round the image away draws nothing.
  if (width <= 0 || height <= 0) return;
  g->destImage->BlitStretched(image, Kovra::Rect(px, py, width, height),
                              Kovra::Rect(0, 0, image->GetWidth(), image->GetHeight()), g->clipRect,
                              Kovra::Color(255, 255, 255, alpha_channel(alpha)), draw_mode, false);
}

void draw_image_rotated(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                        double angle, int draw_mode) {
  if (image == nullptr || g == nullptr || !visible_alpha(alpha) || !std::isfinite(angle)) return;
  int px = 0, py = 0;
  if (!translated_position(*g, x, y, px, py)) return;
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  if (width <= 0 || height <= 0) return;
  g->destImage->BlitRotated(image, static_cast<float>(px), static_cast<float>(py),
                            Kovra::Rect(0, 0, width, height), g->clipRect,
                            Kovra::Color(255, 255, 255, alpha_channel(alpha)), draw_mode, -angle,
                            static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f);
}

void draw_image_quad(Kovra::Image* image, Kovra::Graphics* g, const PointF& top_left,
                     const PointF& top_right, const PointF& bottom_right, const PointF& bottom_left,
                     const Kovra::Color& color, int draw_mode) {
  if (image == nullptr || g == nullptr) return;
  const uint32_t packed = pack_clamped(color);
  // A vertex colour of 0 means "no colour of its own" and would draw the
  // image opaque: a transparent colour must draw nothing instead.
  if ((packed >> 24) == 0) return;
  Kovra::TexturedVertex v[6];
  const auto set = [packed](Kovra::TexturedVertex& out, const PointF& p, float u, float tv) {
    out.x = p.x;
    out.y = p.y;
    out.u = u;
    out.v = tv;
    out.color = packed;
  };
  set(v[0], top_left, 0, 0);
  set(v[1], top_right, 1, 0);
  set(v[2], bottom_right, 1, 1);
  set(v[3], top_left, 0, 0);
  set(v[4], bottom_left, 0, 1);
  set(v[5], bottom_right, 1, 1);
  const int saved_mode = g->GetDrawMode();
  g->SetDrawMode(draw_mode);
  g->DrawTexturedTriangles(image, v, 2);
  g->SetDrawMode(saved_mode);
}

void draw_image_quad_alpha(Kovra::Image* image, Kovra::Graphics* g, const PointF& top_left,
                           const PointF& top_right, const PointF& bottom_right,
                           const PointF& bottom_left, float alpha, int draw_mode) {
  if (!visible_alpha(alpha)) return;
  // Not held to 1 here: the packing clamps the channel.
  const double scaled = std::floor(static_cast<double>(alpha) * 255.0 + 0.5);
  const int channel = scaled > 255.0 ? 255 : static_cast<int>(scaled);
  draw_image_quad(image, g, top_left, top_right, bottom_right, bottom_left,
                  Kovra::Color(255, 255, 255, channel), draw_mode);
}

void draw_image_transformed(Kovra::Graphics* g, Kovra::Image* image, const Kovra::Rect& source,
                            const Matrix4& matrix) {
  ProfileScope profile("DrawImageTransform3F");
  if (g == nullptr || image == nullptr) return;
  const auto image_width = static_cast<float>(image->GetWidth());
  const auto image_height = static_cast<float>(image->GetHeight());
  if (!(image_width > 0 && image_height > 0) || source.width <= 0 || source.height <= 0) return;
  const auto w = static_cast<float>(source.width);
  const auto h = static_cast<float>(source.height);
  const float u_left = static_cast<float>(source.x) / image_width;
  const float u_right = u_left + w / image_width;
  const float v_top = static_cast<float>(source.y) / image_height;
  const float v_bottom = v_top + h / image_height;

  Kovra::TexturedVertex v[6] = {
      {0, 0, u_left, v_top, 0},     {w, 0, u_right, v_top, 0},   {0, h, u_left, v_bottom, 0},
      {w, h, u_right, v_bottom, 0}, {0, h, u_left, v_bottom, 0}, {w, 0, u_right, v_top, 0},
  };
  for (Kovra::TexturedVertex& vertex : v) {
    Row4 row(vertex.x, vertex.y, 0.0f, 1.0f);
    transform_by_matrix(row, matrix);
    // Pixels are sampled at whole positions: the half-pixel shift puts texel
    // centres on them. The fourth component is not divided out.
    vertex.x = row.x - 0.5f;
    vertex.y = row.y - 0.5f;
    if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y)) return;
  }
  g->DrawTexturedTriangles(image, v, 2);
}

void fit_centered(const math::Dimensions2<int>& target, math::Dimensions2<int>& size,
                  math::Vector2<int>& offset) {
  if (size.width > 0 && size.height > 0) {
    const float by_width = static_cast<float>(target.width) / static_cast<float>(size.width);
    const float by_height = static_cast<float>(target.height) / static_cast<float>(size.height);
    const float s = min_float(by_width, by_height);
    int width = 0, height = 0;
    // Truncation after adding 0.5, as the sides are never negative here
    // unless the target is; a result outside the int range keeps the size.
    const auto side = [s](int length, int& out) {
      const double value = static_cast<double>(s * static_cast<float>(length) + 0.5f);
      if (!(std::fabs(value) < 2147483647.0)) return false;
      out = static_cast<int>(value);
      return true;
    };
    if (side(size.width, width) && side(size.height, height)) size = {width, height};
  }
  offset = {static_cast<int>((int64_t{target.width} - size.width) / 2),
            static_cast<int>((int64_t{target.height} - size.height) / 2)};
}

Kovra::Color white_with_alpha(float alpha) {
  // NaN holds to 0 as well.
  const float held = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
  return Kovra::Color(255, 255, 255, static_cast<int>(held * 255.0f + 0.5f));
}

float random_between(float a, float b) {
  if (!(b > a)) return a;
  const int r = Kovra::SharedRand() % 101;
  return a + (b - a) * (static_cast<float>(r) / 100.0f);
}

std::string folder_of(const std::string& path) {
  const SplitPath parts = split_path(StringRange(path.data(), path.size()));
  // The name always starts right after the last separator (or at the start).
  return std::string(path.data(), parts.name.begin);
}

std::string file_name_of(const std::string& path) {
  const SplitPath parts = split_path(StringRange(path.data(), path.size()));
  return std::string(parts.name.begin, path.data() + path.size());
}

std::string file_stem_of(const std::string& path) {
  return split_path(StringRange(path.data(), path.size())).name.str();
}

namespace {

// A cleared image of the size, made for the running application's images.
std::unique_ptr<Kovra::MemoryImage> new_cleared_image(int width, int height) {
  auto image = std::make_unique<Kovra::MemoryImage>(Kovra::gKovraApp);
  image->Create(width, height);
  image->ClearPixels();
  return image;
}

void draw_whole(Kovra::MemoryImage& target, Kovra::Image& image) {
  ProfileScope profile("g.DrawImage(&dd_image, 0, 0)");
  Kovra::Graphics g(&target);
  g.DrawImage(&image, 0, 0);
}

}  // namespace

void capture_screen(Kovra::MemoryImage& target) {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  if (app == nullptr || target.width != app->width || target.height != app->height) {
    throw_runtime_error(SourceLocation{"utils", __LINE__, "halvo::mobrin::capture_screen"},
                        "Attempt to capture the screen in the invalid size of the image");
  }
  ProfileScope profile("capture_screen");
  if (Kovra::DDInterface* display = app->ddInterface) {
    // The cursor thread draws into this surface and a present reads it: both
    // take the display lock, so holding it keeps the pixels still while they
    // are read.
    Kovra::CriticalSectionLock guard(display->lock);
    if (std::shared_ptr<platform::Surface> surface = display->drawSurface) {
      Kovra::DDImage dd_image(display);
      dd_image.SetSurface(surface);
      bool read = false;
      {
        ProfileScope bits_profile("dd_image.GetBits()");
        read = dd_image.GetBits() != nullptr;
      }
      // Keeps the pixels read back and lets go of the display's surface.
      dd_image.DeleteSurface();
      if (read) draw_whole(target, dd_image);
      return;
    }
  }
  std::shared_ptr<Kovra::MemoryImage> drawn = create_screen_image();
  if (drawn->GetBits() != nullptr) draw_whole(target, *drawn);
}

std::shared_ptr<Kovra::MemoryImage> create_screen_image() {
  Kovra::KovraAppBase* app = Kovra::gKovraApp;
  std::shared_ptr<Kovra::MemoryImage> image =
      app != nullptr ? new_cleared_image(app->width, app->height) : new_cleared_image(0, 0);
  if (app != nullptr && app->widgetManager != nullptr) {
    Kovra::Graphics g(image.get());
    app->widgetManager->DrawWidgetsToImage(g);
  }
  return image;
}

std::unique_ptr<Kovra::MemoryImage> create_screen_image(BasicScreen& screen) {
  ProfileScope profile("create_screen_image");
  const math::Dimensions2<int> size = screen.dimensions();
  std::unique_ptr<Kovra::MemoryImage> image = new_cleared_image(size.width, size.height);
  // Shown for the moment of drawing, hidden again even when drawing throws.
  struct ShownWhileDrawn {
    Control& root;
    const bool was_visible = root.is_visible();
    ~ShownWhileDrawn() { root.set_visible(was_visible); }
  } shown{screen.control()};
  shown.root.set_visible(true);
  Kovra::Graphics g(image.get());
  shown.root.draw_at(g, 0, 0);
  return image;
}

}  // namespace halvo::mobrin
