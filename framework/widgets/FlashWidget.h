#pragma once
// A widget that plays a movie: it hosts the platform's movie player without
// a window of its own, lets the player draw into an offscreen display image
// whenever the player reports a change, and draws that image like any
// other. Mouse moves and left presses reach the player as window messages,
// and the player's cursor is carried over to the application's. An
// optional listener hears when the movie ends and when it sends a command.
//
// The player here plays nothing (platform/movie_player.h): a started movie
// has ended by the next update and its picture is empty, so the image shows
// only the background. Every path of the widget still runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/widgets/Widget.h"
#include "platform/movie_player.h"

namespace Kovra {

class DDImage;
class FlashWidget;
class Graphics;
class Image;

class FlashListener {
 public:
  // The movie stopped playing by itself.
  virtual void FlashMovieEnded(int id) = 0;
  // The movie sent a command.
  virtual void FlashMovieCommand(int id, const std::string& command,
                                 const std::string& parameters) = 0;

 protected:
  ~FlashListener() = default;
};

// The host side of the player's picture: its invalidations become the
// widget's dirty rectangle.
class ControlSite : public platform::MoviePlayerSite {
 public:
  explicit ControlSite(FlashWidget* widget) : widget(widget) {}

  // The widget's rectangle as (left, top, right, bottom), both as the
  // position and as the clip rectangle.
  void GetWindowContext(platform::Rect& position, platform::Rect& clip) const;
  // `rect` as (left, top, right, bottom); null: the whole widget.
  void InvalidateRect(const platform::Rect* rect, bool erase);
  void InvalidateRgn();

  void invalidate_rect(const platform::Rect* rect, bool erase) override {
    InvalidateRect(rect, erase);
  }
  void invalidate_region() override { InvalidateRgn(); }

  FlashWidget* widget;  // back reference
};

// The receiver of the player's events.
class FlashSink : public platform::MoviePlayerEvents {
 public:
  explicit FlashSink(FlashWidget* widget) : widget(widget) {}
  FlashSink(const FlashSink&) = delete;
  FlashSink& operator=(const FlashSink&) = delete;
  ~FlashSink() override { Disconnect(); }

  bool Connect(platform::MoviePlayer* player);
  void Disconnect();
  // kOk for the events it knows (commands reach the listener only with two
  // string arguments), kMemberNotFound for any other.
  uint32_t Invoke(int32_t eventId, const std::vector<platform::MovieEventArg>& args);

  uint32_t invoke(int32_t eventId, const std::vector<platform::MovieEventArg>& args) override {
    return Invoke(eventId, args);
  }

  platform::MoviePlayer* connectionPoint = nullptr;  // advised on; not owned
  uint32_t cookie = 0;                               // 0 when not advised
  FlashWidget* widget;                               // back reference
};

class FlashWidget : public Widget {
 public:
  enum State { STATE_IDLE = 0, STATE_PLAYING = 1, STATE_ENDED = 2 };

  // Creates the player; the caller then sizes the widget with Resize, which
  // makes the render image, before the first draw.
  FlashWidget(int id, FlashListener* listener);
  ~FlashWidget() override;

  // Loads the movie into the player and, unless paused, plays it. False
  // when the player refuses to play (nothing else changes then).
  bool StartMovie(const std::string& fileName);
  // Counted: every pause needs one resume.
  void PauseMovie();
  void ResumeMovie();
  void RebuildImage();
  // Carries the player's cursor over to the application.
  void SyncCursor();

  void Update() override;
  void Draw(Graphics* g) override;
  void SysColorChanged() override;
  void Resize(int x, int y, int width, int height) override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;
  void MouseDrag(int x, int y) override;
  virtual void DrawBackground(Graphics* g);

  using Widget::MouseDown;
  using Widget::MouseUp;
  using Widget::Resize;

  int state = STATE_IDLE;
  int id;
  FlashListener* listener;  // not owned
  std::unique_ptr<ControlSite> controlSite;
  std::unique_ptr<FlashSink> flashSink;
  // The player: the control, its OLE object and its windowless object in one.
  std::unique_ptr<platform::MoviePlayer> control;
  std::unique_ptr<DDImage> renderImage;  // null until the first resize
  int pauseCount = 0;
  bool pausedForFocus = false;
  Rect dirtyRect;  // in the coordinates of the widget's rectangle
  // The player asked for a redraw not drawn yet (the container's `dirty`
  // is the tree's own flag).
  bool flashDirty = true;
  int customCursorShown = 0;
  // Set directly by the owner after construction.
  bool autoPause = true;
  Image* bkgImage = nullptr;  // not owned
  Rect bkgSrcRect;
  Color bkgColor = Color(0, 0, 0, 0);

 private:
  // Sends a mouse message with the widget-relative point made absolute.
  void SendMouseMessage(uint32_t message, uint32_t wparam, int x, int y);

  // Lets a call that hands control to the listener see whether the widget
  // is still there afterwards.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace Kovra
