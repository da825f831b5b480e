#pragma once
// Posts "scene_complete" once every awaited action has arrived, running the
// scene's stored actions of each awaited action as it arrives. The builder
// lists the task lists' completion actions it must wait for.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::logic {
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class CompleteConditionSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::CompleteConditionSceneObject";
  static constexpr int32_t record_version = 1;

  // The stored actions of one awaited action with the holder they came from,
  // kept so that a designer's edit reloads them.
  struct CompleteActionsData {
    std::vector<halvo::mobrin_game::NamedProperties> actions;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  CompleteConditionSceneObject();
  ~CompleteConditionSceneObject() override;

  // int32 1, the awaited names, the arrived names, byte completed. A
  // version-0 record has no completed flag (false).
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // Appended in order; only the scene builder calls it, before activation.
  void add_awaited_action(std::string name);
  const std::vector<halvo::mobrin_game::ActionName>& awaited() const { return awaited_; }
  const std::vector<halvo::mobrin_game::ActionName>& arrived() const { return arrived_; }
  bool completed() const { return completed_; }
  // The awaited names as texts, in order.
  std::vector<std::string> awaited_actions() const;

 private:
  void on_arrival(halvo::mobrin_game::ActionName name);

  std::vector<halvo::mobrin_game::ActionName> awaited_;
  std::vector<halvo::mobrin_game::ActionName> arrived_;
  std::map<halvo::mobrin_game::ActionName, std::shared_ptr<CompleteActionsData>>
      completion_actions_;
  bool completed_ = false;
  std::shared_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> registrator_;
};

}  // namespace halvo::orlen_vale
