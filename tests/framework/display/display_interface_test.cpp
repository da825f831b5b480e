// The 2D display over headless windows: the native format and its tables,
// the result codes and texts of failed calls, presenting the draw surface by
// blit or flip, the in-redraw flag, and the save-under cursor that the cursor
// thread moves between frames without leaving a trace.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/device3d/D3DInterface.h"
#include "framework/display/CursorDrawer.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using Kovra::DDInterface;
using platform::PixelFormat;
using platform::SurfaceCall;

// The window and the draw surface both take this size, so a presented frame can be compared with
// the surface pixel for pixel, without scaling.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// ---- the native format --------------------------------------------------------

struct FormatTables {
  PixelFormat format;
  uint32_t shifts[3];
  uint32_t bits[3];
  // Expected entries of the red table, already shifted into place. The table scales by the
  // channel's top value and truncates instead of taking the top bits: for five bits, 128 * 31 /
  // 255 gives 15, so 5-6-5 expects 15 << 11 = 0x7800, where 128 >> 3 would give 16 and 0x8000.
  uint32_t red255;
  uint32_t red128;
};

TEST(NativeFormat, ShiftsBitCountsAndTablesFollowTheMasks) {
  const FormatTables cases[] = {
      {PixelFormat::r5g6b5(), {11, 5, 0}, {5, 6, 5}, 0xF800, 0x7800},
      {PixelFormat::x1r5g5b5(), {10, 5, 0}, {5, 5, 5}, 0x7C00, 0x3C00},
      {PixelFormat::x8r8g8b8(), {16, 8, 0}, {8, 8, 8}, 0xFF0000, 0x800000},
  };
  for (const FormatTables& c : cases) {
    DDInterface display(nullptr);
    display.InitOffscreen(c.format);
    const uint32_t shifts[3] = {display.redShift, display.greenShift, display.blueShift};
    const uint32_t bits[3] = {display.redBits, display.greenBits, display.blueBits};
    const int* clamps[3] = {display.redClampTable.get(), display.greenClampTable.get(),
                            display.blueClampTable.get()};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(shifts[k], c.shifts[k]) << c.format.bits_per_pixel << " channel " << k;
      EXPECT_EQ(bits[k], c.bits[k]) << c.format.bits_per_pixel << " channel " << k;
      // 2 x (2^n - 1) + 1 entries saturating at 2^n - 1.
      const int top = (1 << c.bits[k]) - 1;
      // Two channel values of at most top add up to at most 2 * top, so their sum can index the
      // table directly. With five bits, indices 0 to 31 return themselves and 32 to 62 return 31.
      for (int i = 0; i <= 2 * top; ++i) ASSERT_EQ(clamps[k][i], std::min(i, top)) << k << " " << i;
    }
    EXPECT_EQ(display.redChannelTable[255], c.red255);
    EXPECT_EQ(display.redChannelTable[128], c.red128);
    EXPECT_EQ(display.redChannelTable[0], 0u);
    // The three formats all place red above green above blue, so the flag has to be true after
    // every pass.
    EXPECT_TRUE(Kovra::gStandardChannelOrder);
  }
}

// ---- a display on a headless window ------------------------------------------------

class DisplayFixture {
 public:
  // Prepares the window and the display's settings but leaves Init to the test, so a test can
  // first install faults, switch on 3D or set an error text. The depth goes both to the platform,
  // as the desktop's depth, and to the display, as the wanted one.
  explicit DisplayFixture(bool fullScreen, int depth = 32) {
    platform::set_backend(platform::Backend::Headless);
    platform::set_display_depth(depth);
    platform::WindowConfig config;
    config.title = "display";
    config.width = kWidth;
    config.height = kHeight;
    config.mode = fullScreen ? platform::WindowMode::FullScreen : platform::WindowMode::Windowed;
    window = platform::create_window(config);
    display.drawWidth = kWidth;
    display.drawHeight = kHeight;
    display.colourDepth = static_cast<uint32_t>(depth);
    display.cursorAreaWidth = 16;
    display.cursorAreaHeight = 16;
  }
  // The depth is a platform-wide setting that outlives the fixture, so it is put back for the
  // tests that follow.
  ~DisplayFixture() { platform::set_display_depth(0); }

  // Pending presents are pumped before the frame is read; otherwise the result could still be the
  // frame from before the last Redraw or cursor move.
  platform::PresentedFrame Frame() {
    platform::pump_presents();
    return platform::presented_frame(window.get());
  }

  // Declared before the display so that it is destroyed after it: the display was initialised on
  // this window and must go first.
  std::unique_ptr<platform::Window> window;
  DDInterface display{nullptr};
};

TEST(DisplayInit, WindowedDisplayMakesPrimaryDrawSurfaceAndCursorAreas) {
  for (int depth : {32, 16}) {
    DisplayFixture f(false, depth);
    // The second argument of Init is true for a windowed display, which is why the tests that run
    // in both modes pass the negated full-screen flag.
    ASSERT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_OK) << f.display.errorText;
    EXPECT_TRUE(f.display.initialised);
    EXPECT_EQ(f.display.bitsPerPixel, static_cast<uint32_t>(depth));
    ASSERT_NE(f.display.primarySurface, nullptr);
    ASSERT_NE(f.display.drawSurface, nullptr);
    // A windowed display presents by blit, so it has no back buffer; the full-screen one gets its
    // back buffer from the flip chain.
    EXPECT_EQ(f.display.backBuffer, nullptr);
    EXPECT_EQ(f.display.drawSurface->width(), kWidth);
    ASSERT_NE(f.display.oldCursorAreaImage, nullptr);
    EXPECT_EQ(f.display.oldCursorAreaImage->GetWidth(), 16);
    Kovra::DDImage* screen = f.display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    // The screen image shares the draw surface instead of copying it, so whatever is drawn through
    // the image is in the next presented frame.
    EXPECT_EQ(screen->surface, f.display.drawSurface);
    // Both flags must be off: an image with transparency draws into its memory bits and drops its
    // surface, and the drawing would then miss the draw surface.
    EXPECT_FALSE(screen->HasTrans);
    EXPECT_FALSE(screen->HasAlpha);
    EXPECT_EQ(f.display.presentationRect, Kovra::Rect(0, 0, kWidth, kHeight));
  }
}

TEST(DisplayInit, FullScreenMakesAFlipChain) {
  DisplayFixture f(true);
  ASSERT_EQ(f.display.Init(f.window.get(), false), DDInterface::RESULT_OK) << f.display.errorText;
  EXPECT_NE(f.display.backBuffer, nullptr);
}

TEST(DisplayInit, RefreshRateOutsideSixtyToHundredIsHeldToIt) {
  // Pairs of reported and used rates. A reported 0 is raised to 60 like any other low value, and
  // 75 lies inside the range and passes through.
  const std::pair<int, uint32_t> cases[] = {{59, 60}, {0, 60}, {120, 100}, {75, 75}};
  for (const auto& [reported, used] : cases) {
    platform::DesktopInfo desktop;
    desktop.refresh_rate = reported;
    platform::set_headless_desktop(&desktop);
    DisplayFixture f(false);
    ASSERT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_OK);
    EXPECT_EQ(f.display.refreshRate, used) << reported;
    // Integer division: 60 Hz gives 16 ms, 75 Hz gives 13 and 100 Hz gives 10.
    EXPECT_EQ(f.display.msPerRefresh, 1000 / used);
    platform::set_headless_desktop(nullptr);
  }
}

// A refused depth is told by the result code alone. No surface call has failed, so the text of an
// earlier error stays, and Redraw returns false because the display never became initialised.
TEST(DisplayInit, EightAndTwentyFourBitDesktopsAreRefusedWithoutTouchingTheErrorText) {
  for (int depth : {8, 24}) {
    DisplayFixture f(false, depth);
    f.display.errorText = "earlier";
    EXPECT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_INVALID_COLORDEPTH)
        << depth;
    EXPECT_EQ(f.display.errorText, "earlier");
    EXPECT_FALSE(f.display.initialised);
    EXPECT_FALSE(f.display.Redraw());
  }
}

struct FailureCase {
  bool fullScreen;
  SurfaceCall call;
  // How many calls of this kind succeed before the one that fails. It picks one surface out of
  // several: in a window, CreateSurface makes the primary (0), the draw surface (1), then the old
  // (2) and new (3) cursor areas.
  int skip;
  int result;
  const char* text;
};

TEST(DisplayInit, FailedCallsGiveTheirResultCodeAndName) {
  // The skip counts depend on the order in which Init creates its surfaces, so an added or moved
  // CreateSurface call changes which text a row gets. In full screen the draw surface is call 1,
  // because the back buffer is fetched with GetAttachedSurface and does not count.
  const FailureCase cases[] = {
      {false, SurfaceCall::CreateDisplay, 0, DDInterface::RESULT_DD_CREATE_FAIL,
       "DirectDrawCreate: "},
      {false, SurfaceCall::CreateSurface, 0, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface Windowed Primary: "},
      {false, SurfaceCall::CreateSurface, 1, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface Windowed DrawSurface: "},
      {false, SurfaceCall::CreateClipper, 0, DDInterface::RESULT_FAIL, "CreateClipper Windowed: "},
      {false, SurfaceCall::CreateSurface, 2, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface OldCursorArea: "},
      {false, SurfaceCall::CreateSurface, 3, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface NewCursorArea: "},
      {true, SurfaceCall::SetCooperativeLevel, 0, DDInterface::RESULT_EXCLUSIVE_FAIL,
       "SetCooperativeLevel FullScreen: "},
      {true, SurfaceCall::SetDisplayMode, 0, DDInterface::RESULT_DISPCHANGE_FAIL,
       "SetDisplayMode FullScreen: "},
      {true, SurfaceCall::CreateSurface, 0, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface FullScreen Primary: "},
      {true, SurfaceCall::GetAttachedSurface, 0, DDInterface::RESULT_SURFACE_FAIL,
       "GetAttachedSurface: "},
      {true, SurfaceCall::CreateSurface, 1, DDInterface::RESULT_SURFACE_FAIL,
       "CreateSurface FullScreen DrawSurface: "},
      {true, SurfaceCall::CreateClipper, 0, DDInterface::RESULT_FAIL, "CreateClipper FullScreen: "},
  };
  for (const FailureCase& c : cases) {
    DisplayFixture f(c.fullScreen);
    platform::SurfaceFaults faults;
    platform::ScopedSurfaceFaultHook hook(&faults);
    // Fails exactly one call, after letting c.skip calls of the same kind through. The error is
    // the same in every row, so the rows differ in the call and the text prefix.
    faults.fail(c.call, platform::dd::DDERR_OUTOFVIDEOMEMORY, 1, c.skip);
    EXPECT_EQ(f.display.Init(f.window.get(), !c.fullScreen), c.result) << c.text;
    EXPECT_EQ(f.display.errorText, std::string(c.text) + "DDERR_OUTOFVIDEOMEMORY");
    EXPECT_FALSE(f.display.initialised);
    // The next Init releases what the failed one made and succeeds.
    faults.clear();
    // Runs on the same display object, so anything left over from the half-finished attempt would
    // get in the way here.
    EXPECT_EQ(f.display.Init(f.window.get(), !c.fullScreen), DDInterface::RESULT_OK) << c.text;
  }
}

// ---- presenting ------------------------------------------------------------------

// Writes a pattern straight into a surface; every value is one the format holds.
void FillPattern(platform::Surface& surface, uint32_t seed) {
  platform::LockedSurface locked;
  ASSERT_EQ(surface.lock(locked), platform::dd::DD_OK);
  std::mt19937 rng(seed);
  for (int y = 0; y < locked.height; ++y) {
    for (int x = 0; x < locked.width; ++x) {
      // Rows are stepped by the pitch, which may be larger than the width times the pixel size.
      uint8_t* p = static_cast<uint8_t*>(locked.bits) + y * locked.pitch;
      const uint32_t v = rng();
      if (locked.format.bits_per_pixel == 16) {
        const uint16_t v16 = static_cast<uint16_t>(v);
        std::memcpy(p + x * 2, &v16, 2);
      } else {
        // Clears the unused top byte. In 16 bits every value is a valid colour, so that branch
        // needs no mask.
        const uint32_t v32 = v & 0xFFFFFF;
        std::memcpy(p + x * 4, &v32, 4);
      }
    }
  }
  surface.unlock();
}

// What the window shows for the surface's pixels.
std::vector<uint32_t> Shown(const platform::Surface& surface) {
  std::vector<uint32_t> out;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x)
      out.push_back(platform::pixel_to_xrgb(surface.pixel(x, y), surface.format()));
  return out;
}

// Checks the size first, because the loop indexes both arrays by kWidth * kHeight. It stops at the
// first wrong pixel and names its position, which avoids thousands of messages for one bad frame.
void ExpectFrame(const platform::PresentedFrame& frame, const std::vector<uint32_t>& expected,
                 const std::string& what) {
  ASSERT_EQ(frame.width, kWidth) << what;
  ASSERT_EQ(frame.height, kHeight) << what;
  for (int i = 0; i < kWidth * kHeight; ++i)
    ASSERT_EQ(frame.pixels[i], expected[i]) << what << " at " << i % kWidth << "," << i / kWidth;
}

struct ModeCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and consist of
  // letters and digits.
  const char* name;
  bool fullScreen;
  int depth;
};

// Lets the test framework print the case by name instead of dumping the bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class PresentTest : public ::testing::TestWithParam<ModeCase> {};

const ModeCase kModes[] = {
    {"Windowed32", false, 32},
    {"Windowed16", false, 16},
    {"FullScreen32", true, 32},
    {"FullScreen16", true, 16},
};

INSTANTIATE_TEST_SUITE_P(Modes, PresentTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PresentTest, RedrawPresentsTheDrawSurface) {
  DisplayFixture f(GetParam().fullScreen, GetParam().depth);
  EXPECT_FALSE(f.display.Redraw()) << "nothing before Init";
  ASSERT_EQ(f.display.Init(f.window.get(), !GetParam().fullScreen), DDInterface::RESULT_OK);
  Kovra::DDImage* screen = f.display.GetScreenImage();
  FillPattern(*f.display.drawSurface, 1);
  // Drawing through the screen image lands in the frame too.
  screen->FillRect(Kovra::Rect(3, 4, 10, 5), Kovra::Color(255, 0, 255, 255), 0);
  // Taken after the rectangle is drawn and before Redraw, so the expected frame contains the
  // rectangle and does not depend on what Redraw does.
  const std::vector<uint32_t> expected = Shown(*f.display.drawSurface);
  ASSERT_TRUE(f.display.Redraw());
  EXPECT_FALSE(f.display.inRedraw);
  ExpectFrame(f.Frame(), expected, "first frame");

  FillPattern(*f.display.drawSurface, 2);
  // A second, different pattern catches a frame that still shows pixels of the one before, which
  // matters most where two buffers are flipped.
  ASSERT_TRUE(f.display.Redraw());
  ExpectFrame(f.Frame(), Shown(*f.display.drawSurface), "second frame");
}

TEST_P(PresentTest, FailedPresentIsReportedWithItsName) {
  DisplayFixture f(GetParam().fullScreen, GetParam().depth);
  ASSERT_EQ(f.display.Init(f.window.get(), !GetParam().fullScreen), DDInterface::RESULT_OK);
  platform::SurfaceFaults faults;
  platform::ScopedSurfaceFaultHook hook(&faults);
  // The two modes present through different calls: full screen ends in a flip, a window in a blit.
  const SurfaceCall call = GetParam().fullScreen ? SurfaceCall::Flip : SurfaceCall::Blt;
  faults.fail(call, platform::dd::DDERR_SURFACELOST);
  EXPECT_FALSE(f.display.Redraw());
  // The flag has to be cleared on the failing path as well, since a flag left set would keep the
  // cursor from being drawn between frames.
  EXPECT_FALSE(f.display.inRedraw);
  EXPECT_EQ(f.display.errorText,
            std::string(GetParam().fullScreen ? "Redraw FullScreen Flip: " : "Redraw Windowed: ") +
                "DDERR_SURFACELOST");
}

// ---- the software cursor -----------------------------------------------------------

// A solid block around the hot spot.
class BlockDrawer : public Kovra::BaseCursorDrawer {
 public:
  // Covers x - 3 to x + 2 and y - 3 to y + 2. WithBlock repeats these bounds, so the two must
  // change together, and the block has to fit in the fixture's 16 by 16 cursor area.
  void Draw(Kovra::Graphics& g, int x, int y) override {
    g.SetColor(Kovra::Color(255, 0, 255, 255));
    g.FillRect(x - 3, y - 3, 6, 6);
  }
};

// The frame with the block drawn at (x, y) over the surface's pattern.
std::vector<uint32_t> WithBlock(std::vector<uint32_t> frame, int x, int y,
                                const PixelFormat& format) {
  // These are the values a fill leaves in the surface, not the ideal colour: on 32-bit pixels a
  // channel of 255 is written as 254, hence FE00FE. In 5-6-5, full red and blue give 0xF81F.
  const uint32_t magenta = format.bits_per_pixel == 16 ? 0xF81Fu : 0xFE00FEu;
  for (int py = y - 3; py < y + 3; ++py)
    for (int px = x - 3; px < x + 3; ++px)
      if (px >= 0 && py >= 0 && px < kWidth && py < kHeight)
        frame[py * kWidth + px] = platform::pixel_to_xrgb(magenta, format);
  return frame;
}

TEST_P(PresentTest, RandomCursorMovesBetweenFramesLeaveNoTrace) {
  DisplayFixture f(GetParam().fullScreen, GetParam().depth);
  ASSERT_EQ(f.display.Init(f.window.get(), !GetParam().fullScreen), DDInterface::RESULT_OK);
  FillPattern(*f.display.drawSurface, 3);
  const std::vector<uint32_t> pattern = Shown(*f.display.drawSurface);
  const PixelFormat format = f.display.drawSurface->format();
  ASSERT_TRUE(f.display.InstallCursorDrawer(std::make_shared<BlockDrawer>()));

  // Sets the wanted position directly instead of calling SetCursorPosition, so the cursor in the
  // first frame can only have been drawn by Redraw.
  f.display.wantedCursorX = 20;
  f.display.wantedCursorY = 20;
  ASSERT_TRUE(f.display.Redraw());
  ExpectFrame(f.Frame(), WithBlock(pattern, 20, 20, format), "frame with the cursor");
  // The cursor went to the window, not into the frame being drawn.
  EXPECT_EQ(Shown(*f.display.drawSurface), pattern);

  // The cursor thread moves it: small steps, jumps, edges and beyond.
  int lastX = 20, lastY = 20;
  // No Redraw runs during the 300 moves, so each step must itself restore the saved pixels and
  // save the new ones. A mistake in any step leaves stray pixels that the final comparison finds.
  std::thread cursorThread([&] {
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
      if (i % 3 == 0) {
        // A step of -4 to 4 pixels, so the old and new cursor areas overlap: the new area must be
        // saved without the old cursor in it.
        lastX += static_cast<int>(rng() % 9) - 4;
        lastY += static_cast<int>(rng() % 9) - 4;
      } else {
        // A jump to x from -20 to 83, and y from -20 to 67 below, so the cursor also crosses the
        // edges. At x = -20 the block lies wholly outside the window and nothing of it may show.
        lastX = static_cast<int>(rng() % (kWidth + 40)) - 20;
        lastY = static_cast<int>(rng() % (kHeight + 40)) - 20;
      }
      f.display.SetCursorPosition(lastX, lastY);
    }
  });
  // The thread writes lastX and lastY through references, so they may be read only after the join.
  cursorThread.join();
  ExpectFrame(f.Frame(), WithBlock(pattern, lastX, lastY, format), "after the moves");

  // The next frame puts the cursor where it was last wanted.
  ASSERT_TRUE(f.display.Redraw());
  ExpectFrame(f.Frame(), WithBlock(pattern, lastX, lastY, format), "next frame");
  // Moves the cursor once more after a new frame, which checks that the saved pixels were taken
  // afresh from that frame.
  f.display.SetCursorPosition(30, 25);
  ExpectFrame(f.Frame(), WithBlock(pattern, 30, 25, format), "moved after the frame");
}

TEST(Cursor, InstallingTheSameDrawerTwiceChangesNothing) {
  DDInterface display(nullptr);
  auto drawer = std::make_shared<BlockDrawer>();
  // The return value tells whether the drawer changed. No Init is needed, since installing works
  // without any surfaces.
  EXPECT_TRUE(display.InstallCursorDrawer(drawer));
  EXPECT_FALSE(display.InstallCursorDrawer(drawer));
  EXPECT_EQ(display.cursorDrawer, drawer);
  // A null image still installs a new drawer, one that draws nothing.
  EXPECT_TRUE(display.SetCursorImage(nullptr));
  EXPECT_NE(display.cursorDrawer, drawer);
}

// ---- the 3D path and the in-redraw flag ----------------------------------------------

// A Direct3D back-end that has a device and presents.
class DeviceD3D : public Kovra::D3DInterface {
 public:
  // Reports success without a real device. HasDevice turns true only through this call, so the 3D
  // path sees a device once Init has run.
  bool InitFromDisplay(Kovra::D3DDisplay*) override {
    hasDevice = true;
    return true;
  }
  bool HasDevice() const override { return hasDevice; }
  bool PresentScene() override {
    ++presents;
    return true;
  }
  bool hasDevice = false;
  int presents = 0;
};

TEST(Redraw, ThreeDPathClearsTheInRedrawFlagSoTheCursorDrawsAfterASwitchTo2D) {
  DisplayFixture f(false);
  // The display owns the back-end after the reset below; this raw pointer is kept just to read the
  // count of presents and must not be deleted.
  auto* d3d = new DeviceD3D;
  f.display.d3dInterface.reset(d3d);
  f.display.is3D = true;
  ASSERT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_OK);
  EXPECT_EQ(f.display.bitsPerPixel, 0xFFFFFFu);
  // In 3D the display makes no primary surface; the screen image has the draw size but sends its
  // drawing through the 3D back-end.
  EXPECT_EQ(f.display.primarySurface, nullptr);
  ASSERT_NE(f.display.GetScreenImage(), nullptr);
  EXPECT_TRUE(f.display.GetScreenImage()->DrawsThrough3D());
  EXPECT_EQ(f.display.GetScreenImage()->GetWidth(), kWidth);

  ASSERT_TRUE(f.display.Redraw());
  EXPECT_EQ(d3d->presents, 1);
  EXPECT_FALSE(f.display.inRedraw);

  // A recorded Direct3D error turns 3D off.
  Kovra::gD3DErrorText = "device lost";
  // A non-empty error text makes Redraw fail and fall back to 2D. The flag must be clear on this
  // path too, or the cursor would stay hidden after the switch.
  EXPECT_FALSE(f.display.Redraw());
  EXPECT_FALSE(f.display.is3D);
  EXPECT_FALSE(f.display.inRedraw);
  // The text is a global, so it is emptied before the next Init and for later tests.
  Kovra::gD3DErrorText.clear();

  // In 2D the cursor thread draws again, before any 2D frame too.
  ASSERT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_OK);
  ASSERT_TRUE(f.display.InstallCursorDrawer(std::make_shared<BlockDrawer>()));
  // Must be taken before the move below, because the cursor is drawn into what the window shows
  // and the snapshot is the background it is compared against.
  const std::vector<uint32_t> empty = Shown(*f.display.primarySurface);
  // No Redraw has run since the 2D Init, so the cursor shows only if the earlier 3D frames left
  // the in-redraw flag clear.
  f.display.SetCursorPosition(10, 12);
  ExpectFrame(f.Frame(), WithBlock(empty, 10, 12, f.display.drawSurface->format()),
              "cursor drawn by the cursor thread");
}

TEST(Redraw, ThreeDInitFailureIsReportedWithTheDirect3DText) {
  DisplayFixture f(false);
  f.display.is3D = true;
  // The fixture supplies no 3D back-end with a device here, so Init with 3D switched on has to
  // fail.
  EXPECT_EQ(f.display.Init(f.window.get(), true), DDInterface::RESULT_3D_FAIL);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the text comes from Direct3D and is not fixed here.
  EXPECT_EQ(f.display.errorText.rfind("3D init error: ", 0), 0u);
  EXPECT_FALSE(f.display.initialised);
  // Without surfaces the cursor draws nothing.
  f.display.SetCursorPosition(5, 5);
  EXPECT_FALSE(f.display.cursorShown);
}

}  // namespace
