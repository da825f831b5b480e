#pragma once
// The scenes the SDL 3D device keeps, and what of each it must draw and show.
// Pure bookkeeping: the device draws, reads back and presents through SDL as
// this says, and tells it what it did.
//
// A scene's clears and draws are kept and carried out at its end. Two ways
// save work on a scene like the last one:
// - Any renderer: a scene that repeats the last one call for call (same
//   vertices, states, viewport and texture contents) over a back buffer the
//   last drawing of that scene left unchanged would draw the same pixels
//   again: it is skipped, neither drawn nor shown. Whether the drawing left
//   the back buffer unchanged is seen by reading it back whole at the
//   present after a repeated scene and comparing it with the one before.
// - Renderers that read back cheaply (software), by area. Drawing is local:
//   a pixel's new value depends on its old value and the calls that cover it.
//   So where a scene's calls are those of the last scene, and drawing the
//   last scene there changed no pixel, drawing this one would change none
//   either. A scene is drawn only inside the area where its calls differ from
//   the last scene's (their places then and now) and where the last drawing
//   changed pixels, clipped there; what lies outside already shows what a
//   full drawing would. The present reads back only what was drawn, into the
//   copy that is the presented frame, and finds there the pixels that
//   changed. Every call cut by the area shows there what it shows whole:
//   copies are one texel to a pixel (or one edge texel over many), cut by
//   the device itself to the area, and stretched pictures are triangles
//   sampled at each pixel's centre.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/device3d.h"
#include "platform/window.h"

namespace platform::sdl {

// The texture a kept call draws with: compared by identity and by the number
// of its contents (never reused).
struct KeptTexture {
  const void* id = nullptr;
  uint64_t contents = 0;
};

// One clear or draw of a scene, with what it was drawn with.
struct KeptCall {
  bool clear = false;
  uint32_t value = 0;  // the clear's colour or the primitive type
  uint32_t vertex_count = 0;
  size_t first_vertex = 0;  // in the scene's vertices
  size_t states = 0;        // in the scene's states
  KeptTexture texture;      // stage 0's
  Viewport viewport;
};

struct KeptScene {
  std::vector<KeptCall> calls;
  std::vector<ScreenVertex> vertices;
  std::vector<DeviceStates> states;

  void clear();
  bool uses(const void* texture) const;
  // Call for call the same, with the same vertices, states, viewports and
  // texture contents.
  bool same_as(const KeptScene& other) const;
};

// The pixels a kept call can reach: its vertices' bounds, a pixel more each
// way for rounding and filtering, inside its viewport (a clear: the viewport).
Rect call_area(const KeptScene& scene, const KeptCall& call);
// Where the calls of `now` can draw differently from those of `last`, inside
// `bounds`: all of it when their lists do not match call for call.
Rect changed_area(const KeptScene& now, const KeptScene& last, const Rect& bounds);

class KeptScenes {
 public:
  // `by_area`: the renderer reads back cheaply and scenes are drawn by area.
  explicit KeptScenes(bool by_area) : by_area_(by_area) {}

  // The back buffer's size (made anew: forget() follows).
  void set_size(int width, int height);
  Rect whole() const { return Rect{0, 0, width_, height_}; }

  // ---- this scene's calls
  void begin_scene();
  // The device's states changed since the last call kept.
  void states_changed() { states_changed_ = true; }
  // Keeps a clear (colour `value`) or a draw (primitive type `value`, n
  // vertices `stride` bytes apart).
  void record(bool clear, uint32_t value, uint32_t n, const void* vertices, uint32_t stride,
              const DeviceStates& states, const KeptTexture& texture,
              const Viewport& viewport);
  const KeptScene& scene() const { return scene_; }
  // The calls kept so far were carried out before the scene's end (a texture
  // they draw changes, or the back buffer is read): they are let go and the
  // scene can no longer be compared.
  void drawn_early();

  // What the end of a scene draws of it: nothing, all of it, or `area`.
  struct Drawing {
    bool skip = false;
    std::optional<Rect> area;  // none: the whole back buffer
  };
  // Ends the scene, which becomes last_scene(), and says what to draw of it.
  Drawing end_scene();
  const KeptScene& last_scene() const { return last_; }

  // ---- the back buffer
  // Kept calls were drawn inside `area`.
  void drew(const Rect& area);
  // Something other than a kept scene drew on the back buffer, or made it
  // anew: what it holds is no longer known to be the last scene's.
  void back_buffer_changed();
  // The scenes are forgotten too (a new back buffer, a lost device).
  void forget();
  // The window's picture was damaged: the next present shows it whole.
  void window_exposed() { show_again_ = true; }

  // ---- presents
  enum class Present {
    Repeat,     // the scene was skipped: show the last frame again
    ReadDrawn,  // read area_to_read(), give it to took_area()
    Compare,    // read the whole back buffer into compare_buffer(), then compared()
    Show,       // show the back buffer whole
  };
  Present present() const;
  // Present::Repeat: true when the window must be shown the back buffer
  // again all the same.
  bool repeated();
  // Present::ReadDrawn.
  Rect area_to_read() const;
  // The area read (`pixels`, rows top down, 0x00RRGGBB) taken into the
  // presented frame; gives the part to show, none for the whole frame.
  std::optional<Rect> took_area(const std::vector<uint32_t>& pixels);
  // The area could not be read: nothing is known of the back buffer.
  void read_failed();
  // The back buffer as the last present read it (by area).
  const std::vector<uint32_t>& presented() const { return copy_; }
  // Present::Compare: the buffer to read into, then whether that worked.
  std::vector<uint32_t>& compare_buffer() { return shown_; }
  void compared(bool read);
  // After Present::Compare, Present::Show or a failed read: the back buffer
  // is shown whole.
  void shown_whole();

 private:
  Drawing end_by_area();

  bool by_area_;
  int width_ = 0;
  int height_ = 0;
  // This scene's kept calls and the last scene's.
  KeptScene scene_;
  KeptScene last_;
  // Nothing of this scene was drawn before its end: it can be compared with
  // the next.
  bool comparable_ = true;
  bool last_comparable_ = false;
  bool states_changed_ = true;
  // The scene was not drawn: its present shows nothing new.
  bool skipped_ = false;
  bool show_again_ = false;
  // Any renderer: the last drawing of the repeated scene left the back
  // buffer unchanged, so drawing it again would too; the scene drawn
  // repeats the last and its present compares the back buffer; the back
  // buffer as the last two compares read it.
  bool settled_ = false;
  bool settle_check_ = false;
  std::vector<uint32_t> shown_;
  std::vector<uint32_t> last_shown_;
  bool last_shown_valid_ = false;
  // By area: the back buffer as the last present read it (the presented
  // frame), what was drawn on it since, where the last scene's calls
  // differed from the one before, and outside what area drawing the last
  // scene again would change nothing.
  std::vector<uint32_t> copy_;
  bool copy_valid_ = false;
  Rect drawn_;
  Rect changed_calls_;
  Rect unsettled_;
  int scenes_since_present_ = 0;
  Rect read_;  // the area being read
};

}  // namespace platform::sdl
