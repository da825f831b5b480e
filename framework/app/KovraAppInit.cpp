// How the application comes up and goes down: Init, Start, Shutdown and
// DoExit, hiding, the single-instance rule and the notification that brings
// the running copy to the front, the loading thread, opening a web page and
// the product version of the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/app/KovraAppBase.h"
#include "framework/base/MersenneTwister.h"
#include "framework/base/Utils.h"
#include "framework/pak/PakInterface.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundManager.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/Log.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/instance.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

#ifndef KOVRA_PRODUCT_VERSION
#define KOVRA_PRODUCT_VERSION "1.0.0.0"
#endif

namespace Kovra {

namespace {

halvo::LogChannel& AppWarnings() {
  static halvo::LogChannel channel("kovra.app", halvo::log_kind::warning, 0);
  return channel;
}

// Both the lock and the notification are named after the product.
std::string InstanceName(const std::string& productName) { return productName + "Mutex"; }

// A demo file name that already names a place: a drive ("c:..."), a
// backslash after two characters ("..\..."), or an absolute native path.
bool IsPlacedFileName(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  if (name.size() >= 3 && name[2] == '\\') return true;
  return !name.empty() && name[0] == '/';
}

}  // namespace

void KovraAppBase::Init() {
  primaryThreadId = CurrentThreadId();
  if (isShutDown) return;

  OnPreInit();
  ReadSettingsFromRegistry();

  // The per-user data folder stands in for the common application-data one.
  const std::string dataRoot = platform::fs::user_data_folder();
  if (!dataRoot.empty()) {
    std::string folder = dataRoot;
    if (!companyName.empty()) folder += companyName + "/";
    folder += productName + "/";
    CreateDirectoryPath(folder);
    SetAppDataFolder(folder);
    if (!IsPlacedFileName(demoFileName)) demoFileName = GetAppDataFolder() + demoFileName;
  }

  if (!skipCommandLine) ParseCommandLine();
  if (screenSaverMode) singleInstance = false;

  if (!OnChangeDirectory(programFolder) && !programFolder.empty() &&
      !platform::fs::set_current_directory(programFolder)) {
    // Not fatal: the program goes on in the folder it was started in.
    const int error = platform::last_error();
    std::string text = "Cannot change to the folder \"" + programFolder + "\" (-changedir): ";
    text += error != 0 ? std::strerror(error) : "not a folder";
    text += "; staying in \"" + platform::fs::current_directory() + "\".";
    AppWarnings().line() << text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }

  if (gPakInterface != nullptr) gPakInterface->AddPakFile("main.pak");

  notifyMessage = platform::register_window_message("Notify" + productName);

  delete instanceMutex;
  instanceMutex = new platform::InstanceLock(InstanceName(productName));
  if (instanceMutex->already_existed()) HandleAlreadyRunning();

  randomSeed = platform::clock::tick_ms();
  GlobalMersenneTwister().Seed(randomSeed);

  // A played demo brings its own seed (ReadDemoHeader seeds both generators).
  if (playingDemo) {
    std::string error;
    if (!ReadDemoHeader(&error)) {
      playingDemo = false;
      ShowFatalErrorA(error);
      DoExit(1);
    }
  }

  // The game's rand() draws from the shared generator; seeding it from the
  // run's seed (which a played demo replaces) makes playback repeat it.
  SeedSharedRand(randomSeed);

  unicodeWindows = !platform::os_version().nine_x_family;
  if (invisibleWindow == nullptr) {
    platform::WindowConfig config;
    config.title = platform::utf16_to_utf8(title);
    config.mode = platform::WindowMode::MessageOnly;
    config.x = 0;
    config.y = 0;
    config.width = 0;
    config.height = 0;
    invisibleWindow = platform::create_window(config).release();
    if (invisibleWindow != nullptr) invisibleWindow->set_user_data(this);
  }

  CreateBuiltInCursors();
  OnBeforeWindowCreation();

  const Rect area(0, 0, width, height);
  widgetManager->SetDisplayMapping(area, area);

  if (changesDisplayMode) {
    // Full screen always runs in the desktop's own mode here and scales the
    // application area; a desktop of any other size cannot be switched, so
    // the application runs windowed instead.
    const platform::DesktopInfo desktop = platform::desktop();
    const bool usable = desktop.width == width && desktop.height == height &&
                        (desktop.bits_per_pixel == 16 || desktop.bits_per_pixel == 32);
    if (!usable) {
      changesDisplayMode = false;
      wantWindowed = true;
    }
  }

  CreateMainWindow();
  ReadDemoDisplaySettings();

  if (soundManager == nullptr)
    soundManager = new DSoundManager(noSound ? nullptr : mainWindow.load(), useFmod);

  SetSfxVolume(sfxVolume);
  delete musicInterface;
  musicInterface = CreateMusicInterface(invisibleWindow);
  SetMusicVolume(musicVolume);

  if (screenSaverMode) SetCursorKind(CursorKind::None);

  OnInitDone();
  isInitialised = true;
}

void KovraAppBase::Start() {
  if (isShutDown) return;

  StartCursorThread();
  if (autoStartLoadingThread) StartLoadingThread();

  if (WindowHandle window = mainWindow.load()) {
    window->show(platform::win::SW_SHOWNORMAL);
    window->bring_to_front();
  }

  const uint32_t start = platform::clock::tick_ms();
  inMainLoop = true;
  lastReinitTime = start;
  lastInputTime = start;
  lastTimerTick = start;

  RunMainLoop();
  DeleteExpiredObjects();
  inMainLoop = false;
  WaitForLoadingThread();

  const uint32_t elapsed = platform::clock::tick_ms() - start;
  platform::debug_output(FormatString("Seconds       = %g\r\n", elapsed / 1000.0));
  platform::debug_output(FormatString("Sleep Count   = %d\r\n", sleepCount));
  platform::debug_output(FormatString("Update Count  = %d\r\n", updateCount));
  platform::debug_output(FormatString("Draw Count    = %d\r\n", drawCount.load()));
  platform::debug_output(FormatString("Draw Time     = %d\r\n", drawTimeTotal));
  platform::debug_output(FormatString("Screen Blt    = %d\r\n", lastPresentMs));
  const int drawAndPresent = drawTimeTotal + lastPresentMs;
  if (drawAndPresent > 0)
    platform::debug_output(
        FormatString("Avg FPS       = %d\r\n", drawCount.load() * 1000 / drawAndPresent));

  OnLoopFinished();
  WriteSettingsToRegistry();
}

void KovraAppBase::Shutdown() {
  const uint32_t primary = primaryThreadId.load();
  if (primary != 0 && CurrentThreadId() != primary) {
    shutdownRequested = true;
    return;
  }
  // Test and set in one step: of several threads calling at once, one does
  // the work.
  if (isShutDown.exchange(true)) return;
  exitNestedLoops = true;

  OnShutdown();

  if (playingDemo) {
    SetMusicVolume(savedMusicVolume);
    SetSfxVolume(savedSfxVolume);
  }

  // The cursor thread draws through the display: it must be gone first.
  StopCursorThread();

  if (musicInterface != nullptr) musicInterface->StopAllMusic();

  if (WindowHandle window = mainWindow.load()) window->show(platform::win::SW_HIDE);

  RestoreDesktopMode();

  if (settingsRead) WriteSettingsToRegistry();
}

void KovraAppBase::DoExit(int code) {
  // std::exit runs the static destructors: no thread of ours may still run
  // into them. The cursor thread stops when asked; the loading work cannot
  // be cut short, so its end is awaited.
  StopCursorThread();
  if (loadingThread.joinable() && loadingThread.get_id() != std::this_thread::get_id())
    loadingThread.join();
  RestoreDesktopMode();
  std::exit(code);
}

void KovraAppBase::HideApp() {
  SetMusicVolume(0.0);
  if (WindowHandle window = mainWindow.load()) window->show(platform::win::SW_HIDE);
  isHidden = true;
  RefreshCursor();
}

void KovraAppBase::HandleAlreadyRunning() {
  if (!singleInstance) return;
  if (notifyMessage != 0) platform::InstanceLock::notify(InstanceName(productName), {}, 0, 0);
  DoExit(0);
}

void KovraAppBase::PostInstanceNotifications() {
  if (instanceMutex == nullptr || !instanceMutex->owned()) return;
  WindowHandle window = mainWindow.load();
  uint64_t wparam = 0;
  int64_t lparam = 0;
  while (instanceMutex->poll_notification(&wparam, &lparam)) {
    if (window != nullptr && notifyMessage != 0)
      window->post_message(notifyMessage, static_cast<MessageWParam>(wparam),
                           static_cast<MessageLParam>(lparam));
  }
}

void KovraAppBase::BringToFront(MessageWParam noActivate, MessageLParam /*ignored*/) {
  if (noActivate != 0) return;
  WindowHandle window = mainWindow.load();
  if (window == nullptr) return;
  if (window->is_minimized()) window->show(platform::win::SW_RESTORE);
  window->bring_to_front();
}

// ---- The loading thread ---------------------------------------------------------

void KovraAppBase::StartLoadingThread() {
  if (loadingStarted) return;
  yieldToLoader = true;
  platform::raise_thread_priority();
  loadingStarted = true;
  loadingThread = std::thread([this] {
    platform::begin_worker_thread("loading");
    LoadingThreadBody();
    platform::debug_output(FormatString("Resource Loading Time: %d\r\n",
                                        static_cast<int>(platform::clock::tick_ms() - loadTime)));
    loadingFinished = true;
  });
}

void KovraAppBase::WaitForLoadingThread() {
  while (loadingStarted && !loadingFinished) platform::clock::sleep_ms(20);
  if (loadingThread.joinable()) loadingThread.join();
}

double KovraAppBase::GetLoadingProgress() {
  if (loadingComplete) return 1.0;
  const int total = loadingTotal.load();
  if (!loadingStarted || total == 0) return 0.0;
  const double progress = static_cast<double>(loadingDone.load()) / total;
  return progress > 1.0 ? 1.0 : progress;
}

// ---- Web pages ------------------------------------------------------------------

bool KovraAppBase::OpenUrl(const std::string& url, bool quitAfter) {
  if (urlPending && pendingUrl == url) return true;
  quitAfterUrl = quitAfter;
  urlPending = true;
  pendingUrl = url;
  urlOpenTime = platform::clock::tick_ms();
  // Only http and https addresses are opened, by the opener program with
  // the address as its one argument; anything else fails here.
  if (!platform::open_url(url)) {
    OnOpenUrlFailed(url);
    return false;
  }
  return true;
}

void KovraAppBase::OnOpenUrlFailed(const std::string& /*url*/) { urlPending = false; }

void KovraAppBase::OnOpenUrlSucceeded(const std::string& /*url*/) {
  urlPending = false;
  if (quitAfterUrl) Shutdown();
}

// ---- Product version --------------------------------------------------------------

// Files carry no version resource here: the program's own version is the
// one it was built with, and any other file has none.
std::string KovraAppBase::ReadProductVersion(const std::string& path) {
  if (!path.empty() && path == platform::fs::module_path()) return KOVRA_PRODUCT_VERSION;
  return std::string();
}

}  // namespace Kovra
