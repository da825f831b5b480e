#pragma once
// The scene's zoomed close-ups. It holds none yet: clearing and updating
// are all the scene asks of it.
namespace halvo::orlen_vale {

class OrlenValeScene;

class ZoomObjectsManager {
 public:
  explicit ZoomObjectsManager(OrlenValeScene* scene) : scene_(scene) {}
  ZoomObjectsManager(const ZoomObjectsManager&) = delete;
  ZoomObjectsManager& operator=(const ZoomObjectsManager&) = delete;

  // Forgets every close-up at once.
  void clear();
  void update(float seconds);

  OrlenValeScene* scene() const { return scene_; }

 private:
  OrlenValeScene* scene_;
};

}  // namespace halvo::orlen_vale
