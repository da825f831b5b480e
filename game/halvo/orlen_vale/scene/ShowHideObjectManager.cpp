/*
 * Hides and shows objects through fade controllers that the objects own, while the manager tracks
 * them by weak reference. Starting a fade enters it in a list, and its completion callback takes
 * it out again; a finished fade-out also hides the object and may queue it for removal. Removal is
 * deferred: objects wait in the queue until process_removals takes them out of their scenes. Code
 * that stops a fade early must do the callback's bookkeeping itself. Saves hold the fade-out flags
 * and the queue but no fade progress, so loading completes the hides.
 */
#include "halvo/orlen_vale/scene/ShowHideObjectManager.h"

#include <algorithm>

#include "halvo/RefsIo.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/controllers/RenderableSceneObjectFadeController.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

// The fewest bytes of a saved object reference: two int32 identities.
constexpr int64_t min_reference_bytes = 8;

// Compares owners instead of locked pointers, so an expired reference still matches its own entry
// and is not confused with other expired ones. Two references that were never set count as the
// same object.
bool same_object(const std::weak_ptr<RenderableSceneObject>& a,
                 const std::weak_ptr<RenderableSceneObject>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Stops a fade without its completion callback.
void stop(const std::weak_ptr<RenderableSceneObjectFadeController>& fade) {
  if (auto locked = fade.lock()) locked->finish();
}

}  // namespace

template <class V>
typename ShowHideObjectManager::WeakMap<V>::iterator ShowHideObjectManager::find(
    WeakMap<V>& map, const WeakObject& object) {
  return std::find_if(map.begin(), map.end(),
                      [&](const auto& entry) { return same_object(entry.first, object); });
}

template <class V>
typename ShowHideObjectManager::WeakMap<V>::const_iterator ShowHideObjectManager::find(
    const WeakMap<V>& map, const WeakObject& object) {
  return std::find_if(map.begin(), map.end(),
                      [&](const auto& entry) { return same_object(entry.first, object); });
}

// An object without an entry is ignored, so callers need not check first.
template <class V>
void ShowHideObjectManager::erase(WeakMap<V>& map, const WeakObject& object) {
  const auto it = find(map, object);
  if (it != map.end()) map.erase(it);
}

ShowHideObjectManager::ShowHideObjectManager() = default;

ShowHideObjectManager::~ShowHideObjectManager() {
  // The fades belong to their objects, which may outlive this manager.
  for (const auto* map : {&fading_in_, &fading_out_}) {
    for (const auto& entry : *map) {
      if (auto fade = entry.second.lock()) fade->set_on_finished(nullptr);
    }
  }
}

void ShowHideObjectManager::show_object(const std::shared_ptr<RenderableSceneObject>& object,
                                        float show_time) {
  // An object fading out to be removed is refused here, before its fade or flag is touched.
  if (!object || removes_on_hide(object)) return;
  // Read before the running fade-out is stopped, so the new fade carries on from the alpha on
  // screen: an object caught at 0.4 fades from 0.4 to 1, while a hidden one starts at 0.
  float start_alpha = 0.0f;
  if (object->is_visible()) {
    if (auto renderable = object->renderable()) start_alpha = renderable->alpha();
  }
  if (const auto it = find(fading_out_, object); it != fading_out_.end()) {
    // Stopping skips the completion callback, so the fade's entry and the object's flag are erased
    // by hand. A flag left behind would still be written to a save, and the object would load
    // hidden.
    stop(it->second);
    fading_out_.erase(it);
    erase(hide_flags_, object);
  }
  object->set_visible(true);
  // An object already fading in keeps its running fade, so repeated calls neither restart it nor
  // put a second controller on the same alpha.
  if (show_time > 0.0f && find(fading_in_, object) == fading_in_.end()) {
    auto fade = std::make_shared<RenderableSceneObjectFadeController>(start_alpha, 1.0f, show_time);
    // The fade belongs to the object and runs only while it lives: a weak
    // reference suffices and makes no cycle through the object's controllers.
    fade->set_on_finished([this, weak = WeakObject(object)] { erase(fading_in_, weak); });
    // Entered first: a fade that has nothing to do ends inside add_controller.
    fading_in_.emplace_back(object, fade);
    object->add_controller(std::move(fade));
  }
}

void ShowHideObjectManager::hide_object(const std::shared_ptr<RenderableSceneObject>& object,
                                        float hide_time, bool remove_on_hide) {
  if (!object) return;
  if (const auto it = find(fading_in_, object); it != fading_in_.end()) {
    stop(it->second);
    fading_in_.erase(it);
  }
  // This holds for a hide_time of 0 too: the first call's duration and remove_on_hide stand until
  // its fade ends.
  if (find(fading_out_, object) != fading_out_.end()) return;
  if (hide_time > 0.0f) {
    float start_alpha = 0.0f;
    if (auto renderable = object->renderable()) start_alpha = renderable->alpha();
    auto fade = std::make_shared<RenderableSceneObjectFadeController>(start_alpha, 0.0f, hide_time);
    fade->set_on_finished([this, weak = WeakObject(object)] { on_hide_finished(weak); });
    // Both entered before the fade starts: one already at alpha 0 ends inside
    // add_controller and must find its flag.
    fading_out_.emplace_back(object, fade);
    hide_flags_.emplace_back(object, HideFlags{remove_on_hide});
    object->add_controller(std::move(fade));
  } else {
    // No flag is entered on this path, since there is no fade to wait for; the object is hidden
    // now and only its removal is deferred.
    object->hide();
    if (remove_on_hide) removal_queue_.push_back(object);
  }
}

// Called by the fade as it completes. The flag is read before it is erased, and the fade's entry
// goes first, so is_fading_out is already false while hide runs. For an object that has died only
// the entries are cleared.
void ShowHideObjectManager::on_hide_finished(const WeakObject& object) {
  erase(fading_out_, object);
  auto locked = object.lock();
  if (locked && removes_on_hide(locked)) removal_queue_.push_back(object);
  if (locked) locked->hide();
  erase(hide_flags_, object);
}

// Loops until the queue is empty, so an object queued by a removal hook is handled in the same
// call. Objects that have died or are in no scene are dropped.
void ShowHideObjectManager::process_removals() {
  while (!removal_queue_.empty()) {
    auto object = removal_queue_.front().lock();
    // Popped first: the removal's hooks may touch the queue.
    removal_queue_.pop_front();
    if (object && object->scene() != nullptr) object->scene()->remove_object(object.get());
  }
}

void ShowHideObjectManager::cancel_fades(const std::shared_ptr<RenderableSceneObject>& object) {
  if (!object) return;
  if (const auto it = find(fading_in_, object); it != fading_in_.end()) {
    stop(it->second);
    fading_in_.erase(it);
  }
  if (const auto it = find(fading_out_, object); it != fading_out_.end()) {
    // Copied because erasing the entry invalidates the iterator, and the fade is still needed for
    // the stop below.
    const WeakFade fade = it->second;
    fading_out_.erase(it);
    object->hide();
    stop(fade);
    erase(hide_flags_, object);
  }
}

// Does the work of on_hide_finished for each fade-out, because stop suppresses the callback. Both
// lists are moved into locals first, so anything hide sets off can enter new fades without
// disturbing this loop.
void ShowHideObjectManager::finish_hides() {
  auto fading_out = std::move(fading_out_);
  auto hide_flags = std::move(hide_flags_);
  fading_out_.clear();
  hide_flags_.clear();
  for (const auto& [weak, fade] : fading_out) {
    stop(fade);
    auto object = weak.lock();
    if (!object) continue;
    // Searched in the local list: the member was emptied above, so removes_on_hide would answer
    // false here.
    const auto flags = find(hide_flags, weak);
    if (flags != hide_flags.end() && flags->second.remove_on_hide) removal_queue_.push_back(weak);
    object->hide();
  }
}

bool ShowHideObjectManager::removes_on_hide(
    const std::shared_ptr<RenderableSceneObject>& object) const {
  const auto it = find(hide_flags_, WeakObject(object));
  return it != hide_flags_.end() && it->second.remove_on_hide;
}

bool ShowHideObjectManager::is_fading_in(
    const std::shared_ptr<RenderableSceneObject>& object) const {
  return find(fading_in_, WeakObject(object)) != fading_in_.end();
}

bool ShowHideObjectManager::is_fading_out(
    const std::shared_ptr<RenderableSceneObject>& object) const {
  return find(fading_out_, WeakObject(object)) != fading_out_.end();
}

void ShowHideObjectManager::write(io::OStream& stream) const {
  stream << record_version << static_cast<int32_t>(hide_flags_.size());
  for (const auto& [object, flags] : hide_flags_) {
    if (!stream.good()) return;
    stream << object << int32_t{0} << flags.remove_on_hide;
  }
  stream << static_cast<int32_t>(removal_queue_.size());
  for (const auto& object : removal_queue_) {
    if (!stream.good()) return;
    stream << object;
  }
}

void ShowHideObjectManager::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version != 0 && version != record_version) {
    stream.format_error("Unknown show/hide record version.");
    return;
  }
  // Cleared only once the version is accepted, so an unknown one leaves the flags and the queue as
  // they were.
  hide_flags_.clear();
  removal_queue_.clear();
  if (version == 0) {
    // Older saved games: the set of objects fading out, none to be removed.
    int32_t count = 0;
    stream >> count;
    if (!stream.good() || !io::detail::check_count(stream, count, min_reference_bytes)) return;
    for (int32_t i = 0; i < count; ++i) {
      WeakObject object;
      stream >> object;
      if (!stream.good()) return;
      // A repeated object is entered once, as in a set.
      if (find(hide_flags_, object) == hide_flags_.end())
        hide_flags_.emplace_back(object, HideFlags{false});
    }
  } else {
    int32_t count = 0;
    stream >> count;
    // An entry adds an int32 version and a flag byte to its reference, 13 bytes at least, so a
    // count of 10 needs 130 bytes left in the stream.
    if (!stream.good() || !io::detail::check_count(stream, count, min_reference_bytes + 5)) return;
    for (int32_t i = 0; i < count; ++i) {
      WeakObject object;
      int32_t entry_version = 0;
      bool remove_on_hide = false;
      stream >> object >> entry_version;
      if (!stream.good()) return;
      if (entry_version != 0) {
        stream.format_error("Unknown show/hide entry version.");
        return;
      }
      stream >> remove_on_hide;
      if (!stream.good()) return;
      // For a repeated object the last flag wins: true followed by false leaves it hidden but not
      // queued.
      if (const auto it = find(hide_flags_, object); it != hide_flags_.end()) {
        it->second.remove_on_hide = remove_on_hide;
      } else {
        hide_flags_.emplace_back(object, HideFlags{remove_on_hide});
      }
    }
    const int32_t queued = io::detail::read_sequence_count(stream, min_reference_bytes);
    if (queued < 0) return;
    for (int32_t i = 0; i < queued; ++i) {
      WeakObject object;
      stream >> object;
      if (!stream.good()) return;
      removal_queue_.push_back(object);
    }
  }
  // Fades do not survive a save: what was fading out is hidden now, and
  // queued when it was to be removed.
  auto hide_flags = std::move(hide_flags_);
  hide_flags_.clear();
  // Reached only when the whole record was read. References without a live object are skipped, and
  // the removals found here queue up behind those saved in the queue. The flags stay empty, so
  // show_object accepts these objects again.
  for (const auto& [weak, flags] : hide_flags) {
    auto object = weak.lock();
    if (!object) continue;
    object->hide();
    if (flags.remove_on_hide) removal_queue_.push_back(weak);
  }
}

}  // namespace halvo::orlen_vale
