#pragma once
// A scene's resource table. The scene does nothing in its updates until the
// table reports every resource loaded. The counters are advanced by the
// thread that loads and read by the main thread without a lock.
#include <atomic>
#include <cstdint>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class SceneResourcesObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::SceneResourcesObject";

  SceneResourcesObject() = default;
  // A table of that many resources, none loaded yet.
  explicit SceneResourcesObject(uint32_t resource_count) : resource_count_(resource_count) {}

  // int32 0. The table is filled again when a read scene is loaded.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Equal counts mean every resource is loaded.
  uint32_t loaded_count() const { return loaded_.load(std::memory_order_acquire); }
  uint32_t resource_count() const { return resource_count_.load(std::memory_order_acquire); }
  // Loads the next resource; false when none is left.
  bool load_next();

 private:
  std::atomic<uint32_t> resource_count_{0};
  std::atomic<uint32_t> loaded_{0};
};

}  // namespace halvo::orlen_vale
