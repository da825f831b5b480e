#pragma once
// A push button that shows one 3D animation per button state, and the same
// button with its four animations named by layout properties, so designers
// can change them live. The button has no clock of its own: its owner
// advances it with add_time.
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/controls/Buttons.h"

namespace halvo::mobrin {

namespace a3d {
class Animation;
}

class PropertyControlHolder;

class Animation3dButton : public BasicButton {
 public:
  using AnimationPtr = std::shared_ptr<a3d::Animation>;

  Animation3dButton();
  explicit Animation3dButton(Control& parent);
  ~Animation3dButton() override;

  bool is_visually_editable() const override;
  // The animation of the current state at the button's time, at (0, 0);
  // nothing when that state has none.
  void on_draw(Kovra::Graphics& graphics) override;

  // Grows the array to state + 1 entries when shorter, then stores the
  // animation. Only the four states exist: other indices are ignored.
  void set_animation(int state, const AnimationPtr& animation);
  void add_time(float seconds);

  float time() const { return time_; }
  // Indexed by State; an entry may be empty.
  const std::vector<AnimationPtr>& animations() const { return animations_; }

 private:
  std::vector<AnimationPtr> animations_;
  float time_ = 0.0f;
};

// Finds an animation by name for Animation3dButtonProp; the game supplies
// it.
class Animation3dLoader {
 public:
  virtual ~Animation3dLoader();
  // Empty when there is none of that name.
  virtual std::shared_ptr<a3d::Animation> load(const std::string& name) = 0;
};

class Animation3dButtonProp : public Animation3dButton {
 public:
  // Reads the text properties "animation_normal", "animation_active",
  // "animation_selected" and "animation_disabled" of the set skin_path
  // (empty by default) and loads each through the loader, now and on every
  // edit. The holder also makes position and size layout properties.
  Animation3dButtonProp(const std::string& skin_path, std::shared_ptr<Animation3dLoader> loader,
                        const std::string& manager_id);
  Animation3dButtonProp(Control& parent, const std::string& skin_path,
                        std::shared_ptr<Animation3dLoader> loader, const std::string& manager_id);
  ~Animation3dButtonProp() override;

  // The loader's animation of the name for the state; without a loader the
  // state has no animation.
  void set_state_animation(const std::string& name, int state);

  PropertyControlHolder& holder() const { return *holder_; }

 private:
  void register_properties_();

  std::shared_ptr<Animation3dLoader> loader_;
  std::unique_ptr<PropertyControlHolder> holder_;
};

}  // namespace halvo::mobrin
