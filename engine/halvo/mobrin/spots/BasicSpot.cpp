/*
 * Keeps a spot's rectangle and visible flag and reports changes through virtual hooks, which run
 * after the new values are stored and so can read them back.
 */
#include "halvo/mobrin/spots/BasicSpot.h"

namespace halvo::mobrin {

struct BasicSpot::Impl {
  Kovra::Rect rect;
  bool visible = true;
};

BasicSpot::BasicSpot() : impl_(std::make_unique<Impl>()) {}

BasicSpot::~BasicSpot() = default;

void BasicSpot::set_visible(bool visible) { impl_->visible = visible; }

bool BasicSpot::is_visible() const { return impl_->visible; }

void BasicSpot::set_position(const math::Point2<int>& position) {
  impl_->rect.x = position.x;
  impl_->rect.y = position.y;
  // AnimationSpot relies on this call even for an unchanged point, to drop its fraction when it is
  // placed at the same whole position.
  on_position_changed();
}

math::Point2<int> BasicSpot::position() const { return {impl_->rect.x, impl_->rect.y}; }

void BasicSpot::set_dimensions(const math::Dimensions2<int>& dimensions) {
  // Returning early spares TextSpot, which discards its line layout in the hook.
  if (dimensions == this->dimensions()) return;
  impl_->rect.width = dimensions.width;
  impl_->rect.height = dimensions.height;
  on_dimensions_changed();
}

math::Dimensions2<int> BasicSpot::dimensions() const {
  return {impl_->rect.width, impl_->rect.height};
}

void BasicSpot::set_rect(const Kovra::Rect& rect) {
  const Kovra::Rect old = impl_->rect;
  if (rect == old) return;
  // Both parts are stored before either hook runs, so on_position_changed already sees the new
  // size.
  impl_->rect = rect;
  if (rect.x != old.x || rect.y != old.y) on_position_changed();
  if (rect.width != old.width || rect.height != old.height) on_dimensions_changed();
}

const Kovra::Rect& BasicSpot::rect() const { return impl_->rect; }

void BasicSpot::draw(Kovra::Graphics& g) {
  if (impl_->visible) on_draw(g);
}

bool BasicSpot::update(float /*seconds*/) { return false; }

void BasicSpot::on_draw(Kovra::Graphics& /*g*/) {}

void BasicSpot::on_position_changed() {}

void BasicSpot::on_dimensions_changed() {}

}  // namespace halvo::mobrin
