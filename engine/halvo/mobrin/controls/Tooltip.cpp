/*
 * Draws a box around one content control from nine tiles cut out of a single frame image, and
 * sizes the box to the content plus its paddings. The constructor reads the borders, paddings and
 * frame from the common skin and cuts the tiles; cutting may shrink the borders, and drawing
 * places the tiles by those same stored borders, so the two must stay in step. A flip swaps the
 * values of two opposite sides and cuts again from the unmirrored frame image. Placing the box
 * reads its current size and mirror flags, so content and flips have to be set first.
 */
#include "halvo/mobrin/controls/Tooltip.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Profile.h"
#include "halvo/mobrin/DrawUtils.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace {

// The nine tiles, in the order the frame is kept.
enum Tile : size_t {
  // These values index Impl::tiles and kTileCount gives that array its length, so it must stay
  // last.
  kLeft,
  kTop,
  kRight,
  kBottom,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kCentre,
  kTileCount
};

// Limits a 64-bit result to the range of int: 2147483647 + 10 becomes 2147483647 instead of
// overflowing.
int clamp_to_int(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The pixels of an image as width x height ARGB words.
struct Pixels {
  // Both stay 0 unless words holds width * height entries, so loops over an empty picture do
  // nothing.
  int width = 0;
  int height = 0;
  std::vector<uint32_t> words;

  // The cast comes before the multiplication, so the offset is computed as size_t and not as int.
  // y must lie in 0 to height - 1.
  uint32_t* row(int y) { return words.data() + static_cast<size_t>(y) * width; }
  const uint32_t* row(int y) const { return words.data() + static_cast<size_t>(y) * width; }
};

// A copy of the image's pixels; empty when it has none to give.
Pixels pixels_of(Kovra::Image& image) {
  Pixels out;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width <= 0 || height <= 0) return out;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The words are copied out, so mirroring them later leaves the image itself unchanged.
  if (auto* memory = dynamic_cast<Kovra::MemoryImage*>(&image)) {
    const uint32_t* bits = memory->GetBits();
    if (bits == nullptr) return out;
    out.words.assign(bits, bits + count);
  } else {
    // Anything else is drawn onto a cleared picture of its size.
    Kovra::MemoryImage copy;
    copy.Create(width, height);
    {
      // The graphics object has its own scope, so it is gone before the bits are read.
      Kovra::Graphics g(&copy);
      g.DrawImage(&image, 0, 0);
    }
    const uint32_t* bits = copy.GetBits();
    if (bits == nullptr) return out;
    out.words.assign(bits, bits + count);
  }
  // Set last: the early returns above leave both at 0, which marks the result as empty.
  out.width = width;
  out.height = height;
  return out;
}

// Reverses each row in place: 1 2 3 becomes 3 2 1.
void mirror_columns(Pixels& p) {
  for (int y = 0; y < p.height; ++y) std::reverse(p.row(y), p.row(y) + p.width);
}

// Swaps rows from the outside inwards. The middle row of an odd height stays put, and a height of
// 0 starts with bottom at -1, so nothing runs.
void mirror_rows(Pixels& p) {
  for (int top = 0, bottom = p.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(p.row(top), p.row(top) + p.width, p.row(bottom));
}

// A new image of the rectangle's size holding that part of the pixels; null
// for an empty rectangle. The rectangle lies inside the pixels.
std::unique_ptr<Kovra::MemoryImage> cut(const Pixels& p, const Kovra::Rect& r) {
  if (r.width <= 0 || r.height <= 0) return nullptr;
  std::vector<uint32_t> words(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
  // Copied row by row, because a source row is p.width words long and a tile row only r.width.
  // Nothing checks the bounds here; cut_tiles clamps the borders to guarantee them.
  for (int y = 0; y < r.height; ++y)
    std::memcpy(words.data() + static_cast<size_t>(y) * r.width, p.row(r.y + y) + r.x,
                static_cast<size_t>(r.width) * sizeof(uint32_t));
  auto tile = std::make_unique<Kovra::MemoryImage>();
  tile->SetBits(words.data(), r.width, r.height);
  return tile;
}

// A missing tile counts as 0 wide, so on_draw can subtract the width without a test of its own.
int width_of(const std::unique_ptr<Kovra::MemoryImage>& image) {
  return image ? image->GetWidth() : 0;
}

int height_of(const std::unique_ptr<Kovra::MemoryImage>& image) {
  return image ? image->GetHeight() : 0;
}

}  // namespace

struct Tooltip::Impl {
  int border_left = 0;
  int border_top = 0;
  int border_right = 0;
  int border_bottom = 0;
  // Distance from the edges of the box to the content, independent of the borders once read.
  int padding_left = 0;
  int padding_top = 0;
  int padding_right = 0;
  int padding_bottom = 0;
  // Kept unmirrored, since every cut starts from it again.
  Kovra::Image* frame_image = nullptr;
  // An entry is null when its part of the frame has no area.
  std::array<std::unique_ptr<Kovra::MemoryImage>, kTileCount> tiles;
  ControlPtr content;
  std::string skin_path;
  bool mirrored_horizontally = false;
  bool mirrored_vertically = false;

  // Cuts the nine tiles from the frame image, mirrored as asked. Borders
  // the frame cannot hold are cut down to it (negative ones to 0), so
  // that every tile lies inside the frame.
  void cut_tiles(bool mirror_horizontally, bool mirror_vertically) {
    if (frame_image == nullptr) return;
    Pixels p = pixels_of(*frame_image);
    if (mirror_horizontally) mirror_columns(p);
    if (mirror_vertically) mirror_rows(p);
    const int w = p.width;
    const int h = p.height;
    // The left border is served first and the right one gets what remains. With w = 20, borders of
    // 15 and 10 become 15 and 5; inner_w is then 0 and the top, bottom and centre tiles are null.
    border_left = std::clamp(border_left, 0, w);
    border_right = std::clamp(border_right, 0, w - border_left);
    border_top = std::clamp(border_top, 0, h);
    border_bottom = std::clamp(border_bottom, 0, h - border_top);
    const int l = border_left;
    const int t = border_top;
    const int r = border_right;
    const int b = border_bottom;
    const int inner_w = w - l - r;
    const int inner_h = h - t - b;
    // For a 30 x 20 frame with borders of 8, the inner part is 14 x 4, the right edge starts at x
    // = 22 and the bottom edge at y = 12.
    tiles[kLeft] = cut(p, Kovra::Rect(0, t, l, inner_h));
    tiles[kTop] = cut(p, Kovra::Rect(l, 0, inner_w, t));
    tiles[kRight] = cut(p, Kovra::Rect(w - r, t, r, inner_h));
    tiles[kBottom] = cut(p, Kovra::Rect(l, h - b, inner_w, b));
    tiles[kCentre] = cut(p, Kovra::Rect(l, t, inner_w, inner_h));
    tiles[kTopLeft] = cut(p, Kovra::Rect(0, 0, l, t));
    tiles[kTopRight] = cut(p, Kovra::Rect(w - r, 0, r, t));
    tiles[kBottomLeft] = cut(p, Kovra::Rect(0, h - b, l, b));
    tiles[kBottomRight] = cut(p, Kovra::Rect(w - r, h - b, r, b));
  }
};

Tooltip::Tooltip(const std::string& skin_path) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.skin_path = skin_path;
  Skin& common = common_skin();
  const std::string border = skin_path + "/border";
  const std::string padding = skin_path + "/padding";
  d.border_left = common.int_value(border, "left", 0);
  d.border_top = common.int_value(border, "top", 0);
  d.border_right = common.int_value(border, "right", 0);
  d.border_bottom = common.int_value(border, "bottom", 0);
  // A padding the skin does not give falls back to the border of its side, which puts the content
  // just inside the frame.
  d.padding_left = common.int_value(padding, "left", d.border_left);
  d.padding_top = common.int_value(padding, "top", d.border_top);
  d.padding_right = common.int_value(padding, "right", d.border_right);
  d.padding_bottom = common.int_value(padding, "bottom", d.border_bottom);
  d.frame_image = common.find_image(skin_path);
  // Cutting may lower the borders. The paddings were read before that, so they keep the skin's
  // values.
  d.cut_tiles(false, false);
  widget().hasTransparencies = true;
}

Tooltip::Tooltip(const std::string& skin_path, const ControlPtr& content) : Tooltip(skin_path) {
  set_content(content);
}

Tooltip::~Tooltip() {
  Kovra::WidgetManager* manager = widget().manager;
  // Another widget may hold the popup place by now, so it is cleared only when it is this one.
  if (manager != nullptr && manager->popupWidget == &widget()) manager->RemovePopupWidget();
}

void Tooltip::on_draw(Kovra::Graphics& graphics) {
  ProfileScope scope("Tooltip::on_draw");
  const Impl& d = *impl_;
  const Dimensions size = dimensions();
  const int w = size.width;
  const int h = size.height;
  // Each corner by its own size: a frame without a top border has no
  // top-right tile, yet its bottom-right corner belongs inside the box.
  const auto& top_right = d.tiles[kTopRight];
  const auto& bottom_left = d.tiles[kBottomLeft];
  const auto& bottom_right = d.tiles[kBottomRight];
  draw_image(d.tiles[kTopLeft].get(), &graphics, 0, 0);
  draw_image(top_right.get(), &graphics, w - width_of(top_right), 0);
  draw_image(bottom_left.get(), &graphics, 0, h - height_of(bottom_left));
  draw_image(bottom_right.get(), &graphics, w - width_of(bottom_right),
             h - height_of(bottom_right));
  // Sizes in 64 bits: the borders come from skin values.
  const int64_t l = d.border_left;
  const int64_t t = d.border_top;
  const int64_t r = d.border_right;
  const int64_t b = d.border_bottom;
  const auto stretch = [&](Tile tile, int64_t x, int64_t y, int64_t width, int64_t height) {
    draw_image_stretched(d.tiles[tile].get(), &graphics, clamp_to_int(x), clamp_to_int(y),
                         clamp_to_int(width), clamp_to_int(height));
  };
  // Edges fill what the corners leave. In a 100 x 40 box with borders of 8, the left edge is 8 x
  // 24 at (0, 8) and the centre 84 x 24 at (8, 8).
  stretch(kLeft, 0, t, l, h - t - b);
  stretch(kTop, l, 0, w - l - r, t);
  stretch(kRight, w - r, t, r, h - t - b);
  stretch(kBottom, l, h - b, w - l - r, b);
  stretch(kCentre, l, t, w - l - r, h - t - b);
}

void Tooltip::set_content(const ControlPtr& content) {
  Impl& d = *impl_;
  // The former content is detached only while it is still a child of this tooltip: it may have
  // moved to another parent, and setting the same content again must not remove it.
  if (d.content && d.content != content && d.content->parent() == this)
    d.content->detach_from_parent();
  d.content = content;
  if (content) add_child(*content);
  // Runs for null content too, which shrinks the box to its paddings.
  layout_();
}

const Control::ControlPtr& Tooltip::content() const { return impl_->content; }

void Tooltip::set_frame_image(Kovra::Image* image) {
  if (image == nullptr) return;
  impl_->frame_image = image;
  impl_->cut_tiles(false, false);
}

void Tooltip::flip_horizontal() { flip_(true); }

void Tooltip::flip_vertical() { flip_(false); }

void Tooltip::flip_(bool horizontal) {
  Impl& d = *impl_;
  if (horizontal) {
    // The values follow the picture: after a horizontal flip the old right side is on the left, so
    // borders of 20 and 8 become 8 and 20.
    std::swap(d.padding_left, d.padding_right);
    std::swap(d.border_left, d.border_right);
  } else {
    std::swap(d.padding_top, d.padding_bottom);
    std::swap(d.border_top, d.border_bottom);
  }
  if (d.frame_image == nullptr) return;
  bool& flag = horizontal ? d.mirrored_horizontally : d.mirrored_vertically;
  flag = !flag;
  // Cut from the frame as it is, mirrored on each axis that is flipped
  // now: a second flip of one axis gives the frame of that axis back.
  d.cut_tiles(d.mirrored_horizontally, d.mirrored_vertically);
  // The content sits at the left and top paddings, and the swap may have changed those.
  if (d.content) layout_();
}

bool Tooltip::is_flipped_horizontally() const { return impl_->mirrored_horizontally; }

bool Tooltip::is_flipped_vertically() const { return impl_->mirrored_vertically; }

void Tooltip::set_offset(const Vector& offset) { offset_ = offset; }

const Tooltip::Vector& Tooltip::offset() const { return offset_; }

int Tooltip::border_left() const { return impl_->border_left; }
int Tooltip::border_top() const { return impl_->border_top; }
int Tooltip::border_right() const { return impl_->border_right; }
int Tooltip::border_bottom() const { return impl_->border_bottom; }
int Tooltip::padding_left() const { return impl_->padding_left; }
int Tooltip::padding_top() const { return impl_->padding_top; }
int Tooltip::padding_right() const { return impl_->padding_right; }
int Tooltip::padding_bottom() const { return impl_->padding_bottom; }

// Adds up in 64 bits and clamps at the end: paddings of 10 and 10 around a content 80 wide give
// 100.
Control::Dimensions Tooltip::content_dimensions() const {
  const Impl& d = *impl_;
  int64_t width = int64_t{d.padding_left} + d.padding_right;
  int64_t height = int64_t{d.padding_top} + d.padding_bottom;
  if (d.content) {
    const Dimensions inner = d.content->dimensions();
    width += inner.width;
    height += inner.height;
  }
  return Dimensions(clamp_to_int(width), clamp_to_int(height));
}

void Tooltip::layout_() {
  const Impl& d = *impl_;
  if (d.content) d.content->set_position(Point(d.padding_left, d.padding_top));
  set_dimensions(content_dimensions());
}

// With the point (200, 100), a size of 80 x 30 and a distance of 10, the unmirrored box goes to
// (130, 70), so its right edge is at 210 and its bottom at 100. Mirrored on both axes it goes to
// (190, 100).
void Tooltip::place_at(const Point& point, int distance) {
  const Dimensions size = dimensions();
  const int64_t left = impl_->mirrored_horizontally ? int64_t{point.x} - distance
                                                    : int64_t{point.x} - size.width + distance;
  const int64_t top =
      impl_->mirrored_vertically ? int64_t{point.y} : int64_t{point.y} - size.height;
  set_position(Point(clamp_to_int(left), clamp_to_int(top)));
}

}  // namespace halvo::mobrin
