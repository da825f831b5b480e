#pragma once
// The scene object of a mini-game, known by its mini-game name (its
// configuration name).
#include <string>
#include <utility>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class BaseMiniGameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::BaseMiniGameSceneObject";

  BaseMiniGameSceneObject() = default;
  explicit BaseMiniGameSceneObject(std::string config_name)
      : config_name_(std::move(config_name)) {}

  // int32 0, the configuration name.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& config_name() const { return config_name_; }

 private:
  std::string config_name_;
};

}  // namespace halvo::orlen_vale
