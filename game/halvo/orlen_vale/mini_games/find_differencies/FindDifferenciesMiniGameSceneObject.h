#pragma once
// The find-the-differences game in a scene: makes one spot object per
// picture element, draws the differences at random, builds the control once
// the scene's resources are loaded, takes the scene's clicks while it runs,
// answers the hint battery, counts the finds, and when every difference is
// found fades the control out, runs its closing actions and leaves the scene.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class NamedProperties;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {
class BaseScene;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;
class FindDifferenciesMiniGameControl;
class FindDifferenciesSpotSceneObject;
class HintRenderable;
class OrlenValeScene;
class PacketRenderables;

class FindDifferenciesMiniGameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::FindDifferenciesMiniGameSceneObject";
  // Seconds of the opening and the closing fade.
  static constexpr float fade_seconds = 2.0f;
  // A saved spot list longer than this is refused.
  static constexpr uint32_t max_saved_spots = 4096;

  FindDifferenciesMiniGameSceneObject();
  explicit FindDifferenciesMiniGameSceneObject(std::string name);
  ~FindDifferenciesMiniGameSceneObject() override;

  // int32 0, the name, the spots as object references, complete as one
  // byte, total and found as int32. A reference that is no spot object
  // fails the read.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  // Nothing is built here: the scene's resource table may still be filling
  // on the loading thread. The first update with every resource loaded
  // builds the game (once; a restored game keeps its spots).
  void on_added() override;
  void on_removed() override;
  void on_activate() override;
  void on_deactivate() override;

  const std::string& name() const { return name_; }
  size_t spot_count() const { return spots_.size(); }
  std::shared_ptr<FindDifferenciesSpotSceneObject> spot_at(size_t index) const;
  uint32_t total_count() const { return total_; }
  uint32_t found_count() const { return found_; }

  // The control's report of a click on the difference of that name: the
  // spot leaves the scene and found grows. A name no difference bears (an
  // unknown one, or a plain element's) changes nothing.
  void difference_found(const std::string& object_name);
  // The hint battery's handler: marks a random difference and returns the
  // price; 0 and no marker when no difference is left.
  float give_hint();

  // "root/scenes/<scene>/mini_games/<name>"; empty outside a scene.
  std::string config_path() const;
  // The scene's name (the property manager of its level); empty outside one.
  std::string manager_id() const;
  OrlenValeScene* game_scene() const;

  bool restored() const { return restored_; }
  bool built() const { return built_; }
  bool complete() const { return complete_; }
  bool finished() const { return finished_; }
  bool control_built() const { return control_built_; }
  float hint_price() const { return hint_price_; }
  const std::shared_ptr<FindDifferenciesMiniGameControl>& control() const { return control_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_in() const { return fade_in_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_out() const { return fade_out_; }
  // The marker shown for a spot; null when none.
  std::shared_ptr<HintRenderable> hint_marker(const std::string& spot_name) const;
  size_t hint_marker_count() const { return hint_markers_.size(); }
  const std::vector<halvo::mobrin_game::NamedProperties>& completion_actions() const;

  // The end of the opening fade shows the control; the end of the closing
  // fade lets the next update run the actions and leave.
  void show_control();
  void mark_finished() { finished_ = true; }

 private:
  void build_game();
  void build_control();
  void start_closing();
  void reload_actions(const std::string& text);
  void drop_built();
  bool resources_ready() const;

  std::string name_;
  std::shared_ptr<FindDifferenciesMiniGameControl> control_;
  bool restored_ = false;
  bool built_ = false;
  bool finished_ = false;
  bool complete_ = false;
  uint32_t total_ = 0;
  uint32_t found_ = 0;
  std::vector<std::shared_ptr<FindDifferenciesSpotSceneObject>> spots_;
  bool control_built_ = false;
  float hint_price_ = 0.0f;
  std::vector<halvo::mobrin_game::NamedProperties> completion_actions_;
  std::map<std::string, std::shared_ptr<HintRenderable>> hint_markers_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> actions_holder_;
  std::shared_ptr<PacketRenderables> renderable_group_;
  std::shared_ptr<AlphaFaderImageRenderable> fade_in_;
  std::shared_ptr<AlphaFaderImageRenderable> fade_out_;
  SceneClickBlock click_block_;
};

// The first object of the scene, in its order, that is a find-the-differences
// game of that name; null when there is none.
std::shared_ptr<FindDifferenciesMiniGameSceneObject> find_mini_game_by_name(
    const halvo::mobrin_game::logic::BaseScene& scene, const std::string& name);

}  // namespace halvo::orlen_vale
