#pragma once
// The hint battery's indicator on the interface panel: up to three bars
// for the charge, and a balloon explaining hints that a press on its area
// opens and any other press closes.
#include <memory>

#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"

namespace halvo::orlen_vale {

class BaloonHint;
class HintGameObject;

class HintGameObjectControl : public halvo::mobrin::Control {
 public:
  static constexpr const char* property_path = "root/gui/interface/hint/indicator";

  // The battery is not owned and outlives the control; the balloon works
  // over the session of the battery's game (none when it has no session).
  explicit HintGameObjectControl(HintGameObject* battery);
  ~HintGameObjectControl() override;

  // Every select press, wherever it lies.
  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  // Never reports the press as handled.
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void update(float seconds) override;
  void on_draw(Kovra::Graphics& graphics) override;

  // Null when the battery's game has no session.
  const std::shared_ptr<BaloonHint>& balloon() const { return balloon_; }

 private:
  HintGameObject* battery_;
  halvo::mobrin::PropertyControlHolder rectangle_;
  halvo::mobrin::RectanglePropertyHolder balloon_area_;
  std::shared_ptr<BaloonHint> balloon_;
};

}  // namespace halvo::orlen_vale
