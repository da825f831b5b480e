/*
 * Builds the next scene on a worker thread and loads its resources ahead of time, until the scene
 * is asked for. The two start methods first reset the preparer, then set scene_ or the scenario
 * and index, and launch work() last. After that the worker owns scene_ until join() returns, which
 * is why take_scene() joins before reading it. Preparation can be cut short: the scene is handed
 * over with whatever resources were loaded by then.
 */
#include "halvo/orlen_vale/scenario/NextScenePreparer.h"

#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "halvo/Log.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/scenario/OrlenValeGameScenario.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "platform/window.h"

namespace halvo::orlen_vale {

namespace {

LogChannel& preparer_warnings() {
  // Never deleted, so the channel stays usable while statics are destroyed at exit.
  static LogChannel& channel = *new LogChannel("OrlenVale.Preparer", log_kind::warning, 0);
  return channel;
}

std::mutex& claims_lock() {
  static std::mutex lock;
  return lock;
}

std::set<const SceneResourcesObject*>& claims() {
  static std::set<const SceneResourcesObject*> tables;
  return tables;
}

}  // namespace

NextScenePreparer::LoadingClaim::LoadingClaim(const SceneResourcesObject* table) {
  if (table == nullptr) return;
  std::lock_guard<std::mutex> guard(claims_lock());
  // table_ is set only if the pointer was not yet in the set, so a second claim on the same table
  // leaves the first one's entry alone.
  if (claims().insert(table).second) table_ = table;
}

NextScenePreparer::LoadingClaim::~LoadingClaim() {
  if (table_ == nullptr) return;
  std::lock_guard<std::mutex> guard(claims_lock());
  claims().erase(table_);
}

NextScenePreparer::~NextScenePreparer() { reset(); }

void NextScenePreparer::start(std::shared_ptr<OrlenValeGameScenario> scenario, int index,
                              const std::string& current_scene) {
  reset();
  if (!scenario) return;
  // An index out of range skips the name comparison and is left to prepare_level().
  if (index >= 0 && index < scenario->scene_count() &&
      scenario->scene_name(index) == current_scene) {
    preparer_warnings().line() << "Preparer: scene " << current_scene
                             << " is being played; not prepared again";
    return;
  }
  if (!scenario->prepare_level(index)) return;
  if (is_design_mode()) {
    // A design-mode build also edits the shared language layout (the
    // objects' name texts), which only the main thread may touch: the scene
    // is built here and the worker only loads its resources.
    try {
      scene_ = scenario->build_scene(index);
    } catch (const std::exception& error) {
      preparer_warnings().line() << "Preparer: preparing a scene failed: " << error.what();
    }
    if (!scene_) return;
  }
  scenario_ = std::move(scenario);
  scene_index_ = index;
  thread_ = std::thread([this] { work(); });
}

void NextScenePreparer::start_with_scene(std::shared_ptr<OrlenValeScene> scene) {
  reset();
  if (!scene) return;
  scene_ = std::move(scene);
  thread_ = std::thread([this] { work(); });
}

std::shared_ptr<OrlenValeScene> NextScenePreparer::take_scene() {
  join();
  // Copied before reset() drops scene_; null if nothing was started or the preparation failed.
  std::shared_ptr<OrlenValeScene> result = ready_.load() ? scene_ : nullptr;
  reset();
  return result;
}

void NextScenePreparer::reset() {
  join();
  scenario_.reset();
  scene_.reset();
  scene_index_ = -1;
  ready_ = false;
  // join() may have set this; left true, it would keep the next worker from loading anything.
  stop_ = false;
}

void NextScenePreparer::join() {
  if (!thread_.joinable()) return;
  // Must come before the join. The flag is read only between resources, so the wait can last for a
  // whole scene build or one load.
  stop_ = true;
  thread_.join();
}

void NextScenePreparer::work() noexcept {
  platform::begin_worker_thread("next-scene");
  try {
    if (!scene_) scene_ = scenario_->build_scene(scene_index_);
    if (!scene_) return;
    // Set before loading, so a scene with some or no resources loaded still counts as ready.
    ready_ = true;
    const std::shared_ptr<SceneResourcesObject> resources = scene_->scene_resources();
    if (!resources) return;
    // `resources` is declared first and so outlives the claim: the table's address cannot be
    // reused while it is in the set.
    const LoadingClaim claim(resources.get());
    if (!claim) return;  // loaded elsewhere; the claimant finishes it
    while (!stop_.load() && resources->load_next()) {
    }
  } catch (const std::exception& error) {
    preparer_warnings().line() << "Preparer: preparing a scene failed: " << error.what();
    // A failed load also withdraws a scene that was already marked ready.
    ready_ = false;
    scene_.reset();
  } catch (...) {
    // work() is noexcept, so an exception of another type that got past here would end the
    // program.
    preparer_warnings().line() << "Preparer: preparing a scene failed";
    ready_ = false;
    scene_.reset();
  }
}

}  // namespace halvo::orlen_vale
