/*
 * Gets the picture shown for a take and announces a finished one; neither depends on the item
 * class, so they stand outside the templates.
 */
#include "halvo/orlen_vale/scene_objects/TaskListCommon.h"

#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"

namespace halvo::orlen_vale::task_lists {

std::shared_ptr<Kovra::MemoryImage> take_picture(SceneObjectRenderableInterface& renderable) {
  // The pointer form of the cast gives null for other renderables, which are then drawn into an
  // image.
  if (const auto* plain = dynamic_cast<const SceneObjectRenderable*>(&renderable))
    return plain->image();
  return render_object_to_image(renderable);
}

void announce_take(mobrin_game::ActionDispatcher* dispatcher,
                   const std::shared_ptr<mobrin_game::logic::BaseSceneObject>& item,
                   const mobrin_game::ActionName& own_action) {
  // Without a dispatcher both announcements are dropped, never just one.
  if (dispatcher == nullptr) return;
  dispatcher->dispatch(mobrin_game::logic::BaseAction::make(game_action_names::take_object, item));
  dispatcher->dispatch(mobrin_game::logic::BaseAction::make(own_action, item));
}

}  // namespace halvo::orlen_vale::task_lists
