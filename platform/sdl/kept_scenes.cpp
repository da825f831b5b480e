/*
 * Keeps the clears and draws of a scene until it ends, then compares them with the previous scene
 * to decide how much must be drawn and how it is presented. Calls refer to shared vertex and state
 * lists by index, and ending a scene swaps it into the place of the last one. After that the
 * caller reports what it drew, asks how to present, and hands back the pixels it read. Those
 * reports set the flags and areas that the next scene's end relies on, so they must follow that
 * order.
 */
#include "platform/sdl/kept_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {


namespace {

// Bytes are compared, so 0.0 and -0.0 count as different; that costs a needless drawing but never
// skips a needed one.
bool same_viewport(const Viewport& a, const Viewport& b) {
  return std::memcmp(&a, &b, sizeof(Viewport)) == 0;
}

bool same_texture(const KeptTexture& a, const KeptTexture& b) {
  return a.id == b.id && a.contents == b.contents;
}

}  // namespace

// ---- KeptScene --------------------------------------------------------------------

void KeptScene::clear() {
  calls.clear();
  vertices.clear();
  states.clear();
}

// Only the identity is checked, so a call kept with older contents of the texture is found too.
bool KeptScene::uses(const void* texture) const {
  return std::any_of(calls.begin(), calls.end(),
                     [texture](const KeptCall& k) { return k.texture.id == texture; });
}

bool KeptScene::same_as(const KeptScene& o) const {
  // Equal sizes come first because the loop indexes both call lists with one counter and the
  // memcmp calls use this scene's sizes for both.
  if (calls.size() != o.calls.size() || vertices.size() != o.vertices.size() ||
      states.size() != o.states.size()) {
    return false;
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    const KeptCall& a = calls[i];
    const KeptCall& b = o.calls[i];
    if (a.clear != b.clear || a.value != b.value || a.vertex_count != b.vertex_count ||
        a.first_vertex != b.first_vertex || a.states != b.states ||
        !same_texture(a.texture, b.texture) || !same_viewport(a.viewport, b.viewport)) {
      return false;
    }
  }
  // The loop has already matched every first vertex and state index, so one comparison of each
  // whole list covers all calls.
  return (vertices.empty() || std::memcmp(vertices.data(), o.vertices.data(),
                                          vertices.size() * sizeof(ScreenVertex)) == 0) &&
         (states.empty() ||
          std::memcmp(states.data(), o.states.data(), states.size() * sizeof(DeviceStates)) == 0);
}

// ---- areas ------------------------------------------------------------------------

Rect call_area(const KeptScene& scene, const KeptCall& call) {
  const Viewport& v = call.viewport;
  const Rect port{v.x, v.y, v.x + v.width, v.y + v.height};
  if (call.clear) return port;
  if (call.vertex_count == 0) return Rect{};
  float lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
  for (uint32_t i = 0; i < call.vertex_count; ++i) {
    const ScreenVertex& sv = scene.vertices[call.first_vertex + i];
    // No bounds can be computed from an infinite or NaN coordinate, so the call is taken to reach
    // its whole viewport.
    if (!std::isfinite(sv.x) || !std::isfinite(sv.y)) return port;
    if (i == 0) {
      lo_x = hi_x = sv.x;
      lo_y = hi_y = sv.y;
    }
    lo_x = std::min(lo_x, sv.x);
    lo_y = std::min(lo_y, sv.y);
    hi_x = std::max(hi_x, sv.x);
    hi_y = std::max(hi_y, sv.y);
  }
  // Far-off coordinates are clamped before they become integers.
  auto edge = [](float value, float move) {
    return static_cast<int>(std::clamp(static_cast<double>(value) + move, -1e6, 1e6));
  };
  // Right and bottom are exclusive, hence 2 there against 1 on the near sides: x from 10.2 to 20.5
  // gives 9 to 23, which is columns 9 to 22.
  const Rect reach{edge(std::floor(lo_x), -1), edge(std::floor(lo_y), -1),
                   edge(std::ceil(hi_x), 2), edge(std::ceil(hi_y), 2)};
  return reach.intersected(port);
}

Rect changed_area(const KeptScene& now, const KeptScene& last, const Rect& bounds) {
  if (now.calls.size() != last.calls.size()) return bounds;
  Rect out;
  for (size_t i = 0; i < now.calls.size(); ++i) {
    const KeptCall& a = now.calls[i];
    const KeptCall& b = last.calls[i];
    // The vertex counts must match before the memcmp below, which reads a's count from both
    // scenes.
    if (a.clear != b.clear || a.vertex_count != b.vertex_count) return bounds;
    // States and vertices are compared by content, not by index, since an earlier call that
    // differs may have shifted the numbering in one scene.
    const bool same =
        a.value == b.value && same_texture(a.texture, b.texture) &&
        same_viewport(a.viewport, b.viewport) &&
        std::memcmp(&now.states[a.states], &last.states[b.states], sizeof(DeviceStates)) == 0 &&
        (a.vertex_count == 0 ||
         std::memcmp(&now.vertices[a.first_vertex], &last.vertices[b.first_vertex],
                     a.vertex_count * sizeof(ScreenVertex)) == 0);
    // Both places count: a picture that moved must appear at the new one and be painted over at
    // the old one.
    if (!same) out = out.united(call_area(now, a)).united(call_area(last, b));
  }
  return out.intersected(bounds);
}

// ---- KeptScenes -------------------------------------------------------------------

void KeptScenes::set_size(int width, int height) {
  width_ = width;
  height_ = height;
}

void KeptScenes::begin_scene() {
  scene_.clear();
  comparable_ = true;
}

void KeptScenes::record(bool clear, uint32_t value, uint32_t n, const void* vertices,
                        uint32_t stride, const DeviceStates& states, const KeptTexture& texture,
                        const Viewport& viewport) {
  // Calls with unchanged states share one entry. The first call of a scene adds one even without a
  // change, because clearing the scene emptied the list.
  if (states_changed_ || scene_.states.empty()) {
    scene_.states.push_back(states);
    states_changed_ = false;
  }
  KeptCall k;
  k.clear = clear;
  k.value = value;
  k.vertex_count = n;
  // Taken before the vertices are appended, and kept as an index because the vector may move its
  // storage as it grows.
  k.first_vertex = scene_.vertices.size();
  k.states = scene_.states.size() - 1;
  k.texture = texture;
  k.viewport = viewport;
  const auto* from = static_cast<const uint8_t*>(vertices);
  for (uint32_t i = 0; i < n; ++i) {
    ScreenVertex sv;
    std::memcpy(&sv, from + size_t{i} * stride, sizeof(sv));
    scene_.vertices.push_back(sv);
  }
  scene_.calls.push_back(k);
}

// Calls recorded later in this scene are still kept, but it is drawn without being skipped, and so
// is the scene after it.
void KeptScenes::drawn_early() {
  scene_.clear();
  comparable_ = false;
}

// Without areas, skipping takes three drawings of a scene: the second is read back, the third is
// read back and found equal to it, and the fourth is skipped.
KeptScenes::Drawing KeptScenes::end_scene() {
  Drawing d;
  if (by_area_) {
    d = end_by_area();
  } else {
    // Drawn unless it repeats the last scene over a back buffer that the
    // last drawing of that scene left unchanged.
    const bool repeat = comparable_ && last_comparable_ && scene_.same_as(last_);
    skipped_ = repeat && settled_;
    d.skip = skipped_;
    if (!skipped_) {
      settle_check_ = repeat;
      if (!repeat) settled_ = false;
    }
  }
  std::swap(scene_, last_);
  last_comparable_ = comparable_;
  scene_.clear();
  return d;
}

KeptScenes::Drawing KeptScenes::end_by_area() {
  // Only a scene drawn straight over the last presented one is compared.
  const bool compared = comparable_ && last_comparable_ && copy_valid_ &&
                        scenes_since_present_ == 0 && drawn_.empty();
  const Rect changed = compared ? changed_area(scene_, last_, whole()) : whole();
  ++scenes_since_present_;
  changed_calls_ = changed;
  // Matching calls are not enough to leave a place out: where the last drawing still changed
  // pixels, as blending can, drawing again may change them further.
  Rect area = changed.united(unsettled_).intersected(whole());
  skipped_ = area.empty();
  Drawing d;
  d.skip = skipped_;
  if (skipped_) return d;
  if (area != whole()) d.area = area;
  return d;
}

void KeptScenes::drew(const Rect& area) { drawn_ = drawn_.united(area); }

void KeptScenes::back_buffer_changed() {
  settled_ = false;
  settle_check_ = false;
  last_shown_valid_ = false;
  copy_valid_ = false;
  unsettled_ = whole();
}

void KeptScenes::forget() {
  scene_.clear();
  last_.clear();
  last_comparable_ = false;
  skipped_ = false;
  scenes_since_present_ = 0;
  back_buffer_changed();
}

KeptScenes::Present KeptScenes::present() const {
  if (skipped_) return Present::Repeat;
  if (by_area_) return Present::ReadDrawn;
  return settle_check_ ? Present::Compare : Present::Show;
}

bool KeptScenes::repeated() {
  // The back buffer holds what the skipped scene would have drawn, and the
  // window shows it already unless its picture was damaged.
  skipped_ = false;
  scenes_since_present_ = 0;
  const bool again = show_again_;
  show_again_ = false;
  return again;
}

Rect KeptScenes::area_to_read() const {
  return copy_valid_ ? drawn_.intersected(whole()) : whole();
}

std::optional<Rect> KeptScenes::took_area(const std::vector<uint32_t>& pixels) {
  const Rect all = whole();
  const Rect area = area_to_read();
  const size_t width = static_cast<size_t>(width_);
  // Worked out before the flags are updated below, as both are overwritten by the end.
  const bool whole_frame = !copy_valid_ || show_again_;
  if (!copy_valid_) copy_.assign(width * static_cast<size_t>(height_), 0);
  Rect changed = copy_valid_ ? Rect{} : all;
  if (!area.empty() &&
      pixels.size() >= static_cast<size_t>(area.width()) * static_cast<size_t>(area.height())) {
    const int w = area.width();
    for (int y = 0; y < area.height(); ++y) {
      const uint32_t* from = &pixels[static_cast<size_t>(y) * static_cast<size_t>(w)];
      uint32_t* to = &copy_[(static_cast<size_t>(area.top) + static_cast<size_t>(y)) * width +
                            static_cast<size_t>(area.left)];
      int first = -1, last = -1;
      for (int x = 0; x < w; ++x) {
        if (from[x] != to[x]) {
          if (first < 0) first = x;
          last = x;
          to[x] = from[x];
        }
      }
      if (first >= 0) {
        // Differing columns 3 and 7 in an area whose left is 100 give the span 103 to 108.
        changed = changed.united(
            Rect{area.left + first, area.top + y, area.left + last + 1, area.top + y + 1});
      }
    }
  }
  drawn_ = Rect{};
  // What the scenes drawn since the last present changed, and where their
  // calls differed, can change again when they are drawn once more.
  if (scenes_since_present_ > 0) unsettled_ = changed_calls_.united(changed);
  scenes_since_present_ = 0;
  copy_valid_ = true;
  show_again_ = false;
  // Only what was read can differ from the frame presented last.
  if (whole_frame) return std::nullopt;
  return area;
}

void KeptScenes::read_failed() {
  back_buffer_changed();
  scenes_since_present_ = 0;
}

void KeptScenes::compared(bool read) {
  if (read) {
    settled_ = last_shown_valid_ && shown_ == last_shown_;
    // The newest picture becomes the one to compare with next, and the older buffer is reused for
    // the next read.
    std::swap(shown_, last_shown_);
    last_shown_valid_ = true;
  } else {
    last_shown_valid_ = false;
  }
}

void KeptScenes::shown_whole() {
  // Must run before settle_check_ is cleared, since present() depends on it. A frame shown unread
  // breaks the chain, so two new reads are needed before a scene can settle.
  if (present() == Present::Show) last_shown_valid_ = false;
  settle_check_ = false;
  show_again_ = false;
}

}  // namespace platform::sdl
