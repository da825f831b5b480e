// The 3D back-end inside the display and the application, with the
// recording fake device and a headless window: choosing 3D (the stored
// "Is3D" setting and HALVO_3D), a failed initialisation, and a device call
// failing during a frame, after which the game draws on through 2D.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "framework/widgets/WidgetManager.h"
#include "platform/device3d.h"
#include "platform/fake_device3d.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using Kovra::DDInterface;
using Kovra::KovraAppBase;
using platform::Device3DCall;

// Sets HALVO_3D (or unsets it) for one scope.
class Halvo3D {
 public:
  explicit Halvo3D(const char* value) {
    const char* old = std::getenv("HALVO_3D");
    if (old != nullptr) saved_ = old;
    if (value != nullptr)
      setenv("HALVO_3D", value, 1);
    else
      unsetenv("HALVO_3D");
  }
  ~Halvo3D() {
    if (saved_)
      setenv("HALVO_3D", saved_->c_str(), 1);
    else
      unsetenv("HALVO_3D");
  }

 private:
  std::optional<std::string> saved_;
};

class ThreeDApp : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_headless_desktop(&desktop_);
    platform::set_device3d_fault_hook(&faults);
  }
  void TearDown() override {
    app.reset();
    platform::set_device3d_fault_hook(nullptr);
    platform::set_headless_desktop(nullptr);
    Kovra::gD3DErrorText.clear();
  }

  // A fresh application of 1024 x 768 keeping its settings in the test's
  // store.
  void NewApp() {
    app.reset();
    app = std::make_unique<KovraAppBase>();
    app->registryKey = "Orlen\\Vale";
    app->width = 1024;
    app->height = 768;
  }

  std::optional<std::string> StoredText(const std::string& name) {
    uint8_t bytes[256] = {};
    uint32_t type = 0;
    uint32_t length = sizeof bytes;
    if (!app->RegistryReadValue(name, &type, bytes, &length) || length == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), length - 1);
  }

  // One frame of the game: a fill over the screen image, then the present.
  void DrawFrame() {
    Kovra::Graphics g(app->ddInterface->GetScreenImage());
    g.SetColor(Kovra::Color(10, 20, 30));
    g.FillRect(0, 0, 100, 100);
  }

  app_test::AppEnvironment env;
  platform::ScopedFakeDirect3D fake;
  platform::Device3DFaults faults;
  std::unique_ptr<KovraAppBase> app;

 private:
  platform::DesktopInfo desktop_;
};

TEST_F(ThreeDApp, TheStoredSettingAndHalvo3DChooseThreeD) {
  testing::internal::CaptureStderr();
  const struct {
    std::optional<bool> stored;
    const char* environment;
    bool threeD;
  } cases[] = {
      {std::nullopt, nullptr, true}, {false, nullptr, false},  {true, nullptr, true},
      {std::nullopt, "1", true},     {false, "1", true},       {true, "0", false},
      {true, "yes", true},           {std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " stored " +
                 (c.stored ? (*c.stored ? "1" : "0") : "none"));
    NewApp();
    app->RegistryEraseValue(L"Is3D");
    if (c.stored) {
      ASSERT_TRUE(app->RegistryWriteBoolean("Is3D", *c.stored));
    }
    Halvo3D environment(c.environment);
    app->CreateMainWindow();
    EXPECT_EQ(app->Is3DActive(), c.threeD);
    EXPECT_TRUE(app->ddInterface->initialised);
    EXPECT_EQ(app->ddInterface->GetScreenImage()->DrawsThroughDirect3D(), c.threeD);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("HALVO_3D=\"yes\" is not a 3D choice"), std::string::npos) << said;
  EXPECT_NE(said.find("HALVO_3D=\"\" is not a 3D choice"), std::string::npos) << said;
}

TEST_F(ThreeDApp, WithoutDirect3DTheDisplayReportsCode7AndTheGameGoesOnIn2D) {
  platform::set_direct3d_maker([] { return std::unique_ptr<platform::Direct3D>(); });
  NewApp();
  app->RegistryWriteBoolean("Is3D", true);
  // The display alone reports the failed initialisation.
  {
    DDInterface display(app.get());
    app->threeDWanted = true;
    std::unique_ptr<platform::Window> window = platform::create_window(platform::WindowConfig{});
    EXPECT_EQ(display.Init(window.get(), true), DDInterface::RESULT_3D_FAIL);
    EXPECT_EQ(display.errorText, "3D init error: Direct3DCreate8: D3DERR_NOTAVAILABLE");
    EXPECT_FALSE(display.initialised);
  }
  EXPECT_EQ(StoredText("Test3D\\RuntimeError"), "Direct3DCreate8: D3DERR_NOTAVAILABLE");
  bool flag = false;
  EXPECT_FALSE(app->RegistryReadBoolean("Is3D", &flag)) << "erased";

  // The application falls back to 2D at once.
  app->RegistryWriteBoolean("Is3D", true);
  app->CreateMainWindow();
  EXPECT_FALSE(app->Is3DActive());
  EXPECT_TRUE(app->ddInterface->initialised);
  EXPECT_NE(app->ddInterface->primarySurface, nullptr);
  platform::set_direct3d_maker(nullptr);
}

TEST_F(ThreeDApp, AFailedDrawEndsThreeDAtThatFrameAndTheGameDrawsOnIn2D) {
  NewApp();
  ASSERT_TRUE(app->RegistryWriteBoolean("Is3D", true));
  app->CreateMainWindow();
  ASSERT_TRUE(app->Is3DActive());

  // A good frame.
  DrawFrame();
  EXPECT_TRUE(app->ddInterface->Redraw());
  EXPECT_EQ(fake->calls_of(Device3DCall::DrawPrimitive).size(), 1u);
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u);

  // A frame whose draw fails.
  faults.fail(Device3DCall::DrawPrimitive, platform::d3d::D3DERR_DRIVERINTERNALERROR, 1);
  DrawFrame();
  EXPECT_FALSE(app->ddInterface->Redraw());
  EXPECT_FALSE(app->Is3DActive());
  EXPECT_EQ(fake->calls_of(Device3DCall::Present).size(), 1u) << "that frame is not shown";
  EXPECT_EQ(StoredText("Test3D\\RuntimeError"), "DrawPrimitive (Rect): D3DERR_DRIVERINTERNALERROR");
  bool flag = false;
  EXPECT_FALSE(app->RegistryReadBoolean("Is3D", &flag)) << "the 3D setting is erased";

  // The application's recovery starts the display again, in 2D, and the
  // following frames are drawn and shown through it.
  app->hasFocus = true;
  app->PresentFrame(0);
  ASSERT_TRUE(app->ddInterface->initialised);
  EXPECT_FALSE(app->Is3DActive());
  ASSERT_NE(app->ddInterface->primarySurface, nullptr);
  EXPECT_EQ(app->widgetManager->screenImage, app->ddInterface->GetScreenImage());
  EXPECT_FALSE(app->ddInterface->d3dInterface->HasDevice());
  const size_t drawsBefore = fake->calls_of(Device3DCall::DrawPrimitive).size();
  for (int frame = 0; frame < 3; ++frame) {
    DrawFrame();
    EXPECT_TRUE(app->ddInterface->Redraw()) << frame;
  }
  EXPECT_EQ(fake->calls_of(Device3DCall::DrawPrimitive).size(), drawsBefore);
  const platform::Surface& surface = *app->ddInterface->drawSurface;
  // An opaque fill of a 32-bit surface scales each channel by 255 / 256.
  EXPECT_EQ(surface.pixel(50, 50) & 0xFFFFFFu, 0x09131Du) << "the fill is in the 2D frame";

  // Nothing switched 3D on again at the exit: the setting stays erased.
  app.reset();
  NewApp();
  EXPECT_FALSE(app->RegistryReadBoolean("Is3D", &flag));
}

TEST_F(ThreeDApp, MinimisedTheFrameDrawsNothing) {
  NewApp();
  ASSERT_TRUE(app->RegistryWriteBoolean("Is3D", true));
  app->CreateMainWindow();
  ASSERT_TRUE(app->Is3DActive());
  fake->clear_calls();
  app->isMinimized = true;
  DrawFrame();
  EXPECT_TRUE(fake->calls_of(Device3DCall::DrawPrimitive).empty());
  EXPECT_TRUE(fake->calls_of(Device3DCall::BeginScene).empty());
  app->isMinimized = false;
  DrawFrame();
  EXPECT_EQ(fake->calls_of(Device3DCall::DrawPrimitive).size(), 1u);
}

TEST_F(ThreeDApp, ImagesDroppedOrPurgedKeepTheBackEndsBookkeepingRight) {
  NewApp();
  ASSERT_TRUE(app->RegistryWriteBoolean("Is3D", true));
  app->CreateMainWindow();
  ASSERT_TRUE(app->Is3DActive());
  Kovra::D3DInterface& d3d = *app->ddInterface->d3dInterface;

  auto image = std::make_unique<Kovra::DDImage>(app->ddInterface);
  std::vector<uint32_t> pixels(32 * 16);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  image->SetBits(pixels.data(), 32, 16, true);
  image->purgeRequested = true;
  {
    Kovra::Graphics g(app->ddInterface->GetScreenImage());
    g.DrawImage(image.get(), 5, 5);
  }
  EXPECT_EQ(d3d.texturedImages.count(image.get()), 1u);
  EXPECT_FALSE(image->bits) << "purged: the textures hold the pixels";
  // The pixels come back from the textures through the application.
  const uint32_t* back = image->GetBits();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back));

  // Releasing the hardware texture drops the grid; so does destruction.
  image->ReleaseHardwareTexture();
  EXPECT_EQ(image->textureData, nullptr);
  EXPECT_TRUE(d3d.texturedImages.empty());
  {
    Kovra::Graphics g(app->ddInterface->GetScreenImage());
    g.DrawImage(image.get(), 5, 5);
  }
  EXPECT_EQ(d3d.texturedImages.size(), 1u);
  const int live = fake->live_textures();
  image.reset();
  EXPECT_TRUE(d3d.texturedImages.empty());
  EXPECT_EQ(fake->live_textures(), live - 1);
}

}  // namespace
