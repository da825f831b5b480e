/*
 * Takes a pipes puzzle through its stay in a scene, one step per update: with no control yet it
 * waits for the scene's resources and then builds pictures, board and control; afterwards it runs
 * the start actions, advances the control and, once a submit has found the board solved, starts
 * the closing fade. The end of that fade sets finished_, and update then runs the closing actions
 * and removes the object. A new game fills the board from configuration through callbacks that
 * also rebuild the control when there is one. A loaded game keeps the board from its record and
 * skips the configuration, the opening fade and the start actions.
 */
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameSceneObject.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"
#include "halvo/mobrin_game/logic/BaseScene.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/mini_games/pipes/PipesMiniGameControl.h"
#include "halvo/orlen_vale/registry/GameFactories.h"
#include "halvo/orlen_vale/renderables/AlphaFaderImageRenderable.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/script/ScriptActions.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin::MobrinPropertyHolder;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::pipes::Node;
using halvo::mobrin_game::pipes::NodePosition;
using halvo::mobrin_game::pipes::TargetChain;
using halvo::properties::make_property_value_updater;

constexpr int32_t pipes_record_version = 0;

// One tile picture and the keys (up, right, down, left) of it and of its
// copies, each turned a quarter clockwise from the one before.
struct PictureKind {
  // Appended to "mini_games/" and the puzzle's name to form the resource key: a puzzle named "p"
  // looks for "mini_games/p/lr".
  const char* suffix;
  // As many keys as the shape has different quarter turns. A turn moves each connector on by one
  // place, so right and down {0,1,1,0} becomes down and left {0,0,1,1}; the straight piece is back
  // at its first key after two turns and the cross after one.
  std::vector<std::array<int32_t, 4>> keys;
};

const std::array<PictureKind, 4>& picture_kinds() {
  static const std::array<PictureKind, 4> kinds{{
      {"/lr", {{0, 1, 0, 1}, {1, 0, 1, 0}}},
      {"/lrb", {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}},
      {"/ltrb", {{1, 1, 1, 1}}},
      {"/rb", {{0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 0}}},
  }};
  return kinds;
}

// The picture turned a quarter clockwise: pixel (r, c) of an n x n source
// lands at (c, n - 1 - r). A picture that is not square has no such turn and
// gives a cleared copy of the exchanged size.
std::shared_ptr<Kovra::MemoryImage> turned_clockwise(Kovra::MemoryImage& source) {
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  auto turned = std::make_shared<Kovra::MemoryImage>();
  // Width and height change places here; for a square picture they are equal, and only that case
  // goes on to copy pixels.
  turned->Create(height, width);
  turned->ClearPixels();
  const uint32_t* from = width == height ? source.GetBits() : nullptr;
  if (from == nullptr || width == 0) return turned;
  const int n = width;
  std::vector<uint32_t> words(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
  // With n = 3 the top left pixel (0, 0) lands at (0, 2), word 2, and the top right pixel (0, 2)
  // lands at (2, 2), word 8. The turn goes through a separate buffer, so the source picture, which
  // stays in use under its own key, is left unchanged.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      words[static_cast<size_t>(c) * n + static_cast<size_t>(n - 1 - r)] =
          from[static_cast<size_t>(r) * n + static_cast<size_t>(c)];
  turned->SetBits(words.data(), n, n);
  return turned;
}

}  // namespace

PipesMiniGameSceneObject::PipesMiniGameSceneObject() = default;
PipesMiniGameSceneObject::PipesMiniGameSceneObject(std::string name) : name_(std::move(name)) {}
PipesMiniGameSceneObject::~PipesMiniGameSceneObject() {
  // The control reaches back into this object while it goes.
  control_.reset();
}

// read takes the fields in exactly this order, so a change here needs the same change there.
void PipesMiniGameSceneObject::write(io::OStream& stream) const {
  stream << pipes_record_version << name_;
  board_.write(stream);
  stream << complete_;
}

void PipesMiniGameSceneObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version >> name_;
  board_.read(stream);
  stream >> complete_;
  // Tells build to keep the board just read instead of filling it from configuration, and keeps
  // the start actions from running a second time.
  loaded_ = true;
}

OrlenValeScene* PipesMiniGameSceneObject::game_scene() const {
  return dynamic_cast<OrlenValeScene*>(scene());
}

std::string PipesMiniGameSceneObject::manager_id() const {
  return scene() ? scene()->name() : std::string();
}

std::string PipesMiniGameSceneObject::config_path() const {
  if (!scene()) return {};
  return scene_mini_games_key(scene()->name()) + "/" + name_;
}

std::shared_ptr<Kovra::MemoryImage> PipesMiniGameSceneObject::picture(const Node& node) const {
  const auto found = pictures_.find(node);
  return found == pictures_.end() ? nullptr : found->second;
}

void PipesMiniGameSceneObject::on_activate() {
  BaseSceneObject::on_activate();
  // Without a control, update goes back to waiting for the resources and builds everything anew
  // for this activation.
  drop_built();
  click_block_.take(*this);
  // The handler holds a bare pointer to this object, which is why on_deactivate clears it before
  // anything else.
  hint_price_ = install_hint_handler(
      *this, [this](const std::shared_ptr<RenderableSceneObject>&) { return give_hint(); });
}

void PipesMiniGameSceneObject::on_deactivate() {
  clear_hint_handler(*this);
  click_block_.give_back();
  // The end callback of the closing fade points at this object, so the callbacks are emptied
  // before the pictures are removed and can no longer reach it.
  for (auto* fade : {&fade_in_, &fade_out_}) {
    if (!*fade) continue;
    (*fade)->set_on_finished({});
    (*fade)->remove();
    fade->reset();
  }
  drop_built();
  BaseSceneObject::on_deactivate();
}

// Drops what build made but keeps board_, complete_, loaded_ and start_pending_. After a second
// activation, a game that was not loaded reads its board from configuration again, while start
// actions that have already run are not repeated.
void PipesMiniGameSceneObject::drop_built() {
  pictures_.clear();
  control_.reset();
  board_holder_.reset();
  chains_holder_.reset();
  node_holders_.clear();
  on_start_holder_.reset();
  actions_holder_.reset();
  wrong_submit_holder_.reset();
  fade_in_.reset();
  fade_out_.reset();
}

float PipesMiniGameSceneObject::give_hint() {
  // Nothing shown, nothing charged.
  if (!control_ || !control_->show_hint()) return 0.0f;
  return hint_price_;
}

void PipesMiniGameSceneObject::submit() {
  // Worked out afresh at each submit, so a later failed one puts complete_ back to false.
  complete_ = board_.all_chains_connected();
  if (!complete_) run_actions(wrong_submit_actions_, game_scene());
}

void PipesMiniGameSceneObject::update(float seconds) {
  if (fade_in_ && fade_in_->is_removed()) fade_in_.reset();
  if (fade_out_ && fade_out_->is_removed()) fade_out_.reset();
  if (!control_) {
    // Both the tile pictures and their turned copies are made from these resources, so building
    // waits until the loaded count has reached the full count.
    const auto resources = scene_resources_of_object(*this);
    if (resources && resources->loaded_count() == resources->resource_count()) build();
  } else {
    // Reached at the earliest one update after build, so the action lists have been read by then.
    // The flag is cleared before the actions run, so they cannot start twice.
    if (start_pending_ && !loaded_) {
      start_pending_ = false;
      run_actions(on_start_actions_, game_scene());
    }
    // The actions may have taken the object out of its scene.
    if (control_) control_->update_animations(seconds);
  }
  // A record saved after a solved submit comes back with complete_ set; its closing fade then
  // starts in the very update that builds the control.
  if (control_ && !fade_out_ && complete_) start_closing_fade();
  if (finished_ && scene()) {
    run_actions(actions_, game_scene());
    // The actions may have taken the object out already. What the removal
    // returns is held until this update returns: it may be the last
    // reference.
    if (auto* owner = scene()) const auto self = owner->remove_object(this);
  }
}

// The order matters: the board is read while control_ is still null, so the configuration
// callbacks do not rebuild a half-made control, and both pictures and board are ready when
// rebuild_board makes the tiles from them.
void PipesMiniGameSceneObject::build() {
  build_pictures();
  if (!loaded_) read_board_configuration();
  control_ = std::make_shared<PipesMiniGameControl>(*this);
  if (auto* dispatcher = actions())
    dispatcher->dispatch(BaseAction::make_attach_control(control_.get(), 1, -1));
  control_->rebuild_board();
  if (!loaded_) {
    // Zero seconds move no animation on, but bring the new pictures up to date before the opening
    // fade is made from the control.
    control_->update_animations(0.0f);
    // A weak pointer, so the fade does not keep the control alive; if the control has been dropped
    // meanwhile, the end of the fade does nothing.
    std::weak_ptr<PipesMiniGameControl> shown = control_;
    fade_in_ = fade_control_picture(*control_, *this, 0.0f, 1.0f, fade_seconds, [shown] {
      if (auto control = shown.lock()) control->set_visible(true);
    });
  }
  // Read for loaded games as well, since the record holds no actions.
  read_action_lists();
}

void PipesMiniGameSceneObject::build_pictures() {
  pictures_.clear();
  const auto resources = scene_resources_of_object(*this);
  if (!resources) return;
  for (const auto& kind : picture_kinds()) {
    auto image = resources->resource("mini_games/" + name_ + kind.suffix);
    // Without its base picture a shape gets no keys at all, and picture() then gives null for
    // those nodes.
    if (!image) continue;
    for (size_t i = 0; i < kind.keys.size(); ++i) {
      // Each copy is turned from the one before, not from the base, so the third key gets two
      // quarter turns. The order of the keys in picture_kinds must therefore follow the turns.
      if (i > 0) image = turned_clockwise(*image);
      const auto& key = kind.keys[i];
      pictures_[Node(key[0], key[1], key[2], key[3])] = image;
    }
  }
}

void PipesMiniGameSceneObject::read_board_configuration() {
  const std::string path = config_path();
  const std::string manager = manager_id();
  board_holder_ = std::make_shared<MobrinPropertyHolder>(path + "/board", manager);
  board_holder_->get_dimensions(
      "dimensions", {0, 0},
      make_property_value_updater<math::Dimensions2<int>>(
          [this](math::Dimensions2<int> size) { apply_dimensions(size.width, size.height); }));

  chains_holder_ = std::make_shared<MobrinPropertyHolder>(path + "/target_chains", manager);
  chains_holder_->get_int("count", 0,
                          make_property_value_updater<int>([this](int count) {
                            apply_chain_count(count);
                          }));
}

// Clamps before resizing: a width of 25 becomes 20 and one of -3 becomes 0. The resized board then
// gets its connectors cell by cell.
void PipesMiniGameSceneObject::apply_dimensions(int32_t width, int32_t height) {
  // Negative sizes make an empty board rather than reaching the model.
  width = std::clamp(width, 0, max_board_side);
  height = std::clamp(height, 0, max_board_side);
  board_.resize(width, height);
  node_holders_.clear();
  const std::string path = config_path() + "/board";
  const std::string manager = manager_id();
  // The cells rebuild the control once, after all of them are read.
  rebuilding_cells_ = true;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Rows come first in the path: the cell at x 2, y 1 is read from "/board/y_1/x_2". A cell
      // without an entry gets four zeros, a tile with no connectors.
      auto holder = std::make_shared<MobrinPropertyHolder>(
          path + "/y_" + std::to_string(y) + "/x_" + std::to_string(x), manager);
      holder->get_string("connectors", "0; 0; 0; 0",
                         make_property_value_updater<const std::string&>(
                             [this, x, y](const std::string& text) { apply_connectors(x, y, text); }));
      node_holders_.push_back(std::move(holder));
    }
  }
  rebuilding_cells_ = false;
  if (control_) control_->rebuild_board();
}

void PipesMiniGameSceneObject::apply_connectors(int32_t x, int32_t y, const std::string& text) {
  std::vector<int> values;
  halvo::properties::read_int_list(text, values);
  // Anything but four numbers leaves the node as it was. The size test covers a call for a cell
  // that a smaller board no longer has.
  if (values.size() != 4 || x >= board_.width() || y >= board_.height()) return;
  board_.node(x, y) = Node(values[0], values[1], values[2], values[3]);
  if (control_ && !rebuilding_cells_) control_->rebuild_board();
}

void PipesMiniGameSceneObject::apply_chain_count(int32_t count) {
  board_.clear_chains();
  const std::string path = config_path() + "/target_chains/target_";
  const std::string manager = manager_id();
  // Chains are numbered from 1 and capped: a count of 7 reads target_1 to target_5, and zero or
  // less leaves the board without chains.
  for (int32_t n = 1; n <= std::min(count, max_chains); ++n) {
    MobrinPropertyHolder holder(path + std::to_string(n), manager);
    TargetChain chain;
    const auto start = holder.get_point("start", {0, 0});
    const auto end = holder.get_point("end", {0, 0});
    chain.type = holder.get_int("type", 0);
    chain.start = NodePosition{start.x, start.y};
    chain.end = NodePosition{end.x, end.y};
    board_.add_chain(chain);
  }
  // Chain ends show no tile, and the chains decide which submit button shows.
  if (control_) {
    control_->rebuild_board();
    control_->update_submit_buttons();
  }
}

void PipesMiniGameSceneObject::read_action_lists() {
  const std::string path = config_path();
  const std::string manager = manager_id();
  const auto read_list = [&](const char* suffix,
                             std::vector<halvo::mobrin_game::NamedProperties>& list) {
    auto holder = std::make_shared<MobrinPropertyHolder>(path + suffix, manager);
    const std::string list_path = holder->path();
    // list refers to a member vector, so the callback may outlive this method; list_path and
    // manager are locals and are copied into it.
    holder->get_string("actions", "",
                       make_property_value_updater<const std::string&>(
                           [&list, list_path, manager](const std::string& text) {
                             load_actions(text, list_path, manager, list);
                           }));
    return holder;
  };
  on_start_holder_ = read_list("/on_start_actions", on_start_actions_);
  actions_holder_ = read_list("/actions", actions_);
  wrong_submit_holder_ = read_list("/wrong_submit_actions", wrong_submit_actions_);
}

void PipesMiniGameSceneObject::start_closing_fade() {
  control_->finish_animations();
  // The closing picture takes over from an opening fade still running, which
  // would otherwise show the control again at its end.
  if (fade_in_) {
    fade_in_->set_on_finished({});
    fade_in_->remove();
    fade_in_.reset();
  }
  // The callback only sets a flag, and update does the rest, so the object is not removed from
  // inside the callback of its own picture.
  fade_out_ = fade_control_picture(*control_, *this, 1.0f, 0.0f, fade_seconds,
                                   [this] { finished_ = true; });
}

}  // namespace halvo::orlen_vale
