#pragma once
// One picture element of a find-the-differences game: a difference to find
// or a plain element always shown. Its picture is drawn and hit-tested by the
// game's control; the spot only makes it while active.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"

namespace halvo::mobrin {
class RectanglePropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class FindDifferenciesImageRenderable;

class FindDifferenciesSpotSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::FindDifferenciesSpotSceneObject";

  FindDifferenciesSpotSceneObject();
  FindDifferenciesSpotSceneObject(std::string name, std::string game_name);
  ~FindDifferenciesSpotSceneObject() override;

  // int32 0, the name, the game's name, the difference flag as one byte.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // Reads the deep level and makes the picture, placed by "position".
  void on_activate() override;
  // Marks the picture removed and lets it go.
  void on_deactivate() override;

  const std::string& name() const { return name_; }
  const std::string& game_name() const { return game_name_; }
  bool is_difference() const { return difference_; }
  void set_difference(bool difference) { difference_ = difference; }
  int32_t deep_level() const { return deep_level_; }
  // Empty while the spot is inactive.
  const std::shared_ptr<FindDifferenciesImageRenderable>& renderable() const {
    return renderable_;
  }

  // "root/scenes/<scene>/mini_games/<game>/objects/<name>"; empty outside a scene.
  std::string config_path() const;

 private:
  std::string name_;
  std::string game_name_;
  bool difference_ = false;
  int32_t deep_level_ = 0;
  std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder_;
  std::shared_ptr<FindDifferenciesImageRenderable> renderable_;
};

}  // namespace halvo::orlen_vale
