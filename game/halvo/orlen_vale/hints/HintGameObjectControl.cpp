/*
 * Draws the battery's charge as a row of bars and turns select presses into requests to show or
 * hide a balloon. The balloon works over the session reached through the battery, and its texts
 * and press area come from property paths below property_path. A press leads to a request alone;
 * update hands the balloon the elapsed time.
 */
#include "halvo/orlen_vale/hints/HintGameObjectControl.h"

#include <cmath>

#include "framework/graphics/Graphics.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/logic/BaseGame.h"
#include "halvo/orlen_vale/hints/BaloonHint.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"

namespace halvo::orlen_vale {

namespace {

namespace m = halvo::mobrin;

const Kovra::Color background_color(135, 136, 121, 255);
const Kovra::Color bar_color(45, 46, 37, 255);
// Bars stand one pixel apart at the right edge and grow leftwards.
constexpr int bar_step = 10;
constexpr int bar_width = 9;
constexpr int bar_height = 10;
constexpr int bar_top = 1;
constexpr int max_bars = 3;

// The constructor calls this before anything has checked the battery, so a null battery and one
// without a game both end as a null session.
halvo::mobrin_game::logic::BaseGameSession* battery_session(const HintGameObject* battery) {
  if (battery == nullptr || battery->game() == nullptr) return nullptr;
  return battery->game()->session();
}

}  // namespace

HintGameObjectControl::HintGameObjectControl(HintGameObject* battery)
    : battery_(battery),
      rectangle_(this, property_path, m::common_property_manager_id),
      balloon_area_(std::string(property_path) + "/baloon_hint", m::common_property_manager_id),
      balloon_(std::make_shared<BaloonHint>(
          battery_session(battery), std::string(property_path) + "/on_indicator_click_hint")) {}

HintGameObjectControl::~HintGameObjectControl() = default;

m::EventInterest HintGameObjectControl::accepts_event(const m::events::Event& event) {
  return m::EventInterest(event.kind() == m::EventKind::select_press);
}

m::EventHandled HintGameObjectControl::handle_event(m::events::Event& event) {
  const m::CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr || event.kind() != m::EventKind::select_press)
    return m::EventHandled(false);
  const Point press = cursor->position();
  const Point area = balloon_area_.position();
  // The area is half-open: with x 10 and width 5, presses at 10 to 14 are inside and 15 is not,
  // and an area of zero size takes no press.
  const Dimensions size = balloon_area_.dimensions();
  // 64-bit sums: layout values may lie near the ends of int.
  const bool inside = press.x >= area.x && press.y >= area.y &&
                      int64_t{press.x} < int64_t{area.x} + size.width &&
                      int64_t{press.y} < int64_t{area.y} + size.height;
  // A press that already has a handler hides the balloon even inside the area. A press on the area
  // while the balloon shows hides it too, so the area works as a toggle.
  if (event.handler() != nullptr || !inside || balloon_->is_shown())
    balloon_->hide_soon();
  else
    balloon_->request_show();
  return m::EventHandled(false);
}

void HintGameObjectControl::update(float seconds) { balloon_->update(seconds); }

void HintGameObjectControl::on_draw(Kovra::Graphics& graphics) {
  // The colour is state of the graphics object, so it is kept here and put back once the bars are
  // drawn.
  const Kovra::Color remembered = graphics.GetColor();
  const Dimensions size = dimensions();
  graphics.SetColor(background_color);
  graphics.FillRect(0, 0, size.width, size.height);
  graphics.SetColor(bar_color);
  const float level = battery_ != nullptr ? battery_->level() : 0.0f;
  // Truncation shows a bar only when its whole third is reached: level 0.5 gives 1.5 and one bar,
  // 0.7 gives 2.1 and two. The loop limits the count, so level 2 still draws three bars and -1
  // none.
  const int bars = static_cast<int>(std::trunc(level * static_cast<float>(max_bars)));
  for (int i = 0; i < bars && i < max_bars; ++i)
    graphics.FillRect(size.width - bar_step * (i + 1), bar_top, bar_width, bar_height);
  graphics.SetColor(remembered);
}

}  // namespace halvo::orlen_vale
