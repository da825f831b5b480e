#include "halvo/mobrin_game/render/RenderableLayers.h"

#include <algorithm>
#include <ostream>

#include "halvo/Log.h"
#include "halvo/mobrin_game/render/BaseRenderable.h"

namespace halvo::mobrin_game {

namespace {

LogChannel& render_log() {
  static LogChannel channel("MobrinGame.render", log_kind::warning, 0);
  return channel;
}

bool by_deep_level(const std::shared_ptr<BaseRenderable>& a,
                   const std::shared_ptr<BaseRenderable>& b) {
  return a->deep_level() < b->deep_level();
}

// A stable sort by deep level. A layer is re-sorted after a placement or a
// level change, when it is sorted but for a few renderables: binary insertion
// moves each of those to its place (after its equals) without allocating.
// When the moves add up to several passes over the list, the rest goes to
// std::stable_sort, which keeps the order of equals as it stands, and that is
// still the order of placement.
void sort_layer(RenderableLayers::Layer& list) {
  const std::size_t budget = 8 * list.size() + 64;
  std::size_t moved = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!by_deep_level(list[i], list[i - 1])) continue;
    const auto end = list.begin() + static_cast<std::ptrdiff_t>(i);
    const auto place = std::upper_bound(list.begin(), end, list[i], by_deep_level);
    moved += static_cast<std::size_t>(end - place);
    if (moved > budget) {
      std::stable_sort(list.begin(), list.end(), by_deep_level);
      return;
    }
    std::rotate(place, end, end + 1);
  }
}

}  // namespace

RenderableLayers::~RenderableLayers() {
  end_walks(true);
  clear();
}

void RenderableLayers::add(std::shared_ptr<BaseRenderable> renderable, int32_t layer) {
  if (!renderable) return;
  if (layer < 0 || layer > max_layer) {
    const int32_t held = std::clamp(layer, int32_t{0}, max_layer);
    render_log().line() << "Render layer " << layer << " out of range; layer " << held << " used"
                        << std::endl;
    layer = held;
  }
  pending_.emplace_back(std::move(renderable), layer);
}

void RenderableLayers::place_pending() {
  if (pending_.empty()) return;
  // Placing calls nothing back, so the pending list cannot change meanwhile.
  for (auto& [renderable, layer] : pending_) {
    renderable->owner_ = this;
    const auto index = static_cast<std::size_t>(layer);
    if (index >= layers_.size()) layers_.resize(index + 1);
    layers_[index].push_back(std::move(renderable));
  }
  pending_.clear();
  resort_ = true;
}

void RenderableLayers::update(float seconds) {
  place_pending();
  const bool sort = resort_;
  resort_ = false;

  Walk walk;
  walk.outer = walk_;
  walk_ = &walk;
  // Nothing but place_pending adds layers or renderables to a layer, so each
  // list keeps its place and can only be emptied (by clear), which ends the
  // walk.
  for (std::size_t l = 0; l < layers_.size(); ++l) {
    Layer& list = layers_[l];
    if (sort) sort_layer(list);
    const std::size_t count = list.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      BaseRenderable* renderable = list[i].get();
      if (renderable->removed_) {
        renderable->owner_ = nullptr;
        list[i].reset();
        continue;
      }
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
      renderable->update(seconds);
      if (walk.ended) {
        if (!walk.destroyed) walk_ = walk.outer;
        return;
      }
    }
    list.resize(kept);
  }
  walk_ = walk.outer;
}

void RenderableLayers::draw(Kovra::Graphics& g) {
  Walk walk;
  walk.outer = walk_;
  walk_ = &walk;
  for (std::size_t l = 0; l < layers_.size(); ++l) {
    const Layer& list = layers_[l];
    for (std::size_t i = 0; i < list.size(); ++i) {
      BaseRenderable* renderable = list[i].get();
      if (renderable->removed_) continue;
      renderable->draw_if_visible(g);
      if (walk.ended) {
        if (!walk.destroyed) walk_ = walk.outer;
        return;
      }
    }
  }
  walk_ = walk.outer;
}

void RenderableLayers::clear() {
  pending_.clear();
  std::vector<Layer> placed = std::move(layers_);
  layers_.clear();
  resort_ = false;
  // A walk in progress ends here and keeps what is dropped until it returns.
  Walk* outermost = walk_;
  while (outermost != nullptr && outermost->outer != nullptr) outermost = outermost->outer;
  end_walks(false);
  // Removing calls on_removed hooks, which may add, clear again or destroy
  // this container: from here on only locals are touched. A walk interrupted
  // mid-layer has left empty slots behind it.
  for (const Layer& list : placed) {
    for (const auto& renderable : list) {
      if (!renderable) continue;
      renderable->owner_ = nullptr;
      renderable->remove();
    }
  }
  if (outermost != nullptr) {
    for (Layer& list : placed) outermost->dropped.push_back(std::move(list));
  }
}

void RenderableLayers::end_walks(bool destroyed) {
  for (Walk* walk = walk_; walk != nullptr; walk = walk->outer) {
    walk->ended = true;
    walk->destroyed = walk->destroyed || destroyed;
  }
}

}  // namespace halvo::mobrin_game
