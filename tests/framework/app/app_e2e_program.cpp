// A program built like the game's main function on the application object,
// which asks its own window to close after 100 updates. The end-to-end test
// runs it as a separate process under SDL's dummy drivers and reads the
// number of updates from its standard output.
#include <cstdio>
#include <memory>

#include "framework/app/KovraAppBase.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

class ClosingApp : public Kovra::KovraAppBase {
 public:
  void UpdateOnce() override {
    KovraAppBase::UpdateOnce();
    if (++updates == 100) {
      if (platform::Window* window = mainWindow.load())
        window->post_message(platform::win::WM_CLOSE, 0, 0);
    }
  }
  int updates = 0;
};

}  // namespace

int main() {
  auto app = std::make_unique<ClosingApp>();
  app->companyName = "Halvo77";
  app->productName = "EndToEnd";
  app->registryKey = "Halvo77\\EndToEnd";
  app->width = 1024;
  app->height = 768;
  app->frameTimeMs = 10;
  app->Init();
  app->Start();
  const int updates = app->updates;
  app.reset();
  std::printf("updates=%d\n", updates);
  return 0;
}
