#pragma once
// Drawing surfaces: blocks of pixels in memory that the display code locks,
// blits between, fills and flips, with the result codes, flags and pixel
// formats the display code was written against.
//
// A `Display` stands for the display driver object: it takes the window
// (cooperative level), sets the full-screen mode and creates surfaces. The
// primary surface is what the window shows: it covers the window's
// application area (in full screen: the display mode's size), so a point of
// the window's client area is the same point on the primary - the origin that
// ClientToScreen would add is `Display::client_origin()`, always (0, 0). Every
// change to the primary (a blit or fill into it, a flip, an unlock after a
// write) presents it (platform/present.h).
//
// Rows are `pitch` bytes apart; the pitch may exceed width x bytes per pixel
// (a creation option pads it so tests catch code that assumes tight rows).
//
// Threads: a surface is not locked internally. The display code serialises
// all use of its surfaces under its own display lock (the cursor thread
// draws on the primary under it too); presenting from a thread other than the
// main one is queued for the main thread (platform/present.h).
//
// Tests inject failures with a `SurfaceFaultHook` (failing calls, lost
// surfaces) and read the presented frame back (platform/present.h).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace platform {

// --- result codes: the display driver's numbers ---------------------------
// Facility 0x876 with the code in the low word; some share a general code.
namespace dd {
inline constexpr uint32_t DD_OK = 0x00000000u;
inline constexpr uint32_t DDERR_GENERIC = 0x80004005u;                      // E_FAIL
inline constexpr uint32_t DDERR_UNSUPPORTED = 0x80004001u;                  // E_NOTIMPL
inline constexpr uint32_t DDERR_OUTOFMEMORY = 0x8007000Eu;                  // E_OUTOFMEMORY
inline constexpr uint32_t DDERR_INVALIDPARAMS = 0x80070057u;                // E_INVALIDARG
inline constexpr uint32_t DDERR_INVALIDMODE = 0x88760078u;                  // 120
inline constexpr uint32_t DDERR_INVALIDOBJECT = 0x88760082u;                // 130
inline constexpr uint32_t DDERR_INVALIDPIXELFORMAT = 0x88760091u;           // 145
inline constexpr uint32_t DDERR_INVALIDRECT = 0x88760096u;                  // 150
inline constexpr uint32_t DDERR_NOCOOPERATIVELEVELSET = 0x887600D4u;        // 212
inline constexpr uint32_t DDERR_NOCOLORKEY = 0x887600D7u;                   // 215
inline constexpr uint32_t DDERR_NOEXCLUSIVEMODE = 0x887600E1u;              // 225
inline constexpr uint32_t DDERR_NOTFOUND = 0x887600FFu;                     // 255
inline constexpr uint32_t DDERR_OUTOFVIDEOMEMORY = 0x8876017Cu;             // 380
inline constexpr uint32_t DDERR_SURFACEBUSY = 0x887601AEu;                  // 430
inline constexpr uint32_t DDERR_SURFACELOST = 0x887601C2u;                  // 450
inline constexpr uint32_t DDERR_VERTICALBLANKINPROGRESS = 0x88760219u;      // 537
inline constexpr uint32_t DDERR_WASSTILLDRAWING = 0x8876021Cu;              // 540
inline constexpr uint32_t DDERR_PRIMARYSURFACEALREADYEXISTS = 0x88760234u;  // 564
inline constexpr uint32_t DDERR_EXCLUSIVEMODEALREADYSET = 0x88760245u;      // 581
inline constexpr uint32_t DDERR_NOTFLIPPABLE = 0x88760246u;                 // 582
inline constexpr uint32_t DDERR_NOTLOCKED = 0x88760248u;                    // 584
inline constexpr uint32_t DDERR_WRONGMODE = 0x8876024Bu;                    // 587

inline constexpr bool succeeded(uint32_t result) { return (result & 0x80000000u) == 0; }
inline constexpr bool failed(uint32_t result) { return (result & 0x80000000u) != 0; }

// --- flags -------------------------------------------------------------------
// Blt
inline constexpr uint32_t DDBLT_COLORFILL = 0x00000400u;
inline constexpr uint32_t DDBLT_KEYSRC = 0x00008000u;
inline constexpr uint32_t DDBLT_WAIT = 0x01000000u;
// Lock
inline constexpr uint32_t DDLOCK_WAIT = 0x00000001u;
inline constexpr uint32_t DDLOCK_READONLY = 0x00000010u;
inline constexpr uint32_t DDLOCK_WRITEONLY = 0x00000020u;
inline constexpr uint32_t DDLOCK_NOSYSLOCK = 0x00000800u;
// This layer's own: the locker says what it writes (Surface::note_written),
// so the lock itself does not count as writing the whole surface.
inline constexpr uint32_t DDLOCK_NOTEWRITES = 0x40000000u;
// Flip
inline constexpr uint32_t DDFLIP_WAIT = 0x00000001u;
// Colour keys
inline constexpr uint32_t DDCKEY_SRCBLT = 0x00000008u;
// Cooperative levels
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x00000001u;
inline constexpr uint32_t DDSCL_NORMAL = 0x00000008u;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x00000010u;
// Surface capabilities
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x00000004u;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x00000008u;
inline constexpr uint32_t DDSCAPS_FLIP = 0x00000010u;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x00000020u;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x00000040u;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x00000200u;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x00000800u;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x00004000u;
// Waiting for the vertical blank
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x00000001u;
}  // namespace dd

// --- pixel formats -----------------------------------------------------------
struct PixelFormat {
  uint32_t bits_per_pixel = 32;
  uint32_t red_mask = 0x00FF0000u;
  uint32_t green_mask = 0x0000FF00u;
  uint32_t blue_mask = 0x000000FFu;
  uint32_t alpha_mask = 0;  // none of the display formats has alpha

  int bytes_per_pixel() const { return static_cast<int>((bits_per_pixel + 7) / 8); }
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;

  static constexpr PixelFormat x8r8g8b8() { return {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; }
  static constexpr PixelFormat r5g6b5() { return {16, 0xF800u, 0x07E0u, 0x001Fu, 0}; }
  static constexpr PixelFormat x1r5g5b5() { return {16, 0x7C00u, 0x03E0u, 0x001Fu, 0}; }
  // Reportable only, so the refusal of other depths can be tested: they
  // lock, fill and blit (bytes copied as they are) but are never presented
  // in colour.
  static constexpr PixelFormat r8g8b8() { return {24, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; }
  static constexpr PixelFormat palette8() { return {8, 0, 0, 0, 0}; }
};

// The format of a display of the given depth: 32 -> X8R8G8B8, 16 -> R5G6B5,
// 15 -> X1R5G5B5, 24 -> R8G8B8, 8 -> palette8. Empty for any other depth.
std::optional<PixelFormat> format_for_depth(int bits);

// --- surfaces ------------------------------------------------------------------
// What to create.
struct SurfaceDesc {
  // DDSCAPS_* : DDSCAPS_PRIMARYSURFACE for the primary (its size and format
  // come from the display), DDSCAPS_FLIP | DDSCAPS_COMPLEX with
  // back_buffer_count 1 for a full-screen flip chain; anything else is an
  // off-screen surface (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY).
  uint32_t caps = dd::DDSCAPS_OFFSCREENPLAIN | dd::DDSCAPS_SYSTEMMEMORY;
  int width = 0;  // off-screen surfaces: 1 .. kMaxSurfaceSide
  int height = 0;
  int back_buffer_count = 0;  // primary with DDSCAPS_FLIP: exactly 1
  // Off-screen surfaces: the display's format when not given.
  std::optional<PixelFormat> format;
  // Extra bytes at the end of every row (0 .. kMaxPitchPadding). Tests pad
  // on purpose; the pitch is rounded up to a multiple of 4 as well.
  int pitch_padding = 0;
};

inline constexpr int kMaxSurfaceSide = 16384;
inline constexpr int kMaxPitchPadding = 4096;

// What a lock gives: the whole surface, addressable as `height` rows of
// `pitch` bytes from `bits` until unlock.
struct LockedSurface {
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes between row starts
  void* bits = nullptr;
  PixelFormat format;
};

class Display;
class Clipper;

// Where a surface was written since a mark: a few rectangles, or anywhere.
// Rectangles past the limit are merged into the one they grow least.
class WrittenArea {
 public:
  static constexpr size_t kMaxRects = 128;
  // Forgets what was written: nothing is.
  void clear();
  // `rect` was written (null: anywhere).
  void add(const Rect* rect);
  bool anywhere() const { return anywhere_; }
  const std::vector<Rect>& rects() const { return rects_; }

 private:
  bool anywhere_ = true;
  std::vector<Rect> rects_;
};

class Surface {
 public:
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  const PixelFormat& format() const { return format_; }
  uint32_t caps() const { return caps_; }
  bool is_primary() const { return (caps_ & dd::DDSCAPS_PRIMARYSURFACE) != 0; }

  // Locks the whole surface (no rectangle). DD_OK fills `out`; a surface
  // that is locked already gives DDERR_SURFACEBUSY, a lost one
  // DDERR_SURFACELOST. Unlock of a surface that is not locked gives
  // DDERR_NOTLOCKED. Unlocking the primary after a lock without
  // DDLOCK_READONLY presents it.
  uint32_t lock(LockedSurface& out, uint32_t flags = dd::DDLOCK_WAIT);
  uint32_t unlock();
  bool is_locked() const { return locked_; }

  // Where the pixels were written since mark_written() (anywhere before the
  // first mark): blits and fills into the surface, a restore, a loss or a
  // flip, and writing locks (anywhere, unless taken with DDLOCK_NOTEWRITES,
  // whose holder calls note_written for what it writes). A holder that keeps
  // a picture of its own there need copy it again only where this says.
  // Returns the mark's number, which no other mark of any surface has.
  uint64_t mark_written();
  uint64_t written_mark() const { return written_mark_; }
  void note_written(const Rect* rect) { note(rect); }
  const WrittenArea& written() const { return written_; }

  // Copies `src_rect` of `source` (null: the whole source) into `dst_rect`
  // of this surface (null: the whole surface), stretched to nearest pixels
  // when the sizes differ; with DDBLT_KEYSRC source pixels inside the
  // source's colour key range are left out. Rectangles must be non-empty
  // and inside their surfaces: otherwise DDERR_INVALIDRECT and nothing is
  // written (never clipped). Both surfaces must be unlocked
  // (DDERR_SURFACEBUSY), not lost (DDERR_SURFACELOST) and of the same
  // format (DDERR_INVALIDPIXELFORMAT). DDBLT_KEYSRC without a key set on
  // the source gives DDERR_NOCOLORKEY. With DDBLT_COLORFILL `source` is
  // ignored and `fill_value` (a raw pixel value) fills `dst_rect`.
  uint32_t blt(const Rect* dst_rect, Surface* source, const Rect* src_rect, uint32_t flags,
               uint32_t fill_value = 0);
  // Fills a rectangle (null: the whole surface) with a raw pixel value; the
  // same as blt with DDBLT_COLORFILL.
  uint32_t color_fill(const Rect* rect, uint32_t value);

  // Source colour key (DDCKEY_SRCBLT): raw pixel values low .. high, both
  // inclusive. clear_color_key removes it.
  uint32_t set_color_key(uint32_t flags, uint32_t low, uint32_t high);
  uint32_t clear_color_key();
  std::optional<std::pair<uint32_t, uint32_t>> color_key() const { return color_key_; }

  // Flip chain (a primary created with DDSCAPS_FLIP and one back buffer):
  // the back buffer's pixels become the front's and the other way round,
  // and the new front is presented. Any other surface: DDERR_NOTFLIPPABLE.
  uint32_t flip(uint32_t flags = dd::DDFLIP_WAIT);
  // GetAttachedSurface(DDSCAPS_BACKBUFFER): the back buffer of a flip chain
  // (DDERR_NOTFOUND otherwise).
  uint32_t get_attached_surface(uint32_t caps, std::shared_ptr<Surface>& out);

  // Lost surfaces: every call but restore fails with DDERR_SURFACELOST
  // until restore, which gives the memory back with undefined (here: zero)
  // contents. Display mode changes lose every surface of the display; tests
  // lose one with `lose`.
  bool is_lost() const { return lost_; }
  uint32_t is_lost_result() const { return lost_ ? dd::DDERR_SURFACELOST : dd::DD_OK; }
  uint32_t restore();
  void lose();

  // The clipper of a primary. Only its window is kept (the primary already
  // covers only the window's area), so the clipper may be released after.
  uint32_t set_clipper(Clipper* clipper);
  Window* clipper_window() const { return clipper_window_; }

  // For tests: a raw pixel (the surface's format, not converted) and the
  // whole pixel memory, read without a lock.
  uint32_t pixel(int x, int y) const;
  const uint8_t* raw_bits() const { return memory_.data(); }

  Display* display() const { return display_; }

 private:
  friend class Display;
  Surface(Display* display, uint32_t caps, int width, int height, const PixelFormat& format,
          int pitch_padding);
  // Presents the primary; `changed` (null: all) is the part that changed.
  void present_if_primary(const Rect* changed = nullptr);
  // A back buffer: its pixels in `rect` (null: anywhere) may now differ from
  // the front's.
  void widen_front_change(const Rect* rect);
  // The surface whose pixels a plain copy into `dst` is compared with as it
  // is made, so that a present converts only what changed on the screen:
  // the primary itself, or the front of a back buffer being copied whole.
  // Null when what is shown is not known to match that surface.
  const Surface* shown_pixels_for(const Rect& dst, const Surface* source) const;
  void write_pixel(uint8_t* p, uint32_t value) const;
  uint32_t read_pixel(const uint8_t* p) const;
  // `rect` (null: anywhere) was written.
  void note(const Rect* rect) {
    written_.add(rect);
    since_copy_.add(rect);
  }
  // The part of `dst` a copy from `source` must compare with `shown`: false
  // when all of it, else `compare` gets rectangles inside `dst`, sorted by
  // their left edges. Outside them both hold the same pixels, as the last
  // compared copy's record shows.
  bool part_to_compare(const Surface* source, const Rect& src, const Rect& dst,
                       const Surface* shown, std::vector<Rect>& compare) const;
  // After a compared copy: this surface and `source` start new records.
  void record_copy(Surface* source, const Rect& src, const Rect& dst);

  Display* display_;
  uint32_t caps_;
  int width_;
  int height_;
  int pitch_;
  PixelFormat format_;
  std::vector<uint8_t> memory_;
  bool locked_ = false;
  bool lock_writes_ = false;
  bool lost_ = false;
  bool whole_present_due_ = true;
  std::optional<std::pair<uint32_t, uint32_t>> color_key_;
  std::shared_ptr<Surface> back_buffer_;  // flip chain: the attached back buffer
  Surface* front_ = nullptr;              // a back buffer's primary, while it lives
  // A back buffer: where its pixels may differ from the front's, when known
  // (a flip then presents only that part).
  Rect front_change_;
  bool front_change_known_ = false;
  Window* clipper_window_ = nullptr;
  WrittenArea written_;
  uint64_t written_mark_ = 0;
  // Where the pixels were written since they last took part in a compared
  // copy, as its source or as its target, and that copy's number. Both
  // travel with the pixels when a flip swaps them.
  WrittenArea since_copy_;
  uint64_t copy_number_ = 0;
  // The last compared copy into this surface: after it this surface held
  // the source's pixels in `dst`, so whichever surface still carries
  // `copy_number` differs from `source` (carrying `source_number`) only
  // where either was written since.
  struct CopyRecord {
    const Surface* source = nullptr;
    uint64_t source_number = 0;
    uint64_t copy_number = 0;
    Rect src, dst;
  };
  CopyRecord last_copy_;
};

class Clipper {
 public:
  uint32_t set_window(uint32_t flags, Window* window);
  Window* window() const { return window_; }

 private:
  Window* window_ = nullptr;
};

// --- the display driver object ---------------------------------------------
class Display {
 public:
  // DirectDrawCreate: DD_OK and a display, or a failure (injectable).
  static uint32_t create(std::unique_ptr<Display>& out);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // DDSCL_NORMAL (windowed) or DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN. The
  // window is the one the primary is presented to.
  uint32_t set_cooperative_level(Window* window, uint32_t flags);
  // Full screen only (DDERR_NOEXCLUSIVEMODE otherwise): the primary then
  // has this size and depth (16 or 32; 8 and 24 reportable; others
  // DDERR_INVALIDMODE). Loses every surface of the display. Leaving
  // exclusive mode restores the desktop's mode (and loses them too).
  uint32_t set_display_mode(int width, int height, int bits_per_pixel);
  uint32_t restore_display_mode();

  // CreateSurface. One primary at a time (DDERR_PRIMARYSURFACEALREADYEXISTS);
  // a primary needs a cooperative level (DDERR_NOCOOPERATIVELEVELSET) and a
  // flip chain full-screen exclusive access (DDERR_NOEXCLUSIVEMODE).
  uint32_t create_surface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out);
  uint32_t create_clipper(uint32_t flags, std::unique_ptr<Clipper>& out);

  // The format of the primary: the display mode's in full screen, else the
  // windowed depth (display_depth() below).
  PixelFormat display_format() const;
  // Where the window's client (0, 0) lies on the primary: always (0, 0).
  Point client_origin() const { return Point{0, 0}; }
  // The primary's size: the display mode's in full screen, else the
  // window's application area.
  void screen_size(int& width, int& height) const;

  // The monitor's refresh rate in Hz as the platform reports it (0 when it
  // reports none, as under SDL's dummy driver).
  uint32_t get_monitor_frequency(uint32_t& hz);
  // The beam's line, from the monotonic clock and the refresh rate;
  // DDERR_UNSUPPORTED when the rate is unknown.
  uint32_t get_scan_line(uint32_t& line);
  // DDWAITVB_BLOCKBEGIN: waits (real time) for the next refresh period to
  // begin; returns at once when the rate is unknown.
  uint32_t wait_for_vertical_blank(uint32_t flags);
  uint32_t flip_to_gdi_surface();

  Window* window() const { return window_; }
  bool full_screen() const { return exclusive_; }
  // Marks every live surface of this display lost (what a mode change by
  // another program does).
  void lose_surfaces();

 private:
  friend class Surface;
  Display() = default;
  void forget(Surface* surface);
  void present(Surface& primary, const Rect* changed);

  Window* window_ = nullptr;
  bool exclusive_ = false;
  int mode_width_ = 0;  // 0: no mode set
  int mode_height_ = 0;
  int mode_depth_ = 0;
  std::vector<Surface*> surfaces_;
  Surface* primary_ = nullptr;
};

// The depth of the windowed primary, like the desktop's depth on Windows:
// the setting when one was made (set_display_depth, else the environment
// variable HALVO_DISPLAY_DEPTH of "16", "15" or "32"; 16-bit frames are
// converted when presented), else the desktop's bits per pixel (32 on the
// SDL back-end)
// (tests set the headless desktop to 8 or 24 for the refusal paths).
// 0 follows the desktop again. Any other value of HALVO_DISPLAY_DEPTH
// (empty included) is reported on standard error, once while it stays the
// same, and the desktop's depth is used as when it is unset.
void set_display_depth(int bits);
int display_depth();

// --- injected failures (tests) ---------------------------------------------
enum class SurfaceCall {
  CreateDisplay,
  SetCooperativeLevel,
  SetDisplayMode,
  CreateSurface,
  CreateClipper,
  GetAttachedSurface,
  Lock,
  Unlock,
  Blt,
  Flip,
  Restore,
  GetMonitorFrequency,
};

// Asked before each call; a result other than DD_OK is returned by the call
// instead of doing it (a Lock then leaves the description untouched; an
// Unlock still gives the lock back). The
// hook may also lose the surface (`surface->lose()`) and return DD_OK or
// DDERR_SURFACELOST. `surface` is the one the call is made on (null for the
// display's own calls).
class SurfaceFaultHook {
 public:
  virtual ~SurfaceFaultHook() = default;
  virtual uint32_t before(SurfaceCall call, Surface* surface) = 0;
};

// The hook for the whole process (null: none). The caller keeps it alive
// while it is set.
void set_surface_fault_hook(SurfaceFaultHook* hook);

// A ready-made hook: rules matched in order, each failing a call a number of
// times after letting some through.
class SurfaceFaults : public SurfaceFaultHook {
 public:
  // Fails `call` (on `only` when given) with `result`, `times` times
  // (-1: always) after `skip` matching calls went through. DDERR_SURFACELOST
  // also marks the surface lost.
  void fail(SurfaceCall call, uint32_t result, int times = -1, int skip = 0,
            const Surface* only = nullptr);
  void clear() { rules_.clear(); }
  // How many times `call` was asked about (matching or not).
  int calls(SurfaceCall call) const;

  uint32_t before(SurfaceCall call, Surface* surface) override;

 private:
  struct Rule {
    SurfaceCall call;
    uint32_t result;
    int times;
    int skip;
    const Surface* only;
  };
  mutable std::mutex mutex_;  // the cursor thread may call in too
  std::vector<Rule> rules_;
  int counts_[16] = {};
};

// Installs a hook for the life of the object.
class ScopedSurfaceFaultHook {
 public:
  explicit ScopedSurfaceFaultHook(SurfaceFaultHook* hook) { set_surface_fault_hook(hook); }
  ~ScopedSurfaceFaultHook() { set_surface_fault_hook(nullptr); }
  ScopedSurfaceFaultHook(const ScopedSurfaceFaultHook&) = delete;
  ScopedSurfaceFaultHook& operator=(const ScopedSurfaceFaultHook&) = delete;
};

}  // namespace platform
