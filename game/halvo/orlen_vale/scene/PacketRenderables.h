#pragma once
// A group of renderables announced to the game screen together and taken
// away together (the drawings of a scene's input masks, a hint's marks, a
// menu's pictures).
#include <memory>
#include <vector>

namespace halvo::mobrin_game {
class ActionDispatcher;
class BaseRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class PacketRenderables {
 public:
  // The dispatcher is not owned; a null one announces nothing.
  explicit PacketRenderables(mobrin_game::ActionDispatcher* dispatcher);
  PacketRenderables(const PacketRenderables&) = delete;
  PacketRenderables& operator=(const PacketRenderables&) = delete;
  // Removes every renderable still kept.
  ~PacketRenderables();

  // Dispatches "add_renderable" (renderable, render set, layer) at once, then
  // keeps the renderable. A null renderable is ignored.
  void add(std::shared_ptr<mobrin_game::BaseRenderable> renderable, int render_set, int layer);
  // Removes each kept renderable in the order added, then forgets them all.
  void remove_all();
  // Forgets the renderables that were removed elsewhere; the others keep
  // their order.
  void remove_finished();

  bool empty() const { return renderables_.empty(); }
  size_t size() const { return renderables_.size(); }

 private:
  mobrin_game::ActionDispatcher* dispatcher_;
  std::vector<std::shared_ptr<mobrin_game::BaseRenderable>> renderables_;
};

}  // namespace halvo::orlen_vale
