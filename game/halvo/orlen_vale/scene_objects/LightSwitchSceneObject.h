#pragma once
// What the scene's two light switches share: an invisible object that is on
// while the last of its pair of script records heard while active was the
// "on" one ("lantern_on"/"lantern_off", "ultra_violet_on"/"ultra_violet_off").
#include <memory>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class LightSwitchSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  ~LightSwitchSceneObject() override;

  // int32 0, byte is_on.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
  void on_activate() override;
  void on_deactivate() override;

  bool is_on() const { return is_on_; }

 protected:
  LightSwitchSceneObject(const char* on_record, const char* off_record);

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  const char* on_record_;
  const char* off_record_;
  bool is_on_ = false;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
