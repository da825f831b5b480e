#pragma once
// The scene's background sounds in named groups. Each sound of a group
// repeats on its own timer: it waits a random time, plays once through the
// scene's ambient player, waits again once it has ended, and so on. The
// designers' scripts switch groups off and on and fade their volumes; the
// names and timings come from the scene's level file and follow live edits.
//
// Threads: main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/math/Point2.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}

namespace halvo::orlen_vale {

class AmbientSoundsManager;

class SoundsSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::SoundsSceneObject";

  // One sound of a group.
  struct SoundGroupElement {
    // Ranges of whole seconds, x the lower and y the upper bound.
    halvo::math::Point2<int> start_delay{0, 0};
    halvo::math::Point2<int> delay{0, 0};
    // The ambient player's running id; -1 while it does not play.
    int ambient_id = -1;
    // Seconds left before the sound starts again.
    float countdown = 0.0f;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  struct SoundGroup {
    std::map<std::string, std::shared_ptr<SoundGroupElement>> elements;
    float volume = 1.0f;
    bool enabled = true;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  // One volume change in progress on one playing sound.
  struct VolumeFade {
    int ambient_id = -1;
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;
    float remaining = 0.0f;
  };

  SoundsSceneObject();
  ~SoundsSceneObject() override;

  // int32 0, the groups in name order (name, enabled, volume, the sounds in
  // name order with their countdowns). Ranges, running sounds and fades are
  // not kept.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  // Makes a new ambient player and reads the groups of the level.
  void on_activate() override;
  // Stops what plays, drops the holders, the fades and the player.
  void on_deactivate() override;

  // An unknown name is ignored. Disabling stops the group's sounds at once;
  // enabling lets them count down where they stood.
  void enable_sound_group(const std::string& name, bool enable);
  // Fades the group's playing sounds from its stored volume over the time
  // (at once for 0) and stores the volume for the sounds started later.
  void set_sound_group_volume(const std::string& name, float volume, float time);

  // The player, forgotten here: the game fades out the sounds of the scene
  // it leaves.
  std::shared_ptr<AmbientSoundsManager> take_ambient_manager();

  void on_groups_changed(const std::string& text);
  void on_group_sounds_changed(const std::string& group_name, const std::string& text);

  // Seconds in steps of 0.01 from range.x - 0.5 to range.y - 0.51; range.x
  // when the range is empty. Draws from the shared C-library generator.
  static float random_delay(const halvo::math::Point2<int>& range);

  const std::map<std::string, std::shared_ptr<SoundGroup>>& groups() const { return groups_; }
  const std::vector<VolumeFade>& fades() const { return fades_; }
  const std::shared_ptr<AmbientSoundsManager>& ambient_manager() const { return ambient_manager_; }

 private:
  // "root/scenes/<scene>/sounds"; the scene's name is also the level's
  // property manager id.
  std::string sounds_path() const;
  std::string scene_name() const;
  void start_element(AmbientSoundsManager& player, const std::string& sound_name,
                     const SoundGroup& group, SoundGroupElement& element);

  std::vector<VolumeFade> fades_;
  std::map<std::string, std::shared_ptr<SoundGroup>> groups_;
  std::shared_ptr<AmbientSoundsManager> ambient_manager_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder_;
};

}  // namespace halvo::orlen_vale
