// One scene drawn by the application through the 3D path (the SDL device,
// which under SDL's dummy video driver renders in software) and through the
// 2D path (the display's surfaces and the software blitters), compared as
// the frames the window was given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Runs the application in one mode, draws the scene once and presents it.
Frame DrawScene(bool threeD) {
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
    DDImage* screen = app->ddInterface->GetScreenImage();
    {
      auto sprite = std::make_unique<DDImage>(app->ddInterface);
      const std::vector<uint32_t> spritePixels = Sprite(64, 0xE0A030u);
      sprite->SetBits(spritePixels.data(), 64, 64, true);
      auto picture = std::make_unique<DDImage>(app->ddInterface);
      const std::vector<uint32_t> picturePixels = Picture(200, 150);
      picture->SetBits(picturePixels.data(), 200, 150, true);

      Kovra::Graphics g(screen);
      g.SetColor(Color(20, 40, 60));
      g.FillRect(0, 0, kWidth, kHeight);
      for (int i = 0; i < 6; ++i) g.DrawImage(sprite.get(), 40 + i * 90, 60 + (i % 3) * 50);
      g.DrawImageRotated(picture.get(), 600, 300, 0.3, 100, 75);
      g.SetColor(Color(0, 128, 255, 128));
      g.FillRect(50, 500, 300, 100);
      g.SetColor(Color(255, 255, 255));
      g.DrawLine(10, 700, 1000, 650);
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

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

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

  // The paths sample differently: the 3D device filters the turned picture
  // bilinearly over its texture while the 2D blitter walks it in fixed
  // point, the two draw the line's pixels by their own rules, and the 2D
  // fills round each channel by 255 / 256. So pixels are compared with a
  // tolerance of 24 per channel, and the edges where the two rasterise a
  // pixel apart (the turned picture's outline and the line, about 2,600
  // pixels) may differ by more: at most 0.5 % of the frame. On average the
  // frames must agree within 1.5 per channel.
  constexpr int kChannelTolerance = 24;
  constexpr double kMaxFarOff = 0.005;
  constexpr double kMaxMeanDifference = 1.5;
  long farOff = 0;
  double total = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = twoD.pixels.pixel(x, y);
      const uint32_t b = threeD.pixels.pixel(x, y);
      int worst = 0;
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(Channel(a, shift) - Channel(b, shift));
        worst = std::max(worst, d);
        total += d;
      }
      if (worst > kChannelTolerance) ++farOff;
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

}  // namespace
