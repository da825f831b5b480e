#pragma once
// Something the game draws above the widget tree: it can update itself each
// tick and draw itself into a drawing context. Renderables live in a
// RenderableLayers container, which orders each layer by the deep level
// (lower levels are drawn first, further back).
#include <cstdint>

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin_game {

class RenderableLayers;

class BaseRenderable {
 public:
  BaseRenderable() = default;
  BaseRenderable(const BaseRenderable&) = delete;
  BaseRenderable& operator=(const BaseRenderable&) = delete;
  virtual ~BaseRenderable();

  // Called once per tick by the container (or by whoever owns the
  // renderable); nothing by default.
  virtual void update(float seconds);

  // Marks the renderable removed and calls on_removed, the first time only.
  // The container drops it at its next update.
  void remove();
  // Stores the level; a placed renderable has its container re-sort at the
  // next update. The same level again changes nothing.
  void set_deep_level(int32_t level);
  // Stores the flag and calls on_visibility_changed when it changes.
  void set_visible(bool visible);
  void hide() { set_visible(false); }
  void draw_if_visible(Kovra::Graphics& g);

  bool is_removed() const { return removed_; }
  int32_t deep_level() const { return deep_level_; }
  bool is_visible() const { return visible_; }
  // The container holding the renderable; null until it is placed and after
  // it was dropped or the container cleared.
  RenderableLayers* owner() const { return owner_; }

 protected:
  virtual void on_removed();
  virtual void on_visibility_changed();
  virtual void draw(Kovra::Graphics& g) = 0;

 private:
  friend class RenderableLayers;

  RenderableLayers* owner_ = nullptr;
  int32_t deep_level_ = 0;
  bool visible_ = true;
  bool removed_ = false;
};

}  // namespace halvo::mobrin_game
