/*
 * Relights a picture's pixels under a ray that follows the pointer. Once the light is on, the
 * picture is kept as the source and a working copy takes its place for the base class to draw. A
 * pointer move then undoes the last cut, intersects ray and picture, and writes the new cut from
 * the untouched source. The steps rely on the order take_source, pointer_moved, pixels_ready,
 * compute_cut, write_cut, and cut_rect_ must name the pixels last changed.
 */
#include "halvo/orlen_vale/renderables/LightRenderables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"

namespace halvo::orlen_vale {

namespace {

// scaled[a][k] = a x (k / 255.0) + 0.5, truncated: the alpha of a source
// pixel of alpha a lit with strength k. Built once, with the very formula,
// so the per-pixel work is a lookup.
const std::array<std::array<uint8_t, 256>, 256>& scaled_alpha() {
  // Example: alpha 200 at strength 128 gives 200 x 0.50196 + 0.5 = 100.89, so 100; strength 255
  // gives 200 back and strength 0 gives 0.
  static const auto table = [] {
    std::array<std::array<uint8_t, 256>, 256> made{};
    for (int a = 0; a < 256; ++a)
      for (int k = 0; k < 256; ++k)
        made[a][k] = static_cast<uint8_t>(static_cast<int>(a * (k / 255.0) + 0.5));
    return made;
  }();
  return table;
}

// The pixels of a memory image of exactly w x h, or null.
uint32_t* bits_of(Kovra::MemoryImage* image, int w, int h) {
  if (image == nullptr || image->GetWidth() != w || image->GetHeight() != h) return nullptr;
  return image->GetBits();
}

}  // namespace

LightCutRect light_cut(const math::Point2<int>& position, int w, int h,
                       const math::Point2<int>& pointer, int rw, int rh, int64_t& ray_x,
                       int64_t& ray_y) {
  // 64-bit, so that neither these differences nor the sums below overflow. Example on x: pointer
  // 100 and rw 64 put the ray at 68..132; a picture at 80, 200 wide, is cut from 0 to 52, and
  // ray_x is 68 - 80 = -12.
  const int64_t ray_left = int64_t{pointer.x} - rw / 2;
  const int64_t ray_top = int64_t{pointer.y} - rh / 2;
  const int64_t left = std::max<int64_t>(position.x, ray_left);
  const int64_t top = std::max<int64_t>(position.y, ray_top);
  // Raised to left when ray and picture miss each other, which the test below then sees as empty.
  const int64_t right = std::max(left, std::min<int64_t>(int64_t{position.x} + w, ray_left + rw));
  const int64_t bottom = std::max(top, std::min<int64_t>(int64_t{position.y} + h, ray_top + rh));
  ray_x = ray_left - position.x;
  ray_y = ray_top - position.y;
  if (right <= left || bottom <= top) return {};
  // Inside the picture now: each value lies in 0..w or 0..h.
  return LightCutRect{
      static_cast<int32_t>(left - position.x), static_cast<int32_t>(top - position.y),
      static_cast<int32_t>(right - position.x), static_cast<int32_t>(bottom - position.y)};
}

LightRenderable::LightRenderable(std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level)
    : SceneObjectRenderable(std::move(image), nullptr, {}) {
  set_deep_level(deep_level);
}

LightRenderable::~LightRenderable() = default;

void LightRenderable::set_ray_image(std::shared_ptr<Kovra::Image> ray) {
  // The present cut stays as it is; the new ray takes effect when the pointer next moves.
  ray_image_ = std::dynamic_pointer_cast<Kovra::MemoryImage>(std::move(ray));
}

bool LightRenderable::take_source() {
  // Must happen before pixels_ready makes the working copy the image(), or that copy would be
  // taken for the source.
  if (!source_image_) {
    source_image_ = image();
    working_image_.reset();
  }
  return source_image_ != nullptr;
}

bool LightRenderable::pointer_moved(math::Point2<int>& pointer) {
  const auto handler = input_handler_.lock();
  if (!handler) return false;
  pointer = handler->cursor_position();
  if (pointer == last_cursor_) return false;
  // Stored before any cutting, so a pointer at rest ends the work early on later frames.
  last_cursor_ = pointer;
  return true;
}

bool LightRenderable::pixels_ready(bool copy_source) {
  const int w = source_image_->GetWidth();
  const int h = source_image_->GetHeight();
  uint32_t* source = bits_of(source_image_.get(), w, h);
  if (source == nullptr) return false;
  // Darkness starts from a copy, ultraviolet from fully transparent pixels. The ray is not checked
  // here: compute_cut answers a missing one with an empty cut.
  if (!working_image_) {
    auto made = std::make_shared<Kovra::MemoryImage>();
    if (copy_source) {
      made->SetBits(source, w, h);
    } else {
      made->Create(w, h);
      if (uint32_t* bits = made->GetBits())
        std::fill_n(bits, static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
      made->BitsChanged();
    }
    if (made->GetWidth() != w || made->GetHeight() != h) return false;
    working_image_ = std::move(made);
    set_image(working_image_);
  }
  return bits_of(working_image_.get(), w, h) != nullptr;
}

LightCutRect LightRenderable::compute_cut(const math::Point2<int>& pointer, int64_t& ray_x,
                                          int64_t& ray_y) const {
  if (!ray_image_ || ray_image_->GetBits() == nullptr) return {};
  return light_cut(position(), source_image_->GetWidth(), source_image_->GetHeight(), pointer,
                   ray_image_->GetWidth(), ray_image_->GetHeight(), ray_x, ray_y);
}

// Has no bounds checks of its own: the cut must come from compute_cut with the same ray_x and
// ray_y, after pixels_ready has matched the image sizes. factor turns the ray's alpha into a
// strength of 0 to 255, the table's index range.
template <class Factor>
void LightRenderable::write_cut(const LightCutRect& cut, int64_t ray_x, int64_t ray_y,
                                Factor factor) {
  const auto& table = scaled_alpha();
  const int w = source_image_->GetWidth();
  const int rw = ray_image_->GetWidth();
  const uint32_t* source = source_image_->GetBits();
  const uint32_t* ray = ray_image_->GetBits();
  uint32_t* working = working_image_->GetBits();
  const int span = cut.right - cut.left;
  for (int y = cut.top; y < cut.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) + cut.left;
    const uint32_t* s = source + row;
    uint32_t* d = working + row;
    // The cut starts at or after the ray's corner, so both differences are 0 or more: with
    // cut.left 0 and ray_x -12, reading starts at ray column 12.
    const uint32_t* r = ray + static_cast<size_t>(y - ray_y) * static_cast<size_t>(rw) +
                        static_cast<size_t>(cut.left - ray_x);
    for (int i = 0; i < span; ++i) {
      // Taken from the source, not the working copy, so repeated cuts do not compound.
      const uint32_t pixel = s[i];
      const uint32_t alpha = table[pixel >> 24][factor(r[i] >> 24)];
      d[i] = (pixel & 0x00FFFFFFu) | (alpha << 24);
    }
  }
}

// ---- Darkness -----------------------------------------------------------

DarknessSceneObjectRenderable::DarknessSceneObjectRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level)
    : LightRenderable(std::move(image), deep_level) {}

DarknessSceneObjectRenderable::~DarknessSceneObjectRenderable() = default;

void DarknessSceneObjectRenderable::update(float seconds) {
  LightRenderable::update(seconds);
  if (!lantern_on_ || !take_source()) return;
  math::Point2<int> pointer;
  if (!pointer_moved(pointer)) return;
  if (!pixels_ready(true)) return;
  // Has to come before cut_rect_ is overwritten, or the old hole would stay open. If the ray has
  // left the picture, the overlay is whole after this and the update can end.
  restore_cut();
  int64_t ray_x = 0;
  int64_t ray_y = 0;
  const LightCutRect cut = compute_cut(pointer, ray_x, ray_y);
  if (cut.empty()) return;
  cut_rect_ = cut;
  // Inverted: ray alpha 255 gives strength 0 and a clear hole, ray alpha 0 leaves the overlay's
  // own alpha.
  write_cut(cut, ray_x, ray_y, [](uint32_t ray_alpha) { return 255u - ray_alpha; });
  working_image_->BitsChanged();
}

void DarknessSceneObjectRenderable::restore_cut() {
  if (cut_rect_.empty()) return;
  const LightCutRect cut = cut_rect_;
  // Cleared first, so that a cut that cannot be restored is not tried again.
  cut_rect_ = {};
  if (!source_image_ || !working_image_) return;
  // A source that changed size since the cut no longer matches: nothing to
  // copy from.
  const int w = source_image_->GetWidth();
  const int h = source_image_->GetHeight();
  const uint32_t* source = bits_of(source_image_.get(), w, h);
  uint32_t* working = bits_of(working_image_.get(), w, h);
  if (source == nullptr || working == nullptr || cut.right > w || cut.bottom > h) return;
  const size_t span = static_cast<size_t>(cut.right - cut.left);
  for (int y = cut.top; y < cut.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) + cut.left;
    std::memcpy(working + row, source + row, span * sizeof(uint32_t));
  }
  working_image_->BitsChanged();
}

void DarknessSceneObjectRenderable::set_lantern_on(bool on) {
  lantern_on_ = on;
  if (on || cut_rect_.empty()) return;
  restore_cut();
  // Makes the next update count a pointer resting on the screen as moved, since the hole is gone
  // and must be cut anew.
  last_cursor_ = {-1, -1};
}

// ---- Ultraviolet --------------------------------------------------------

UltraVioletSceneObjectRenderable::UltraVioletSceneObjectRenderable(
    std::shared_ptr<Kovra::MemoryImage> image, int32_t deep_level)
    : LightRenderable(std::move(image), deep_level) {}

UltraVioletSceneObjectRenderable::~UltraVioletSceneObjectRenderable() = default;

void UltraVioletSceneObjectRenderable::update(float seconds) {
  LightRenderable::update(seconds);
  if (!lantern_on_ || !is_visible()) {
    draw_enabled_ = false;
    return;
  }
  if (!take_source()) return;
  draw_enabled_ = true;
  math::Point2<int> pointer;
  if (!pointer_moved(pointer)) return;
  if (!pixels_ready(false)) {
    draw_enabled_ = false;
    return;
  }
  const int w = working_image_->GetWidth();
  bool changed = false;
  // Outside its cut the working image is all zero, so clearing this one rectangle makes it fully
  // transparent again.
  if (!cut_rect_.empty()) {
    uint32_t* working = working_image_->GetBits();
    const size_t span = static_cast<size_t>(cut_rect_.right - cut_rect_.left);
    for (int y = cut_rect_.top; y < cut_rect_.bottom; ++y)
      std::fill_n(working + static_cast<size_t>(y) * static_cast<size_t>(w) + cut_rect_.left, span,
                  0u);
    cut_rect_ = {};
    changed = true;
  }
  int64_t ray_x = 0;
  int64_t ray_y = 0;
  const LightCutRect cut = compute_cut(pointer, ray_x, ray_y);
  if (cut.empty()) {
    draw_enabled_ = false;
  } else {
    draw_enabled_ = true;
    cut_rect_ = cut;
    write_cut(cut, ray_x, ray_y, [](uint32_t ray_alpha) { return ray_alpha; });
    changed = true;
  }
  if (changed) working_image_->BitsChanged();
}

// last_cursor_ stays as well: switched on over a resting pointer, the old cut shows again without
// any pixel work.
void UltraVioletSceneObjectRenderable::set_lantern_on(bool on) {
  lantern_on_ = on;
  draw_enabled_ = on;
}

void UltraVioletSceneObjectRenderable::draw(Kovra::Graphics& g) {
  if (draw_enabled_) SceneObjectRenderable::draw(g);
}

}  // namespace halvo::orlen_vale
