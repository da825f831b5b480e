#pragma once
// Every scene object of the game: it knows its scene as the game's scene and
// waits for that scene's resources before it runs its resources-loaded hook.
#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::orlen_vale {

class OrlenValeScene;

class OVSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::OVSceneObject";

  // int32 0.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The owning scene as the game's scene; null in no scene or another kind.
  OrlenValeScene* game_scene() const;

  // When the object still waits and its scene's resources are all loaded:
  // stops waiting and runs on_resources_loaded. Otherwise nothing.
  void try_finish_load();
  bool is_waiting_for_resources() const { return waiting_for_resources_; }

 protected:
  virtual void on_resources_loaded();

 private:
  bool waiting_for_resources_ = true;
};

}  // namespace halvo::orlen_vale
