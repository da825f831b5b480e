#pragma once
// The on-screen pipes board: the background, one picture per tile, the two
// submit buttons (one shows while the board is solved, the other while it is
// not) and the hint picture. A left click turns a tile clockwise, a right
// click counter-clockwise; the model turns at once, the picture follows.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class DDImage;
class Graphics;
}  // namespace Kovra

namespace halvo::mobrin {
class ImagePushButton;
class PropertyControlHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class ImageRenderable;
namespace pipes {
struct NodePosition;
}
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class PipesMiniGameSceneObject;

class PipesMiniGameControl : public halvo::mobrin::Control {
 public:
  using CellPointer = std::weak_ptr<halvo::mobrin_game::ImageRenderable>;

  // Seconds a tile picture takes to follow a quarter turn.
  static constexpr float rotation_time = 0.125f;
  // Seconds of each hint fade.
  static constexpr float hint_fade_time = 1.0f;

  // Reads the layout of the owner's configuration and builds the buttons;
  // tiles come with rebuild_board. The owner outlives the control.
  explicit PipesMiniGameControl(PipesMiniGameSceneObject& owner);
  // Stops every animation first.
  ~PipesMiniGameControl() override;

  // Background and tile pictures made anew from the owner's board; running
  // rotations lose their pictures and hints go.
  void rebuild_board();
  // Animations, then pictures; the owner calls it from its own update. Not
  // Control::update, which the screen calls every frame: the board advances
  // only through its owner.
  void update_animations(float seconds);
  // Every animation ends where it stands, without its end action.
  void finish_animations();
  // The hint picture fades in, stays, fades out; true when there was one to
  // show.
  bool show_hint();
  void update_submit_buttons();
  // Quarter turns (positive clockwise) of the tile at the cell; a cell
  // outside the board or still turning changes nothing. The picture turns
  // over rotation_time, then shows the tile's own upright picture for its
  // new connectors.
  void rotate_cell(int32_t quarter_turns, const halvo::mobrin_game::pipes::NodePosition& cell);

  // The cell under a point on the screen (where cursor events are), taken
  // from the control's own origin, wherever the control lies: (0, 0) while no
  // tile has a picture; negative left of or above the board.
  std::pair<int32_t, int32_t> cell_at(const Point& point) const;

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

  halvo::mobrin::ImagePushButton& submit_button() const { return *submit_button_; }
  halvo::mobrin::ImagePushButton& failed_submit_button() const { return *failed_submit_button_; }
  const Dimensions& cell_size() const { return cell_size_; }
  const math::Vector2<int>& board_offset() const { return board_offset_; }
  const std::string& background() const { return background_; }
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> background_renderable() const {
    return background_renderable_.lock();
  }
  // Empty outside the board or where the tile has no picture.
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> cell(int32_t x, int32_t y) const;
  bool is_busy(int32_t x, int32_t y) const { return busy_.count({x, y}) != 0; }
  const halvo::mobrin_game::RenderableLayers& layers() const { return layers_; }

 private:
  using Holder = std::shared_ptr<halvo::mobrin::PropertyControlHolder>;

  std::shared_ptr<halvo::mobrin::ImagePushButton> make_submit_button_(
      const std::string& sound_template, Holder& holder);
  void set_board_offset_(const math::Vector2<int>& offset);
  void set_background_(const std::string& name);
  void settle_turned_cell_(const std::pair<int32_t, int32_t>& cell, const CellPointer& turned);
  std::string path_() const;
  std::string scene_name_() const;

  PipesMiniGameSceneObject* owner_;
  // The button pictures, kept alive while the buttons (declared after them)
  // point at them.
  std::vector<std::shared_ptr<Kovra::DDImage>> button_images_;
  std::shared_ptr<halvo::mobrin::ImagePushButton> submit_button_;
  Holder submit_holder_;
  std::shared_ptr<halvo::mobrin::ImagePushButton> failed_submit_button_;
  Holder failed_submit_holder_;
  Dimensions cell_size_{0, 0};
  math::Vector2<int> board_offset_{0, 0};
  std::string background_;
  CellPointer background_renderable_;
  std::vector<std::vector<CellPointer>> cells_;
  // (x, y) of the tiles whose picture is still turning.
  std::set<std::pair<int32_t, int32_t>> busy_;
  halvo::mobrin_game::ControllerManager controllers_;
  halvo::mobrin_game::RenderableLayers layers_;
  Holder holder_;
};

}  // namespace halvo::orlen_vale
