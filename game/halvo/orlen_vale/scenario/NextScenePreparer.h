#pragma once
// Builds the scene the player is likely to enter next, and loads its
// resources, on a worker thread while the game goes on.
//
// Threads: the owner (the main thread) calls every member. start prepares
// the level (design-mode rewrite, layout-manager registration) on the
// owner's thread before the worker starts, so the worker only builds the
// scene and loads its table. The worker polls `stop` between resources; the
// owner reads `ready` and the scene only after join. Workers are always
// joined, never abandoned.
//
// A scene's resource table is loaded by one thread at a time: whoever loads
// a table that a preparer may hold (the worker, the game's scene loader)
// holds a LoadingClaim on it first. A preparer handed a scene whose table is
// claimed elsewhere does not load it and leaves the rest to the claimant.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace halvo::orlen_vale {

class OrlenValeGameScenario;
class OrlenValeScene;
class SceneResourcesObject;

class NextScenePreparer {
 public:
  // The right to load one resource table; false when another holder has it.
  class LoadingClaim {
   public:
    explicit LoadingClaim(const SceneResourcesObject* table);
    ~LoadingClaim();
    LoadingClaim(const LoadingClaim&) = delete;
    LoadingClaim& operator=(const LoadingClaim&) = delete;
    explicit operator bool() const { return table_ != nullptr; }

   private:
    const SceneResourcesObject* table_ = nullptr;
  };

  NextScenePreparer() = default;
  ~NextScenePreparer();
  NextScenePreparer(const NextScenePreparer&) = delete;
  NextScenePreparer& operator=(const NextScenePreparer&) = delete;

  // Resets, then prepares the level of scene `index` here and starts a
  // worker that builds the scene and loads its resources. Nothing starts
  // (logged) when the scene is the one being played (`current_scene`: its
  // level and table belong to the main thread) or has no level to prepare.
  void start(std::shared_ptr<OrlenValeGameScenario> scenario, int index,
             const std::string& current_scene);
  // Resets, then starts a worker that only loads the scene's resources.
  void start_with_scene(std::shared_ptr<OrlenValeScene> scene);
  // Joins; the scene when the worker built or was given one, else empty;
  // then resets.
  std::shared_ptr<OrlenValeScene> take_scene();
  // Joins, then forgets the scenario, the index and the scene.
  void reset();
  // Raises `stop` and waits for the worker, when there is one.
  void join();

  bool running() const { return thread_.joinable(); }
  int scene_index() const { return scene_index_; }

 private:
  void work() noexcept;

  std::shared_ptr<OrlenValeGameScenario> scenario_;
  int scene_index_ = -1;
  std::thread thread_;
  std::shared_ptr<OrlenValeScene> scene_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace halvo::orlen_vale
