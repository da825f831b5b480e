#include "halvo/mobrin/controls/Animation3dButton.h"

#include <cstddef>
#include <utility>

#include "framework/base/Color.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::mobrin {

namespace {

constexpr int kStateCount = 4;

}  // namespace

// ---- Animation3dButton --------------------------------------------------------------

// An animation may reach past the button's rectangle (a plate that breathes
// about its middle): it is drawn whole, as the 3D device draws it, not cut
// at the rectangle's edges. Its parent's redraw covers what it leaves.
Animation3dButton::Animation3dButton() { widget().clip = false; }

Animation3dButton::Animation3dButton(Control& parent) : BasicButton(parent, std::string()) {
  widget().clip = false;
}

Animation3dButton::~Animation3dButton() = default;

bool Animation3dButton::is_visually_editable() const { return true; }

void Animation3dButton::on_draw(Kovra::Graphics& graphics) {
  const auto index = static_cast<size_t>(state());
  if (index >= animations_.size()) return;
  const AnimationPtr& animation = animations_[index];
  if (!animation) return;
  animation->render_at(graphics, 0.0f, 0.0f, time_, 1.0f, Kovra::Color(255, 255, 255, 255), -1);
}

void Animation3dButton::set_animation(int state_index, const AnimationPtr& animation) {
  // Only the four states are ever drawn; a stray index must not grow the
  // array without bound.
  if (state_index < 0 || state_index >= kStateCount) return;
  const auto index = static_cast<size_t>(state_index);
  if (animations_.size() <= index) animations_.resize(index + 1);
  animations_[index] = animation;
}

void Animation3dButton::add_time(float seconds) { time_ += seconds; }

// ---- Animation3dLoader --------------------------------------------------------------

Animation3dLoader::~Animation3dLoader() = default;

// ---- Animation3dButtonProp ----------------------------------------------------------

Animation3dButtonProp::Animation3dButtonProp(const std::string& skin_path,
                                             std::shared_ptr<Animation3dLoader> loader,
                                             const std::string& manager_id)
    : loader_(std::move(loader)),
      holder_(std::make_unique<PropertyControlHolder>(this, skin_path, manager_id)) {
  register_properties_();
}

Animation3dButtonProp::Animation3dButtonProp(Control& parent, const std::string& skin_path,
                                             std::shared_ptr<Animation3dLoader> loader,
                                             const std::string& manager_id)
    : Animation3dButton(parent),
      loader_(std::move(loader)),
      holder_(std::make_unique<PropertyControlHolder>(this, skin_path, manager_id)) {
  register_properties_();
}

// The holder goes first: its updaters call this button.
Animation3dButtonProp::~Animation3dButtonProp() { holder_.reset(); }

void Animation3dButtonProp::register_properties_() {
  static constexpr const char* kNames[kStateCount] = {"animation_normal", "animation_active",
                                                      "animation_selected", "animation_disabled"};
  for (int state_index = 0; state_index < kStateCount; ++state_index) {
    holder_->get_string(kNames[state_index], std::string(),
                        properties::make_property_value_updater<const std::string&>(
                            [this, state_index](const std::string& name) {
                              set_state_animation(name, state_index);
                            }));
  }
}

void Animation3dButtonProp::set_state_animation(const std::string& name, int state_index) {
  set_animation(state_index, loader_ ? loader_->load(name) : AnimationPtr());
}

}  // namespace halvo::mobrin
