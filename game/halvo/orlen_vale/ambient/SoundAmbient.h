#pragma once
// A scene's sound resource played once as background; it fades by a fixed
// step of full volume per update, whatever the update's time.
#include <cstdint>

#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"

namespace halvo::orlen_vale {

class SoundAmbient : public AmbientSoundsManager::Ambient {
 public:
  explicit SoundAmbient(int32_t sound_id) : sound_id_(sound_id) {}
  // Stops the playing instance.
  ~SoundAmbient() override;
  SoundAmbient(const SoundAmbient&) = delete;
  SoundAmbient& operator=(const SoundAmbient&) = delete;

  void update(double seconds) override;
  bool start() override;
  void set_volume(float volume) override;
  void fade_out(double step) override;
  bool is_playing() const override;

  int32_t handle() const { return handle_; }

 private:
  int32_t sound_id_;
  int32_t handle_ = 0;  // the invalid handle
  double fade_step_ = 0.0;
};

}  // namespace halvo::orlen_vale
