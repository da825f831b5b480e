#pragma once
// The pipes puzzle in a scene: fills its board from the scene's level
// configuration, builds the tile pictures and the control once the scene's
// resources are loaded, fades the board in, takes the scene's clicks while it
// runs, answers the hint battery, and when a solved board is submitted fades
// it out, runs its closing actions and leaves the scene.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/mobrin_game/pipes/Board.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"

namespace Kovra {
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class NamedProperties;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;
class OrlenValeScene;
class PipesMiniGameControl;

class PipesMiniGameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::PipesMiniGameSceneObject";
  // Boards larger than this on a side are cut to it; so is the chain count.
  static constexpr int32_t max_board_side = 20;
  static constexpr int32_t max_chains = 5;
  // Seconds of the opening and the closing fade.
  static constexpr float fade_seconds = 2.0f;

  // Node order of the model: the four connector values compared in turn.
  using PictureTable = std::map<halvo::mobrin_game::pipes::Node, std::shared_ptr<Kovra::MemoryImage>>;

  PipesMiniGameSceneObject();
  explicit PipesMiniGameSceneObject(std::string name);
  ~PipesMiniGameSceneObject() override;

  // int32 0, the name, the board, complete as one byte.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // complete = every chain joined; an unsolved board runs the wrong-submit
  // actions instead (the next update starts the closing fade of a solved one).
  void submit();

  const std::string& name() const { return name_; }
  // "root/scenes/<scene>/mini_games/<name>"; empty outside a scene.
  std::string config_path() const;
  // The scene's name (the property manager of its level); empty outside one.
  std::string manager_id() const;
  OrlenValeScene* game_scene() const;

  halvo::mobrin_game::pipes::Board& board() { return board_; }
  const halvo::mobrin_game::pipes::Board& board() const { return board_; }
  // The picture of a tile whose connectors equal the node's; null when none.
  std::shared_ptr<Kovra::MemoryImage> picture(const halvo::mobrin_game::pipes::Node& node) const;
  const PictureTable& pictures() const { return pictures_; }

  bool complete() const { return complete_; }
  bool finished() const { return finished_; }
  bool loaded() const { return loaded_; }
  bool start_pending() const { return start_pending_; }
  float hint_price() const { return hint_price_; }
  const std::shared_ptr<PipesMiniGameControl>& control() const { return control_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_in() const { return fade_in_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_out() const { return fade_out_; }

  // What the hint battery calls: shows the control's hint and returns the
  // price, or 0 when there is no control or no hint picture to show.
  float give_hint();

 private:
  void build();
  void build_pictures();
  void read_board_configuration();
  void apply_dimensions(int32_t width, int32_t height);
  void apply_connectors(int32_t x, int32_t y, const std::string& text);
  void apply_chain_count(int32_t count);
  void read_action_lists();
  void start_closing_fade();
  void drop_built();

  std::string name_;
  bool complete_ = false;
  float hint_price_ = 0.0f;
  bool finished_ = false;
  bool loaded_ = false;
  bool start_pending_ = true;
  halvo::mobrin_game::pipes::Board board_;
  PictureTable pictures_;
  std::shared_ptr<PipesMiniGameControl> control_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> board_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> chains_holder_;
  std::shared_ptr<AlphaFaderImageRenderable> fade_in_;
  std::shared_ptr<AlphaFaderImageRenderable> fade_out_;
  std::vector<std::shared_ptr<halvo::mobrin::MobrinPropertyHolder>> node_holders_;
  std::vector<halvo::mobrin_game::NamedProperties> on_start_actions_;
  std::vector<halvo::mobrin_game::NamedProperties> actions_;
  std::vector<halvo::mobrin_game::NamedProperties> wrong_submit_actions_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> on_start_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> actions_holder_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> wrong_submit_holder_;
  SceneClickBlock click_block_;
  // Set while a resize reads every cell: the control is rebuilt once after.
  bool rebuilding_cells_ = false;
};

}  // namespace halvo::orlen_vale
