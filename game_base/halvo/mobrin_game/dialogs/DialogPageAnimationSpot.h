#pragma once
// A frame animation of a dialog page: a picture sheet ("image") cut into
// "cols" x "rows" frames (unless the skin has frame data for it), played
// over "play_time" seconds, once or looping. The player is built at the
// first draw after any change, so every change starts it from its first
// frame.
#include <cstdint>
#include <memory>
#include <string>

#include "halvo/mobrin_game/dialogs/DialogPageSpot.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin {
class AnimationSpot;
class BasicSpot;
class Control;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game::gui {

class DialogResources;

class DialogPageAnimationSpot : public DialogPageSpot {
 public:
  DialogPageAnimationSpot(DialogResources* resources, mobrin::Control* owner,
                          const std::string& spot_path, const std::string& manager_id);
  ~DialogPageAnimationSpot() override;

  // The fade, then the player's time.
  void update(float seconds) override;

  // The updaters of the properties; each drops the player.
  void set_image(const std::string& name);
  void set_play_time(float seconds);
  void set_loop(bool loop);
  // 0 or less becomes 1; more than 4096 is held there.
  void set_cols(int32_t cols);
  void set_rows(int32_t rows);

  int32_t cols() const { return cols_; }
  int32_t rows() const { return rows_; }
  // The running player; empty before the first draw and after a change.
  const std::shared_ptr<mobrin::AnimationSpot>& player() const { return player_; }
  // A new player over the named sheet, playing from its first frame; empty
  // when the resources have no such picture.
  std::shared_ptr<mobrin::AnimationSpot> render();

 protected:
  void draw(Kovra::Graphics& g) override;

 private:
  int32_t held_count_(int32_t value, const char* what) const;

  DialogResources* resources_;
  std::string spot_path_;
  std::unique_ptr<mobrin::BasicSpot> rectangle_;
  bool common_resource_ = false;
  std::unique_ptr<mobrin::PropertySpotHolder> holder_;
  std::string image_name_;
  float play_time_ = 1.0f;
  bool loop_ = false;
  int32_t cols_ = 1;
  int32_t rows_ = 1;
  // The player only borrows its sheet.
  std::shared_ptr<Kovra::MemoryImage> sheet_;
  std::shared_ptr<mobrin::AnimationSpot> player_;
};

}  // namespace halvo::mobrin_game::gui
