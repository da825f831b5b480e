#pragma once
// Numbered layers of renderables, drawn from layer 0 upward; inside a layer
// in ascending deep level, renderables of equal level in the order they were
// placed. Additions wait in a pending list and removals are flags: both take
// effect at the next update, so renderables may add, remove and re-level
// renderables (themselves included) from their update hooks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Kovra {
class Graphics;
}

namespace halvo::mobrin_game {

class BaseRenderable;

class RenderableLayers {
 public:
  using Layer = std::vector<std::shared_ptr<BaseRenderable>>;

  // Layer numbers are held to 0..max_layer: the vector of layers grows to the
  // highest one used, so a stray number (from a saved game, say) must not
  // size it.
  static constexpr int32_t max_layer = 63;

  RenderableLayers() = default;
  RenderableLayers(const RenderableLayers&) = delete;
  RenderableLayers& operator=(const RenderableLayers&) = delete;
  // Clears (placed renderables are removed).
  ~RenderableLayers();

  // Queues the renderable for the layer; it is placed at the next update. A
  // layer outside 0..max_layer is taken as the nearest end, and logged. A
  // null renderable is ignored.
  void add(std::shared_ptr<BaseRenderable> renderable, int32_t layer = 0);
  // Places the pending renderables, re-sorts the layers when something was
  // placed or re-levelled since the last update, drops removed renderables
  // and updates the others, layer by layer.
  void update(float seconds);
  // Draws every renderable that is not removed, in order; sorts and drops
  // nothing, allocates nothing.
  void draw(Kovra::Graphics& g);
  // Has the next update sort the layers.
  void mark_resort() { resort_ = true; }
  // Whether the next update sorts the layers.
  bool resort_marked() const { return resort_; }
  // Drops the pending renderables without telling them; then clears the
  // owner of every placed renderable and removes it; no layer remains.
  void clear();

  std::size_t layer_count() const { return layers_.size(); }
  // index < layer_count().
  const Layer& layer(std::size_t index) const { return layers_[index]; }

 private:
  // A walk over the layers (update or draw) in progress. clear() and the
  // destructor end every walk and leave what they drop in the outermost one,
  // so the renderable whose hook called them lives until its hook returns.
  struct Walk {
    Walk* outer = nullptr;
    bool ended = false;
    bool destroyed = false;
    std::vector<Layer> dropped;
  };

  void place_pending();
  void end_walks(bool destroyed);

  std::vector<Layer> layers_;
  std::vector<std::pair<std::shared_ptr<BaseRenderable>, int32_t>> pending_;
  bool resort_ = false;
  Walk* walk_ = nullptr;
};

}  // namespace halvo::mobrin_game
