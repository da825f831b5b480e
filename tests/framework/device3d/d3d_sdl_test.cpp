// One scene drawn by the application through the 3D path (the SDL device,
// which under SDL's dummy video driver renders in software) and through the
// 2D path (the display's surfaces and the software blitters), compared as
// the frames the window was given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/device3d/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::KovraAppBase;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A round sprite: opaque in its middle, a translucent rim, transparent
// corners.
std::vector<uint32_t> Sprite(int size, uint32_t rgb) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  const double centre = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - centre, y - centre) / (size / 2.0);
      const double a = d < 0.6 ? 1.0 : d < 1.0 ? (1.0 - d) / 0.4 : 0.0;
      px[static_cast<size_t>(y) * size + x] = (static_cast<uint32_t>(a * 255) << 24) | rgb;
    }
  }
  return px;
}

// An opaque picture of smooth gradients, so that the two paths' different
// sampling of a turned image changes little inside it.
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] =
          0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x60u;
  return px;
}

struct Frame {
  bool threeD = false;
  platform::PresentedFrame pixels;
};

// What a drawing is given: the graphics of the screen image and the images
// it makes, kept until the frame is presented.
class Canvas {
 public:
  Canvas(KovraAppBase& app, Kovra::Graphics& g) : g(g), app_(app) {}
  // A display image holding `pixels` (w x h).
  DDImage* Image(const std::vector<uint32_t>& pixels, int w, int h) {
    images_.push_back(std::make_unique<DDImage>(app_.ddInterface));
    images_.back()->SetBits(pixels.data(), w, h, true);
    return images_.back().get();
  }
  Kovra::Graphics& g;

 private:
  KovraAppBase& app_;
  std::vector<std::unique_ptr<DDImage>> images_;
};

// Runs the application in one mode, lets `draw` paint its screen image once
// and presents it.
Frame Present(bool threeD, const std::function<void(Canvas&)>& draw) {
  Frame out;
  const char* saved = std::getenv("HALVO_3D");
  const std::optional<std::string> savedValue =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("HALVO_3D");
  platform::set_backend(platform::Backend::Sdl);
  platform::set_display_depth(32);
  {
    auto app = std::make_unique<KovraAppBase>();
    app->width = kWidth;
    app->height = kHeight;
    app->threeDWanted = threeD;
    app->CreateMainWindow();
    out.threeD = app->Is3DActive();
    {
      Kovra::Graphics g(app->ddInterface->GetScreenImage());
      Canvas canvas(*app, g);
      draw(canvas);
      app->ddInterface->Redraw();
      platform::pump_presents();
      out.pixels = platform::presented_frame(app->mainWindow.load());
    }
  }
  platform::set_display_depth(0);
  platform::set_backend(platform::Backend::Headless);
  if (savedValue) setenv("HALVO_3D", savedValue->c_str(), 1);
  return out;
}

Frame DrawScene(bool threeD) {
  return Present(threeD, [](Canvas& c) {
    DDImage* sprite = c.Image(Sprite(64, 0xE0A030u), 64, 64);
    DDImage* picture = c.Image(Picture(200, 150), 200, 150);
    Kovra::Graphics& g = c.g;
    g.SetColor(Color(20, 40, 60));
    g.FillRect(0, 0, kWidth, kHeight);
    for (int i = 0; i < 6; ++i) g.DrawImage(sprite, 40 + i * 90, 60 + (i % 3) * 50);
    g.DrawImageRotated(picture, 600, 300, 0.3, 100, 75);
    g.SetColor(Color(0, 128, 255, 128));
    g.FillRect(50, 500, 300, 100);
    g.SetColor(Color(255, 255, 255));
    g.DrawLine(10, 700, 1000, 650);
  });
}

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// The paths sample differently: the 3D device filters a turned picture
// bilinearly over its texture while the 2D blitter walks it in fixed point,
// the two draw a line's pixels by their own rules, and the 2D fills round
// each channel by 255 / 256. So pixels are compared with a tolerance per
// channel.
constexpr int kChannelTolerance = 24;

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > kChannelTolerance) return false;
  return true;
}

TEST(ThreeDAgainstTwoD, TheSceneLooksTheSame) {
  app_test::AppEnvironment env;
  const Frame twoD = DrawScene(false);
  const Frame threeD = DrawScene(true);
  if (!threeD.threeD) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  ASSERT_FALSE(twoD.threeD);
  ASSERT_EQ(twoD.pixels.width, kWidth);
  ASSERT_EQ(twoD.pixels.height, kHeight);
  ASSERT_EQ(threeD.pixels.width, kWidth);
  ASSERT_EQ(threeD.pixels.height, kHeight);

  // The edges where the two rasterise a pixel apart (the turned picture's
  // outline and the line, about 2,600 pixels) may differ by more than the
  // tolerance: at most 0.5 % of the frame. On average the frames must agree
  // within 1.5 per channel.
  constexpr double kMaxFarOff = 0.005;
  constexpr double kMaxMeanDifference = 1.5;
  long farOff = 0;
  double total = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = twoD.pixels.pixel(x, y);
      const uint32_t b = threeD.pixels.pixel(x, y);
      for (int shift : {0, 8, 16}) total += std::abs(Channel(a, shift) - Channel(b, shift));
      if (!Near(a, b)) ++farOff;
    }
  }
  const double pixels = double(kWidth) * kHeight;
  EXPECT_LE(farOff, pixels * kMaxFarOff)
      << farOff << " pixels differ by more than " << kChannelTolerance;
  EXPECT_LE(total / (pixels * 3), kMaxMeanDifference);

  // Spot checks away from every edge: the background, a sprite's middle,
  // the translucent fill and the turned picture's middle.
  for (const auto& [x, y] :
       {std::pair{5, 5}, std::pair{72, 92}, std::pair{200, 550}, std::pair{700, 375}}) {
    const uint32_t a = twoD.pixels.pixel(x, y);
    const uint32_t b = threeD.pixels.pixel(x, y);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(Channel(a, shift), Channel(b, shift), kChannelTolerance)
          << x << "," << y << " 2D " << std::hex << a << " 3D " << b;
  }
}

// A square picture of four opaque quarters, each its own colour.
constexpr int kSide = 64;
constexpr uint32_t kQuarterColours[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
const char* const kQuarterNames[4] = {"red top-left", "green top-right", "blue bottom-left",
                                      "white bottom-right"};

std::vector<uint32_t> Quarters() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      px.push_back(0xFF000000u |
                   kQuarterColours[(y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1)]);
  return px;
}

// The turns drawn, each about the picture's centre and at its own place.
struct Turn {
  const char* name;
  double angle;
};
const Turn kTurns[] = {{"none", 0.0},
                       {"a quarter counter-clockwise", std::numbers::pi / 2},
                       {"a quarter clockwise", -std::numbers::pi / 2},
                       {"a half", std::numbers::pi},
                       {"0.3", 0.3}};
constexpr int kTurnsY = 200;
int TurnCentreX(size_t i) { return 120 + static_cast<int>(i) * 180; }

Frame DrawTurns(bool threeD) {
  return Present(threeD, [](Canvas& c) {
    DDImage* picture = c.Image(Quarters(), kSide, kSide);
    c.g.SetColor(Color(0, 0, 0));
    c.g.FillRect(0, 0, kWidth, kHeight);
    for (size_t i = 0; i < std::size(kTurns); ++i) {
      c.g.DrawImageRotated(picture, TurnCentreX(i) - kSide / 2, kTurnsY - kSide / 2,
                           kTurns[i].angle, kSide / 2, kSide / 2);
    }
  });
}

TEST(ThreeDAgainstTwoD, TurnedPicturesTurnTheWayTheAngleSays) {
  app_test::AppEnvironment env;
  // Where the middle of each quarter lands. On the screen, with y
  // downwards, a counter-clockwise turn by a takes an offset (dx, dy) from
  // the centre to (dx cos a + dy sin a, dy cos a - dx sin a): a quarter turn
  // takes the right (1, 0) up to (0, -1).
  auto landing = [](size_t turn, int quarter) {
    const double a = kTurns[turn].angle;
    const double dx = quarter % 2 == 0 ? -kSide / 4 : kSide / 4;
    const double dy = quarter < 2 ? -kSide / 4 : kSide / 4;
    return std::pair{
        static_cast<int>(std::lround(TurnCentreX(turn) + dx * std::cos(a) + dy * std::sin(a))),
        static_cast<int>(std::lround(kTurnsY + dy * std::cos(a) - dx * std::sin(a)))};
  };
  auto checkLandings = [&](const Frame& frame) {
    for (size_t t = 0; t < std::size(kTurns); ++t) {
      for (int q = 0; q < 4; ++q) {
        const auto [x, y] = landing(t, q);
        const uint32_t p = frame.pixels.pixel(x, y);
        EXPECT_TRUE(Near(p, kQuarterColours[q]))
            << (frame.threeD ? "3D" : "2D") << ", turned " << kTurns[t].name << ": the "
            << kQuarterNames[q] << " quarter lands at " << x << "," << y << ", which shows "
            << std::hex << p;
      }
    }
  };

  const Frame twoD = DrawTurns(false);
  ASSERT_FALSE(twoD.threeD);
  checkLandings(twoD);
  const Frame threeD = DrawTurns(true);
  if (!threeD.threeD) GTEST_SKIP() << "no SDL renderer for the 3D device here";
  checkLandings(threeD);

  // Each turned picture in 3D and in 2D, around it: the two agree except
  // within a few pixels of the picture's outline and of the lines where its
  // quarters meet, where they rasterise and sample a pixel apart (and 2D
  // leaves out the picture's first and last column and last row). A pixel
  // is placed in the picture by turning it back about the centre.
  constexpr double kEdge = 2.5;
  constexpr int kAround = kSide * 3 / 4;
  for (size_t t = 0; t < std::size(kTurns); ++t) {
    const double a = kTurns[t].angle;
    const int cx = TurnCentreX(t);
    long farOff = 0;
    std::pair<int, int> first{};
    for (int y = kTurnsY - kAround; y < kTurnsY + kAround; ++y) {
      for (int x = cx - kAround; x < cx + kAround; ++x) {
        const double dx = x - cx, dy = y - kTurnsY;
        const double sx = dx * std::cos(a) - dy * std::sin(a);
        const double sy = dy * std::cos(a) + dx * std::sin(a);
        bool nearEdge = false;
        for (double line : {-kSide / 2.0, 0.0, kSide / 2.0}) {
          nearEdge = nearEdge ||
                     (std::abs(sx - line) < kEdge && std::abs(sy) < kSide / 2 + kEdge) ||
                     (std::abs(sy - line) < kEdge && std::abs(sx) < kSide / 2 + kEdge);
        }
        if (nearEdge || Near(twoD.pixels.pixel(x, y), threeD.pixels.pixel(x, y))) continue;
        if (farOff++ == 0) first = {x, y};
      }
    }
    EXPECT_EQ(farOff, 0) << "turned " << kTurns[t].name << ": 3D and 2D differ at " << farOff
                         << " pixels, the first at " << first.first << "," << first.second;
  }
}

}  // namespace
