// A program built like the game's main function on the application object,
// on the headless window back-end, whose main window's close button is
// clicked after 20 updates: with the argument "box" while a message box
// waits for an answer, without it while none is up. The box stands for one a
// person looks at: a process that answers after 30 seconds. The end-to-end
// test runs both and compares how they end.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/app/KovraAppBase.h"
#include "platform/fake_window.h"
#include "platform/win_codes.h"
#include "platform/window.h"

extern char** environ;

namespace {

void ClickClose(platform::Window* window) {
  if (auto* fake = dynamic_cast<platform::FakeWindow*>(window))
    fake->push_pending_input(platform::InputEvent::of(platform::InputEvent::Type::Close));
}

class ClosedApp : public Kovra::KovraAppBase {
 public:
  void UpdateOnce() override {
    KovraAppBase::UpdateOnce();
    if (++updates != 20) return;
    if (withBox) {
      answer = ShowMessageBoxA("Play again?", "Orlen Vale", platform::win::MB_YESNO);
    } else {
      ClickClose(mainWindow.load());
    }
  }
  bool withBox = false;
  int updates = 0;
  int answer = 0;
};

std::optional<int> SlowPerson(platform::Window* owner, std::string_view, std::string_view,
                              uint32_t) {
  char sleep[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, sleep, nullptr, nullptr, argv, environ) != 0) return std::nullopt;
  ClickClose(owner);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return platform::win::IDYES;
  return std::nullopt;  // ended from outside, as SDL reports it
}

}  // namespace

int main(int argc, char** argv) {
  platform::set_backend(platform::Backend::Headless);
  platform::set_message_box_presenter(SlowPerson);
  auto app = std::make_unique<ClosedApp>();
  app->withBox = argc > 1 && std::strcmp(argv[1], "box") == 0;
  app->companyName = "Halvo77";
  app->productName = "BoxClose";
  app->registryKey = "Halvo77\\BoxClose";
  app->width = 1024;
  app->height = 768;
  app->frameTimeMs = 10;
  app->Init();
  app->Start();
  const int updates = app->updates;
  const int answer = app->answer;
  app.reset();
  std::printf("updates=%d answer=%d\n", updates, answer);
  return 0;
}
