#pragma once
// Keeps the code of its scene's computer close-up. It has no picture and no
// behaviour: it only stores the code and saves it with the scene.
#include <memory>
#include <string>
#include <utility>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin_game::logic {
class BaseScene;
}  // namespace halvo::mobrin_game::logic

namespace halvo::orlen_vale {

class PasswordHolderSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::PasswordHolderSceneObject";

  // An empty code: the form the object stream makes.
  PasswordHolderSceneObject() = default;
  explicit PasswordHolderSceneObject(std::string code) : code_(std::move(code)) {}
  ~PasswordHolderSceneObject() override;

  // int32 0, the code as a string; nothing of the base.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The first holder in the scene's object order, or empty.
std::shared_ptr<PasswordHolderSceneObject> find_password_holder(
    const halvo::mobrin_game::logic::BaseScene& scene);

}  // namespace halvo::orlen_vale
