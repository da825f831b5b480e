#pragma once
// A clickable object that also tells its owner about each press (the fader
// behind an opened container).
#include <functional>
#include <string>

#include "halvo/orlen_vale/scene_objects/MaterialSceneObject.h"

namespace halvo::orlen_vale {

class ClickNotifyMaterialSceneObject : public MaterialSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::ClickNotifyMaterialSceneObject";

  ClickNotifyMaterialSceneObject() = default;
  ClickNotifyMaterialSceneObject(std::string name, int32_t deep_level)
      : MaterialSceneObject(std::move(name), deep_level) {}

  // int32 0, the MaterialSceneObject record; the callback is not saved.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  // click_material_object, then the callback when one is set.
  void on_press(const halvo::math::Point2<int>& point) override;
  void set_on_click(std::function<void()> on_click) { on_click_ = std::move(on_click); }

 private:
  std::function<void()> on_click_;
};

}  // namespace halvo::orlen_vale
