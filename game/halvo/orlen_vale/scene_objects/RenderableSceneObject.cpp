/*
 * Builds the picture of a scene object for its current state, applies the level's values to it and
 * saves what play has changed. on_activate opens the object's level entry; on_resources_loaded
 * needs that entry to make the renderable, read the values, attach particles and announce the
 * picture to the scene. The setters for position, depth, visibility and alpha store the value and
 * pass it to the renderable when there is one, so a later renderable can be given the same values.
 * During play, update switches to the follow-up state when a one-shot animation ends, then runs
 * the controllers and drops finished particle systems.
 */
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/MathIo.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/Animation3dSceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/EmptySceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/ParticlesRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderable.h"
#include "halvo/orlen_vale/renderables/SceneObjectRenderableInterface.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/DeepLevelListener.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObjectController.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::properties::make_property_value_updater;

// Sampling an animation's box every tenth of a second: a bound on the
// samples keeps a huge length from stalling the designer's tools.
constexpr float kSizeSampleStep = 0.1f;
constexpr int64_t kMaxSizeSamples = 10000;

// Adding 0.5 before the floor rounds halves up: 12.5 gives 13, 12.4 gives 12. NaN, infinity and
// sizes at or below zero give 0.
int rounded_extent(float value) {
  if (!std::isfinite(value) || value <= 0.0f) return 0;
  const float rounded = std::floor(value + 0.5f);
  if (rounded >= static_cast<float>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

// The largest box of the animation sampled at 0, 0.1, 0.2, ... up to its
// length, each side rounded to the nearest integer.
math::Dimensions2<int> sampled_size(mobrin::a3d::Animation& animation) {
  const float length = animation.duration();
  int64_t steps = 0;
  if (std::isfinite(length) && length > 0.0f) {
    // A length of 0.25 gives two steps and, as the loop includes the last one, samples at 0, 0.1
    // and 0.2. The cap is compared in double before the cast, so a huge quotient cannot overflow
    // int64_t.
    const double count = std::floor(static_cast<double>(length) / kSizeSampleStep);
    steps = count >= static_cast<double>(kMaxSizeSamples) ? kMaxSizeSamples
                                                          : static_cast<int64_t>(count);
  }
  math::Dimensions2<int> size{0, 0};
  for (int64_t i = 0; i <= steps; ++i) {
    const float t =
        std::min(static_cast<float>(i) * kSizeSampleStep, std::isfinite(length) ? length : 0.0f);
    const math::Box2 box = animation.dimensions(t);
    size.width = std::max(size.width, rounded_extent(box.right() - box.left()));
    size.height = std::max(size.height, rounded_extent(box.bottom() - box.top()));
  }
  return size;
}

}  // namespace

void RenderableSceneObjectController::start() {}

RenderableSceneObject::RenderableSceneObjectPropHolder::RenderableSceneObjectPropHolder(
    RenderableSceneObject* object, const std::string& path, const std::string& manager_id)
    : RectanglePropertyHolder(path, object->position(), object->dimensions(), manager_id),
      object_(object) {}

bool RenderableSceneObject::RenderableSceneObjectPropHolder::is_visually_editable() const {
  return object_ && object_->is_visible();
}

RenderableSceneObject::RenderableSceneObject(std::string name, int32_t deep_level)
    : name_(std::move(name)), deep_level_(deep_level) {}

RenderableSceneObject::~RenderableSceneObject() = default;

// The order must match read. The position follows only when moved_ is set; an object that was not
// moved takes its position from the level again after loading.
void RenderableSceneObject::write(io::OStream& stream) const {
  stream << int32_t{3};
  OVSceneObject::write(stream);
  stream << name_ << visible_;
  stream << static_cast<int32_t>(attached_particles_.size());
  for (const auto& [key, info] : attached_particles_) stream << key << info;
  stream << moved_;
  if (moved_) stream << int32_t{position_.x} << int32_t{position_.y};
  stream << visibility_initialised_ << sub_scene_ << state_;
}

void RenderableSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
  // Version 0 has no base record, sub-scene or state; version 1 adds the sub-scene, 2 the base
  // record and 3 the state. An absent part leaves its member as it was.
  if (version >= 2) OVSceneObject::read(stream);
  stream >> name_ >> visible_;
  int32_t count = 0;
  stream >> count;
  if (count < 0) {
    stream.format_error("RenderableSceneObject: negative particle count");
    return;
  }
  attached_particles_.clear();
  // Each entry takes bytes, so a corrupt count ends at the stream's end.
  for (int32_t i = 0; i < count && stream.good(); ++i) {
    std::string key;
    AttachedParticles info;
    stream >> key >> info;
    // An entry cut off by the end of the stream is dropped instead of stored half read.
    if (stream.good()) attached_particles_[key] = std::move(info);
  }
  stream >> moved_;
  if (moved_) {
    int32_t x = 0, y = 0;
    stream >> x >> y;
    position_ = {x, y};
  }
  stream >> visibility_initialised_;
  if (version >= 1) stream >> sub_scene_;
  if (version >= 3) stream >> state_;
}

std::string RenderableSceneObject::scene_name() const {
  const OrlenValeScene* owner = game_scene();
  return owner ? owner->name() : std::string();
}

std::shared_ptr<SceneResourcesObject> RenderableSceneObject::scene_resources() const {
  const OrlenValeScene* owner = game_scene();
  return owner ? owner->scene_resources() : nullptr;
}

std::shared_ptr<mobrin_game::GameResources> RenderableSceneObject::object_game_resources() const {
  return scene() ? game_resources_of(*scene()) : nullptr;
}

std::string RenderableSceneObject::resource_id() const {
  return object_resource_id(sub_scene_, name_);
}

void RenderableSceneObject::on_activate() {
  OVSceneObject::on_activate();
  const std::string scene = scene_name();
  // on_resources_loaded returns at once while this holder is empty, so it must be made before the
  // set-up runs.
  property_holder_ = std::make_shared<RenderableSceneObjectPropHolder>(
      this, scene_object_key(scene, sub_scene_, name_), scene);
}

// The records in attached_particles_ stay while their renderables are removed, so the next set-up
// builds the systems again. A renderable made from the resources is likewise dropped and remade
// from state_.
void RenderableSceneObject::on_deactivate() {
  OVSceneObject::on_deactivate();
  for (auto& [key, particles] : particle_renderables_)
    if (particles) particles->remove();
  particle_renderables_.clear();
  if (!given_renderable_) {
    if (renderable_) renderable_->remove();
    renderable_.reset();
  }
  next_state_animation_.reset();
  property_holder_.reset();
}

void RenderableSceneObject::announce_renderable(
    const std::shared_ptr<SceneObjectRenderableInterface>& renderable) {
  announce(renderable);
}

// The scene is reached through a dispatched action for its render layer. Without a renderable,
// dispatcher or game scene nothing is sent.
void RenderableSceneObject::announce(
    const std::shared_ptr<mobrin_game::BaseRenderable>& renderable) {
  if (!renderable) return;
  mobrin_game::ActionDispatcher* dispatcher = actions();
  const OrlenValeScene* owner = game_scene();
  if (!dispatcher || !owner) return;
  dispatcher->dispatch(
      mobrin_game::logic::BaseAction::make_add_renderable(renderable, 0, owner->render_layer()));
}

void RenderableSceneObject::on_resources_loaded() {
  using namespace std::placeholders;
  auto holder = property_holder_;
  if (!holder) return;
  if (mobrin::config_use_visual_property_holders()) {
    if (mobrin::MobrinVisualHoldersManager* overlay = mobrin::visual_holders_manager())
      overlay->add_listener(holder.get(), std::make_shared<DeepLevelListener>());
  }
  // The renderable comes first because the setters below pass their values on to it and the
  // particles are attached to it.
  if (!given_renderable_) renderable_ = make_renderable(scene_resources());
  // A position changed during play wins over the level's. It goes through set_position again
  // because a newly made renderable has not received it yet.
  if (moved_)
    set_position(position_);
  else
    holder->get_point("position", position_,
                      make_property_value_updater<const math::Point2<int>&>(
                          std::bind(&RenderableSceneObject::set_position, this, _1)));
  holder->get_dimensions("dimensions", dimensions_,
                         make_property_value_updater<const math::Dimensions2<int>&>(
                             std::bind(&RenderableSceneObject::set_dimensions, this, _1)));
  holder->get_vector("hint_offset", hint_offset_,
                     halvo::properties::make_value_updater(&hint_offset_));
  holder->get_int("deep_level", deep_level_, make_property_value_updater<int>([this](int level) {
                    set_deep_level(static_cast<int32_t>(level));
                  }));
  holder->get_float("alpha", alpha_,
                    make_property_value_updater<float>([this](float a) { set_alpha(a); }));
  holder->get_string("draw_mode", "normal",
                     make_property_value_updater<const std::string&>(
                         [this](const std::string& mode) { set_draw_mode(mode); }));
  if (!attached_particles_.empty()) {
    const auto game_resources = object_game_resources();
    for (const auto& [key, info] : attached_particles_) {
      auto particles = make_particles_renderable(game_resources, info);
      // A system that cannot be made is skipped but keeps its record, so it is still saved and
      // tried again at the next set-up.
      if (!particles) continue;
      particles->attach(std::weak_ptr<SceneObjectRenderableInterface>(renderable_), info.offset);
      particle_renderables_[key] = particles;
      announce(particles);
    }
  }
  // The first set-up takes the visibility from the level. After that the flag is true, also in the
  // saved record, so a later set-up applies the stored visible_ and an object hidden during play
  // stays hidden.
  if (visibility_initialised_)
    set_visible(visible_);
  else
    holder->get_bool("visible", visible_,
                     make_property_value_updater<bool>([this](bool v) { set_visible(v); }));
  visibility_initialised_ = true;
  announce_renderable(renderable_);
}

std::shared_ptr<SceneObjectRenderableInterface> RenderableSceneObject::make_renderable(
    const std::shared_ptr<SceneResourcesObject>& resources) {
  std::string id = resource_id();
  const bool normal = state_ == "normal";
  std::shared_ptr<mobrin::MobrinPropertyHolder> state_holder;
  const std::string manager_id = property_holder_ ? property_holder_->manager_id() : scene_name();
  const std::string object_key = property_holder_
                                     ? property_holder_->path()
                                     : scene_object_key(scene_name(), sub_scene_, name_);
  // A state such as "open" has its own entry under the object's key plus "/states/open". Its
  // "resource_id" replaces the normal id, which remains the fallback when the entry gives none.
  if (!normal) {
    state_holder = std::make_shared<mobrin::MobrinPropertyHolder>(object_key + "/states/" + state_,
                                                                  manager_id);
    id = state_holder->get_string("resource_id", id);
  }
  mobrin_game::ResourceInfo info;
  // An unknown id or a missing loader yields an empty renderable instead of null, so callers still
  // have something to position, hide and announce.
  if (!resources || !resources->loader() || !resources->loader()->find(id, info))
    return std::make_shared<EmptySceneObjectRenderable>();
  if (info.kind == mobrin_game::ResourceKind::animation) {
    auto animation = resources->animation(id);
    if (!animation) return std::make_shared<EmptySceneObjectRenderable>();
    auto made = std::make_shared<Animation3dSceneObjectRenderable>(animation, deep_level_);
    // In design mode the holder gets the picture's size, here the largest sampled box. Other
    // states are left out, so they do not replace the normal picture's size.
    if (normal && is_design_mode() && property_holder_)
      property_holder_->set_dimensions(sampled_size(*animation));
    if (!animation->is_looped()) {
      // The follow-up is read from the entry of the state being shown: the object's own for
      // "normal", the state's otherwise. A looped animation has no end to wait for, so it is not
      // asked.
      mobrin::MobrinPropertyHolder* next_holder =
          normal ? static_cast<mobrin::MobrinPropertyHolder*>(property_holder_.get())
                 : state_holder.get();
      const std::string next =
          next_holder ? next_holder->get_string("next_state", "") : std::string();
      if (!next.empty()) {
        // From here state_ names the follow-up while this animation still plays. A save in between
        // records the follow-up, so loading resumes there instead of replaying the animation;
        // update makes the visible switch.
        state_ = next;
        next_state_animation_ = made;
      }
    }
    return made;
  }
  auto image = resources->resource(id);
  if (!image) return std::make_shared<EmptySceneObjectRenderable>();
  // The shadow id is built without the state, so the image states of one object share a shadow.
  auto shadow = resources->resource(shadow_resource_id(sub_scene_, name_));
  auto made = std::make_shared<SceneObjectRenderable>(
      image, shadow, std::weak_ptr<mobrin::RectanglePropertyHolder>(property_holder_));
  if (normal && is_design_mode() && property_holder_)
    property_holder_->set_dimensions(math::Dimensions2<int>{image->GetWidth(), image->GetHeight()});
  return made;
}

std::shared_ptr<ParticlesRenderable> RenderableSceneObject::make_particles_renderable(
    const std::shared_ptr<mobrin_game::GameResources>& resources, const AttachedParticles& info) {
  // A missing or broken description or image leaves the object without
  // these particles rather than failing its set-up.
  if (!resources) return nullptr;
  auto image = resources->image(info.image_id);
  if (!image) return nullptr;
  try {
    const mobrin::ParticleDescription description =
        mobrin::load_particle_description(psi_folder() + "/" + info.psi + ".psi");
    return std::make_shared<ParticlesRenderable>(image, description, 0);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void RenderableSceneObject::update(float seconds) {
  OVSceneObject::update(seconds);
  if (auto animation = next_state_animation_.lock()) {
    const auto& shown = animation->animation();
    // Written as a negated comparison so that a NaN duration or time also counts as finished.
    if (!shown || !(shown->duration() > animation->time())) {
      // Cleared before set_state, because make_renderable stores a new animation here when the
      // next state is itself a one-shot with a follow-up; clearing afterwards would break that
      // chain.
      next_state_animation_.reset();
      set_state(state_);
    }
  }
  controllers_.update(seconds);
  purge_particles();
}

// A finished system loses its record too, so it is neither saved nor rebuilt. The record goes
// first because it->first is gone once the iterator is erased.
void RenderableSceneObject::purge_particles() {
  for (auto it = particle_renderables_.begin(); it != particle_renderables_.end();) {
    if (!it->second || it->second->is_removed()) {
      attached_particles_.erase(it->first);
      it = particle_renderables_.erase(it);
    } else {
      ++it;
    }
  }
}

void RenderableSceneObject::set_state(const std::string& state) {
  // A put-down carried object comes back with the empty name: that is the
  // normal state, whose actions live directly under the object.
  state_ = state.empty() ? std::string("normal") : state;
  // The shown renderable decides the visibility carried over; visible_ is used when there is none.
  bool keep = visible_;
  if (renderable_) {
    keep = renderable_->is_visible();
    renderable_->remove();
  }
  given_renderable_ = false;
  // make_renderable reads state_, so the name must be set before this call, and it may already
  // move state_ on to a follow-up. The new renderable has none of the object's values until the
  // setters below pass on the stored ones.
  renderable_ = make_renderable(scene_resources());
  set_position(position_);
  set_deep_level(deep_level_);
  set_visible(keep);
  set_alpha(alpha_);
  announce_renderable(renderable_);
}

void RenderableSceneObject::set_position(const math::Point2<int>& position) {
  position_ = position;
  if (renderable_) renderable_->set_position(position);
}

// The level is stored before the scene re-files the object, so the new value is already in place
// for reorder_material_object.
void RenderableSceneObject::set_deep_level(int32_t level) {
  deep_level_ = level;
  if (renderable_) renderable_->set_deep_level(level);
  if (OrlenValeScene* owner = game_scene()) owner->reorder_material_object(this);
}

// Null clears the given mark, so the next set-up makes a renderable from the resources again. A
// given one is not announced here; on_resources_loaded does that.
void RenderableSceneObject::set_renderable(
    std::shared_ptr<SceneObjectRenderableInterface> renderable) {
  renderable_ = std::move(renderable);
  given_renderable_ = renderable_ != nullptr;
  if (!renderable_) return;
  renderable_->set_position(position_);
  renderable_->set_deep_level(deep_level_);
  renderable_->set_visible(visible_);
  renderable_->set_alpha(alpha_);
}

// Asks the renderable rather than visible_: without a renderable the answer is false even when
// visible_ is true.
bool RenderableSceneObject::is_visible() const { return renderable_ && renderable_->is_visible(); }

void RenderableSceneObject::set_visible(bool visible) {
  visible_ = visible;
  if (renderable_) renderable_->set_visible(visible);
}

void RenderableSceneObject::set_alpha(float alpha) {
  // NaN fails both comparisons of std::clamp's order, so it is mapped first.
  alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  if (renderable_) renderable_->set_alpha(alpha_);
}

void RenderableSceneObject::set_draw_mode(const std::string& mode) {
  if (!renderable_) return;
  if (mode == "normal")
    renderable_->set_draw_mode(0);
  else if (mode == "additive")
    renderable_->set_draw_mode(1);
  else if (mode == "multiplicative")
    renderable_->set_draw_mode(2);
}

void RenderableSceneObject::add_controller(
    const std::shared_ptr<RenderableSceneObjectController>& controller) {
  if (!controller) return;
  controllers_.add(controller);
  // The target is set before start, so a controller can already use the object there.
  controller->target_ = this;
  controller->start();
}

void RenderableSceneObject::add_particles(const std::string& key, const AttachedParticles& info) {
  // The record is stored before the renderable is attempted: if the resources are not there yet,
  // on_resources_loaded builds the system from it later.
  attached_particles_[key] = info;
  // A system already running under this key is removed first, so the old one does not go on beside
  // its replacement.
  if (auto found = particle_renderables_.find(key); found != particle_renderables_.end()) {
    if (found->second) found->second->remove();
    particle_renderables_.erase(found);
  }
  auto particles = make_particles_renderable(object_game_resources(), info);
  if (!particles) return;
  particles->attach(std::weak_ptr<SceneObjectRenderableInterface>(renderable_), info.offset);
  particle_renderables_[key] = particles;
  announce(particles);
}

// Dropping the record along with the renderable keeps a save or the next set-up from bringing the
// system back.
void RenderableSceneObject::remove_particles(const std::string& key) {
  attached_particles_.erase(key);
  if (auto found = particle_renderables_.find(key); found != particle_renderables_.end()) {
    if (found->second) found->second->remove();
    particle_renderables_.erase(found);
  }
}

}  // namespace halvo::orlen_vale
