#pragma once
// The scene's marks; the scene keeps a weak reference to its key holder.
// While its scene is active it carries out the script records "set_mark" and
// "reset_mark": each adds or removes the record's whole "name" text as one key.
#include <memory>
#include <set>
#include <string>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseAction;
class PacketActionRegistrator;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class KeyHolderSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::KeyHolderSceneObject";

  KeyHolderSceneObject();
  ~KeyHolderSceneObject() override;

  // int32 0, the marks.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // A mark is a whole text, compared byte for byte.
  bool has_mark(const std::string& mark) const { return marks_.count(mark) != 0; }
  void set_mark(const std::string& mark) { marks_.insert(mark); }
  void reset_mark(const std::string& mark) { marks_.erase(mark); }

  void on_activate() override;
  void on_deactivate() override;

 private:
  void on_action(const halvo::mobrin_game::logic::BaseAction& action);

  std::set<std::string> marks_;
  std::unique_ptr<halvo::mobrin_game::logic::PacketActionRegistrator> subscriptions_;
};

}  // namespace halvo::orlen_vale
