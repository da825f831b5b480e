#pragma once
// The one application object of the framework. It owns the windows, the
// display, the widget and resource managers, sound and music, the dialogs,
// the cursors, the live and shared images, the string table, the settings,
// the fixed-step loop state and the demo state. Every layer reaches it
// through gKovraApp; the engine layer derives from it and overrides the
// virtual operations, which the framework only ever calls virtually.
//
// Fields that another thread reads or writes (the cursor thread, the
// loading thread, a Shutdown from a worker) are std::atomic; everything
// else lives on the main thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/Rect.h"
#include "framework/base/Utils.h"  // CriticalSection
#include "framework/device3d/D3DHost.h"
#include "framework/fonts/FontHost.h"
#include "framework/graphics/ImageHost.h"
#include "framework/graphics/SharedImage.h"
#include "framework/resources/ResourceHost.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"  // ButtonListener, DialogListener

namespace platform {
class Window;
class Cursor;
class InstanceLock;
}  // namespace platform

namespace Kovra {

class KovraAppBase;
class WidgetManager;
class ResourceManager;
class DDInterface;
class DDImage;
class MemoryImage;
class Image;
class DSoundManager;
class SoundManager;
class MusicInterface;
class Dialog;
class Widget;
class BaseCursorDrawer;

// The process-wide application pointer: set first thing in construction,
// cleared by destruction.
extern KovraAppBase* gKovraApp;

// Window message codes and parameters as the window procedure sees them.
using WindowHandle = platform::Window*;
using MessageWParam = uintptr_t;
using MessageLParam = intptr_t;
using MessageResult = intptr_t;

// Ratio of the application area, kept reduced.
class AspectRatio {
 public:
  AspectRatio() = default;
  AspectRatio(int numerator, int denominator) { Set(numerator, denominator); }
  // Stores a/g and b/g, g the greatest common divisor of (a, b) by Euclid's
  // remainder loop. A zero divisor (0, 0) leaves both parts unchanged.
  void Set(int numerator, int denominator);

  int mNumerator = 1;
  int mDenominator = 1;
};

// A window message kept for the loop.
struct QueuedMessage {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  MessageWParam wparam = 0;
  MessageLParam lparam = 0;
};

// A demo marker: a name and the update number it marks.
struct DemoMarker {
  std::string name;
  int update = 0;
};

// Where one pass of the loop stands; each UpdateAppStep walks
// Pump -> ReadyToUpdate -> (Updated ->) Done -> Pump.
enum class LoopState : int {
  Pump = 0,           // take window messages and queued input
  ReadyToUpdate = 1,  // update when a step is due, else draw or wait
  Updated = 2,        // run the steps the fraction made up, then settle
  Done = 3,           // the pass is over; the next one pumps again
};

// Single-stepping (the debug keys switch it).
enum class StepMode : int {
  Run = 0,       // steps follow real time
  StepOnce = 1,  // one update and one draw, then Stopped
  Stopped = 2,   // the game stands; each pass waits one step's time
};

// The cursor kinds, each with its system cursor and an optional software
// drawer (the index into cursorDrawers). Any other value shows the arrow.
enum class CursorKind : int {
  Arrow = 0,
  Hand = 1,          // the built-in pointing hand
  DraggingHand = 2,  // the built-in grabbing hand
  TextBeam = 3,
  No = 4,  // the slashed circle
  SizeAll = 5,
  SizeNESW = 6,
  SizeNS = 7,
  SizeNWSE = 8,
  SizeWE = 9,
  Wait = 10,
  None = 11,
  // No system cursor, and its drawer is shown even with custom cursors off.
  AlwaysDrawn = 12,
};

class KovraAppBase : public ButtonListener,
                     public DialogListener,
                     public ImageHost,
                     public FontHost,
                     public D3DHost,
                     public WidgetHost,
                     public ResourceHost {
 public:
  static constexpr int kCursorKindCount = 13;

  KovraAppBase();
  KovraAppBase(const KovraAppBase&) = delete;
  KovraAppBase& operator=(const KovraAppBase&) = delete;

  // ---- Virtual operations, in slot order. ---------------------------------
  // ButtonListener
  void ButtonPressedWithCount(int id, int clickCount) override;
  void ButtonPressed(int id) override;
  void ButtonReleased(int id) override;
  void ButtonHeldTick(int id) override;
  void ButtonMouseEntered(int id) override;
  void ButtonMouseLeft(int id) override;
  void ButtonMouseMoved(int id, int x, int y) override;

  virtual bool ProcessTick(bool allowSleep);
  virtual void UpdateOnce();
  virtual bool UpdateApp();
  virtual void UpdateFraction(float fraction);
  virtual void CreateMainWindow();
  virtual void RefreshCursor();
  virtual void ApplyPendingImageReductions();
  virtual void DeleteAllNativeImageData();
  virtual void DeleteAllImageDisplayData();
  virtual void OnLoadingThreadCompleted();
  virtual ~KovraAppBase();
  virtual MusicInterface* CreateMusicInterface(WindowHandle window);
  virtual void OnInitDone();
  virtual void OnShutdown();
  virtual void OnLoopFinished();
  virtual void LoadingThreadBody();
  virtual void WriteSettingsToRegistry();
  virtual void ReadSettingsFromRegistry();
  virtual Dialog* NewDialog(int id, bool modal, const std::wstring& header,
                            const std::wstring& lines, const std::wstring& footer, int buttonMode);
  virtual void OnBeforeWindowCreation();
  virtual void BeginSystemPopup();
  virtual void EndSystemPopup();
  virtual int ShowMessageBoxW(const std::wstring& text, const std::wstring& caption, uint32_t type);
  virtual int ShowMessageBoxA(const std::string& text, const std::string& caption, uint32_t type);
  virtual void ShowFatalErrorW(const std::wstring& text);
  void ShowFatalErrorA(const std::string& text) override;
  virtual void LogError(const std::string& text);
  virtual void DeferDelete(Widget* widget);
  virtual void OnOpenUrlFailed(const std::string& url);
  virtual void OnOpenUrlSucceeded(const std::string& url);
  virtual bool OpenUrl(const std::string& url, bool quitAfter);
  virtual std::string ReadProductVersion(const std::string& path);
  virtual void HideApp();
  virtual std::string BuildDiagnosticText();
  virtual void Shutdown();
  virtual void ParseCommandLine();
  virtual void SplitCommandLine(const std::string& text);
  virtual bool HandleCommandLineParam(const std::string& name, const std::string& value);
  virtual void BringToFront(MessageWParam noActivate, MessageLParam ignored);
  virtual void HandleAlreadyRunning();
  virtual void Start();
  virtual void Init();
  virtual void OnBeforeDisplayInit();
  virtual void OnAfterDisplayInit();
  virtual bool OnChangeDirectory(const std::string& folder);
  virtual void PlaySoundPanned(int id, int pan);
  virtual void PlaySound(int id);
  virtual double GetMasterVolume();
  virtual double GetMusicVolume();
  virtual double GetSfxVolume();
  virtual bool IsMuted();
  virtual void SetMasterVolume(double volume);
  virtual void SetMusicVolume(double volume);
  virtual void SetSfxVolume(double volume);
  virtual void Mute(bool automatic);
  virtual void Unmute(bool automatic);
  virtual double GetLoadingProgress();
  // Decodes an image file (or makes the view of its image link) into a new
  // display image owned by the caller; null when nothing decodes.
  std::unique_ptr<DDImage> LoadImageFile(const std::string& path, bool commitBits) override;
  // A handle on the one shared image of the name and variant (letter case
  // aside), loaded by the call that made the entry; a name starting with
  // '!' gets an empty display image for the caller to fill. The handle
  // holds no image when the file does not load. `isNew` tells whether this
  // call made the entry.
  SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                   bool* isNew = nullptr) override;
  virtual void SwitchScreenMode(bool windowed, bool threeD, bool force);
  virtual void SwitchWindowMode(bool windowed);
  virtual void ReapplyScreenMode();
  virtual void SetScreenImageMode(int option);
  virtual Dialog* DoDialog(int id, bool modal, const std::wstring& header,
                           const std::wstring& lines, const std::wstring& footer, int buttonMode);
  virtual Dialog* GetDialog(int id);
  virtual void AddDialog(Dialog* dialog);
  virtual void AddDialog(int id, Dialog* dialog);
  virtual void KillDialog(Dialog* dialog);
  void KillDialog(int id) override;
  virtual bool KillDialog(int id, bool removeWidget, bool deleteWidget);
  virtual int GetDialogCount();
  virtual void OnModalOpen();
  virtual void OnModalClose();
  virtual void OnGotFocus();
  virtual void OnLostFocus();
  virtual bool IsRedrawKeyChar(wchar_t ch);
  virtual bool HandleDebugKey(int key);
  virtual bool KeyDownHook(int key, bool ctrl, bool alt);
  virtual void OnCloseRequest();
  virtual std::string GetExtraDiagnostics();
  virtual bool DrawFrame();
  virtual void PresentFrame(int flags);
  virtual void OnPreInit();
  virtual void RunMainLoop();
  // Called once as the session ends (WM_ENDSESSION to any of the
  // application's windows, the message-only one too), before the orderly
  // stop, which nothing it does can prevent.
  virtual void OnEndSession();
  bool PumpMessagesOnce(bool* updated) override;
  // Hands every waiting window-system message to the procedure of the
  // application that owns its window (modal loops call it too).
  void DispatchWindowMessages();
  virtual bool UpdateAppStep();
  // Rests until a window message waits or ms passed: the pump's wait when
  // the tick found nothing to do before the next step.
  virtual void WaitForMessages(uint32_t ms);
  virtual bool IsMainWindowEnabled();

  // DialogListener
  void OnDialogButtonPress(int dialogId, int buttonId) override;
  void OnDialogButtonDepress(int dialogId, int buttonId) override;

  // ---- Non-virtual operations. --------------------------------------------
  // String table.
  std::wstring GetString(const std::string& id, const std::wstring& defaultText) const;
  void SetString(const std::string& id, const std::wstring& text);

  // What the resource manager asks of the application: its sound effects
  // manager (null before Init makes it) and its font host (itself).
  SoundManager* GetSoundManager() override;
  FontHost* GetFontHost() override { return this; }

  // Display.
  bool Is3DActive() override;
  bool Is3DSupported() { return true; }
  int InitDisplay();
  void ReinitDisplay(bool threeD, bool reinit);
  void RestoreDesktopMode();
  void UpdateFocusState();
  MessageResult WindowProc(WindowHandle window, uint32_t message, MessageWParam wparam,
                           MessageLParam lparam);
  // The procedure the framework installs on its main window: hands the
  // message to WindowProc of the application kept with the window (the
  // system's handling when there is none). A layer above may replace it
  // and pass messages on to it.
  static MessageResult MainWindowProcedure(WindowHandle window, uint32_t message,
                                           MessageWParam wparam, MessageLParam lparam);

  // Cursors.
  void SetCursorKind(CursorKind kind);
  void SetCursorKind(int kind) override { SetCursorKind(static_cast<CursorKind>(kind)); }
  bool IsAppActive() const override { return isActive; }
  // Shown in place of the current kind's cursor while set (a movie's own
  // cursor); null gives the kind's cursor back.
  void SetOverrideCursor(const platform::Cursor* cursor) override {
    overrideCursor = cursor;
    RefreshCursor();
  }
  CursorKind GetCursorKind() const { return cursorKind; }
  bool SetCursorImage(CursorKind kind, DDImage* image);
  void SetCursorDrawer(CursorKind kind, std::shared_ptr<BaseCursorDrawer> drawer);
  void SetCustomCursorsEnabled(bool enabled);
  void StartCursorThread();
  // Asks the cursor thread to stop, waits until it has and joins it.
  void StopCursorThread();
  // Makes handCursor and dragCursor, the two cursors drawn into the program
  // (Init calls it).
  void CreateBuiltInCursors();
  // One pass of the cursor thread: moves the software cursor to the wanted
  // position, or leaves it to the next frame when one is due. lastX/lastY
  // carry the last drawn position from pass to pass.
  void CursorThreadStep(int& lastX, int& lastY);

  // Settings store. A root key names the part of the store below which
  // values are read; kRegistryCurrentUser is the only one kept.
  static constexpr uintptr_t kRegistryCurrentUser = 0x80000001u;
  bool RegistryWrite(const std::string& valueName, uint32_t type, const uint8_t* value,
                     uint32_t length);
  bool RegistryWriteString(const std::string& valueName, const std::string& value);
  bool RegistryWriteInteger(const std::string& valueName, int value);
  bool RegistryWriteBoolean(const std::string& valueName, bool value);
  bool RegistryRead(const std::string& valueName, uint32_t* type, uint8_t* value, uint32_t* length,
                    uintptr_t rootKey);
  bool RegistryReadValue(const std::string& valueName, uint32_t* type, uint8_t* value,
                         uint32_t* length);
  bool RegistryReadInteger(const std::string& valueName, int* value);
  bool RegistryReadBoolean(const std::string& valueName, bool* value);
  void RegistryEraseValue(const std::wstring& valueName);

  // Live images, shared images and image copies.
  void AddMemoryImage(MemoryImage* image) override;
  void RemoveMemoryImage(MemoryImage* image) override;
  // References on the targets of image link views, counted by the image
  // link cache: a view holds one on its target, and the target is deleted
  // with the last one given back.
  void RetainLinkedTexture(Image* target) override;
  void ReleaseLinkedTexture(Image* target) override;
  // A new display image on the application's display, owned by the caller.
  MemoryImage* NewDisplayImage() override;
  // Deletes every shared entry (with its image) whose count is 0, when a
  // release has asked for it since the last purge. Every update calls it.
  void PurgeUnusedSharedImages();
  // A new display image of the rectangle's size holding that part of the
  // image (its pixels word for word; transparent outside the image), with
  // its cel layout and animation; null without an image or for a negative
  // size.
  std::unique_ptr<DDImage> CopyImageRegion(Image* image, const Rect& rect);
  std::unique_ptr<DDImage> CopyImage(Image* image);
  NativeDisplay* GetNativeDisplay() override;
  // The display's 3D back-end drops the image's textures, or copies them
  // back into its bits.
  void RemoveImageTexture(MemoryImage* image) override;
  bool ReadBackImageTexture(MemoryImage* image) override;

  // What the 3D back-end asks of the application: whether it is minimised,
  // and the registry values it records its failures in.
  bool IsAppMinimized() const override { return isMinimized; }
  bool WriteRegistryText(const std::string& valueName, const std::string& text) override;
  void EraseRegistryValue(const std::string& valueName) override;
  const uint8_t* GetAddClampTable() override { return AddClampTable.data(); }
  // Saturates the sum of two 8-bit channels: entry i is min(i, 255).
  std::array<uint8_t, 512> AddClampTable{};

  // Designers' aids, started from the debug keys: a numbered screenshot of
  // the application area, a dump of every live image with an HTML report of
  // their memory, and a message box of video statistics.
  void TakeScreenshot();
  void DumpImages();
  void BuildVideoStats();

  // Loop.
  void AccumulateElapsedTime();
  void ClearUpdateBacklog();
  void DeleteExpiredObjects();
  // Sets or clears screenSaverPause from the user's idle time.
  void CheckScreenSaverPause(uint32_t now);

  // Queued window messages. Takes one message (oneMessage) or all of them;
  // true while messages are left.
  bool ProcessQueuedInput(bool oneMessage = true);
  void DeliverQueuedMessage(const QueuedMessage& entry);
  void HandleQueuedTimer(WindowHandle window);
  void ResetKeyStates();
  // The end of the session (WM_ENDSESSION: SIGTERM and the like) ends the
  // program as a close of the main window does: recorded as the close in a
  // demo, ending a playback, then the orderly stop. Nothing can refuse it.
  void EndSession();

  // Initialisation and shutdown.
  // A small number naming the calling thread for the life of the process,
  // never 0; the first thread to ask gets 1.
  static uint32_t CurrentThreadId();
  [[noreturn]] void DoExit(int code);
  void StartLoadingThread();
  void WaitForLoadingThread();
  // Turns each "already running" notification that a later copy left into
  // notifyMessage, posted to the main window, whose procedure brings the
  // application to the front. The pump calls it before taking messages.
  void PostInstanceNotifications();

  // ---- Fields, with their defaults. ----------------------------------------
  // Owned objects.
  WidgetManager* widgetManager = nullptr;
  ResourceManager* resourceManager = nullptr;
  DDInterface* ddInterface = nullptr;
  DSoundManager* soundManager = nullptr;
  MusicInterface* musicInterface = nullptr;

  // Identity and texts.
  uint32_t randomSeed = 0;
  std::string companyName;
  std::string productName = "Product";
  std::wstring title = L"KovraApp";
  // The image the main window shows as its icon, relative to the working
  // folder or in a package; empty for none. Each window CreateMainWindow
  // makes takes it; a missing or unreadable image leaves the window without
  // an icon and is no error.
  std::string iconPath;
  std::string registryKey;
  std::string programFolder;
  std::string productVersion;
  std::string demoNameBase = "kovraapp";
  std::string demoFileName = "kovraapp.dmo";
  uint32_t loadTime = 0;

  // Window and display.
  int width = 640;
  int height = 480;
  int colourDepth = 32;
  int preferredX = -1;
  int preferredY = -1;
  bool wantWindowed = true;
  bool isWindowed = true;
  bool changesDisplayMode = false;
  bool forcedFullScreen = false;
  bool forcedWindowed = false;
  bool isInitialised = false;
  // Both windows are owned by the application. The main window is read by
  // the cursor thread and replaced on every mode switch.
  std::atomic<WindowHandle> mainWindow{nullptr};
  WindowHandle invisibleWindow = nullptr;
  bool unicodeWindows = false;
  Rect drawArea;
  AspectRatio aspectRatio{4, 3};
  int cursorAreaWidth = 64;
  int cursorAreaHeight = 64;
  int refreshRate = 100;
  bool threeDChanged = false;
  // 3D unless the stored "Is3D" setting or HALVO_3D (read when the display
  // is made) says otherwise; a failed 3D start falls back to 2D and stores
  // that choice.
  bool threeDWanted = true;
  bool inSystemPopup = false;
  bool allowPageFlip = true;
  bool isHidden = false;

  // Focus and input.
  bool hasFocus = true;
  bool isMinimized = false;
  bool isActive = true;
  bool mouseInWindow = false;
  bool windowDisabled = false;
  bool autoMuteOnFocusLoss = true;
  bool ctrlDown = false;
  bool altDown = false;
  uint32_t lastInputTime = 0;
  uint32_t lastTimerTick = 0;
  uint32_t timerResumeTime = 0;
  uint32_t notifyMessage = 0;
  bool singleInstance = true;
  platform::InstanceLock* instanceMutex = nullptr;
  bool screenSaverMode = false;
  std::list<QueuedMessage> queuedMessages;
  bool debugKeysEnabled = false;

  // Timing.
  int frameTimeMs = 10;
  double updateMultiplier = 1.0;
  bool syncToRefresh = false;
  bool waitForVSync = false;
  bool vsyncBroken = false;
  int vsyncFastCount = 0;
  int vsyncCheckUpdates = 0;
  uint32_t vsyncCheckTime = 0;
  LoopState loopState = LoopState::Pump;
  int pumpDepth = 0;
  int updatesSinceDraw = 0;
  bool updatePendingDraw = true;
  bool lastDrawSkipped = false;
  bool drawing = false;
  bool forceRedraw = false;
  double updateFraction = 0.0;
  double drawAccumulator = 0.0;
  uint32_t lastAccumulateTime = 0;
  uint32_t lastPresentTime = 0;
  std::atomic<uint32_t> nextDrawTime{0};  // read by the cursor thread
  uint32_t lastReinitTime = 0;
  StepMode stepMode = StepMode::Run;
  int updateCount = 0;
  std::atomic<int> drawCount{0};  // read by the cursor thread
  int sleepCount = 0;
  // What the last tick that may not sleep would have slept, in ms: the
  // pump waits that long for messages instead.
  uint32_t idleWaitMs = 0;
  int drawTimeTotal = 0;
  int lastPresentMs = 0;
  std::atomic<bool> exitNestedLoops{false};
  std::atomic<bool> isShutDown{false};
  std::atomic<bool> shutdownRequested{false};
  // The status the program ends with: 0 for a normal end, 1 after a fatal
  // error that ended the run through the orderly stop (the program's main
  // returns it).
  int exitStatus = 0;
  // Id (CurrentThreadId) of the thread that ran Init; 0 until then.
  std::atomic<uint32_t> primaryThreadId{0};
  bool inMainLoop = false;
  std::multiset<std::pair<int, Widget*>> deferredDeletes;
  // The screen-saver pause: while on, updates, draws and presents do
  // nothing, so that an idle windowed program lets the screen saver start.
  // With the times of its checks and of the last fast-forward redraw.
  bool screenSaverPause = false;
  uint32_t screenSaverTimeoutMs = 60000;
  bool screenSaverEnabled = true;
  uint32_t lastScreenSaverQuery = 0;
  uint32_t lastPauseCheck = 0;
  bool fastForwardStarted = false;
  uint32_t lastFastForwardDraw = 0;
  // The last present failed; the next draw only retries the present.
  bool displayLost = false;
  // Tick of the last attempt to bring a lost display back (0 = none yet),
  // and of the last monitor power-off request.
  uint32_t lastRecoveryAttempt = 0;
  uint32_t lastMonitorPowerOff = 0;

  // Loading thread.
  bool autoStartLoadingThread = true;
  std::atomic<bool> loadingStarted{false};
  std::atomic<bool> loadingFinished{false};
  bool loadingComplete = false;
  bool yieldToLoader = false;
  std::atomic<int> loadingTotal{0};
  std::atomic<int> loadingDone{0};

  // Sound.
  double musicVolume = 0.85;
  double sfxVolume = 0.85;
  double savedMusicVolume = 0.0;
  double savedSfxVolume = 0.0;
  int muteCount = 0;
  int autoMuteCount = 0;
  bool mutedForFastForward = false;
  bool noSound = false;
  bool useFmod = false;

  // Images, cursors, overlays, dialogs, strings.
  std::set<MemoryImage*> liveImages;
  // Keyed by the upper-cased file name and variant; guarded by the display
  // lock. Entries are never moved, so handles may point at them.
  std::map<std::pair<std::string, std::string>, SharedImageEntry> sharedImages;
  // Set by the release that brings an entry's count to 0 (on any thread).
  std::atomic<bool> purgeSharedImages{false};
  std::array<std::shared_ptr<BaseCursorDrawer>, kCursorKindCount> cursorDrawers;
  CursorKind cursorKind = CursorKind::Arrow;
  bool customCursorsEnabled = false;
  bool systemCursorShown = true;
  const platform::Cursor* overrideCursor = nullptr;
  std::unique_ptr<platform::Cursor> handCursor;
  std::unique_ptr<platform::Cursor> dragCursor;
  std::atomic<bool> cursorThreadRunning{false};
  // The system mouse position in client coordinates, published by the
  // window procedure for the cursor thread (which never calls the window
  // system itself).
  std::atomic<int> systemMouseX{0};
  std::atomic<int> systemMouseY{0};
  bool showOverlay = false;
  int overlayKind = 0;
  std::map<int, Dialog*> dialogs;
  std::list<Dialog*> dialogList;
  std::map<std::string, std::wstring> strings;
  bool urlPending = false;
  bool quitAfterUrl = false;
  std::string pendingUrl;
  uint32_t urlOpenTime = 0;
  bool settingsRead = false;
  bool lastRunClean = true;
  bool skipCommandLine = false;

  // Demo state (recording and playback).
  bool recordingDemo = false;
  std::atomic<bool> playingDemo{false};  // read by the cursor thread
  bool demoEnded = false;
  Buffer demoBuffer;
  int demoLength = 0;
  std::atomic<int> demoMouseX{0};  // the replayed mouse position, read by
  std::atomic<int> demoMouseY{0};  // the cursor thread
  int demoLastUpdate = 0;
  bool demoNeedHeader = true;
  bool demoShortCommand = false;
  int demoCommand = 0;
  bool demoLoadingDone = false;
  std::list<DemoMarker> demoMarkers;
  int demoJumpTarget = 0;
  bool demoRunToEnd = false;
  bool demoSingleStep = false;
  bool demoPaused = false;

  // Demo recording and playback.
  // Recording: writes the gap from demoLastUpdate to updateCount (a chain of
  // filler commands for more than 15 updates), then demoLastUpdate =
  // updateCount. Every recorder calls it before its command.
  void WriteDemoGap();
  // Playback: reads the next command's header when one is needed. True when
  // that command is due at updateCount.
  bool ReadDemoCommandHeader();
  // Playback: carries out every command due now. The loop calls it in every
  // pump pass and before each update; nothing unless playingDemo.
  void ProcessDemoInput();
  // Playback: the recording has no command left to carry out.
  bool DemoPlaybackExhausted() const;
  // Playback: the recorded stream cannot be followed any further (a command
  // no recording has, a block longer than the rest of the file, a hold that
  // nothing can release). Says so as a fatal error ("Invalid demo file."
  // and `reason`) and ends the run with exit status 1; nothing reads the
  // demo from then on.
  void FailDemoPlayback(const std::string& reason);
  // Playback: reads demoFileName's header, takes its seed (the random
  // generators are seeded with it), markers and length, and the input stream
  // into demoBuffer. False with the error text for a file that is missing,
  // damaged or made by another product.
  bool ReadDemoHeader(std::string* errorText);
  // Playback (Init, right after the window is made): takes the recorded
  // display settings, the first command of every recording.
  void ReadDemoDisplaySettings();
  // Recording: writes demoFileName (header, empty marker block, updateCount,
  // the stream). Silent when the file cannot be created.
  void WriteDemoFile();
  // The bytes of a file, read through the package layer, recorded while
  // recording and replaced by the recorded ones while playing (unless
  // bypassDemo). False when the file does not open (or did not, recorded).
  bool LoadFileThroughDemo(const std::string& path, Buffer& out, bool bypassDemo = false);
  // Data that depends on the machine: recorded while recording, replaced by
  // the recorded bytes while playing, untouched otherwise.
  void PassBufferThroughDemo(Buffer& buffer);
  // The same for a string; a string longer than 32767 bytes is cut to that
  // first, so that its 16-bit length stays readable.
  void PassStringThroughDemo(std::string& text);
  // The widgets' clipboard: a read passes through the demo (as UTF-8), so a
  // played demo sees the recording's clipboard and never the player's; a
  // copy does nothing while a demo plays.
  std::wstring GetClipboardTextW() override;
  void CopyToClipboardW(const std::wstring& text) override;
  // Recording hooks: a queued window message as it is taken from the queue;
  // the mouse entering or leaving the application area; the loading thread's
  // completion taken over; the display settings after a display start; the
  // results of registry reads and writes.
  void RecordDemoMessage(const QueuedMessage& entry);
  void RecordDemoMouseInWindow(bool inside);
  void RecordDemoLoadingDone();
  void RecordDemoDisplaySettings();
  void RecordDemoRegistryRead(bool found, uint32_t type, const uint8_t* value, uint32_t length);
  void RecordDemoRegistryWrite(bool succeeded);
  // Playback answers of the registry operations, in place of the store. A
  // read whose recorded length exceeds *length on entry skips the bytes and
  // returns false; after the recorded close a read fails and a write succeeds.
  bool ReplayDemoRegistryRead(uint32_t* type, uint8_t* value, uint32_t* length);
  bool ReplayDemoRegistryWrite();

  // Demo playback controls. The two dialogs are modal and built from the
  // framework's widgets; each returns its result (1 Ok or a chosen entry,
  // 2 Cancel or closed, -1 when it could not be shown).
  int ShowJumpToTimeDialog();
  int ShowMarkerListDialog();
  // Mutes music and effects (keeping the volumes), or gives them back.
  void ToggleDemoSound();
  // demoJumpTarget for a typed time ("h:m:s", "m:s" or seconds) before the end
  // of the recording: demoLength - (seconds + 1) * 1000 / frameTimeMs.
  void JumpDemoToTime(const std::string& text);
  // The update that lies `ms` before the end of the recording
  // (demoLength - ms / frameTimeMs), for the jump keys.
  int DemoUpdateBeforeEnd(int ms) const;
  // The entries of the marker list: each marker still ahead of updateCount,
  // as "name (hh:mm:ss)" with the time left from it to the end, and its
  // update.
  std::vector<std::pair<std::string, int>> ListDemoMarkers() const;
  // Open playback-control dialog (null when none), and the result its
  // buttons or list set when it closes.
  Dialog* demoControlDialog = nullptr;
  int demoDialogResult = 0;

  // Command line, screen-saver mode, debug keys, statistics overlays and the clipboard.
  // The program's arguments (argv, the program name first), kept for
  // ParseCommandLine; main hands them over. Without them the program has
  // no arguments. Arguments are UTF-8 and become 8-bit text.
  static void SetCommandLineArguments(int argc, const char* const* argv);
  // The command line as one text: the program name in double quotes, then
  // every argument after a space, in double quotes when it holds a space.
  static std::string GetCommandLineText();
  // The largest number n of the demo files prefix + n + ".dmo" in the
  // prefix's folder (the current one when it names none), 0 when there is
  // none. With deleteOldest and at least `keep` numbered demo files there,
  // the one with the smallest number is deleted: only a regular file of
  // exactly that shape that holds a demo, never any other file.
  int FindMaxDemoFileNumber(const std::string& prefix, int keep, bool deleteOldest);
  // The folder-qualified prefix of numbered demos: demoNameBase below the
  // data folder, where -recnum records and -playnum finds them.
  std::string NumberedDemoPrefix() const;
  // In screen-saver mode the window procedure hands every message here
  // first; true when it was handled (the procedure then returns *result).
  // The first key, button, deactivation, close or fourth distinct mouse
  // position closes the program.
  bool ScreenSaverFilter(WindowHandle window, uint32_t message, MessageWParam wparam,
                         MessageLParam lparam, MessageResult* result);
  // A character typed while a demo plays: speed, pause, steps and jumps.
  void HandleDemoKey(wchar_t character);
  // The statistics overlays: refreshed before the widgets draw, drawn onto
  // the screen image after them (lower right corner), released with the
  // application.
  void RefreshStatisticsOverlays();
  void DrawStatisticsOverlays();
  void ReleaseStatisticsOverlays();
  // The overlay images (null until first shown), for tests.
  DDImage* StatisticsOverlayImage() const;
  DDImage* DemoTimeOverlayImage() const;
  // The 8-bit clipboard (Windows-1251 text), out of the way of demo
  // playback: nothing is copied while a demo plays, and the text read is
  // recorded, or replaced by the recorded one.
  void CopyToClipboard(const std::string& text);
  std::string GetClipboardText();
  // State of the screen-saver filter.
  bool screenSaverClosing = false;
  bool screenSaverCreated = false;
  int screenSaverMouseX = 0;
  int screenSaverMouseY = 0;
  int screenSaverMouseMoves = 0;
  struct StatisticsOverlays;
  struct StatisticsOverlaysDeleter {
    void operator()(StatisticsOverlays* overlays) const;
  };
  std::unique_ptr<StatisticsOverlays, StatisticsOverlaysDeleter> statisticsOverlays;

  // Screen-image option stored by SetScreenImageMode; nothing reads it.
  int screenImageMode = 0;

 protected:
  std::thread loadingThread;
  std::jthread cursorThread;

  // Guards the loading marks of the shared entries: a second caller for an
  // entry still being loaded waits here, never under the display lock.
  std::mutex sharedImageLoadLock;
  std::condition_variable sharedImageLoaded;
  // Guards the live and shared images while there is no display (whose
  // lock guards them otherwise); see ImageLock.
  CriticalSection imageLockWithoutDisplay;
  CriticalSection& ImageLock();

 private:
  // The steps of one ProcessTick pass.
  struct TickTiming;
  TickTiming ComputeTickTiming() const;
  bool FastForwardingDemo() const;
  bool FastForwardDemo(const TickTiming& timing);
  bool RunTimedStep(const TickTiming& timing, bool allowSleep);
  bool TryTimedUpdate(const TickTiming& timing, uint32_t now);
  bool UpdateIsDue(const TickTiming& timing) const;
  void CheckRefreshPacing(const TickTiming& timing, uint32_t now);
  void SettleUpdate(const TickTiming& timing);
  int RunStepsOfFraction(float increment);
  bool DrawOrWait(const TickTiming& timing, bool allowSleep, uint32_t& slept);
  bool YieldToLoader(uint32_t start, uint32_t slept, bool allowSleep);
};

}  // namespace Kovra
