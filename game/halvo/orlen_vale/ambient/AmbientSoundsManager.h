#pragma once
// The sounds and music a scene plays as its background, each under a small
// running id that is never given out twice. The scene's sound groups start
// their sounds here; on a scene change the game takes the old scene's
// manager over, fades it out and updates it until it is empty.
//
// Threads: main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace halvo::orlen_vale {

class SceneResourcesObject;

class AmbientSoundsManager {
 public:
  // One running sound or music. Its destructor stops what still plays.
  class Ambient {
   public:
    virtual ~Ambient() = default;
    virtual void update(double seconds) = 0;
    // Whether it plays now.
    virtual bool start() = 0;
    // 0..1, clamped.
    virtual void set_volume(float volume) = 0;
    virtual void fade_out(double step) = 0;
    virtual bool is_playing() const = 0;
  };

  AmbientSoundsManager() = default;
  ~AmbientSoundsManager();
  AmbientSoundsManager(const AmbientSoundsManager&) = delete;
  AmbientSoundsManager& operator=(const AmbientSoundsManager&) = delete;

  // Starts the scene resource of that name (a sound or a music) once; its
  // running id, or -1 when it is missing, of another kind or does not start.
  int add(const std::string& resource_name, const SceneResourcesObject& resources);
  // Stops and forgets the ambient; nothing for an unknown id.
  void remove(int id);
  void set_volume(int id, float volume);
  // Sounds lose `step` of full volume per update until they stop; music
  // fades in the music interface with `step` as its speed.
  void fade_out_all(double step);
  bool is_playing(int id) const;
  // Forgets (and stops) the ambients that no longer play and updates the rest.
  void update(double seconds);
  bool empty() const { return ambients_.empty(); }
  // Stops and forgets every ambient.
  void clear();

  size_t size() const { return ambients_.size(); }

 private:
  std::map<int32_t, std::shared_ptr<Ambient>> ambients_;
  int32_t next_id_ = 0;
};

// trunc(volume x 100 + 0.5) of the volume clamped to 0..1 (NaN as 0).
int ambient_volume_percent(float volume);

}  // namespace halvo::orlen_vale
