#pragma once
// A scene object the player carries in the hand and puts down on others.
// The object holds the rules read from the level (may it be taken now, what
// a click does when it may not, what putting it down on which object does,
// whether it goes back to its place); the scene's input handler does the
// picking up, carrying and putting down.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class ObjectInHandSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ObjectInHandSceneObject";
  // The key of the actions run whatever the object is put down on.
  static constexpr const char* any_click = "any_click";

  // The actions of putting the object down on one target, with the level
  // entry they came from (kept while active, so that edits reload them).
  struct UseOnBinding {
    ActionList actions;
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
  };

  ObjectInHandSceneObject();
  ObjectInHandSceneObject(std::string name, int32_t deep_level);
  ~ObjectInHandSceneObject() override;

  // int32 0, the MaterialSceneObject part. The carried state is not saved:
  // a record written while carried comes back in the normal state.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Once, at the first update, the designers' check that nothing else lies
  // at or above an object that stays where it is put down.
  void update(float seconds) override;
  // Reads "place_back", "/can_take", "/use_on_objects" and
  // "/cant_take_actions", each live.
  void on_activate() override;
  void on_deactivate() override;

  // The object returns to its place when put down; otherwise it stays where
  // it was put down.
  bool place_back() const { return place_back_; }
  void set_place_back(bool place_back) { place_back_ = place_back; }

  // Whether the "/can_take" conditions hold for the object's scene; an empty
  // list holds.
  bool can_take();
  const std::string& can_take_conditions() const { return can_take_conditions_; }
  void set_can_take_conditions(std::string conditions) {
    can_take_conditions_ = std::move(conditions);
  }
  // Runs the actions of a click while the object may not be taken; true when
  // at least one action's conditions held.
  bool cant_take();
  bool run_cant_take_actions() { return cant_take(); }
  void set_cant_take_actions(ActionList actions) { cant_take_actions_ = std::move(actions); }
  // Runs the actions of putting the object down on the named object (or
  // any_click); nothing for a name without a list.
  void use_on(const std::string& target);
  void run_use_on_actions(const std::string& target) { use_on(target); }
  // Gives a target a list without a level entry (tests, objects made in code).
  void set_use_on_actions(const std::string& target, ActionList actions);
  // The names that have a list, "any_click" among them once activated.
  const std::map<std::string, std::shared_ptr<UseOnBinding>>& use_on_objects() const {
    return use_on_objects_;
  }

 private:
  void set_use_on_targets(const std::string& list);
  void check_depths();

  std::map<std::string, std::shared_ptr<UseOnBinding>> use_on_objects_;
  bool check_pending_ = true;
  bool place_back_ = true;
  ActionList cant_take_actions_;
  std::string can_take_conditions_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> use_on_objects_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> can_take_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> cant_take_actions_holder_;
};

}  // namespace halvo::orlen_vale
