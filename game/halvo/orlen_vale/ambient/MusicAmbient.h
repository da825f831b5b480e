#pragma once
// A scene's music resource played once as background.
#include <cstdint>

#include "halvo/orlen_vale/ambient/AmbientSoundsManager.h"

namespace halvo::orlen_vale {

class MusicAmbient : public AmbientSoundsManager::Ambient {
 public:
  explicit MusicAmbient(int32_t music_id) : music_id_(music_id) {}
  // Stops the music (every ambient of one music id drives the same music).
  ~MusicAmbient() override;
  MusicAmbient(const MusicAmbient&) = delete;
  MusicAmbient& operator=(const MusicAmbient&) = delete;

  void update(double seconds) override;
  bool start() override;
  void set_volume(float volume) override;
  void fade_out(double step) override;
  bool is_playing() const override;

  int32_t music_id() const { return music_id_; }

 private:
  int32_t music_id_;
};

}  // namespace halvo::orlen_vale
