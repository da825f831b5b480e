// A program built like the game's main function whose widget manager draws a
// fixed picture into the screen image every frame. After some updates it
// compares the frame the window was last given with the draw surface the
// picture went into (with 3D on, it reports what the window was given),
// prints the outcome, and closes its window.
#include <cstdio>
#include <memory>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/present.h"
#include "platform/surface.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

class PictureWidgetManager : public Kovra::WidgetManager {
 public:
  using WidgetManager::WidgetManager;
  bool DrawScreen() override {
    if (screenImage == nullptr) return false;
    Kovra::Graphics g(screenImage);
    g.SetColor(Kovra::Color(0, 0, 96, 255));
    g.FillRect(0, 0, screenImage->GetWidth(), screenImage->GetHeight());
    g.SetColor(Kovra::Color(255, 0, 0, 255));
    g.FillRect(100, 100, 200, 150);
    g.SetColor(Kovra::Color(0, 255, 0, 128));
    g.FillRect(200, 150, 300, 200);
    g.SetColor(Kovra::Color(255, 255, 255, 255));
    g.DrawLine(10, 700, 1000, 20);
    ++frames;
    return true;
  }
  int frames = 0;
};

class PictureApp : public Kovra::KovraAppBase {
 public:
  void UpdateOnce() override {
    KovraAppBase::UpdateOnce();
    if (++updates != 150) return;
    Check();
    if (platform::Window* window = mainWindow.load())
      window->post_message(platform::win::WM_CLOSE, 0, 0);
  }

  void Check() {
    Kovra::DDInterface* display = ddInterface;
    platform::pump_presents();
    const platform::PresentedFrame frame = platform::presented_frame(mainWindow.load());
    if (display != nullptr && display->is3D) {
      // The frame went through the 3D device: there is no draw surface to
      // compare with, only what the window was given.
      std::printf("depth=%u 3d=1 frames=%d\n", display->bitsPerPixel, widgets->frames);
      std::printf("frame=%s\n", frame.width == 1024 && frame.height == 768 ? "window" : "none");
      std::printf("red=%06x background=%06x\n", frame.pixel(150, 120), frame.pixel(5, 5));
      return;
    }
    if (display == nullptr || !display->drawSurface) {
      std::printf("frame=nosurface\n");
      return;
    }
    Kovra::CriticalSectionLock guard(display->lock);
    const platform::Surface& surface = *display->drawSurface;
    bool match = frame.width == surface.width() && frame.height == surface.height();
    for (int y = 0; match && y < frame.height; ++y)
      for (int x = 0; match && x < frame.width; ++x)
        match = frame.pixel(x, y) == platform::pixel_to_xrgb(surface.pixel(x, y), surface.format());
    std::printf("depth=%u 3d=%d frames=%d\n", display->bitsPerPixel, display->is3D ? 1 : 0,
                widgets->frames);
    std::printf("frame=%s\n", match ? "match" : "differ");
    std::printf("red=%06x background=%06x\n", frame.pixel(150, 120), frame.pixel(5, 5));
  }

  PictureWidgetManager* widgets = nullptr;
  int updates = 0;
};

}  // namespace

int main() {
  auto app = std::make_unique<PictureApp>();
  app->companyName = "Halvo77";
  app->productName = "DisplayEndToEnd";
  app->registryKey = "Halvo77\\DisplayEndToEnd";
  app->width = 1024;
  app->height = 768;
  app->frameTimeMs = 10;
  delete app->widgetManager;
  app->widgets = new PictureWidgetManager(app.get());
  app->widgetManager = app->widgets;
  app->Init();
  app->Start();
  app.reset();
  return 0;
}
