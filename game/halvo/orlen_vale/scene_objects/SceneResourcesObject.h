#pragma once
// A scene's resource table: every image, shadow, input mask, 3D animation,
// sound and music file of the scene's objects folder, loaded one by one. The
// scene does nothing in its updates until both counts meet.
//
// Threads: the table may be built and loaded on a resource thread (the
// next-scene worker) while the main thread reads the counts without a lock,
// so the counts are atomics mirrored from the loader after every step. The
// lookups take the object's own lock for the loader pointer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin::a3d {
class Animation;
}

namespace halvo::mobrin_game {
class ResourcesLoader;
}

namespace halvo::orlen_vale {

class SceneResourcesObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::SceneResourcesObject";

  SceneResourcesObject();
  // A table already made (filled or not): it is never built again. The
  // scene name is the one the table stands for.
  explicit SceneResourcesObject(std::shared_ptr<halvo::mobrin_game::ResourcesLoader> loader,
                                std::string scene_name = {});
  ~SceneResourcesObject() override;

  // int32 0. The table itself is not saved: a read scene builds it again.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void on_added() override;
  void on_activate() override;

  // Walks the objects folder of the owning scene into a new table, unless
  // one is there already; without an owning scene, nothing.
  void build();
  // As build, for the named scene.
  void build(const std::string& scene_name);
  // Loads the next pending resource; true while resources remain. A
  // resource that fails to load leaves the table.
  bool load_next();
  void load_all();

  // Equal counts mean every resource is loaded (0 of 0 before a build).
  uint32_t loaded_count() const { return loaded_count_.load(std::memory_order_acquire); }
  uint32_t resource_count() const { return resource_count_.load(std::memory_order_acquire); }

  // Empty, the no-sound or no-music id, or false when the name is absent.
  std::shared_ptr<Kovra::MemoryImage> resource(const std::string& name) const;
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string& name) const;
  int sound_id(const std::string& name) const;
  int music_id(const std::string& name) const;
  bool resource_path(const std::string& name, std::string& path) const;

  // Read only by the thread that builds and loads, or once the counts meet.
  const std::shared_ptr<halvo::mobrin_game::ResourcesLoader>& loader() const { return loader_; }
  // Empty before the table is built.
  const std::string& scene_name() const { return scene_name_; }
  // The name of the scene the table belongs to: the owning scene's, else the
  // one the table was built for.
  std::string owner_scene_name() const;

 private:
  std::shared_ptr<halvo::mobrin_game::ResourcesLoader> current_loader() const;
  void mirror_counts(const halvo::mobrin_game::ResourcesLoader& loader);

  mutable std::mutex lock_;
  std::shared_ptr<halvo::mobrin_game::ResourcesLoader> loader_;
  std::string scene_name_;
  std::atomic<uint32_t> resource_count_{0};
  std::atomic<uint32_t> loaded_count_{0};
};

}  // namespace halvo::orlen_vale
