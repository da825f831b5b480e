/*
 * Chooses which of three stages of a menu background is updated and drawn: progress, intro or
 * final background. The stage is not stored as a state but follows from which pointers are set,
 * with progress before intro and intro before background. Setting an intro or a background drops
 * the progress, and the intro is dropped at its end or by a click.
 */
#include "halvo/mobrin_game/main_menu/MenuIntroBackgoundControl.h"

#include <utility>

#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/render/Animation3DRenderable.h"
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::mobrin_game::gui {

MenuIntroBackgoundControl::MenuIntroBackgoundControl() = default;
MenuIntroBackgoundControl::~MenuIntroBackgoundControl() = default;

void MenuIntroBackgoundControl::set_progress(std::shared_ptr<BaseProgressRenderable> progress) {
  progress_ = std::move(progress);
}

void MenuIntroBackgoundControl::set_progress_value(float fraction) {
  if (progress_ != nullptr) progress_->set_progress(fraction);
}

void MenuIntroBackgoundControl::set_intro(std::shared_ptr<Animation3DRenderable> intro) {
  intro_ = std::move(intro);
  progress_.reset();
}

void MenuIntroBackgoundControl::set_final(std::shared_ptr<BaseRenderable> background) {
  background_ = std::move(background);
  progress_.reset();
}

bool MenuIntroBackgoundControl::is_final() const {
  return progress_ == nullptr && intro_ == nullptr && background_ != nullptr;
}

void MenuIntroBackgoundControl::update_background(float seconds) {
  if (progress_ != nullptr) {
    progress_->update(seconds);
    return;
  }
  if (intro_ != nullptr) {
    intro_->update(seconds);
    // The background takes over without losing time: an intro of 5 s standing at 5.03 s passes
    // 0.03 s on to it.
    const float past_end = intro_->time() - intro_->duration();
    if (past_end >= 0.0f) {
      if (background_ != nullptr) background_->update(past_end);
      intro_.reset();
    }
    return;
  }
  if (background_ != nullptr) background_->update(seconds);
}

mobrin::EventInterest MenuIntroBackgoundControl::accepts_event(const mobrin::events::Event& event) {
  return mobrin::EventInterest(event.kind() == mobrin::EventKind::select_press);
}

mobrin::EventHandled MenuIntroBackgoundControl::handle_event(mobrin::events::Event& event) {
  mobrin::EventHandled handled;
  // A press that already has a handler is left alone. Any other is reported as handled, even when
  // there is no background yet and the intro plays on.
  if (event.kind() != mobrin::EventKind::select_press || event.handler() != nullptr) return handled;
  handled.set(true);
  // The menu is ready once the final background exists: the rest of the
  // intro may then be skipped.
  if (background_ != nullptr) intro_.reset();
  return handled;
}

void MenuIntroBackgoundControl::on_draw(Kovra::Graphics& graphics) {
  // At progress 0 drawing falls through to the intro or background, although update_background
  // still moves only the progress renderable.
  if (progress_ != nullptr && progress_->progress() > 0.0f) {
    progress_->draw_if_visible(graphics);
    return;
  }
  if (intro_ != nullptr) {
    // The background lies under the intro for one frame only. The flag is never set again, so a
    // later intro gets no such frame.
    if (first_frame_ && background_ != nullptr) background_->draw_if_visible(graphics);
    first_frame_ = false;
    intro_->draw_if_visible(graphics);
    return;
  }
  if (background_ != nullptr) background_->draw_if_visible(graphics);
}

}  // namespace halvo::mobrin_game::gui
