#pragma once
// A running dialog on the screen: one control, made by the dialog manager
// for one request, that builds a page per "page_<n>" set of the dialog's
// description, shows the first unfinished page, turns the page on a click or
// when its time is up, skips the whole dialog on a right click (every
// remaining page's actions still run) and tells the manager when the last
// page is done. Everything is read through property holders with live
// updaters, so designers can edit a dialog while it is shown.
//
// The per-step update is update_dialog, called by the manager once per
// tick; the control's own per-frame update (from the widget tree) is left to
// the base.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/dialogs/DialogManager.h"

namespace halvo::mobrin {
class PropertyControlHolder;
}

namespace halvo::mobrin_game::gui {

class DialogPage;

class DialogControl : public mobrin::Control {
 public:
  // At most this many pages are built, whatever "pages_count" says.
  static constexpr int32_t max_pages = 25;

  // Builds every page (and its spots) before it returns. A negative start
  // page counts as 0.
  DialogControl(std::shared_ptr<DialogResources> resources,
                std::shared_ptr<DialogPageActionDispatcher> action_dispatcher,
                const std::string& path, const std::string& manager_id,
                DialogActionLoader action_loader, DialogSoundPlayer sound_player, bool design_mode,
                int32_t start_page);
  ~DialogControl() override;

  mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
  mobrin::EventHandled handle_event(mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

  // One step of the dialog: counts deny_skip down, leaves a page whose time
  // is up and updates the page shown. A control without pages reports that
  // it is finished.
  virtual void update_dialog(float seconds);

  // Ends the page shown: drops it, or marks the dialog finished when it was
  // the last one (which stays on screen), then runs its actions and reports
  // the end. Once the last page was left it does nothing.
  void next_page();
  void set_on_finished(std::function<void()> on_finished) { on_finished_ = std::move(on_finished); }
  // Updater of "pages_count": rebuilds the pages from page_index on.
  void on_pages_count(int32_t count);

  const std::vector<std::shared_ptr<DialogPage>>& pages() const { return pages_; }
  float deny_skip() const { return deny_skip_; }
  void set_deny_skip(float seconds) { deny_skip_ = seconds; }
  bool click_through() const { return click_through_; }
  // Events are no longer reported handled; clicks still turn pages.
  void set_click_through(bool value) { click_through_ = value; }
  const std::string& path() const { return path_; }
  const std::string& manager_id() const { return manager_id_; }
  int32_t page_index() const { return page_index_; }
  const std::shared_ptr<DialogResources>& resources() const { return resources_; }
  bool design_mode() const { return design_mode_; }

 private:
  std::shared_ptr<DialogResources> resources_;
  std::shared_ptr<DialogPageActionDispatcher> action_dispatcher_;
  DialogActionLoader action_loader_;
  DialogSoundPlayer sound_player_;
  bool design_mode_;
  float deny_skip_ = 0.5f;
  bool click_through_ = false;
  // The last page is done: no more page turns.
  bool finished_ = false;
  std::function<void()> on_finished_;
  std::vector<std::shared_ptr<DialogPage>> pages_;
  int32_t page_index_;
  std::string path_;
  std::string manager_id_;
  std::unique_ptr<mobrin::PropertyControlHolder> holder_;
};

}  // namespace halvo::mobrin_game::gui
