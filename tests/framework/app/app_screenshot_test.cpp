// The F11 screenshot holds what the screen shows, opaque, in both display
// modes: the application draws a known scene through its screen image on
// SDL's dummy video driver (the 3D device renders with SDL's software
// renderer), presents it, takes the screenshot, and the PNG file read back
// must match the frame the window was given pixel for pixel, with every
// pixel fully opaque.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/imagelib/ImageLib.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using Kovra::Color;
using Kovra::DDImage;
using Kovra::KovraAppBase;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Opaque smooth gradients.
std::vector<uint32_t> Gradient(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] =
          0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40u;
  return px;
}

struct Shot {
  bool threeD = false;
  platform::PresentedFrame shown;
  std::unique_ptr<ImageLib::Image> written;
};

// Runs the application in one mode on SDL's dummy driver, draws the scene,
// presents it and takes the screenshot. Only part of the screen is drawn on.
Shot DrawAndShoot(bool threeD, const std::string& dataFolder) {
  Shot out;
  const char* saved = std::getenv("HALVO_3D");
  const std::optional<std::string> savedValue =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("HALVO_3D");
  platform::set_backend(platform::Backend::Sdl);
  platform::set_display_depth(32);
  Kovra::SetAppDataFolder(dataFolder);
  {
    auto app = std::make_unique<KovraAppBase>();
    app->width = kWidth;
    app->height = kHeight;
    app->threeDWanted = threeD;
    app->CreateMainWindow();
    out.threeD = app->Is3DActive();
    {
      auto picture = std::make_unique<DDImage>(app->ddInterface);
      const std::vector<uint32_t> pixels = Gradient(200, 150);
      picture->SetBits(pixels.data(), 200, 150, true);
      Kovra::Graphics g(app->ddInterface->GetScreenImage());
      g.SetColor(Color(20, 40, 60));
      g.FillRect(100, 100, 400, 300);
      g.DrawImage(picture.get(), 600, 200);
      // Translucent over what was drawn and over what was not.
      g.SetColor(Color(0, 128, 255, 128));
      g.FillRect(300, 350, 500, 200);
      app->ddInterface->Redraw();
      platform::pump_presents();
      out.shown = platform::presented_frame(app->mainWindow.load());
      app->TakeScreenshot();
    }
  }
  Kovra::SetAppDataFolder("");
  platform::set_display_depth(0);
  platform::set_backend(platform::Backend::Headless);
  if (savedValue) setenv("HALVO_3D", savedValue->c_str(), 1);
  out.written = ImageLib::GetPNGImage(dataFolder + "_screenshots/image1.png");
  return out;
}

TEST(ScreenshotOfTheScreen, HoldsWhatTheScreenShowsOpaqueInBothModes) {
  app_test::AppEnvironment env;
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    const std::string folder = env.dataFolder() + (threeD ? "ThreeD/" : "TwoD/");
    Kovra::CreateDirectoryPath(folder);
    const Shot shot = DrawAndShoot(threeD, folder);
    if (threeD && !shot.threeD) GTEST_SKIP() << "no SDL renderer for the 3D device here";
    EXPECT_EQ(shot.threeD, threeD);
    ASSERT_EQ(shot.shown.width, kWidth);
    ASSERT_EQ(shot.shown.height, kHeight);
    ASSERT_NE(shot.written, nullptr);
    ASSERT_EQ(shot.written->width, kWidth);
    ASSERT_EQ(shot.written->height, kHeight);
    // The scene is there (not a blank frame) ...
    EXPECT_NE(shot.shown.pixel(150, 150), shot.shown.pixel(10, 10));
    EXPECT_NE(shot.shown.pixel(700, 250), shot.shown.pixel(10, 10));
    EXPECT_NE(shot.shown.pixel(700, 500), shot.shown.pixel(10, 10));
    // ... and the file holds it exactly, every pixel opaque.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t got = shot.written->bits[static_cast<size_t>(y) * kWidth + x];
        const uint32_t want = 0xFF000000u | shot.shown.pixel(x, y);
        if (got != want && ++wrong <= 5) {
          ADD_FAILURE() << x << "," << y << ": 0x" << std::hex << got << " shown 0x" << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
