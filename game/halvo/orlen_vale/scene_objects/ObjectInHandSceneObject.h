#pragma once
// A scene object the player carries in the hand and puts down on others.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class ObjectInHandSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ObjectInHandSceneObject";

  ObjectInHandSceneObject() = default;
  ObjectInHandSceneObject(std::string name, int32_t deep_level)
      : MaterialSceneObject(std::move(name), deep_level) {}

  // int32 0, the MaterialSceneObject part.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // The object returns to its place when put down; otherwise it stays where
  // it was put down.
  bool place_back() const { return place_back_; }
  void set_place_back(bool place_back) { place_back_ = place_back; }

  // Whether the "/can_take" conditions hold for the object's scene; an empty
  // list holds.
  bool can_take();
  void set_can_take_conditions(std::string conditions) {
    can_take_conditions_ = std::move(conditions);
  }
  // Runs the actions of a click while the object may not be taken; true when
  // at least one action's conditions held.
  bool run_cant_take_actions();
  void set_cant_take_actions(ActionList actions) { cant_take_actions_ = std::move(actions); }
  // Runs the actions of putting the object down on the named object (or
  // "any_click"); nothing for a name without a list.
  void run_use_on_actions(const std::string& target);
  void set_use_on_actions(const std::string& target, ActionList actions) {
    use_on_objects_[target] = std::move(actions);
  }

 private:
  std::map<std::string, ActionList> use_on_objects_;
  bool place_back_ = true;
  ActionList cant_take_actions_;
  std::string can_take_conditions_;
};

}  // namespace halvo::orlen_vale
