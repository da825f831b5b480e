#pragma once
// The scene's ultraviolet lantern switch: on while the last of the script records
// "ultra_violet_on" and "ultra_violet_off" heard while active was "ultra_violet_on".
#include <memory>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class OrlenValeScene;

class UltraVioletLanternSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::UltraVioletLanternSceneObject";

  UltraVioletLanternSceneObject();
  ~UltraVioletLanternSceneObject() override;

  // int32 0, byte is_on.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;
  void on_activate() override;
  void on_deactivate() override;

  bool is_on() const { return is_on_; }

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  bool is_on_ = false;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

// The scene's first UltraVioletLanternSceneObject, or empty.
std::shared_ptr<UltraVioletLanternSceneObject> find_ultra_violet_lantern(
    const OrlenValeScene& scene);

}  // namespace halvo::orlen_vale
