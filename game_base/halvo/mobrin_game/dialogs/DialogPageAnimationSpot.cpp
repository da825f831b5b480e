/*
 * Plays a sheet of frames with an AnimationSpot that is thrown away whenever one of its properties
 * changes. The setters store their value and empty player_; the next draw() calls render(), which
 * fetches the sheet, configures a player and starts it, and update() then moves that player along.
 * Position and alpha are handed over at each draw instead, so moving or fading leaves the playback
 * running.
 */
#include "halvo/mobrin_game/dialogs/DialogPageAnimationSpot.h"

#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/AnimationSpot.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin_game::gui {

using properties::make_property_value_updater;

DialogPageAnimationSpot::DialogPageAnimationSpot(DialogResources* resources, mobrin::Control* owner,
                                                 const std::string& spot_path,
                                                 const std::string& manager_id)
    : resources_(resources),
      spot_path_(spot_path),
      rectangle_(std::make_unique<mobrin::BasicSpot>()) {
  holder_ = std::make_unique<mobrin::PropertySpotHolder>(rectangle_.get(), owner, spot_path,
                                                         manager_id, false);
  read_base_properties(*holder_, false);
  holder_->get_string("image", std::string(),
                      make_property_value_updater<const std::string&>(
                          [this](const std::string& name) { set_image(name); }));
  read_position(*holder_);
  holder_->get_float("play_time", 1.0f,
                     make_property_value_updater<float>([this](float s) { set_play_time(s); }));
  holder_->get_bool("loop", false,
                    make_property_value_updater<bool>([this](bool l) { set_loop(l); }));
  holder_->get_int("cols", 1, make_property_value_updater<int>([this](int c) { set_cols(c); }));
  holder_->get_int("rows", 1, make_property_value_updater<int>([this](int r) { set_rows(r); }));
}

// Releases the updaters, which capture this, before the name and player they write to are
// destroyed.
DialogPageAnimationSpot::~DialogPageAnimationSpot() { holder_.reset(); }

void DialogPageAnimationSpot::update(float seconds) {
  DialogPageSpot::update(seconds);
  // No time passes for the animation until a draw has built the player.
  if (player_) player_->update(seconds);
}

void DialogPageAnimationSpot::set_image(const std::string& name) {
  image_name_ = name;
  player_.reset();
}

void DialogPageAnimationSpot::set_play_time(float seconds) {
  play_time_ = seconds;
  player_.reset();
}

void DialogPageAnimationSpot::set_loop(bool loop) {
  loop_ = loop;
  player_.reset();
}

void DialogPageAnimationSpot::set_cols(int32_t cols) {
  cols_ = held_count_(cols, "cols");
  player_.reset();
}

void DialogPageAnimationSpot::set_rows(int32_t rows) {
  rows_ = held_count_(rows, "rows");
  player_.reset();
}

int32_t DialogPageAnimationSpot::held_count_(int32_t value, const char* what) const {
  // held_side() would turn these into 0, which is no usable grid; they become 1 without a log
  // line, while 5000 is held to 4096 and logged.
  if (value <= 0) return 1;
  return held_side(value, what, spot_path_);
}

std::shared_ptr<mobrin::AnimationSpot> DialogPageAnimationSpot::render() {
  // When draw() calls this, player_ is empty, so no running player still borrows the sheet
  // replaced here.
  sheet_ = resources_ != nullptr ? resources_->image(image_name_, common_resource()) : nullptr;
  if (!sheet_) return nullptr;
  // The grid is stored on the picture itself, so it is set before the player is given the picture.
  sheet_->numCols = cols_;
  sheet_->numRows = rows_;
  auto player = std::make_shared<mobrin::AnimationSpot>();
  player->set_image(sheet_.get());
  player->set_loop(loop_);
  player->set_play_time(play_time_);
  player->play();
  // The frame shown once playing: the sheet's frame size.
  const Kovra::Rect& frame = player->frame_rect();
  holder_->set_dimensions(held_dimensions(math::Dimensions2<int>(frame.width, frame.height),
                                          "animation frame", spot_path_));
  return player;
}

void DialogPageAnimationSpot::draw(Kovra::Graphics& g) {
  // A missing sheet leaves player_ empty, and the lookup is repeated at the next draw.
  if (!player_) player_ = render();
  if (!player_) return;
  player_->set_position(position());
  player_->set_alpha(alpha());
  player_->draw(g);
}

}  // namespace halvo::mobrin_game::gui
