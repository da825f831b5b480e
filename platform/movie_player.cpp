/*
 * Stands in for a movie control: it records what the host asks, reports picture changes to the
 * site, if one is set, and passes events to the advised receivers. Loading a movie and setting the
 * rectangles both end in picture_changed. Receivers are keyed by cookie, and raise_event tolerates
 * their removal, or the player's destruction, during a call.
 */
#include "platform/movie_player.h"

namespace platform {

std::unique_ptr<MoviePlayer> MoviePlayer::create() {
  return std::unique_ptr<MoviePlayer>(new MoviePlayer());
}

MoviePlayer::MoviePlayer() : cursor_(system_cursor(SystemCursor::Arrow)) {}

MoviePlayer::~MoviePlayer() { *alive_ = false; }

uint32_t MoviePlayer::set_window_mode(const std::string& mode) {
  window_mode_ = mode;
  return movie::kOk;
}

uint32_t MoviePlayer::load_movie(const std::string& path) {
  movie_ = path;
  picture_changed();
  return movie::kOk;
}

uint32_t MoviePlayer::play() {
  ++play_calls_;
  // The call is counted even when it fails.
  if (play_fails_ || movie_.empty()) return movie::kFail;
  return movie::kOk;
}

uint32_t MoviePlayer::stop_play() {
  ++stop_calls_;
  return movie::kOk;
}

uint32_t MoviePlayer::set_object_rects(const Rect& position, const Rect& clip) {
  position_ = position;
  clip_ = clip;
  picture_changed();
  return movie::kOk;
}

uint32_t MoviePlayer::window_message(uint32_t message, uint32_t wparam, uint32_t lparam) {
  last_message_ = Message{message, wparam, lparam};
  ++message_count_;
  return movie::kFalse;
}

uint32_t MoviePlayer::draw(const LockedSurface& target, const Rect& clip, const Rect& bounds) {
  if (target.bits == nullptr) return movie::kInvalidArgument;
  ++draw_calls_;
  last_draw_clip_ = clip;
  last_draw_bounds_ = bounds;
  return movie::kOk;
}

uint32_t MoviePlayer::advise(MoviePlayerEvents* receiver, uint32_t& cookie) {
  // Cleared first, so a refused receiver leaves 0, which is never a valid cookie.
  cookie = 0;
  if (receiver == nullptr) return movie::kInvalidArgument;
  cookie = next_cookie_++;
  // After 0xFFFFFFFF the counter wraps to 0, so it skips on to 1.
  if (next_cookie_ == 0) next_cookie_ = 1;
  receivers_[cookie] = receiver;
  return movie::kOk;
}

uint32_t MoviePlayer::unadvise(uint32_t cookie) {
  return receivers_.erase(cookie) != 0 ? movie::kOk : movie::kNoConnection;
}

uint32_t MoviePlayer::raise_event(int32_t event_id, const std::vector<MovieEventArg>& args) {
  // Receivers may unadvise or end the player from inside: walk the cookies
  // as they were and look each one up again.
  std::vector<uint32_t> cookies;
  cookies.reserve(receivers_.size());
  for (const auto& entry : receivers_) cookies.push_back(entry.first);
  // This copy keeps the flag readable after the player and its alive_ member are gone.
  const std::shared_ptr<bool> alive = alive_;
  uint32_t result = movie::kOk;
  for (uint32_t cookie : cookies) {
    if (!*alive) break;
    auto it = receivers_.find(cookie);
    if (it == receivers_.end()) continue;
    const uint32_t r = it->second->invoke(event_id, args);
    // The top bit marks failure: kFalse (1) passes, 0x80004005 is kept unless an earlier failure
    // was.
    if ((r & 0x80000000u) != 0 && result == movie::kOk) result = r;
  }
  return result;
}

void MoviePlayer::picture_changed() {
  if (site_ != nullptr) site_->invalidate_rect(nullptr, true);
}

}  // namespace platform
