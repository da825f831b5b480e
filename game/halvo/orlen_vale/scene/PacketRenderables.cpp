/*
 * Keeps shared renderables as one group: each is announced through the dispatcher, if there is
 * one, as it is added, and those still kept are removed when the group is emptied or destroyed.
 */
#include "halvo/orlen_vale/scene/PacketRenderables.h"

#include <algorithm>
#include <utility>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::orlen_vale {

PacketRenderables::PacketRenderables(mobrin_game::ActionDispatcher* dispatcher)
    : dispatcher_(dispatcher) {}

PacketRenderables::~PacketRenderables() { remove_all(); }

void PacketRenderables::add(std::shared_ptr<mobrin_game::BaseRenderable> renderable, int render_set,
                            int layer) {
  if (!renderable) return;
  if (dispatcher_ != nullptr) {
    dispatcher_->dispatch(
        mobrin_game::logic::BaseAction::make_add_renderable(renderable, render_set, layer));
  }
  // Kept even without a dispatcher, so remove_all still reaches it. The dispatch has to come
  // first, because the move leaves the pointer null.
  renderables_.push_back(std::move(renderable));
}

void PacketRenderables::remove_all() {
  // A removal hook may add to or empty this group: work on the list as it was.
  auto taken = std::move(renderables_);
  renderables_.clear();
  for (const auto& renderable : taken) renderable->remove();
}

void PacketRenderables::remove_finished() {
  std::erase_if(renderables_, [](const auto& renderable) { return renderable->is_removed(); });
}

}  // namespace halvo::orlen_vale
