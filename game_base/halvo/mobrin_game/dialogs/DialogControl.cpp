#include "halvo/mobrin_game/dialogs/DialogControl.h"

#include <algorithm>
#include <utility>

#include "framework/app/KovraAppBase.h"
#include "halvo/Vitality.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

DialogControl::DialogControl(std::shared_ptr<DialogResources> resources,
                             std::shared_ptr<DialogPageActionDispatcher> action_dispatcher,
                             const std::string& path, const std::string& manager_id,
                             DialogActionLoader action_loader, DialogSoundPlayer sound_player,
                             bool design_mode, int32_t start_page)
    : resources_(std::move(resources)),
      action_dispatcher_(std::move(action_dispatcher)),
      action_loader_(std::move(action_loader)),
      sound_player_(std::move(sound_player)),
      design_mode_(design_mode),
      page_index_(std::max<int32_t>(start_page, 0)),
      path_(path),
      manager_id_(manager_id) {
  holder_ = std::make_unique<mobrin::PropertyControlHolder>(this, path, manager_id);
  holder_->get_int(
      "pages_count", 1,
      properties::make_property_value_updater<int>([this](int count) { on_pages_count(count); }));
  deny_skip_ = holder_->get_float("deny_skip", 0.5f);
  if (design_mode_) {
    Kovra::KovraAppBase* app = Kovra::gKovraApp;
    if (app != nullptr && holder_->dimensions() == mobrin::Control::Dimensions(50, 50))
      holder_->set_dimensions(mobrin::Control::Dimensions(app->width, app->height));
  }
}

DialogControl::~DialogControl() {
  // The holder's updaters reach the pages: it goes first.
  holder_.reset();
  pages_.clear();
}

void DialogControl::on_pages_count(int32_t count) {
  pages_.clear();
  const int32_t end = std::min(count, max_pages);
  for (int32_t i = page_index_; i < end; ++i) {
    pages_.push_back(
        std::make_shared<DialogPage>(this, resources_, path_ + "/page_" + std::to_string(i + 1),
                                     manager_id_, action_loader_, sound_player_, design_mode_));
  }
}

void DialogControl::update_dialog(float seconds) {
  if (deny_skip_ > 0) deny_skip_ -= seconds;
  if (pages_.empty()) {
    // Nothing to show: without this the dialog would take all input for
    // ever.
    if (on_finished_) on_finished_();
    return;
  }
  VitalityPtr<DialogControl> alive(this);
  if (pages_.front()->is_finished()) {
    next_page();
    if (!alive.alive()) return;
  }
  if (!pages_.empty()) pages_.front()->update(seconds);
}

void DialogControl::next_page() {
  // The last page stays on screen until the manager drops the control; a
  // turn past it would run its actions again.
  if (pages_.empty() || finished_) return;
  ++page_index_;
  // Held here: the page leaves the list, and its actions may end the dialog
  // and drop this control.
  const std::shared_ptr<DialogPage> page = pages_.front();
  // Turned before the actions run, so that a turn they make goes on from the
  // next page, and past the last one does nothing.
  const bool last = pages_.size() == 1;
  if (last)
    finished_ = true;
  else
    pages_.erase(pages_.begin());
  if (action_dispatcher_) {
    const std::shared_ptr<DialogPageActionDispatcher> dispatcher = action_dispatcher_;
    VitalityPtr<DialogControl> alive(this);
    dispatcher->execute(page->actions());
    if (!alive.alive()) return;
  }
  if (last && on_finished_) {
    const std::function<void()> finished = on_finished_;
    finished();
  }
}

mobrin::EventInterest DialogControl::accepts_event(const mobrin::events::Event&) {
  return mobrin::EventInterest(true);
}

mobrin::EventHandled DialogControl::handle_event(mobrin::events::Event& event) {
  if (event.handler() != nullptr) return mobrin::EventHandled(false);
  // Read now: the page actions may drop this control.
  const bool handled = !click_through_;
  const mobrin::CursorEvent* cursor = event.as_cursor();
  // Not "deny_skip_ <= 0": a "nan" in the description must not lock the
  // dialog against every click.
  if (cursor != nullptr && !(deny_skip_ > 0) && contains(cursor->position())) {
    VitalityPtr<DialogControl> alive(this);
    if (event.kind() == mobrin::EventKind::select_press) {
      next_page();
    } else if (event.kind() == mobrin::EventKind::context_press) {
      const size_t count = pages_.size();
      for (size_t i = 0; i < count && alive.alive(); ++i) next_page();
    }
  }
  return mobrin::EventHandled(handled);
}

void DialogControl::on_draw(Kovra::Graphics& graphics) {
  if (!pages_.empty()) pages_.front()->draw(graphics);
}

}  // namespace halvo::mobrin_game::gui
