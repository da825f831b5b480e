#pragma once
// The movie player a Flash widget hosts. The system played its logo movies
// through a closed browser control that does not exist here, so this player
// keeps only the control's contract: it takes a movie file, plays, stops,
// receives the mouse as window messages, shows a cursor, draws its picture
// into a locked surface and raises events (the end of the movie shows as
// is_playing() turning false; commands arrive as events). It decodes
// nothing: a started movie has ended at once and the picture is empty, so
// every caller's path (start, end, redraw, events) still runs.
//
// Threads: the player lives on the thread that made it and calls its site
// and its event receivers back from inside its own calls on that thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

// The results of the player's calls and of its event receivers.
namespace movie {
inline constexpr uint32_t kOk = 0x00000000u;               // S_OK
inline constexpr uint32_t kFalse = 0x00000001u;            // S_FALSE
inline constexpr uint32_t kFail = 0x80004005u;             // E_FAIL
inline constexpr uint32_t kNotImplemented = 0x80004001u;   // E_NOTIMPL
inline constexpr uint32_t kInvalidArgument = 0x80070057u;  // E_INVALIDARG
inline constexpr uint32_t kMemberNotFound = 0x80020003u;   // DISP_E_MEMBERNOTFOUND
inline constexpr uint32_t kNoConnection = 0x80040200u;     // CONNECT_E_NOCONNECTION

// Event ids, as the control numbered them.
inline constexpr int32_t kEventReadyStateChange = -609;
inline constexpr int32_t kEventProgress = 1958;
inline constexpr int32_t kEventCommand = 150;  // FSCommand (command, parameters)
}  // namespace movie

// One argument of an event: empty, a 32-bit integer, a double, a boolean or
// an 8-bit string.
using MovieEventArg = std::variant<std::monostate, int32_t, double, bool, std::string>;

// The host's side of the player's picture.
class MoviePlayerSite {
 public:
  virtual ~MoviePlayerSite() = default;
  // The picture changed inside `rect` (host coordinates, right and bottom
  // exclusive); null: anywhere.
  virtual void invalidate_rect(const Rect* rect, bool erase) = 0;
  // The picture changed in a region the player does not describe.
  virtual void invalidate_region() = 0;
};

// Receives the player's events; arguments in the order the event names them.
class MoviePlayerEvents {
 public:
  virtual ~MoviePlayerEvents() = default;
  virtual uint32_t invoke(int32_t event_id, const std::vector<MovieEventArg>& args) = 0;
};

class MoviePlayer {
 public:
  // Never null here: the player needs no outside component.
  static std::unique_ptr<MoviePlayer> create();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // The host side; null detaches. Not owned.
  void set_site(MoviePlayerSite* site) { site_ = site; }
  MoviePlayerSite* site() const { return site_; }

  // "Window", "Opaque" or "Transparent" (the only mode the picture needs
  // here); kept, since the picture is empty anyway.
  uint32_t set_window_mode(const std::string& mode);
  const std::string& window_mode() const { return window_mode_; }

  // Takes the movie (an absolute path; the player reads the file itself
  // when it plays). The picture changes: the site hears of it.
  uint32_t load_movie(const std::string& path);
  const std::string& movie() const { return movie_; }

  // kOk when there is a movie to play (which then ends at once), kFail
  // without one or when a failure is injected.
  uint32_t play();
  uint32_t stop_play();
  // Always false: the movie has ended as soon as it started.
  bool is_playing() const { return false; }

  // Where the player sits in the host and what of it is visible; the
  // picture is laid out anew, so the site hears of a change.
  uint32_t set_object_rects(const Rect& position, const Rect& clip);
  const Rect& position() const { return position_; }
  const Rect& clip() const { return clip_; }

  // A window message for the windowless player (mouse moves and left
  // button presses with the pointer in host coordinates). kFalse: the
  // player did not use it (it has nothing to click on).
  uint32_t window_message(uint32_t message, uint32_t wparam, uint32_t lparam);

  // The cursor the player shows over its picture: the arrow unless set.
  const Cursor* cursor() const { return cursor_; }

  // Draws the picture into `target` within `bounds`, limited to `clip`
  // (both in the target's coordinates). The picture is empty: nothing is
  // written.
  uint32_t draw(const LockedSurface& target, const Rect& clip, const Rect& bounds);

  // Event receivers: advise gives a cookie (never 0) for unadvise.
  uint32_t advise(MoviePlayerEvents* receiver, uint32_t& cookie);
  uint32_t unadvise(uint32_t cookie);

  // Raises an event to every receiver, as a movie does (FSCommand from its
  // script); the first failing result is returned, else kOk. Receivers may
  // unadvise, or destroy the player, from inside.
  uint32_t raise_event(int32_t event_id, const std::vector<MovieEventArg>& args);

  // For tests: what the host asked of the player.
  struct Message {
    uint32_t message = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
  };
  const Message& last_message() const { return last_message_; }
  int message_count() const { return message_count_; }
  int play_calls() const { return play_calls_; }
  int stop_calls() const { return stop_calls_; }
  int draw_calls() const { return draw_calls_; }
  const Rect& last_draw_clip() const { return last_draw_clip_; }
  const Rect& last_draw_bounds() const { return last_draw_bounds_; }
  size_t receiver_count() const { return receivers_.size(); }
  // For tests: the cursor the player shows (null: none), and failing plays.
  void set_cursor(const Cursor* cursor) { cursor_ = cursor; }
  void set_play_fails(bool fails) { play_fails_ = fails; }

 private:
  MoviePlayer();
  void picture_changed();

  MoviePlayerSite* site_ = nullptr;
  std::string window_mode_ = "Window";
  std::string movie_;
  Rect position_;
  Rect clip_;
  const Cursor* cursor_ = nullptr;
  std::map<uint32_t, MoviePlayerEvents*> receivers_;
  uint32_t next_cookie_ = 1;
  // Cleared by the destructor: a receiver may destroy the player's owner
  // (and so the player) from inside an event.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool play_fails_ = false;
  Message last_message_;
  int message_count_ = 0;
  int play_calls_ = 0;
  int stop_calls_ = 0;
  int draw_calls_ = 0;
  Rect last_draw_clip_;
  Rect last_draw_bounds_;
};

}  // namespace platform
