#pragma once
// The memory game of lit plates: plates of the scene light up in sequence,
// phase after phase, and the player clicks them in the same order. It has no
// control of its own and leaves the scene's clicks alone: it drives the scene
// through script actions (show, hide, execute) and plays the plates' sounds
// through the scene. The plates are ordinary scene objects; each has a
// companion named like it with "_shine" appended that is shown to light it.
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class MonolithMiniGameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::MonolithMiniGameSceneObject";
  static constexpr int32_t record_version = 0;
  // More phases than this are never read from the configuration.
  static constexpr int32_t max_phases = 10;
  // A saved game never holds more lit plates than a phase has plates; a
  // record claiming more is damaged.
  static constexpr int32_t max_lit_plates = 512;
  // How long the last correct click of a phase holds the game.
  static constexpr float phase_pause_seconds = 0.75f;
  // The lead before the first plate of a shown sequence lights.
  static constexpr float show_lead_seconds = 0.5f;

  // One phase of the configuration, the timings in seconds.
  struct Phase {
    float show_time = 0.5f;
    float shine_time = 0.5f;
    float hide_time = 0.5f;
    float wait_time = 0.5f;
    std::vector<std::string> plates;  // in sequence order
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> properties;

    // n x (show + shine + hide) + (n - 1) x wait; 0 without plates.
    float duration() const;
  };

  MonolithMiniGameSceneObject();
  explicit MonolithMiniGameSceneObject(std::string config_name);
  ~MonolithMiniGameSceneObject() override;

  // int32 0, the configuration name, int32 phase index, float show timer,
  // int32 correct clicks, the lit plates (int32 count, then each name),
  // float phase pause. Reading accepts the marked container form; a version
  // other than 0, a phase index outside -1..10, a negative click count or
  // more than max_lit_plates lit plates fail the stream and leave the object
  // as it was.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // A name that may become part of a sound file's path: not empty, not "."
  // or "..", without '/', '\\' or ':'.
  static bool is_plain_name(std::string_view name);

  const std::string& config_name() const { return config_name_; }
  int32_t phase_index() const { return phase_index_; }
  const std::vector<std::string>& lit_plates() const { return lit_plates_; }
  float show_timer() const { return show_timer_; }
  int32_t correct_clicks() const { return correct_clicks_; }
  float phase_pause() const { return phase_pause_; }
  // The phases not yet won, the current one first.
  const std::deque<std::unique_ptr<Phase>>& phases() const { return phases_; }
  const std::list<std::pair<std::string, float>>& pending_sounds() const {
    return pending_sounds_;
  }

 private:
  void start_phase(const Phase& phase);
  void on_click(const halvo::mobrin_game::logic::BaseAction& action);
  void play_sound(const std::string& name) const;
  // "root/scenes/<scene>/mini_games/<configuration name>".
  std::string config_path() const;

  std::string config_name_;
  int32_t phase_index_ = -1;
  std::vector<std::string> lit_plates_;
  float show_timer_ = 0.0f;
  int32_t correct_clicks_ = 0;
  float phase_pause_ = 0.0f;
  // Each phase stays at its address: the updaters of its holder write into it.
  std::deque<std::unique_ptr<Phase>> phases_;
  std::list<std::pair<std::string, float>> pending_sounds_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> properties_;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrations_;
};

}  // namespace halvo::orlen_vale
