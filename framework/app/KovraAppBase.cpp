// The application object: construction with every default, the string
// table, destruction in its fixed order, the listener callbacks, the empty
// hooks the layers above override, and the volume and mute front of the
// sound system.
#include "framework/app/KovraAppBase.h"

#include <cstdlib>

#include "framework/base/Utils.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakInterface.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/BassMusicInterface.h"
#include "framework/sound/FModMusicInterface.h"
#include "framework/sound/MusicInterface.h"
#include "framework/sound/SoundInstance.h"
#include "framework/sound/SoundManager.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/instance.h"
#include "platform/window.h"

namespace Kovra {

KovraAppBase* gKovraApp = nullptr;

void AspectRatio::Set(int numerator, int denominator) {
  int a = numerator;
  int b = denominator;
  while (b != 0) {
    const int r = a % b;
    a = b;
    b = r;
  }
  // (0, 0) has no divisor; anything else divides by a non-zero g.
  if (a == 0) return;
  if (a < 0) a = -a;
  mNumerator = numerator / a;
  mDenominator = denominator / a;
}

uint32_t KovraAppBase::CurrentThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1);
  return id;
}

KovraAppBase::KovraAppBase() {
  gKovraApp = this;
  gImageHost = this;
  gFontHost = this;
  gD3DHost = this;
  gWidgetHost = this;
  for (size_t i = 0; i < AddClampTable.size(); ++i)
    AddClampTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);

  // The program file: its version and its folder.
  const std::string modulePath = platform::fs::module_path();
  productVersion = ReadProductVersion(modulePath);
  const size_t slash = modulePath.find_last_of("/\\");
  programFolder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);

  // The optional JPEG 2000 decoder, given back by the destructor.
  ImageLib::InitJPEG2000();

  loadTime = platform::clock::tick_ms();
  const uint32_t now = platform::clock::tick_ms();
  lastPresentTime = now;
  nextDrawTime = now;

  SetString("DIALOG_BUTTON_OK", L"OK");
  SetString("DIALOG_BUTTON_CANCEL", L"CANCEL");
  SetString("UPDATE_CHECK_TITLE", L"Update Check");
  SetString("UPDATE_CHECK_BODY",
            L"Checking if there are any updates available for this product ...");
  SetString("UP_TO_DATE_TITLE", L"Up to Date");
  SetString("UP_TO_DATE_BODY", L"There are no updates available for this product at this time.");
  SetString("NEW_VERSION_TITLE", L"New Version");
  SetString("NEW_VERSION_BODY",
            L"There is an update available for this product.  Would you like to visit the web "
            L"site to download it?");

  demoNameBase = "kovraapp";
  demoFileName = demoNameBase + ".dmo";

  widgetManager = new WidgetManager(this);
  resourceManager = new ResourceManager(this);
}

KovraAppBase::~KovraAppBase() {
  Shutdown();
  // The loading work reads the managers and the display deleted below.
  WaitForLoadingThread();

  if (threeDChanged && ddInterface != nullptr) {
    bool ignored = false;
    RegistryReadBoolean("Is3D", &ignored);
    RegistryWriteBoolean("Is3D", ddInterface->is3D);
  }

  for (auto& [id, dialog] : dialogs) {
    if (widgetManager != nullptr) widgetManager->RemoveWidget(dialog);
    delete dialog;
  }
  dialogs.clear();
  dialogList.clear();

  if (invisibleWindow != nullptr) {
    invisibleWindow->set_user_data(nullptr);
    delete invisibleWindow;
    invisibleWindow = nullptr;
  }

  // Widgets deferred for deletion belong to the tree that goes now.
  for (const auto& entry : deferredDeletes) delete entry.second;
  deferredDeletes.clear();

  delete widgetManager;
  widgetManager = nullptr;
  delete resourceManager;
  resourceManager = nullptr;
  // The overlay images live on the display that goes below.
  ReleaseStatisticsOverlays();

  // Every shared image left goes with its entry, handles or not.
  sharedImages.clear();

  delete ddInterface;
  ddInterface = nullptr;
  delete musicInterface;
  musicInterface = nullptr;
  delete soundManager;
  soundManager = nullptr;

  if (WindowHandle window = mainWindow.exchange(nullptr)) {
    window->set_user_data(nullptr);
    delete window;
  }

  // Shutdown waited for the cursor thread to stop; a thread object that was
  // started must still be joined before it is destroyed.
  if (cursorThread.joinable()) cursorThread.join();

  handCursor.reset();
  dragCursor.reset();

  // Images that outlive the application must not reach back into it.
  for (MemoryImage* image : liveImages) image->app = nullptr;
  liveImages.clear();
  if (gKovraApp == this) gKovraApp = nullptr;
  if (gImageHost == this) gImageHost = nullptr;
  if (gFontHost == this) gFontHost = nullptr;
  if (gD3DHost == this) gD3DHost = nullptr;
  if (gWidgetHost == this) gWidgetHost = nullptr;

  WriteDemoFile();

  delete instanceMutex;
  instanceMutex = nullptr;
  ImageLib::CloseJPEG2000();
}

// ---- ButtonListener ----------------------------------------------------------

void KovraAppBase::ButtonPressedWithCount(int id, int /*clickCount*/) { ButtonPressed(id); }
void KovraAppBase::ButtonPressed(int /*id*/) {}
void KovraAppBase::ButtonReleased(int /*id*/) {}
void KovraAppBase::ButtonHeldTick(int /*id*/) {}
void KovraAppBase::ButtonMouseEntered(int /*id*/) {}
void KovraAppBase::ButtonMouseLeft(int /*id*/) {}
void KovraAppBase::ButtonMouseMoved(int /*id*/, int /*x*/, int /*y*/) {}

// ---- DialogListener ----------------------------------------------------------

void KovraAppBase::OnDialogButtonPress(int dialogId, int buttonId) {
  if (buttonId == 1000) {
    ButtonPressed(2000 + dialogId);
  } else if (buttonId == 1001) {
    ButtonPressed(3000 + dialogId);
  }
}

void KovraAppBase::OnDialogButtonDepress(int dialogId, int buttonId) {
  if (buttonId == 1000) {
    ButtonReleased(2000 + dialogId);
  } else if (buttonId == 1001) {
    ButtonReleased(3000 + dialogId);
  }
}

// ---- Hooks the layers above override -----------------------------------------

void KovraAppBase::OnLoadingThreadCompleted() {}
void KovraAppBase::OnInitDone() {}
void KovraAppBase::OnShutdown() {}
void KovraAppBase::OnEndSession() {}
void KovraAppBase::OnLoopFinished() {}
void KovraAppBase::LoadingThreadBody() {}
void KovraAppBase::OnBeforeWindowCreation() {}
void KovraAppBase::OnBeforeDisplayInit() {}
void KovraAppBase::OnAfterDisplayInit() {}
bool KovraAppBase::OnChangeDirectory(const std::string& /*folder*/) { return false; }
void KovraAppBase::SetScreenImageMode(int option) { screenImageMode = option; }
void KovraAppBase::OnModalOpen() {}
void KovraAppBase::OnModalClose() {}
void KovraAppBase::OnGotFocus() {}
void KovraAppBase::OnLostFocus() {}

bool KovraAppBase::IsRedrawKeyChar(wchar_t ch) { return ch == L'\r' || ch == L'r' || ch == L'R'; }

bool KovraAppBase::KeyDownHook(int /*key*/, bool /*ctrl*/, bool /*alt*/) { return false; }
void KovraAppBase::OnCloseRequest() {}
std::string KovraAppBase::GetExtraDiagnostics() { return std::string(); }
void KovraAppBase::OnPreInit() {}
bool KovraAppBase::IsMainWindowEnabled() { return !windowDisabled; }

// ---- String table ------------------------------------------------------------

std::wstring KovraAppBase::GetString(const std::string& id, const std::wstring& defaultText) const {
  const auto it = strings.find(id);
  return it == strings.end() ? defaultText : it->second;
}

void KovraAppBase::SetString(const std::string& id, const std::wstring& text) {
  strings[id] = text;
}

// ---- What the 3D back-end asks of the application ------------------------------

bool KovraAppBase::WriteRegistryText(const std::string& valueName, const std::string& text) {
  return RegistryWriteString(valueName, text);
}

void KovraAppBase::EraseRegistryValue(const std::string& valueName) {
  RegistryEraseValue(StringToWString(valueName));
}

// ---- Sound and music volume ----------------------------------------------------

MusicInterface* KovraAppBase::CreateMusicInterface(WindowHandle window) {
  if (noSound) return new MusicInterface();
  if (useFmod) return new FModMusicInterface(window);
  return new BassMusicInterface(window);
}

SoundManager* KovraAppBase::GetSoundManager() { return soundManager; }

void KovraAppBase::PlaySound(int id) {
  if (soundManager == nullptr) return;
  if (SoundInstance* instance = soundManager->GetSoundInstance(id)) instance->Play(false, true);
}

void KovraAppBase::PlaySoundPanned(int id, int pan) {
  if (soundManager == nullptr) return;
  if (SoundInstance* instance = soundManager->GetSoundInstance(id)) {
    instance->SetPan(pan);
    instance->Play(false, true);
  }
}

double KovraAppBase::GetMasterVolume() {
  return soundManager != nullptr ? soundManager->GetMasterVolume() : 0.0;
}

double KovraAppBase::GetMusicVolume() { return musicVolume; }
double KovraAppBase::GetSfxVolume() { return sfxVolume; }
bool KovraAppBase::IsMuted() { return muteCount > 0; }

void KovraAppBase::SetMasterVolume(double volume) {
  sfxVolume = volume;
  if (soundManager != nullptr) soundManager->SetMasterVolume(volume);
}

void KovraAppBase::SetMusicVolume(double volume) {
  musicVolume = volume;
  if (musicInterface != nullptr) musicInterface->SetVolume(muteCount > 0 ? 0.0 : volume);
}

void KovraAppBase::SetSfxVolume(double volume) {
  sfxVolume = volume;
  if (soundManager != nullptr) soundManager->SetVolume(muteCount > 0 ? 0.0 : volume);
}

void KovraAppBase::Mute(bool automatic) {
  ++muteCount;
  if (automatic) ++autoMuteCount;
  SetMusicVolume(musicVolume);
  SetSfxVolume(sfxVolume);
}

void KovraAppBase::Unmute(bool automatic) {
  if (muteCount > 0) {
    --muteCount;
    // An automatic unmute never takes back a mute the user made, so the
    // count of automatic mutes stays within 0..muteCount.
    if (automatic && autoMuteCount > 0) --autoMuteCount;
  }
  SetMusicVolume(musicVolume);
  SetSfxVolume(sfxVolume);
}

}  // namespace Kovra
