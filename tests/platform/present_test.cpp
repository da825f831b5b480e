// Presenting the primary surface: the frame kept for reading back, the
// conversion of 16-bit formats, presents from another thread waiting for the
// main thread, and SDL's window under its dummy driver showing the frame
// scaled with the aspect kept.
#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/fake_window.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "platform/win_codes.h"
#include "sdl_window_pixels.h"
#include "support/TempDir.h"

namespace {

using namespace platform;
using namespace platform::dd;

// The main thread rests in a wait far longer than the test; another thread
// fills `spot` of the primary, as the cursor thread draws between frames,
// waits (at most 10 s) for the main thread to show it, then posts a message
// that ends the wait. True when the present was shown while the wait went on.
bool PresentIsShownDuringAWait(Window* window, Surface& primary, const Rect& spot) {
  const uint64_t before = shown_count(window);
  std::atomic<bool> shown{false};
  std::thread cursor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(primary.color_fill(&spot, 0xFF0000u), DD_OK);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown_count(window) == before && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shown = shown_count(window) != before;
    window->post_message(win::WM_USER, 0, 0);
  });
  EXPECT_TRUE(wait_message(60'000));
  cursor.join();
  clear_messages();
  return shown;
}

TEST(PixelConversion, DisplayFormatsWidenToEightBitsPerChannel) {
  struct Case {
    PixelFormat format;
    uint32_t value;
    uint32_t xrgb;
  };
  const Case cases[] = {
      {PixelFormat::x8r8g8b8(), 0xFF123456u, 0x123456u},
      {PixelFormat::x8r8g8b8(), 0x00FEDCBAu, 0xFEDCBAu},
      {PixelFormat::r5g6b5(), 0xF800u, 0xFF0000u},
      {PixelFormat::r5g6b5(), 0x07E0u, 0x00FF00u},
      {PixelFormat::r5g6b5(), 0x001Fu, 0x0000FFu},
      {PixelFormat::r5g6b5(), 0x8410u, 0x848284u},
      {PixelFormat::r5g6b5(), 0x0821u, 0x080408u},
      {PixelFormat::r5g6b5(), 0xFFFFu, 0xFFFFFFu},
      {PixelFormat::x1r5g5b5(), 0x7C00u, 0xFF0000u},
      {PixelFormat::x1r5g5b5(), 0x03E0u, 0x00FF00u},
      {PixelFormat::x1r5g5b5(), 0xC210u, 0x848484u},  // the top bit is not colour
      {PixelFormat::r8g8b8(), 0x00ABCDEFu, 0xABCDEFu},
      {PixelFormat::palette8(), 0x7Fu, 0x000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixel_to_xrgb(c.value, c.format), c.xrgb)
        << std::hex << c.value << " in " << c.format.bits_per_pixel << " bits";
  }
}

// A headless window 64 x 48 with a display, a primary and a draw surface.
class HeadlessPresent : public testing::Test {
 protected:
  void SetUp() override {
    set_backend(Backend::Headless);
    open(0);
  }
  void TearDown() override {
    close();
    set_display_depth(0);
    clear_messages();
    set_backend(Backend::Sdl);
  }

  void open(int depth) {
    close();
    set_display_depth(depth);
    WindowConfig config;
    config.width = 64;
    config.height = 48;
    window_ = create_window(config);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(Display::create(display_), DD_OK);
    ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
    SurfaceDesc desc;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
    SurfaceDesc draw;
    draw.width = 64;
    draw.height = 48;
    draw.pitch_padding = 36;
    ASSERT_EQ(display_->create_surface(draw, draw_), DD_OK);
  }
  void close() {
    draw_.reset();
    primary_.reset();
    display_.reset();
    window_.reset();
  }

  void scribble(Surface& s, uint32_t seed) {
    LockedSurface l;
    ASSERT_EQ(s.lock(l), DD_OK);
    std::mt19937 rng(seed);
    const int bpp = l.format.bytes_per_pixel();
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < l.width; ++x) {
        const uint32_t v = rng();
        std::memcpy(static_cast<uint8_t*>(l.bits) + static_cast<size_t>(y) * l.pitch + x * bpp, &v,
                    bpp);
      }
    }
    ASSERT_EQ(s.unlock(), DD_OK);
  }

  void expect_frame_shows(const Surface& s) {
    const PresentedFrame frame = presented_frame(window_.get());
    ASSERT_EQ(frame.width, s.width());
    ASSERT_EQ(frame.height, s.height());
    for (int y = 0; y < s.height(); ++y) {
      for (int x = 0; x < s.width(); ++x) {
        ASSERT_EQ(frame.pixel(x, y), pixel_to_xrgb(s.pixel(x, y), s.format())) << x << "," << y;
      }
    }
  }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Display> display_;
  std::shared_ptr<Surface> primary_;
  std::shared_ptr<Surface> draw_;
};

TEST_F(HeadlessPresent, BlitToPrimaryPresentsTheFrameInEveryDepth) {
  for (int depth : {32, 16, 15}) {
    SCOPED_TRACE(depth);
    open(depth);
    EXPECT_EQ(present_count(window_.get()), 0u);
    EXPECT_EQ(presented_frame(window_.get()).serial, 0u);
    scribble(*draw_, static_cast<uint32_t>(depth));
    ASSERT_EQ(primary_->blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(present_count(window_.get()), 1u);
    expect_frame_shows(*draw_);
    EXPECT_EQ(shown_count(window_.get()), 1u);  // the main thread shows at once

    // A partial blit presents the whole primary again.
    const Rect part{10, 10, 20, 20};
    ASSERT_EQ(draw_->color_fill(nullptr, 0), DD_OK);
    ASSERT_EQ(primary_->blt(&part, draw_.get(), &part, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(present_count(window_.get()), 2u);
    expect_frame_shows(*primary_);
    EXPECT_EQ(presented_frame(window_.get()).pixel(15, 15), 0u);
  }
}

// Small blits (the cursor's) convert only their area; whatever changed the
// primary without a present (a restore, a new primary) is shown whole.
TEST_F(HeadlessPresent, SmallBlitsKeepTheFrameExact) {
  scribble(*draw_, 11);
  ASSERT_EQ(primary_->blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DD_OK);
  SurfaceDesc area;
  area.width = 16;
  area.height = 16;
  std::shared_ptr<Surface> cursor;
  ASSERT_EQ(display_->create_surface(area, cursor), DD_OK);
  scribble(*cursor, 12);
  for (const Rect& r : {Rect{0, 0, 16, 16}, Rect{48, 32, 64, 48}, Rect{20, 5, 36, 21}}) {
    ASSERT_EQ(primary_->blt(&r, cursor.get(), nullptr, DDBLT_WAIT), DD_OK);
    expect_frame_shows(*primary_);
  }
  const Rect dot{30, 30, 31, 31};
  ASSERT_EQ(primary_->color_fill(&dot, 0x00ABCDEF), DD_OK);
  expect_frame_shows(*primary_);

  primary_->lose();
  ASSERT_EQ(primary_->restore(), DD_OK);  // zero now, nothing presented
  ASSERT_EQ(primary_->color_fill(&dot, 0x00123456), DD_OK);
  expect_frame_shows(*primary_);

  // A new primary for the same window starts from its own pixels.
  primary_.reset();
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
  ASSERT_EQ(primary_->color_fill(&dot, 0x00FFFFFF), DD_OK);
  expect_frame_shows(*primary_);
}

// Frames are compared with the last in groups of pixels: a change at either
// end of a group, in a short last group, or at both ends of a row reaches
// the frame, in both depths, in a frame whose width is no whole number of
// groups.
TEST_F(HeadlessPresent, EveryChangedPixelOfARowReachesTheFrame) {
  struct Change {
    int x, y;
  };
  const std::vector<std::vector<Change>> presents = {
      {{0, 0}}, {{15, 1}}, {{16, 1}}, {{17, 2}}, {{31, 3}}, {{32, 3}}, {{36, 4}},
      {{0, 2}, {36, 2}}, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}, {}};
  constexpr int kWidth = 37, kHeight = 5;
  for (const PixelFormat& format : {PixelFormat::x8r8g8b8(), PixelFormat::r5g6b5()}) {
    SCOPED_TRACE(format.bits_per_pixel);
    const int bpp = format.bytes_per_pixel();
    const int pitch = kWidth * bpp + 12;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * kHeight, 0x40);
    uint32_t value = 0x00123456;
    auto pixel = [&](int x, int y) {
      uint32_t v = 0;
      std::memcpy(&v, bits.data() + static_cast<size_t>(y) * pitch + x * bpp, bpp);
      return v;
    };
    for (const auto& changes : presents) {
      for (const Change& c : changes) {
        value = value * 1664525u + 1013904223u;
        std::memcpy(bits.data() + static_cast<size_t>(c.y) * pitch + c.x * bpp, &value, bpp);
      }
      present_pixels(window_.get(), bits.data(), kWidth, kHeight, pitch, format, nullptr);
      const PresentedFrame frame = presented_frame(window_.get());
      ASSERT_EQ(frame.width, kWidth);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          ASSERT_EQ(frame.pixel(x, y), pixel_to_xrgb(pixel(x, y), format)) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(HeadlessPresent, WritesThroughALockPresentOnUnlock) {
  LockedSurface l;
  ASSERT_EQ(primary_->lock(l, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
  ASSERT_EQ(primary_->unlock(), DD_OK);
  EXPECT_EQ(present_count(window_.get()), 0u);

  ASSERT_EQ(primary_->lock(l), DD_OK);
  static_cast<uint32_t*>(l.bits)[3 * l.pitch / 4 + 2] = 0x00C0FFEEu;
  EXPECT_EQ(present_count(window_.get()), 0u);  // nothing while locked
  ASSERT_EQ(primary_->unlock(), DD_OK);
  EXPECT_EQ(present_count(window_.get()), 1u);
  EXPECT_EQ(presented_frame(window_.get()).pixel(2, 3), 0xC0FFEEu);
}

TEST_F(HeadlessPresent, FailedOrLostPresentsShowNothing) {
  ASSERT_EQ(primary_->color_fill(nullptr, 0x445566), DD_OK);
  const PresentedFrame shown = presented_frame(window_.get());
  ASSERT_EQ(shown.serial, 1u);

  const Rect outside{60, 40, 70, 50};
  EXPECT_EQ(primary_->blt(&outside, draw_.get(), nullptr, DDBLT_WAIT), DDERR_INVALIDRECT);
  SurfaceFaults faults;
  ScopedSurfaceFaultHook hook(&faults);
  faults.fail(SurfaceCall::Blt, DDERR_GENERIC, 1);
  EXPECT_EQ(primary_->blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DDERR_GENERIC);
  primary_->lose();
  EXPECT_EQ(primary_->blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(present_count(window_.get()), 1u);
  EXPECT_EQ(presented_frame(window_.get()).pixels, shown.pixels);
}

TEST_F(HeadlessPresent, FlipPresentsTheNewFront) {
  close();
  WindowConfig config;
  config.width = 32;
  config.height = 24;
  config.mode = WindowMode::FullScreen;
  window_ = create_window(config);
  ASSERT_EQ(Display::create(display_), DD_OK);
  ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DD_OK);
  ASSERT_EQ(display_->set_display_mode(32, 24, 16), DD_OK);
  SurfaceDesc desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.back_buffer_count = 1;
  ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
  std::shared_ptr<Surface> back;
  ASSERT_EQ(primary_->get_attached_surface(DDSCAPS_BACKBUFFER, back), DD_OK);
  ASSERT_EQ(back->color_fill(nullptr, 0xF800), DD_OK);
  EXPECT_EQ(present_count(window_.get()), 0u);  // the back buffer is not shown
  ASSERT_EQ(primary_->flip(DDFLIP_WAIT), DD_OK);
  const PresentedFrame frame = presented_frame(window_.get());
  EXPECT_EQ(frame.serial, 1u);
  EXPECT_EQ(frame.width, 32);
  EXPECT_EQ(frame.pixel(31, 23), 0xFF0000u);
}

// Whole frames copied to the screen (to the primary in a window, to the
// back buffer then flipped in full screen) are compared with what is shown
// as they are copied, and only what differs is converted. Whatever else
// writes the screen surfaces in between (the cursor on either, a lock, a
// lost and restored primary) must still reach the frame: after every
// present it shows the primary exactly.
TEST_F(HeadlessPresent, CopiedFramesShowEveryChangeWhateverWritesTheScreenBetween) {
  for (const bool flipped : {false, true}) {
    for (const int depth : {32, 16}) {
      SCOPED_TRACE(testing::Message() << (flipped ? "flipped" : "windowed") << " " << depth);
      close();
      set_display_depth(depth);
      WindowConfig config;
      config.width = 40;
      config.height = 30;
      if (flipped) config.mode = WindowMode::FullScreen;
      window_ = create_window(config);
      ASSERT_EQ(Display::create(display_), DD_OK);
      SurfaceDesc desc;
      desc.caps = DDSCAPS_PRIMARYSURFACE;
      std::shared_ptr<Surface> back;
      if (flipped) {
        ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                  DD_OK);
        ASSERT_EQ(display_->set_display_mode(40, 30, depth), DD_OK);
        desc.caps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        desc.back_buffer_count = 1;
        ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
        ASSERT_EQ(primary_->get_attached_surface(DDSCAPS_BACKBUFFER, back), DD_OK);
      } else {
        ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
      }
      SurfaceDesc plain;
      plain.width = 40;
      plain.height = 30;
      plain.pitch_padding = 8;
      ASSERT_EQ(display_->create_surface(plain, draw_), DD_OK);
      std::shared_ptr<Surface> cursor;
      plain.width = plain.height = 6;
      ASSERT_EQ(display_->create_surface(plain, cursor), DD_OK);
      scribble(*cursor, 99);
      scribble(*draw_, 1);

      std::mt19937 rng(static_cast<uint32_t>(depth) + (flipped ? 7u : 0u));
      auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
      auto spot = [&](int size) {
        const int x = pick(40 - size), y = pick(30 - size);
        return Rect{x, y, x + size, y + size};
      };
      // A frame: the draw surface, a few pixels changed (none, one, at the
      // rows' ends) through a lock that says what it writes or one that
      // does not, or a small fill; then copied whole to the screen, which
      // must hold the draw surface's pixels after it.
      Surface& target = flipped ? *back : *primary_;
      auto frame = [&] {
        if (pick(3) == 0) {
          const Rect r = spot(1 + pick(4));
          ASSERT_EQ(draw_->color_fill(&r, rng()), DD_OK);
        } else {
          const bool noting = pick(3) != 0;
          LockedSurface l;
          ASSERT_EQ(draw_->lock(l, DDLOCK_WAIT | (noting ? DDLOCK_NOTEWRITES : 0)), DD_OK);
          const int changes = pick(4);
          const int bpp = l.format.bytes_per_pixel();
          for (int i = 0; i < changes; ++i) {
            const int x = pick(3) == 0 ? 39 * pick(2) : pick(40);
            const int y = pick(30);
            const uint32_t v = rng();
            std::memcpy(static_cast<uint8_t*>(l.bits) + static_cast<size_t>(y) * l.pitch + x * bpp,
                        &v, bpp);
            const Rect written{x, y, x + 1, y + 1};
            if (noting) draw_->note_written(&written);
          }
          ASSERT_EQ(draw_->unlock(), DD_OK);
        }
        ASSERT_EQ(target.blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DD_OK);
        for (int y = 0; y < 30; ++y) {
          for (int x = 0; x < 40; ++x) ASSERT_EQ(target.pixel(x, y), draw_->pixel(x, y)) << x << "," << y;
        }
      };
      for (int step = 0; step < 300; ++step) {
        frame();
        // What may write the screen between the copy and the flip.
        switch (pick(6)) {
          case 0: {  // the cursor, drawn on the frame
            const Rect r = spot(6);
            ASSERT_EQ(target.blt(&r, cursor.get(), nullptr, DDBLT_WAIT), DD_OK);
            break;
          }
          case 1: {  // the cursor thread, on the front
            const Rect r = spot(3);
            ASSERT_EQ(primary_->color_fill(&r, rng()), DD_OK);
            break;
          }
          case 2: {  // a write through a lock
            LockedSurface l;
            ASSERT_EQ(target.lock(l), DD_OK);
            static_cast<uint8_t*>(l.bits)[static_cast<size_t>(pick(30)) * l.pitch + pick(40)] ^=
                0x5A;
            ASSERT_EQ(target.unlock(), DD_OK);
            break;
          }
          case 3:  // the screen lost and given back (zeros)
            if (pick(10) == 0) {
              primary_->lose();
              if (flipped) back->lose();
              ASSERT_EQ(primary_->restore(), DD_OK);
              frame();
            }
            break;
          default:
            break;
        }
        if (flipped) {
          ASSERT_EQ(primary_->flip(DDFLIP_WAIT), DD_OK);
        }
        ASSERT_NO_FATAL_FAILURE(expect_frame_shows(*primary_)) << "step " << step;
      }
    }
  }
}

// The cursor thread draws on the primary between frames; only the main
// thread may hand the frame to SDL, at its next look at the queue.
TEST_F(HeadlessPresent, PresentFromAnotherThreadWaitsForTheMainThread) {
  ASSERT_TRUE(is_presenting_thread());
  scribble(*draw_, 7);
  std::thread cursor([&] {
    EXPECT_FALSE(is_presenting_thread());
    EXPECT_EQ(primary_->blt(nullptr, draw_.get(), nullptr, DDBLT_WAIT), DD_OK);
    pump_presents();  // does nothing off the main thread
  });
  cursor.join();
  EXPECT_EQ(present_count(window_.get()), 1u);
  EXPECT_EQ(shown_count(window_.get()), 0u);
  expect_frame_shows(*draw_);  // the frame is the one asked for

  Message m;
  peek_message(m);
  EXPECT_EQ(shown_count(window_.get()), 1u);
  peek_message(m);
  EXPECT_EQ(shown_count(window_.get()), 1u);  // shown once
}

// While a scene loads the loop rests up to a quarter of a second at a time:
// the cursor's presents are shown during the rest, not after it.
TEST_F(HeadlessPresent, APresentFromAnotherThreadIsShownDuringTheMainThreadsWait) {
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  EXPECT_TRUE(PresentIsShownDuringAWait(window_.get(), *primary_, Rect{10, 10, 14, 14}));
  EXPECT_EQ(presented_frame(window_.get()).pixel(11, 11), 0xFF0000u);
}

TEST_F(HeadlessPresent, LastFrameOutlivesItsWindow) {
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0A0B0C), DD_OK);
  close();
  const PresentedFrame last = last_presented_frame();
  ASSERT_EQ(last.width, 64);
  EXPECT_EQ(last.pixel(63, 47), 0x0A0B0Cu);
}

// The display and its primary may outlive the window (a mode switch makes
// a new window before the display is initialised again); the cursor thread
// may still draw on the old primary meanwhile.
TEST_F(HeadlessPresent, NoPresentToAWindowThatIsGone) {
  window_.reset();
  // Earlier tests in the same process may have left a last frame: it must not change.
  const PresentedFrame before = last_presented_frame();
  std::thread cursor([&] { EXPECT_EQ(primary_->color_fill(nullptr, 0x123456), DD_OK); });
  cursor.join();
  EXPECT_EQ(primary_->color_fill(nullptr, 0x654321), DD_OK);
  Message m;
  peek_message(m);  // nothing queued to show through a dangling window
  const PresentedFrame after = last_presented_frame();
  EXPECT_EQ(after.serial, before.serial);
  EXPECT_EQ(after.pixels, before.pixels);
}

TEST_F(HeadlessPresent, BadPresentArgumentsAreIgnored) {
  uint32_t pixels[4] = {};
  present_pixels(nullptr, pixels, 2, 2, 8, PixelFormat::x8r8g8b8());
  present_pixels(window_.get(), nullptr, 2, 2, 8, PixelFormat::x8r8g8b8());
  present_pixels(window_.get(), pixels, -2, 2, 8, PixelFormat::x8r8g8b8());
  present_pixels(window_.get(), pixels, 2, 2, 4, PixelFormat::x8r8g8b8());  // pitch too short
  EXPECT_EQ(present_count(window_.get()), 0u);
}

// --- SDL's window under the dummy driver --------------------------------------

class SdlPresent : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    set_backend(Backend::Sdl);
  }
  void TearDown() override {
    primary_.reset();
    display_.reset();
    window_.reset();
    set_display_depth(0);
    clear_messages();
    set_wait_look_period_ms(0);
  }
  void open(int depth) {
    set_display_depth(depth);
    WindowConfig config;
    config.title = "present test";
    config.width = 64;
    config.height = 48;
    window_ = create_window(config);
    ASSERT_NE(window_, nullptr) << last_error_text();
    ASSERT_EQ(dynamic_cast<FakeWindow*>(window_.get()), nullptr);
    for (Uint32 id = 1; id < 1000 && !sdl_; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), "present test") == 0) sdl_ = w;
    }
    ASSERT_NE(sdl_, nullptr);
    ASSERT_EQ(Display::create(display_), DD_OK);
    ASSERT_EQ(display_->set_cooperative_level(window_.get(), DDSCL_NORMAL), DD_OK);
    SurfaceDesc desc;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(display_->create_surface(desc, primary_), DD_OK);
  }
  // A blue frame shown four times its size, with bars of 32 above and below.
  void open_scaled_blue() {
    ASSERT_NO_FATAL_FAILURE(open(32));
    SDL_SetWindowSize(sdl_, 256, 256);
    drain();
    ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  }
  // What the window shows at a window pixel.
  uint32_t shown(int x, int y) { return test_support::SdlWindowPixel(sdl_, x, y); }
  // Paints a window pixel behind the presenter's back: it stays until the
  // presenter draws that pixel again.
  void mark(int x, int y, uint32_t xrgb) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_);
    ASSERT_NE(surface, nullptr);
    const SDL_Rect r{x, y, 1, 1};
    SDL_FillRect(surface, &r,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(xrgb >> 16),
                            static_cast<Uint8>(xrgb >> 8), static_cast<Uint8>(xrgb)));
  }
  void window_event(Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl_);
    e.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void drain() {
    Message m;
    while (peek_message(m)) {
    }
  }

  std::unique_ptr<Window> window_;
  SDL_Window* sdl_ = nullptr;
  std::unique_ptr<Display> display_;
  std::shared_ptr<Surface> primary_;
};

TEST_F(SdlPresent, DummyDriverReportsNoRefreshRate) {
  open(0);
  EXPECT_EQ(reported_refresh_rate(), 0u);
  uint32_t hz = 99;
  ASSERT_EQ(display_->get_monitor_frequency(hz), DD_OK);
  EXPECT_EQ(hz, 0u);
}

TEST_F(SdlPresent, FrameIsScaledIntoTheWindowWithItsAspectKept) {
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    TearDown();
    SetUp();
    sdl_ = nullptr;
    open(depth);
    // 64 x 48 shown in 256 x 256: four times, with bars of 32 above and below.
    SDL_SetWindowSize(sdl_, 256, 256);
    drain();
    ASSERT_EQ(window_->window_size(), (Point{256, 256}));
    LockedSurface l;
    ASSERT_EQ(primary_->lock(l), DD_OK);
    const int bpp = l.format.bytes_per_pixel();
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        // A checker of two colours exact in both depths, with a marked corner.
        uint32_t v = ((x / 8 + y / 8) % 2) ? (depth == 16 ? 0xF800u : 0xFF0000u)
                                           : (depth == 16 ? 0x001Fu : 0x0000FFu);
        if (x == 63 && y == 47) v = depth == 16 ? 0x07E0u : 0x00FF00u;
        std::memcpy(static_cast<uint8_t*>(l.bits) + y * l.pitch + x * bpp, &v, bpp);
      }
    }
    ASSERT_EQ(primary_->unlock(), DD_OK);
    EXPECT_EQ(shown_count(window_.get()), 1u);
    EXPECT_EQ(shown(128, 10), 0x000000u);   // bar above
    EXPECT_EQ(shown(128, 250), 0x000000u);  // bar below
    EXPECT_EQ(shown(1, 33), 0x0000FFu);     // client (0, 0)
    EXPECT_EQ(shown(33, 33), 0xFF0000u);    // client (8, 0)
    EXPECT_EQ(shown(33, 65), 0x0000FFu);    // client (8, 8)
    EXPECT_EQ(shown(254, 222), 0x00FF00u);  // client (63, 47)
    EXPECT_EQ(shown(250, 222), 0x0000FFu);  // client (62, 47)
  }
}

TEST_F(SdlPresent, PresentFromAnotherThreadReachesTheWindowAtTheNextPump) {
  open(0);
  std::thread cursor([&] { EXPECT_EQ(primary_->color_fill(nullptr, 0x00FF00u), DD_OK); });
  cursor.join();
  EXPECT_EQ(present_count(window_.get()), 1u);
  EXPECT_EQ(shown_count(window_.get()), 0u);
  drain();
  EXPECT_EQ(shown_count(window_.get()), 1u);
  EXPECT_EQ(shown(10, 10), 0x00FF00u);
}

// Presents that change a small part show the whole frame as it now is: two
// presents made off the main thread before one shows them, then a window
// scaled, then one that changes nothing.
TEST_F(SdlPresent, PartlyChangedFramesShowEveryChange) {
  open(32);
  const Rect a{4, 4, 10, 9}, b{50, 30, 60, 44}, c{20, 20, 24, 22};
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  std::thread cursor([&] {
    EXPECT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
    EXPECT_EQ(primary_->color_fill(&b, 0x00FF00u), DD_OK);
  });
  cursor.join();
  drain();
  auto expected = [&](int x, int y) {
    const auto in = [&](const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    return in(c) ? 0xFFFFFFu : in(b) ? 0x00FF00u : in(a) ? 0xFF0000u : 0x0000FFu;
  };
  auto check = [&](int scale, int top, bool with_c) {
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint32_t want = (!with_c && x >= c.left && x < c.right && y >= c.top && y < c.bottom)
                                  ? 0x0000FFu
                                  : expected(x, y);
        ASSERT_EQ(shown(x * scale + scale / 2, top + y * scale + scale / 2), want)
            << "client (" << x << ", " << y << ") scaled " << scale;
      }
    }
  };
  check(1, 0, false);
  SDL_SetWindowSize(sdl_, 256, 256);
  drain();
  ASSERT_EQ(primary_->color_fill(&c, 0xFFFFFFu), DD_OK);
  drain();
  check(4, 32, true);
  ASSERT_EQ(primary_->color_fill(&c, 0xFFFFFFu), DD_OK);
  drain();
  check(4, 32, true);
}

// A present draws into the window only what changed, also when the picture
// is scaled, and nothing when nothing did; a window that lost its picture
// is drawn whole at the next present. Marks painted straight into the
// window show what was drawn over.
TEST_F(SdlPresent, OnlyWhatChangedIsDrawnIntoTheWindow) {
  ASSERT_NO_FATAL_FAILURE(open_scaled_blue());
  ASSERT_EQ(shown(1, 33), 0x0000FFu);
  const uint32_t kMark = 0x123456u;
  mark(41, 73, kMark);    // client (10, 10)
  mark(128, 10, kMark);   // on the bar above
  mark(200, 200, kMark);  // client (50, 42)

  // Client (4, 4) to (10, 9): window (16, 48) to (40, 68).
  const Rect a{4, 4, 10, 9};
  ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  drain();
  EXPECT_EQ(shown(16, 48), 0xFF0000u);
  EXPECT_EQ(shown(39, 67), 0xFF0000u);
  EXPECT_EQ(shown(15, 48), 0x0000FFu);
  EXPECT_EQ(shown(40, 68), 0x0000FFu);
  EXPECT_EQ(shown(41, 73), kMark);
  EXPECT_EQ(shown(128, 10), kMark);
  EXPECT_EQ(shown(200, 200), kMark);

  // The same fill again changes nothing.
  ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  drain();
  EXPECT_EQ(shown(41, 73), kMark);

  // Damaged: drawn whole at the next present, even one that changes nothing.
  window_event(SDL_WINDOWEVENT_EXPOSED);
  drain();
  ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  drain();
  EXPECT_EQ(shown(41, 73), 0x0000FFu);
  EXPECT_EQ(shown(128, 10), 0x000000u);
  EXPECT_EQ(shown(200, 200), 0x0000FFu);
  EXPECT_EQ(shown(16, 48), 0xFF0000u);
}

// A present that finds the window between sizes (its surface not of the
// window's size yet) draws nothing; the next present draws the whole frame,
// the change it missed too.
TEST_F(SdlPresent, AChangeMissedBetweenSizesIsDrawnByTheNextPresent) {
  ASSERT_NO_FATAL_FAILURE(open_scaled_blue());
  ASSERT_EQ(shown(17, 49), 0x0000FFu);
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_);
  ASSERT_NE(surface, nullptr);
  // Client (4, 4) to (10, 9): window (16, 48) to (40, 68).
  const Rect a{4, 4, 10, 9}, b{40, 30, 44, 34};
  {
    // The window's surface a row high for a moment, as while the window
    // system resizes the window: the picture has no room in it.
    struct Shortened {
      SDL_Surface* s;
      int h;
      ~Shortened() { s->h = h; }
    } shortened{surface, surface->h};
    surface->h = 1;
    ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  }
  EXPECT_EQ(shown(17, 49), 0x0000FFu);
  ASSERT_EQ(primary_->color_fill(&b, 0x00FF00u), DD_OK);
  EXPECT_EQ(shown(161, 153), 0x00FF00u);  // client (40, 30)
  EXPECT_EQ(shown(16, 48), 0xFF0000u);
  EXPECT_EQ(shown(39, 67), 0xFF0000u);
}

// What reaches the window system: SDL's dummy driver saves the window's
// picture at each update when asked, into the current folder. A present
// that changes nothing updates nothing.
TEST_F(SdlPresent, APresentThatChangesNothingUpdatesNothing) {
  test_support::ScopedCurrentFolder folder;
  struct SaveFrames {
    SaveFrames() { setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1); }
    ~SaveFrames() { unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES"); }
  };
  std::optional<SaveFrames> saving{std::in_place};
  const auto updates = [&] {
    return std::distance(std::filesystem::directory_iterator(folder.dir().path()),
                         std::filesystem::directory_iterator{});
  };
  open(32);
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  const auto first = updates();
  EXPECT_GE(first, 1);
  const Rect a{4, 4, 10, 9};
  ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  const auto second = updates();
  EXPECT_GT(second, first);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  ASSERT_EQ(primary_->color_fill(&a, 0xFF0000u), DD_OK);
  saving.reset();
  EXPECT_EQ(updates(), second + 2);
  EXPECT_EQ(shown(5, 5), 0xFF0000u);
}

// The wait of the dummy driver looks at SDL's queue only now and then: with
// the look period far beyond the wait, only the present's own wake shows it.
TEST_F(SdlPresent, APresentFromAnotherThreadIsShownDuringTheMainThreadsWait) {
  open(32);
  ASSERT_EQ(primary_->color_fill(nullptr, 0x0000FFu), DD_OK);
  drain();
  set_wait_look_period_ms(3'600'000);
  EXPECT_TRUE(PresentIsShownDuringAWait(window_.get(), *primary_, Rect{10, 10, 14, 14}));
  EXPECT_EQ(shown(11, 11), 0xFF0000u);
  EXPECT_EQ(shown(20, 20), 0x0000FFu);
}

}  // namespace
