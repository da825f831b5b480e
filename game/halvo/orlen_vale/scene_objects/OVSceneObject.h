#pragma once
// Every scene object of the game: it knows its scene as the game's scene and
// defers the rest of its set-up until that scene's resource table is fully
// loaded.
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class OVSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OVSceneObject";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Checks whether the resources arrived.
  void update(float seconds) override;
  // Starts waiting for the scene's resources.
  void on_activate() override;
  // Stops waiting: an inactive object never finishes its set-up.
  void on_deactivate() override;

  // The owning scene as the game's scene; null in no scene or another kind.
  OrlenValeScene* game_scene() const;

  // While the object waits and its scene has a resource table whose loaded
  // count has reached its total: stops waiting and runs on_resources_loaded.
  // Otherwise nothing.
  void check_resources_loaded();
  bool pending_resources() const { return pending_resources_; }

 protected:
  virtual void on_resources_loaded();

 private:
  bool pending_resources_ = false;
};

}  // namespace halvo::orlen_vale
