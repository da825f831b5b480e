/*
 * Follows a set of by-name items through weak references and turns their loss into the progress of
 * one task entry. A copy leaves items_ in two ways: on_take_object hears that it was taken, or
 * update finds through drop_expired that it has gone. Both end in remove_copy, which announces a
 * changed title while entries remain and asks for this object itself to be taken when none do.
 * Counting, indexing and the title skip gone copies through is_gone, so they need not wait for the
 * next update.
 */
#include "halvo/orlen_vale/scene_objects/MultiItemByNameSceneObject.h"

#include <cstdint>

#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/EmptySceneObjectRenderable.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

MultiItemByNameSceneObject::MultiItemByNameSceneObject() = default;

MultiItemByNameSceneObject::MultiItemByNameSceneObject(std::string name)
    : ItemByNameSceneObject(std::move(name), 0) {}

MultiItemByNameSceneObject::~MultiItemByNameSceneObject() = default;

void MultiItemByNameSceneObject::write(io::OStream& stream) const {
  stream << int32_t{0};
  ItemByNameSceneObject::write(stream);
  stream << items_;
}

void MultiItemByNameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  ItemByNameSceneObject::read(stream);
  stream >> items_;
}

void MultiItemByNameSceneObject::update(float seconds) {
  TakeableSceneObject::update(seconds);
  drop_expired();
}

void MultiItemByNameSceneObject::on_activate() {
  ItemByNameSceneObject::on_activate();
  // Without a dispatcher takes are not heard, and missing copies are noticed by drop_expired
  // alone.
  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    registrator_ = std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    registrator_->subscribe(
        game_action_names::take_object,
        [this](const halvo::mobrin_game::logic::BaseAction& action) { on_take_object(action); });
  }
}

void MultiItemByNameSceneObject::on_deactivate() {
  ItemByNameSceneObject::on_deactivate();
  registrator_.reset();
}

void MultiItemByNameSceneObject::add_item(std::shared_ptr<ItemByNameSceneObject> item) {
  items_.push_back(item);
}

// While this object has no scene there is nothing to compare with, so just an expired reference
// counts as gone.
bool MultiItemByNameSceneObject::is_gone(const std::shared_ptr<ItemByNameSceneObject>& copy) const {
  // Out of the multi item's scene counts as gone as well: a script removal
  // may leave the object alive in a holder elsewhere.
  return !copy || (scene() != nullptr && copy->scene() != scene());
}

size_t MultiItemByNameSceneObject::item_count() const {
  size_t live = 0;
  for (const auto& item : items_)
    if (!is_gone(item.lock())) ++live;
  return live;
}

// The index counts live copies, not slots: with A, a gone B and C in items_, index 1 steps past A,
// skips B and returns C.
std::shared_ptr<ItemByNameSceneObject> MultiItemByNameSceneObject::item_at(size_t index) const {
  for (const auto& item : items_) {
    auto copy = item.lock();
    if (is_gone(copy)) continue;
    if (index == 0) return copy;
    --index;
  }
  return nullptr;
}

// Three live copies give the formatted text with %count% as 3, while one or none gives the plain
// title.
std::wstring MultiItemByNameSceneObject::task_title() const {
  const std::wstring title = ItemByNameSceneObject::task_title();
  const size_t live = item_count();
  if (live <= 1) return title;
  return halvo::mobrin::skin().formatted_text(
      "root/tasks/multi_item_by_name/@title",
      {{L"%name%", title}, {L"%count%", std::to_wstring(live)}});
}

std::shared_ptr<SceneObjectRenderableInterface> MultiItemByNameSceneObject::make_renderable(
    const std::shared_ptr<SceneResourcesObject>&) {
  return std::make_shared<EmptySceneObjectRenderable>();
}

void MultiItemByNameSceneObject::on_take_object(
    const halvo::mobrin_game::logic::BaseAction& action) {
  const halvo::mobrin_game::logic::BaseSceneObject* object = nullptr;
  // The object may be carried under either pointer type, so both lookups are tried. An action with
  // neither, or with a null pointer, is ignored.
  if (const auto* base =
          action.find_parameter<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>())
    object = base->get();
  else if (const auto* takeable = action.find_parameter<std::shared_ptr<TakeableSceneObject>>())
    object = takeable->get();
  if (object == nullptr) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto copy = items_[i].lock();
    if (!is_gone(copy) && copy.get() == object) {
      remove_copy(i);
      return;
    }
  }
}

void MultiItemByNameSceneObject::drop_expired() {
  // A copy a script removed without a take counts as gone, as if taken.
  for (size_t i = items_.size(); i-- > 0;)
    if (i < items_.size() && is_gone(items_[i].lock())) remove_copy(i);
}

void MultiItemByNameSceneObject::remove_copy(size_t index) {
  // The entry goes before the dispatch, so that handlers see the reduced list. With three copies,
  // the first two removals announce a new title and the third sends the take.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  halvo::mobrin_game::ActionDispatcher* dispatcher = actions();
  if (dispatcher == nullptr) return;
  // This tests slots and not live copies: a gone copy that is not dropped yet holds the take back
  // until its own removal.
  if (items_.empty()) {
    halvo::mobrin_game::NamedProperties take("take_object");
    take.set("name", name());
    take.set("instantly", "true");
    dispatcher->dispatch(halvo::mobrin_game::logic::BaseAction::make(
        halvo::mobrin_game::action_names::custom_action, std::move(take)));
    return;
  }
  dispatcher->dispatch(halvo::mobrin_game::logic::BaseAction::make(
      game_action_names::item_by_name_change_title, std::string(name())));
}

}  // namespace halvo::orlen_vale
