#pragma once
// The interface panel's button that opens the inventory when the cursor
// comes over it: a normal and a hovered picture and two callbacks.
#include <functional>
#include <memory>

#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Graphics;
class Image;
}  // namespace Kovra

namespace halvo::orlen_vale {

class InventoryButton : public mobrin::Control {
 public:
  using Callback = std::function<void()>;

  InventoryButton();
  ~InventoryButton() override;

  // When the current picture was the one replaced, the new one is shown.
  void set_normal_image(std::shared_ptr<Kovra::Image> image);
  void set_hover_image(std::shared_ptr<Kovra::Image> image);
  // The cursor moves onto / off the button.
  void set_on_enter(Callback callback) { on_enter_ = std::move(callback); }
  void set_on_leave(Callback callback) { on_leave_ = std::move(callback); }

  const std::shared_ptr<Kovra::Image>& normal_image() const { return normal_image_; }
  const std::shared_ptr<Kovra::Image>& hover_image() const { return hover_image_; }
  const std::shared_ptr<Kovra::Image>& current_image() const { return current_image_; }
  bool hovered() const { return hovered_; }

  mobrin::EventInterest accepts_event(const mobrin::events::Event& event) override;
  mobrin::EventHandled handle_event(mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

 private:
  Callback on_enter_;
  Callback on_leave_;
  std::shared_ptr<Kovra::Image> normal_image_;
  std::shared_ptr<Kovra::Image> hover_image_;
  std::shared_ptr<Kovra::Image> current_image_;
  bool hovered_ = false;
};

}  // namespace halvo::orlen_vale
