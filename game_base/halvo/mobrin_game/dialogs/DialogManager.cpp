/*
 * Runs queued dialog requests one after another. Requests enter queue_ through the push calls or
 * through loading; update takes the front one, start_ obtains its control, and later updates step
 * that control until its finished callback sets close_requested_. The flag is acted on at the
 * start of the next update, so the callback itself does not release the control that is calling
 * it. In design mode a path without properties is first filled from a template. Saving writes the
 * queue and the running request with its current page; loading puts that request back in front.
 */
#include "halvo/mobrin_game/dialogs/DialogManager.h"

#include <iterator>
#include <utility>
#include <vector>

#include "halvo/RefsIo.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/dialogs/DialogControl.h"
#include "halvo/mobrin_game/dialogs/DialogPage.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "halvo/stream.h"

namespace halvo::mobrin_game::gui {

namespace {

constexpr const char* template_path = "root/common/default_dialog";

// The page is a separate argument because a running dialog may have moved past the start_page in
// its request. The field order must match read_request.
void write_request(io::OStream& out, const DialogManager::PushedDialog& request,
                   int32_t start_page) {
  out << int32_t{0} << request.resources << request.action_dispatcher << request.path
      << request.manager_id << request.text_key << start_page;
}

// False when the stream failed on the way.
bool read_request(io::IStream& in, DialogManager::PushedDialog& request) {
  int32_t version = 0;
  in >> version >> request.resources >> request.action_dispatcher >> request.path >>
      request.manager_id >> request.text_key >> request.start_page;
  return in.good();
}

}  // namespace

DialogManager::DialogManager(std::function<void()> started_hook, DialogActionLoader action_loader,
                             DialogSoundPlayer sound_player, bool design_mode)
    : started_hook_(std::move(started_hook)),
      action_loader_(std::move(action_loader)),
      sound_player_(std::move(sound_player)),
      design_mode_(design_mode),
      overlay_shown_(mobrin::visual_holders_shown()) {}

DialogManager::~DialogManager() = default;

void DialogManager::push_dialog(std::shared_ptr<DialogResources> resources,
                                std::shared_ptr<DialogPageActionDispatcher> action_dispatcher,
                                const std::string& path, const std::string& manager_id) {
  queue_.push_back(
      PushedDialog{std::move(resources), std::move(action_dispatcher), path, manager_id, {}, 0});
}

void DialogManager::push_text_dialog(std::shared_ptr<DialogResources> resources,
                                     const std::string& path, const std::string& manager_id,
                                     const std::string& text_key) {
  queue_.push_back(PushedDialog{std::move(resources), {}, path, manager_id, text_key, 0});
}

void DialogManager::update(float seconds) {
  // Closing comes before the queue check, so the next dialog can start in the same tick.
  if (close_requested_) {
    close_requested_ = false;
    current_request_.reset();
    current_.reset();
  }
  if (!queue_.empty() && !current_) {
    // The request leaves the queue before start_ runs, because the started hook may push more
    // dialogs or clear the manager. The copy stays in current_request_ for saving.
    auto request = std::make_shared<PushedDialog>(queue_.front());
    queue_.pop_front();
    current_request_ = request;
    start_(request);
  }
  // Still empty when nothing was queued, when create_control returned nothing or when the started
  // hook cleared the manager.
  if (!current_) return;
  if (design_mode_) {
    const bool shown = mobrin::visual_holders_shown();
    // Acts on a change only: the skin is saved once, in the tick where the overlay goes from shown
    // to hidden.
    if (shown != overlay_shown_) {
      overlay_shown_ = shown;
      if (!shown) mobrin::skin().save();
    }
  }
  if (!overlay_shown_) {
    // Held here: a page action may clear the manager while the dialog runs.
    const std::shared_ptr<DialogControl> control = current_;
    control->update_dialog(seconds);
  }
}

void DialogManager::clear() {
  current_.reset();
  current_request_.reset();
  queue_.clear();
}

std::shared_ptr<DialogControl> DialogManager::create_control(
    std::shared_ptr<DialogResources> resources,
    std::shared_ptr<DialogPageActionDispatcher> action_dispatcher, const std::string& path,
    const std::string& manager_id, const DialogActionLoader& action_loader,
    const DialogSoundPlayer& sound_player, bool design_mode, int32_t start_page) {
  return std::make_shared<DialogControl>(std::move(resources), std::move(action_dispatcher), path,
                                         manager_id, action_loader, sound_player, design_mode,
                                         start_page);
}

void DialogManager::start_(const std::shared_ptr<PushedDialog>& request) {
  // Only a path that has no set in its manager is filled, so an existing dialog keeps its
  // description.
  if (design_mode_) {
    mobrin::MobrinPropertyManager* manager = mobrin::find_property_manager(request->manager_id);
    if (manager != nullptr && manager->find_properties(request->path) == nullptr) {
      std::set<std::string> visited;
      copy_dialog_template(template_path, mobrin::common_property_manager_id, request->path,
                           request->manager_id, visited);
      // visited holds source paths, and both copies start from the same template path. Without the
      // clear, sets copied from the common manager would be skipped in the lang manager.
      visited.clear();
      copy_dialog_template(template_path, mobrin::lang_property_manager_id, request->path,
                           mobrin::lang_property_manager_id, visited);
    }
  }
  std::shared_ptr<DialogControl> control = create_control(
      request->resources, request->action_dispatcher, request->path, request->manager_id,
      action_loader_, sound_player_, design_mode_, request->start_page);
  // Set before the hook runs, so current_dialog already returns the new control there.
  current_ = control;
  if (!control) return;
  // The callback holds a bare this: a control kept alive elsewhere must not finish after the
  // manager is gone.
  control->set_on_finished([this] { on_dialog_finished(); });
  if (!request->text_key.empty()) {
    for (const std::shared_ptr<DialogPage>& page : control->pages()) {
      // The lookup takes the exact name, so at most one spot per page gets the key.
      auto found = page->spots().find("baloon");
      if (found == page->spots().end()) continue;
      if (auto* baloon = dynamic_cast<DialogPageBaloonSpot*>(found->second.get()))
        baloon->set_text_key(request->text_key);
    }
  }
  if (started_hook_) started_hook_();
}

void copy_dialog_template(const std::string& template_path, const std::string& source_manager_id,
                          const std::string& target_path, const std::string& target_manager_id,
                          std::set<std::string>& visited) {
  mobrin::MobrinPropertyManager* source = mobrin::find_property_manager(source_manager_id);
  mobrin::MobrinPropertyManager* target = mobrin::find_property_manager(target_manager_id);
  if (source == nullptr || target == nullptr) return;
  // The set paths first: the copy adds sets, to this manager too when the
  // target is the source.
  std::vector<std::string> paths;
  for (const auto& [path, set] : source->properties_map())
    if (path.compare(0, template_path.size(), template_path) == 0) paths.push_back(path);
  // Nested calls mark deeper sets as well, so many of the paths collected here are already done
  // when their turn comes.
  for (const std::string& path : paths) {
    if (visited.count(path) != 0) continue;
    properties::Properties* set = source->find_properties(path);
    if (set == nullptr) continue;
    // With target_path "a/b", the set "root/common/default_dialog/page_1" is copied to
    // "a/b/page_1".
    const std::string target_set = target_path + path.substr(template_path.size());
    // The values are taken out before the target holder exists, so no loop runs over a property
    // list that the holder may be adding to.
    std::vector<std::pair<std::string, std::string>> values;
    for (const properties::Property* property : set->property_list())
      values.emplace_back(property->name(), property->value());
    {
      mobrin::MobrinPropertyHolder holder(target_set, target_manager_id);
      // Called for its default value, which fills in a property the target lacks; the result is
      // not needed.
      for (const auto& [name, value] : values) holder.get_string(name, value);
    }
    // Must come before the recursion: the nested call's prefix match finds this same path again,
    // and unmarked it would recurse without end.
    visited.insert(path);
    copy_dialog_template(path, source_manager_id, target_set, target_manager_id, visited);
  }
}

void write_dialog_manager(io::OStream& out, const DialogManager& manager) {
  out << int32_t{0} << static_cast<int32_t>(manager.queue_.size());
  for (const DialogManager::PushedDialog& request : manager.queue_)
    write_request(out, request, request.start_page);
  const bool running = manager.current_request_ != nullptr;
  out << static_cast<unsigned char>(running ? 1 : 0);
  if (running) {
    // A dialog started at page 0 and now showing page 2 is saved with 2, so loading resumes there.
    // Without a control the request's own start page is kept.
    const int32_t page =
        manager.current_ ? manager.current_->page_index() : manager.current_request_->start_page;
    write_request(out, *manager.current_request_, page);
  }
}

void read_dialog_manager(io::IStream& in, DialogManager& manager) {
  io::IStream::ReadScope scope(in);
  int32_t version = 0;
  in >> version;
  manager.queue_.clear();
  // Every request takes at least its version, two references, three string
  // lengths and the page: far more than a byte.
  const int32_t count = io::detail::read_sequence_count(in, 4 * 6);
  for (int32_t i = 0; i < count; ++i) {
    DialogManager::PushedDialog request;
    // A request that was only partly read is not queued.
    if (!read_request(in, request)) return;
    manager.queue_.push_back(std::move(request));
  }
  if (count < 0) return;
  unsigned char running = 0;
  in >> running;
  if (!in.good()) return;
  // Set only once the running flag was read, so damage before this point lets the present dialog
  // go on. With nothing running, the next update just resets empty pointers.
  manager.close_requested_ = true;
  if (running != 0) {
    DialogManager::PushedDialog request;
    if (!read_request(in, request)) return;
    manager.queue_.push_front(std::move(request));
  }
}

}  // namespace halvo::mobrin_game::gui
