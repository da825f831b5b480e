/*
 * Walks a scene's objects folder into a resource loader, loads the entries one at a time and
 * answers lookups by name. Adding and activating the object both lead to build, which makes a
 * table only when there is none. Each load_next call loads one resource and copies the loader's
 * two counts into the atomics that other threads read. Lookups copy the loader pointer under the
 * lock and then work on that copy, so before a build they give the empty answer of their kind.
 */
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"

#include <utility>

#include "framework/display/DDImage.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/resources/ResourcesWalker.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/registry/GameFactories.h"

namespace halvo::orlen_vale {

namespace {

// Accompanies a level's pictures but is no resource of its own.
constexpr const char* kLayerPositions = "layer_positions.xml";
}  // namespace

SceneResourcesObject::SceneResourcesObject() = default;

SceneResourcesObject::SceneResourcesObject(
    std::shared_ptr<halvo::mobrin_game::ResourcesLoader> loader, std::string scene_name)
    : loader_(std::move(loader)), scene_name_(std::move(scene_name)) {
  // A loader handed in may already be filled or loaded, so its counts are taken over at once;
  // otherwise they would read 0 of 0, which passes for finished.
  if (loader_) mirror_counts(*loader_);
}

SceneResourcesObject::~SceneResourcesObject() = default;

void SceneResourcesObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void SceneResourcesObject::read(io::IStream& stream) {
  int32_t version = 0;
  // Consumed to keep the stream in step with write; nothing depends on the value.
  stream >> version;
}

void SceneResourcesObject::on_added() { build(); }

void SceneResourcesObject::on_activate() { build(); }

void SceneResourcesObject::build() {
  if (scene() != nullptr) build(scene()->name());
}

void SceneResourcesObject::build(const std::string& scene_name) {
  // on_added and on_activate both come here, so the second call ends at this test, as does a call
  // on an object constructed with a loader.
  if (current_loader()) return;
  halvo::mobrin_game::ResourcesWalkerUseLang walker(scene_objects_folder(scene_name), data_folder(),
                                                    lang_data_folder());
  walker.walk("", kLayerPositions, "*");
  auto loader = std::make_shared<halvo::mobrin_game::ResourcesLoader>();
  // Filled before it is published under the lock, so a lookup on another thread finds either no
  // table or the whole list of names.
  loader->fill(walker);
  {
    std::lock_guard<std::mutex> guard(lock_);
    scene_name_ = scene_name;
    loader_ = loader;
  }
  mirror_counts(*loader);
}

bool SceneResourcesObject::load_next() {
  const auto loader = current_loader();
  if (!loader) return false;
  const bool more = loader->load_next();
  // Mirrored even when this step was the last one, since the scene waits for the two counts to
  // meet.
  mirror_counts(*loader);
  return more;
}

void SceneResourcesObject::load_all() {
  while (load_next()) {
  }
}

// With 3 resources listed and 2 loaded, a third that fails makes the size 2, and the counts meet
// at 2.
void SceneResourcesObject::mirror_counts(const halvo::mobrin_game::ResourcesLoader& loader) {
  // The loaded count only rises and the size only falls (a failed resource
  // leaves the table), so a reader meeting one stale count sees the counts
  // meet late, never early.
  resource_count_.store(static_cast<uint32_t>(loader.size()), std::memory_order_release);
  loaded_count_.store(static_cast<uint32_t>(loader.loaded_count()), std::memory_order_release);
}

std::shared_ptr<halvo::mobrin_game::ResourcesLoader> SceneResourcesObject::current_loader() const {
  // The lock covers only the copy of the pointer; the copy keeps the loader alive while the caller
  // uses it.
  std::lock_guard<std::mutex> guard(lock_);
  return loader_;
}

std::shared_ptr<Kovra::MemoryImage> SceneResourcesObject::resource(const std::string& name) const {
  const auto loader = current_loader();
  return loader ? loader->image(name) : nullptr;
}

std::shared_ptr<halvo::mobrin::a3d::Animation> SceneResourcesObject::animation(
    const std::string& name) const {
  const auto loader = current_loader();
  return loader ? loader->animation(name) : nullptr;
}

int SceneResourcesObject::sound_id(const std::string& name) const {
  const auto loader = current_loader();
  return loader ? loader->sound_id(name) : halvo::mobrin::invalid_sound_id;
}

int SceneResourcesObject::music_id(const std::string& name) const {
  const auto loader = current_loader();
  return loader ? loader->music_id(name) : halvo::mobrin::invalid_music_id;
}

bool SceneResourcesObject::resource_path(const std::string& name, std::string& path) const {
  const auto loader = current_loader();
  halvo::mobrin_game::ResourceInfo info;
  // On failure path keeps what the caller had in it.
  if (!loader || !loader->find(name, info)) return false;
  path = info.path;
  return true;
}

std::string SceneResourcesObject::owner_scene_name() const {
  if (const halvo::mobrin_game::logic::BaseScene* owner = scene()) return owner->name();
  return scene_name_;
}

}  // namespace halvo::orlen_vale
