/*
 * Runs a memory game whose phases are read from the configuration on activation. start_phase()
 * schedules a phase's lights through the scene and its sounds through pending_sounds_, which
 * update() counts down. on_click() then compares clicks with the plates in order and either moves
 * correct_clicks_ on or starts the same phase again. A finished phase sets phase_pause_, after
 * which update() drops it and starts the next. Once phases_ is empty, update() runs the completion
 * script and takes the object out of the scene.
 */
#include "halvo/orlen_vale/mini_games/monolith/MonolithMiniGameSceneObject.h"

#include <algorithm>
#include <cmath>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/orlen_vale/actions/GameActionNames.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/RenderableSceneObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::BaseSceneObject;

constexpr const char* shine_suffix = "_shine";
constexpr float queued_next_update = -1.0f;  // "action_delay": the scene's next update
constexpr float quick_fade = 0.25f;

NamedProperties show_object(const std::string& name, float delay, float show_time) {
  NamedProperties action("show_object");
  action.set("name", name);
  action.set("action_delay", delay);
  action.set("show_time", show_time);
  return action;
}

NamedProperties hide_object(const std::string& name, float delay, float hide_time) {
  NamedProperties action("hide_object");
  action.set("name", name);
  action.set("action_delay", delay);
  action.set("hide_time", hide_time);
  return action;
}

NamedProperties execute(const std::string& name) {
  NamedProperties action("execute");
  action.set("name", name);
  action.set("action_delay", queued_next_update);
  return action;
}

// A designer's timing that is not a number would keep the show timer from
// ever running out.
float finite_time(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

// The plate names of a "plates" text, in order; empty names and names that
// could reach outside the scene's sounds folder are left out.
std::vector<std::string> plate_names(const std::string& text) {
  std::vector<std::string> names = split_list(text);
  std::erase_if(names, [](const std::string& name) {
    return !MonolithMiniGameSceneObject::is_plain_name(name);
  });
  return names;
}

}  // namespace

// The wait falls between plates, so it counts once less than they do: 3 plates with all four times
// at 0.5 give 3 x 1.5 + 2 x 0.5 = 5.5 seconds. Without the early return an empty list would yield
// -wait_time.
float MonolithMiniGameSceneObject::Phase::duration() const {
  if (plates.empty()) return 0.0f;
  const auto count = static_cast<float>(plates.size());
  return count * (show_time + shine_time + hide_time) + (count - 1.0f) * wait_time;
}

MonolithMiniGameSceneObject::MonolithMiniGameSceneObject() = default;
MonolithMiniGameSceneObject::MonolithMiniGameSceneObject(std::string config_name)
    : config_name_(std::move(config_name)) {}
MonolithMiniGameSceneObject::~MonolithMiniGameSceneObject() = default;

bool MonolithMiniGameSceneObject::is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

// The order must match read(). Phases and pending sounds are not written; activation loads the
// phases again from phase_index_ on.
void MonolithMiniGameSceneObject::write(io::OStream& stream) const {
  stream << record_version << config_name_ << phase_index_ << show_timer_ << correct_clicks_
         << lit_plates_ << phase_pause_;
}

// Values go into locals first and the members are set after the last stream check, which is how a
// failed read leaves the object alone.
void MonolithMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  std::string config_name;
  int32_t phase_index = -1;
  float show_timer = 0.0f;
  int32_t correct_clicks = 0;
  stream >> version;
  if (!stream.good()) return;
  if (version != record_version) return fail_record(stream, "Unknown monolith record version.");
  stream >> config_name >> phase_index >> show_timer >> correct_clicks;
  if (!stream.good()) return;
  // -1 is a game not yet activated. max_phases itself is allowed because the index counts phases
  // won and reaches 10 after the tenth.
  if (phase_index < -1 || phase_index > max_phases)
    return fail_record(stream, "Invalid monolith phase index.");
  if (correct_clicks < 0) return fail_record(stream, "Invalid monolith click count.");
  // The count is checked before a name is made for it.
  std::vector<std::string> lit_plates;
  {
    io::IStream::ReadScope scope(stream);
    const int32_t count = io::detail::read_sequence_count(stream, io::detail::min_wire_size<std::string>());
    if (!stream.good()) return;
    if (count > max_lit_plates) return fail_record(stream, "Too many lit monolith plates.");
    // A negative count cast to size_t would ask for a huge reservation; it becomes 0 here and the
    // loop below does not run.
    lit_plates.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count && stream.good(); ++i) stream >> lit_plates.emplace_back();
  }
  float phase_pause = 0.0f;
  stream >> phase_pause;
  if (!stream.good()) return;
  config_name_ = std::move(config_name);
  phase_index_ = phase_index;
  show_timer_ = finite_time(show_timer);
  correct_clicks_ = correct_clicks;
  lit_plates_ = std::move(lit_plates);
  // A pause below 0 is never written and would ignore every click for good.
  phase_pause_ = std::max(0.0f, finite_time(phase_pause));
}

std::string MonolithMiniGameSceneObject::config_path() const {
  const auto* owner = dynamic_cast<const OrlenValeScene*>(scene());
  return scene_mini_games_key(owner ? owner->name() : std::string()) + "/" + config_name_;
}

void MonolithMiniGameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  const auto* owner = dynamic_cast<const OrlenValeScene*>(scene());
  const std::string manager_id = owner ? owner->name() : std::string();
  const std::string path = config_path();
  properties_ = std::make_shared<mobrin::MobrinPropertyHolder>(path, manager_id);
  // Read as unsigned: a negative count is a large one and gives the most.
  const auto count =
      std::min(static_cast<unsigned int>(properties_->get_int("phases_count", 0)),
               static_cast<unsigned int>(max_phases));

  phases_.clear();
  const bool first_activation = phase_index_ == -1;
  if (first_activation) phase_index_ = 0;
  // Phases already won are skipped: with a count of 3 and phase_index_ 1, phases 1 and 2 are
  // loaded. If nothing is left to load, the next update() completes the game.
  for (auto number = static_cast<unsigned int>(phase_index_); number < count; ++number) {
    auto phase = std::make_unique<Phase>();
    // push_back below moves the unique_ptr but not the Phase, so the updaters capture this raw
    // pointer and not the local.
    Phase* live = phase.get();
    phase->properties = std::make_shared<mobrin::MobrinPropertyHolder>(
        path + "/pahse_" + std::to_string(number), manager_id);
    const auto timing = [](float* field) {
      return properties::make_property_value_updater<float>(
          [field](float seconds) { *field = finite_time(seconds); });
    };
    phase->properties->get_float("show_time", 0.5f, timing(&live->show_time));
    phase->properties->get_float("hide_time", 0.5f, timing(&live->hide_time));
    phase->properties->get_float("shine_time", 0.5f, timing(&live->shine_time));
    phase->properties->get_float("wait_next_time", 0.5f, timing(&live->wait_time));
    phase->properties->get_string(
        "plates", "",
        properties::make_property_value_updater<const std::string&>(
            [live](const std::string& text) { live->plates = plate_names(text); }));
    phases_.push_back(std::move(phase));
  }
  // A later activation (the scene entered again, a loaded game) keeps the
  // state as it was: the next wrong click replays the sequence.
  if (first_activation && !phases_.empty()) start_phase(*phases_.front());

  if (halvo::mobrin_game::ActionDispatcher* dispatcher = actions()) {
    registrations_ =
        std::make_shared<halvo::mobrin_game::logic::PacketActionRegistrator>(dispatcher);
    // The callback holds a bare this, so the registrator must not outlive the active time;
    // on_deactivate() drops it first.
    registrations_->subscribe(game_action_names::click_material_object,
                              [this](const BaseAction& action) { on_click(action); });
  }
}

// Without properties_ update() returns before its timers, so the show, the pause and the pending
// sounds stand still until the next activation. The progress members are left as they are.
void MonolithMiniGameSceneObject::on_deactivate() {
  registrations_.reset();
  properties_.reset();
  BaseSceneObject::on_deactivate();
}

// Serves the first show, the next phase and the replay after a miss. The whole sequence is
// scheduled at once, so nothing here waits between plates.
void MonolithMiniGameSceneObject::start_phase(const Phase& phase) {
  correct_clicks_ = 0;
  show_timer_ = finite_time(phase.duration());
  std::vector<NamedProperties> list;
  for (const std::string& lit : lit_plates_)
    list.push_back(hide_object(lit, queued_next_update, quick_fade));
  lit_plates_.clear();
  // The start of each plate, counted from now. With all times at 0.5 the first lights at 0.5 and
  // starts to fade at 1.5, and the second lights at 2.5.
  float time = show_lead_seconds;
  for (const std::string& plate : phase.plates) {
    // Sound and light share one start time but are counted separately: update() counts the sound,
    // the scene the action.
    pending_sounds_.emplace_back(plate, time);
    list.push_back(show_object(plate + shine_suffix, time, phase.show_time));
    time += phase.show_time + phase.shine_time;
    list.push_back(hide_object(plate + shine_suffix, time, phase.hide_time));
    time += phase.hide_time + phase.wait_time;
  }
  run_actions(list, dynamic_cast<OrlenValeScene*>(scene()));
}

// While the game waits for input, a click on another object, or one that carries no object, is a
// miss just like a wrong plate.
void MonolithMiniGameSceneObject::on_click(const BaseAction& action) {
  if (phase_pause_ != 0.0f) return;
  auto* owner = dynamic_cast<OrlenValeScene*>(scene());
  if (show_timer_ > 0.0f) {
    run_actions(std::vector<NamedProperties>{execute("on_click_during_monolith_show")}, owner);
    return;
  }
  if (phases_.empty()) return;
  const Phase& phase = *phases_.front();
  const auto* clicked = action.find_parameter<std::shared_ptr<BaseSceneObject>>();
  const auto* renderable =
      clicked ? dynamic_cast<const RenderableSceneObject*>(clicked->get()) : nullptr;
  // The clicks made so far index the next plate: after 1 correct click of a, b, c the plate b is
  // expected. The range check below matters for a loaded record, whose click count is not compared
  // with the phase.
  const auto expected = static_cast<size_t>(correct_clicks_);
  if (renderable && expected < phase.plates.size() &&
      renderable->name() == phase.plates[expected]) {
    const std::string& plate = phase.plates[expected];
    ++correct_clicks_;
    // The last plate is still lit and heard like the others; the pause leaves it visible before
    // start_phase() hides the lit plates.
    if (static_cast<size_t>(correct_clicks_) == phase.plates.size())
      phase_pause_ = phase_pause_seconds;
    play_sound(plate);
    const std::string shine = plate + shine_suffix;
    run_actions(std::vector<NamedProperties>{show_object(shine, queued_next_update, quick_fade)},
                owner);
    lit_plates_.push_back(shine);
    return;
  }
  // start_phase() sets the click count back to 0 and hides the lit plates, so a miss costs the
  // whole phase but not the earlier ones.
  play_sound("miss_plate");
  start_phase(phase);
}

void MonolithMiniGameSceneObject::play_sound(const std::string& name) const {
  if (const auto* owner = dynamic_cast<const OrlenValeScene*>(scene()))
    play_scene_sound(name, *owner);
}

void MonolithMiniGameSceneObject::update(float seconds) {
  BaseSceneObject::update(seconds);
  // Phases are read on activation: before it there is nothing to win.
  if (!properties_) return;
  if (show_timer_ > 0.0f) show_timer_ -= seconds;
  if (phase_pause_ > 0.0f) {
    // A step past the end is cut to exactly 0: 0.75 after two steps of 0.5 is -0.25, and
    // on_click() ignores clicks at any value other than 0.
    phase_pause_ -= seconds;
    if (phase_pause_ <= 0.0f) {
      phase_pause_ = 0.0f;
      if (!phases_.empty()) phases_.pop_front();
      // Kept in step with the front of phases_, since a later activation starts loading at this
      // index.
      ++phase_index_;
      if (!phases_.empty()) start_phase(*phases_.front());
    }
  }
  for (auto it = pending_sounds_.begin(); it != pending_sounds_.end();) {
    it->second -= seconds;
    if (it->second <= 0.0f) {
      play_sound(it->first);
      it = pending_sounds_.erase(it);
    } else {
      ++it;
    }
  }
  if (!phases_.empty()) return;
  std::vector<NamedProperties> list;
  for (const std::string& lit : lit_plates_)
    list.push_back(hide_object(lit, queued_next_update, quick_fade));
  lit_plates_.clear();
  list.push_back(execute("monolith_mini_game_complete"));
  auto* owner = dynamic_cast<OrlenValeScene*>(scene());
  run_actions(list, owner);
  // Kept last: the removal can release this object, so no member may be used after it.
  if (owner) owner->remove_object(this);
}

}  // namespace halvo::orlen_vale
