// A scripted session (mouse, keys, characters, wheel, focus, a settings read
// in an update and one from a key, the clipboard, a file) recorded by a
// running application under SDL's dummy drivers, then played back by a
// second one on a machine whose settings, clipboard and file differ: every
// widget-manager call, every draw from both random generators and the
// checksum of every frame must come out the same, update for update.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clipboard.h"
#include "platform/settings.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "support/TempDir.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace app_demo_session_test {

namespace {

namespace win = platform::win;
using Log = std::vector<std::string>;

constexpr const char* kSettingsKey = "SOFTWARE\\Halvo77\\DemoSession";

Kovra::MessageLParam Pos(int x, int y) {
  return static_cast<Kovra::MessageLParam>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                           (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// Records every input call with the update it came before, and makes each
// update draw from both random generators, as a game would.
class SessionWidgetManager : public Kovra::WidgetManager {
 public:
  SessionWidgetManager(Kovra::KovraAppBase* app, Log* log)
      : WidgetManager(app), app_(app), log_(log) {}

  void UpdateFrame() override {
    const int a = Kovra::SharedRand();
    const int b = Kovra::SharedRand();
    const uint32_t c = Kovra::GlobalMersenneTwister().Next() % 1000;
    lastDraw = a;
    Note("update " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
         " focus " + std::to_string(app_->hasFocus));
    // A settings read inside an update.
    if (app_->updateCount == 7) {
      int score = -1;
      const bool found = app_->RegistryReadInteger("Score", &score);
      Note("update read " + std::to_string(found) + " " + std::to_string(score));
    }
    WidgetManager::UpdateFrame();
  }
  void MouseMove(int x, int y) override {
    // The live input moves the mouse before every button, also where it
    // already is; such a move changes nothing and is not recorded, so the
    // log leaves it out.
    if (x != mouseX || y != mouseY)
      Note("MouseMove " + std::to_string(x) + " " + std::to_string(y));
    mouseX = x;
    mouseY = y;
    WidgetManager::MouseMove(x, y);
  }
  void MouseDown(int x, int y, int code) override {
    Note("MouseDown " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(code));
    WidgetManager::MouseDown(x, y, code);
  }
  void MouseUp(int x, int y, int code) override {
    Note("MouseUp " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(code));
    WidgetManager::MouseUp(x, y, code);
  }
  void MouseWheel(int delta) override {
    Note("MouseWheel " + std::to_string(delta));
    WidgetManager::MouseWheel(delta);
  }
  void KeyDown(int key) override {
    Note("KeyDown " + std::to_string(key));
    WidgetManager::KeyDown(key);
  }
  void KeyUp(int key) override {
    Note("KeyUp " + std::to_string(key));
    WidgetManager::KeyUp(key);
  }
  void KeyChar(wchar_t ch) override {
    Note("KeyChar " + std::to_string(static_cast<int>(ch)));
    WidgetManager::KeyChar(ch);
  }

  void Note(const std::string& what) {
    log_->push_back("u" + std::to_string(app_->updateCount) + " " + what);
  }

  int lastDraw = 0;
  int mouseX = 0;
  int mouseY = 0;

 private:
  Kovra::KovraAppBase* app_;
  Log* log_;
};

// The game's one widget: keys R, C and F read the settings, the clipboard
// and a file; it paints from the last random draw, the last key and the
// mouse, so every frame shows the state the input and the draws left.
class GameWidget : public Kovra::Widget {
 public:
  GameWidget(Kovra::KovraAppBase* app, SessionWidgetManager* wm, std::string file)
      : app_(app), wm_(wm), file_(std::move(file)) {}

  bool WantsFocus() override { return true; }
  void Update() override { MarkDirty(); }

  void KeyDown(int key) override {
    lastKey = key;
    if (key == 'R') {
      int score = -1;
      const bool found = app_->RegistryReadInteger("Score", &score);
      wm_->Note("key read " + std::to_string(found) + " " + std::to_string(score));
    } else if (key == 'C') {
      wm_->Note("clipboard " + platform::utf16_to_utf8(app_->GetClipboardTextW()));
    } else if (key == 'F') {
      Kovra::Buffer bytes;
      const bool read = app_->LoadFileThroughDemo(file_, bytes);
      wm_->Note("file " + std::to_string(read) + " " +
                std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataLength()));
    }
  }

  void Draw(Kovra::Graphics* g) override {
    const int v = wm_->lastDraw;
    g->SetColor(Kovra::Color(v & 0xFF, (v >> 8) & 0x7F, lastKey & 0xFF));
    g->FillRect(0, 0, width, height);
    g->SetColor(Kovra::Color(255, 255, 255));
    g->FillRect(wm_->mouseX - x - 2, wm_->mouseY - y - 2, 5, 5);
  }

  int lastKey = 0;

 private:
  Kovra::KovraAppBase* app_;
  SessionWidgetManager* wm_;
  std::string file_;
};

class SessionApp : public Kovra::KovraAppBase {
 public:
  SessionApp(Log* log, bool record, std::string demoFile)
      : record_(record), demoFile_(std::move(demoFile)) {
    delete widgetManager;
    session = new SessionWidgetManager(this, log);
    widgetManager = session;
  }
  // The command line of the run: record or play the test's file.
  void ParseCommandLine() override {
    recordingDemo = record_;
    playingDemo = !record_;
    demoFileName = demoFile_;
  }

  SessionWidgetManager* session = nullptr;

 private:
  bool record_;
  std::string demoFile_;
};

uint64_t FrameChecksum(Kovra::WidgetManager& wm) {
  auto* screen = dynamic_cast<Kovra::DDImage*>(wm.screenImage);
  platform::Surface* surface = screen != nullptr ? screen->GetSurface() : nullptr;
  if (surface == nullptr) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < screen->GetHeight(); ++y) {
    for (int x = 0; x < screen->GetWidth(); ++x) {
      hash = (hash ^ (surface->pixel(x, y) & 0xFFFFFFu)) * 1099511628211ull;
    }
  }
  return hash;
}

class DemoSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(platform::Backend::Sdl);
    if (const char* old = std::getenv("HALVO_3D")) savedThreeD_ = old;
    setenv("HALVO_3D", "0", 1);
  }
  void TearDown() override {
    if (savedThreeD_)
      setenv("HALVO_3D", savedThreeD_->c_str(), 1);
    else
      unsetenv("HALVO_3D");
  }

  std::unique_ptr<SessionApp> Start(Log* log, bool record) {
    auto app = std::make_unique<SessionApp>(log, record, dir_.file("session.dmo"));
    app->companyName = "Halvo77";
    app->productName = "DemoSession";
    app->registryKey = "Halvo77\\DemoSession";
    app->width = 320;
    app->height = 240;
    app->Init();
    return app;
  }

  // One update and the frame after it, as the loop would show it.
  static void UpdateAndDraw(SessionApp& app, Log& log) {
    if (!app.UpdateApp()) return;
    app.widgetManager->DrawScreen();
    log.push_back("frame " + std::to_string(FrameChecksum(*app.widgetManager)));
  }

  app_test::AppEnvironment env_;
  test_support::TempDir dir_;
  std::optional<std::string> savedThreeD_;
};

TEST_F(DemoSessionTest, PlaybackRepeatsTheRecordedRunFrameForFrame) {
  const std::string file = dir_.file("level.txt");

  // ---- The recording machine.
  platform::SettingsStore().write_dword(kSettingsKey, "Score", 7);
  dir_.write("level.txt", "castle");
  platform::set_clipboard_text("recorded clip");
  Log recorded;
  {
    std::unique_ptr<SessionApp> app = Start(&recorded, true);
    ASSERT_TRUE(app->recordingDemo);
    platform::Window* window = app->mainWindow.load();
    ASSERT_NE(window, nullptr);
    GameWidget game(app.get(), app->session, file);
    game.Resize(20, 20, 200, 150);
    app->widgetManager->AddWidget(&game);
    app->widgetManager->SetFocus(&game);

    auto send = [&](uint32_t message, Kovra::MessageWParam w, Kovra::MessageLParam l) {
      app->WindowProc(window, message, w, l);
    };
    // Input between updates, as the pump takes it from the queue.
    const std::vector<std::pair<int, std::function<void()>>> script = {
        {2, [&] { send(win::WM_MOUSEMOVE, 0, Pos(40, 50)); }},
        {1, [&] { send(win::WM_MOUSEMOVE, 0, Pos(52, 41)); }},  // a small move
        {3,
         [&] {
           send(win::WM_LBUTTONDOWN, 0, Pos(52, 41));
           send(win::WM_LBUTTONUP, 0, Pos(60, 44));
         }},
        {1,
         [&] {
           send(win::WM_KEYDOWN, 'R', 0);
           send(win::WM_KEYUP, 'R', 0);
           send(win::WM_CHAR, 'x', 0);
         }},
        {4, [&] { send(win::WM_MOUSEWHEEL, static_cast<Kovra::MessageWParam>(0xFF880000u), 0); }},
        {2, [&] { send(win::WM_ACTIVATEAPP, 0, 0); }},
        {20, [&] { send(win::WM_ACTIVATEAPP, 1, 0); }},
        {1,
         [&] {
           send(win::WM_KEYDOWN, 'C', 0);
           send(win::WM_KEYUP, 'C', 0);
           send(win::WM_KEYDOWN, 'F', 0);
           send(win::WM_KEYUP, 'F', 0);
         }},
        {2, [&] { send(win::WM_MOUSEMOVE, 0, Pos(200, 180)); }},  // far: an absolute move
        {3, [&] { send(win::WM_RBUTTONDOWN, 0, Pos(200, 180)); }},
        {1, [&] { send(win::WM_RBUTTONUP, 0, Pos(200, 180)); }},
        {2, [&] { send(win::WM_CLOSE, 0, 0); }},
    };
    for (const auto& [updates, input] : script) {
      for (int i = 0; i < updates; ++i) UpdateAndDraw(*app, recorded);
      input();
      app->ProcessQueuedInput(false);
    }
    ASSERT_TRUE(app->isShutDown);
    app->widgetManager->RemoveAllWidgets(false);
  }  // the demo file is written as the application goes

  // ---- Another machine.
  platform::SettingsStore().write_dword(kSettingsKey, "Score", 99);
  dir_.write("level.txt", "changed");
  platform::set_clipboard_text("player's clip");
  Log played;
  {
    std::unique_ptr<SessionApp> app = Start(&played, false);
    ASSERT_TRUE(app->playingDemo);
    GameWidget game(app.get(), app->session, file);
    game.Resize(20, 20, 200, 150);
    app->widgetManager->AddWidget(&game);
    app->widgetManager->SetFocus(&game);
    for (int i = 0; i < 1000 && !app->isShutDown; ++i) {
      app->ProcessDemoInput();
      if (app->isShutDown) break;
      UpdateAndDraw(*app, played);
    }
    EXPECT_TRUE(app->isShutDown);
    EXPECT_TRUE(app->demoEnded);
    app->widgetManager->RemoveAllWidgets(false);
  }

  EXPECT_EQ(played, recorded);
  // The run saw the recording machine's world, and really drew.
  auto has = [&](const std::string& entry) {
    for (const std::string& e : played)
      if (e == entry) return true;
    return false;
  };
  EXPECT_TRUE(has("u7 key read 1 7"));
  EXPECT_TRUE(has("u7 update read 1 7"));
  EXPECT_TRUE(has("u34 clipboard recorded clip"));
  EXPECT_TRUE(has("u34 file 1 castle"));
  EXPECT_TRUE(has("u11 MouseWheel -1"));
  // The focus came back as recorded (the dummy window starts without it).
  int focused = 0;
  for (const std::string& e : played) focused += e.find(" focus 1") != std::string::npos ? 1 : 0;
  EXPECT_EQ(focused, 42 - 33);
  int frames = 0;
  for (const std::string& e : played) frames += e.rfind("frame ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(frames, 42);
  EXPECT_FALSE(has("frame 0")) << "no frame could be read";
}

}  // namespace

}  // namespace app_demo_session_test
