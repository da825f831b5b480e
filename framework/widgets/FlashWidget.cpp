/*
 * Hosts a movie player inside a widget and shows its picture through an offscreen image. The
 * player reports changes through ControlSite, which collects them in dirtyRect and flashDirty;
 * Update turns that flag into a mark on the widget tree, and Draw then has the player paint into
 * the locked image before copying it to the screen. Player events come back through FlashSink to
 * the listener, while mouse input goes the other way as packed window messages, followed by a copy
 * of the player's cursor. Playback depends on a pause count shared by callers and the automatic
 * pause for an inactive application. The player may be null if it could not be created, so its
 * uses are guarded.
 */
#include "framework/widgets/FlashWidget.h"

#include "framework/base/Utils.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/surface.h"
#include "platform/win_codes.h"

namespace Kovra {

namespace {

constexpr int kCursorArrow = 0;
constexpr int kCursorHand = 1;

// A rectangle as (left, top, right, bottom) from (x, y, width, height).
platform::Rect Edges(const Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

}  // namespace

// ---- ControlSite -------------------------------------------------------------

void ControlSite::GetWindowContext(platform::Rect& position, platform::Rect& clip) const {
  position = Edges(widget->GetRect());
  clip = position;
}

// Collects the player's changes until the next Draw. The old dirtyRect counts only while
// flashDirty is set, so the flag must be tested before it is set below; otherwise an area already
// drawn would be merged in. Edges (10, 10, 30, 30) become a rectangle at (10, 10) of size 20 by
// 20.
void ControlSite::InvalidateRect(const platform::Rect* rect, bool /*erase*/) {
  if (rect == nullptr) {
    widget->dirtyRect = widget->GetRect();
  } else {
    const Rect changed(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    widget->dirtyRect = widget->flashDirty ? widget->dirtyRect.Union(changed) : changed;
  }
  widget->flashDirty = true;
}

void ControlSite::InvalidateRgn() {
  widget->dirtyRect = widget->GetRect();
  widget->flashDirty = true;
}

// ---- FlashSink ---------------------------------------------------------------

bool FlashSink::Connect(platform::MoviePlayer* player) {
  // Drops any earlier connection first, so that one sink holds at most one cookie. A null player
  // or a refused advise leaves the sink disconnected.
  Disconnect();
  if (player == nullptr) return false;
  uint32_t newCookie = 0;
  if (player->advise(this, newCookie) != platform::movie::kOk) return false;
  connectionPoint = player;
  cookie = newCookie;
  return true;
}

void FlashSink::Disconnect() {
  // Uses the raw player pointer, so this must run while the player still exists. Clearing both
  // fields afterwards makes a second call harmless, such as the one from the destructor.
  if (connectionPoint != nullptr && cookie != 0) connectionPoint->unadvise(cookie);
  cookie = 0;
  connectionPoint = nullptr;
}

uint32_t FlashSink::Invoke(int32_t eventId, const std::vector<platform::MovieEventArg>& args) {
  switch (eventId) {
    case platform::movie::kEventReadyStateChange:
    case platform::movie::kEventProgress:
      return platform::movie::kOk;
    case platform::movie::kEventCommand: {
      // A command of the wrong shape is dropped but still answered with kOk; std::get_if gives
      // null when an argument holds something other than a string.
      if (args.size() != 2) return platform::movie::kOk;
      const std::string* command = std::get_if<std::string>(&args[0]);
      const std::string* parameters = std::get_if<std::string>(&args[1]);
      if (command == nullptr || parameters == nullptr) return platform::movie::kOk;
      if (widget != nullptr && widget->listener != nullptr) {
        // Copies: the listener may end the widget, and the player with it.
        const std::string commandText = *command;
        const std::string parameterText = *parameters;
        widget->listener->FlashMovieCommand(widget->id, commandText, parameterText);
      }
      return platform::movie::kOk;
    }
    default:
      return platform::movie::kMemberNotFound;
  }
}

// ---- FlashWidget -------------------------------------------------------------

FlashWidget::FlashWidget(int widgetId, FlashListener* flashListener)
    : id(widgetId), listener(flashListener) {
  // Paused for focus starts clear even while the application is inactive:
  // the first inactive update then pauses, and the activation after it
  // resumes, so the pause count stays balanced.
  controlSite = std::make_unique<ControlSite>(this);
  // May yield null. The sink's Connect accepts that, and the widget then still draws its
  // background.
  control = platform::MoviePlayer::create();
  if (control) {
    control->set_site(controlSite.get());
    control->set_window_mode("Transparent");
  }
  flashSink = std::make_unique<FlashSink>(this);
  flashSink->Connect(control.get());
}

FlashWidget::~FlashWidget() {
  *alive = false;
  renderImage.reset();
  // The order matters: the sink unadvises through its pointer to the player, so it goes before the
  // player, and the player lets go of its site before the site is freed.
  flashSink.reset();
  if (control) control->set_site(nullptr);
  control.reset();
  controlSite.reset();
  // The application must not keep showing a cursor the player gave it.
  if (customCursorShown != 0 && gWidgetHost != nullptr) {
    gWidgetHost->SetOverrideCursor(nullptr);
    gWidgetHost->SetCursorKind(kCursorArrow);
  }
}

bool FlashWidget::StartMovie(const std::string& fileName) {
  if (!control) return false;
  control->load_movie(GetFullPath(fileName));
  // While paused, the movie is loaded but not started. If play is refused, the state stays as it
  // was, although the new movie has already been loaded.
  if (pauseCount == 0 && platform::movie::kOk != control->play()) return false;
  if (manager != nullptr && isMouseOver) {
    // Replays the resting mouse, so that the new movie learns where the pointer is without waiting
    // for a real move.
    MouseMove(manager->lastMouseX - x, manager->lastMouseY - y);
  }
  state = STATE_PLAYING;
  return true;
}

void FlashWidget::PauseMovie() {
  // Only the step from 0 to 1 stops the player. With two pauses and one resume the count is 1 and
  // the movie stays stopped. An ended movie keeps its state, but the count still moves so that
  // later resumes balance.
  ++pauseCount;
  if (state != STATE_ENDED) state = STATE_IDLE;
  if (pauseCount == 1 && control && state != STATE_ENDED) control->stop_play();
}

void FlashWidget::ResumeMovie() {
  --pauseCount;
  if (pauseCount == 0 && control && state != STATE_ENDED) {
    state = STATE_PLAYING;
    control->play();
  }
}

void FlashWidget::RebuildImage() {
  renderImage.reset();
  // A display image for the application's display (through the image host).
  renderImage = std::make_unique<DDImage>();
  renderImage->Create(width, height);
  renderImage->SetAlphaFlags(false, false);
}

void FlashWidget::SyncCursor() {
  if (!control) return;
  const platform::Cursor* cursor = control->cursor();
  // No cursor from the player leaves the application's cursor as it is.
  if (cursor == nullptr) return;
  if (cursor == platform::system_cursor(platform::SystemCursor::Arrow)) {
    customCursorShown = 0;
    if (gWidgetHost != nullptr) {
      gWidgetHost->SetOverrideCursor(nullptr);
      gWidgetHost->SetCursorKind(kCursorArrow);
    }
  } else {
    // Remembered so that the destructor knows it has an override to take back.
    customCursorShown = 1;
    if (gWidgetHost != nullptr) {
      gWidgetHost->SetOverrideCursor(cursor);
      gWidgetHost->SetCursorKind(kCursorHand);
    }
  }
}

void FlashWidget::Update() {
  Widget::Update();
  // Runs the automatic pause on changes of activity only: pausedForFocus makes sure that one
  // inactive spell adds one pause, however many updates it lasts. The early return also holds back
  // the end check and the redraw request until the application is active again.
  if (autoPause) {
    const bool active = gWidgetHost == nullptr || gWidgetHost->IsAppActive();
    if (!active) {
      if (!pausedForFocus) {
        PauseMovie();
        pausedForFocus = true;
      }
      return;
    }
    if (pausedForFocus) {
      ResumeMovie();
      pausedForFocus = false;
    }
  }

  if (state == STATE_PLAYING && control && !control->is_playing()) {
    // Set before the listener is called: a listener that starts another movie from FlashMovieEnded
    // sets STATE_PLAYING, and that must not be overwritten afterwards.
    state = STATE_ENDED;
    if (listener != nullptr && pauseCount == 0) {
      // The listener may remove and delete this widget (the end of a logo).
      const std::weak_ptr<bool> stillHere = alive;
      listener->FlashMovieEnded(id);
      // The weak pointer expires with the widget's members, so from here on no field may be
      // touched if the listener deleted the widget.
      if (stillHere.expired()) return;
    }
  }

  if (flashDirty) MarkDirty();
}

void FlashWidget::Draw(Graphics* g) {
  // Repaints the offscreen image only after a reported change; otherwise the last picture is
  // reused. The early returns leave flashDirty set, so a later Update asks for the drawing again.
  if (flashDirty) {
    if (!renderImage) return;
    {
      // The inner scope ends this Graphics before the surface is locked for the player.
      Graphics imageGraphics(renderImage.get());
      DrawBackground(&imageGraphics);
    }
    if (renderImage->GetSurface() == nullptr) return;
    // The player draws into the locked surface, as into a device context.
    if (!renderImage->LockSurface()) return;
    if (control) {
      const Point abs = GetAbsPos();
      // Moves the dirty rectangle to the image's own origin. With the widget at (100, 50), a 20 by
      // 20 change at (110, 70) becomes the edges (10, 20, 30, 40).
      const platform::Rect clipRect =
          Edges(Rect(dirtyRect.x - abs.x, dirtyRect.y - abs.y, dirtyRect.width, dirtyRect.height));
      const SurfaceLockDesc& desc = renderImage->lockDesc;
      platform::LockedSurface target;
      target.width = desc.width;
      target.height = desc.height;
      target.pitch = desc.pitch;
      target.bits = desc.pixels;
      target.format = platform::PixelFormat{desc.bitsPerPixel, desc.redMask, desc.greenMask,
                                            desc.blueMask, desc.alphaMask};
      control->draw(target, clipRect, platform::Rect{0, 0, width, height});
    }
    renderImage->UnlockSurface();
    // The surface now holds the picture; a memory copy would be stale.
    renderImage->DeleteSoftwareCopies();
    flashDirty = false;
  }
  if (renderImage && g != nullptr) g->DrawImage(renderImage.get(), 0, 0);
}

void FlashWidget::DrawBackground(Graphics* g) {
  if (g == nullptr) return;
  // The colour goes under the image. The default colour has alpha 0, so nothing is filled unless
  // the owner sets one.
  if (bkgColor.alpha != 0) {
    g->SetColor(bkgColor);
    g->FillRect(0, 0, width, height);
  }
  if (bkgImage != nullptr) {
    // A source rectangle with no width or no height stands for the whole image.
    if (bkgSrcRect.width != 0 && bkgSrcRect.height != 0) {
      g->DrawImage(bkgImage, 0, 0, bkgSrcRect);
    } else {
      g->DrawImage(bkgImage, 0, 0);
    }
  }
}

void FlashWidget::SysColorChanged() {
  flashDirty = true;
  dirtyRect = GetRect();
  MarkDirty();
}

void FlashWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
  // The base call comes first because RebuildImage and GetRect below read the new size and
  // position. It may return early for an unchanged rectangle, but the image is rebuilt even then.
  Widget::Resize(newX, newY, newWidth, newHeight);
  dirtyRect = Rect(newX, newY, newWidth, newHeight);
  RebuildImage();
  if (control) {
    const platform::Rect edges = Edges(GetRect());
    control->set_object_rects(edges, edges);
  }
}

void FlashWidget::SendMouseMessage(uint32_t message, uint32_t wparam, int px, int py) {
  if (!control) return;
  const Point abs = GetAbsPos();
  // Packs the point as window messages expect: x in the low 16 bits, y in the high 16. Point (5,
  // 7) in a widget at (100, 50) gives 105 and 57, packed as 3735657. The cast keeps the low 16
  // bits of a negative coordinate, so -1 is sent as 65535, which reads back as -1 when taken as
  // signed.
  const uint32_t ax = static_cast<uint16_t>(px + abs.x);
  const uint32_t ay = static_cast<uint16_t>(py + abs.y);
  control->window_message(message, wparam, ax | (ay << 16));
}

void FlashWidget::MouseMove(int px, int py) {
  Widget::MouseMove(px, py);
  SendMouseMessage(platform::win::WM_MOUSEMOVE, 0, px, py);
  if (isMouseOver) SyncCursor();
}

void FlashWidget::MouseDown(int px, int py, int button, int /*clickCount*/) {
  if (button != 0) return;
  SendMouseMessage(platform::win::WM_LBUTTONDOWN, platform::win::MK_LBUTTON, px, py);
  SyncCursor();
}

void FlashWidget::MouseUp(int px, int py, int button, int /*clickCount*/) {
  if (button != 0) return;
  SendMouseMessage(platform::win::WM_LBUTTONUP, 0, px, py);
  SyncCursor();
}

void FlashWidget::MouseDrag(int px, int py) {
  // Only a drag with bit 0 of downButtons set is passed on; it reaches the player as a move with
  // the left button held.
  if (manager == nullptr || (manager->downButtons & 1) == 0) return;
  SendMouseMessage(platform::win::WM_MOUSEMOVE, platform::win::MK_LBUTTON, px, py);
  SyncCursor();
}

void FlashWidget::MouseLeave() {
  Widget::MouseLeave();
  // Just outside the top-left corner, so the player lets go of any hover.
  MouseMove(-1, -1);
  // Done after the move above, because that move may itself have copied a cursor from the player.
  customCursorShown = 0;
  if (gWidgetHost != nullptr) {
    gWidgetHost->SetOverrideCursor(nullptr);
    gWidgetHost->SetCursorKind(kCursorArrow);
  }
}

}  // namespace Kovra
