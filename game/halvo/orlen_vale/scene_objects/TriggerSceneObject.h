#pragma once
// A running trigger of the scene: started by name by the designers' script
// ("start_trigger"), it reads the conditions and actions of the trigger of
// that name under the scene's "triggers" set at each activation, checks the
// conditions at every update and, on the first that finds them holding, runs
// the actions once and leaves the scene. Two triggers of one name may run
// side by side. Only the name is saved, so a waiting trigger keeps waiting
// after loading and follows an edited level.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class OrlenValeScene;

class TriggerSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::TriggerSceneObject";

  TriggerSceneObject();
  explicit TriggerSceneObject(std::string name);
  ~TriggerSceneObject() override;

  // int32 0, the name.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Fires when the conditions hold: runs the actions, then leaves the scene.
  void update(float seconds) override;
  // Reads the actions and conditions from the level, following edits.
  void on_activate() override;
  void on_deactivate() override;

  const std::string& trigger_name() const { return name_; }
  // The same; the scene's lookups by name use it.
  const std::string& name() const { return name_; }

  const std::vector<halvo::mobrin_game::NamedProperties>& actions_list() const { return actions_; }
  const halvo::mobrin_game::NamedProperties& condition() const { return condition_; }

 private:
  OrlenValeScene* game_scene() const;

  std::string name_;
  std::vector<halvo::mobrin_game::NamedProperties> actions_;
  halvo::mobrin_game::NamedProperties condition_{"condition"};
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> actions_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> conditions_holder_;
};

}  // namespace halvo::orlen_vale
