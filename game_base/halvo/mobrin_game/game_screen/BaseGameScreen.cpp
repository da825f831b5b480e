/*
 * Connects a game session's actions to what the screen shows and to who hears the mouse. Actions
 * arrive in on_action, which unpacks their parameter and adds a renderable, stacks a control, or
 * attaches or detaches an input handler. Mouse events take another path: the input control relays
 * them to the attached handlers and leaves them unhandled. Handlers and controls are held by plain
 * pointer, so their owners must keep them alive while they are attached.
 */
#include "halvo/mobrin_game/game_screen/BaseGameScreen.h"

#include <algorithm>
#include <utility>

#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/logic/BaseInputHandler.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"

namespace halvo::mobrin_game::gui {

namespace m = halvo::mobrin;

// ---- InputHandler -------------------------------------------------------------------

BaseGameScreen::InputHandler::InputHandler(BaseGameScreen& screen) : screen_(&screen) {}

void BaseGameScreen::InputHandler::attach(logic::BaseInputHandler* handler) {
  if (handler == nullptr) return;
  // Duplicates are not filtered: a handler attached twice hears everything twice and needs two
  // detach calls.
  handlers_.push_back(handler);
  handler->set_cursor_position(cursor_position_);
}

void BaseGameScreen::InputHandler::detach(logic::BaseInputHandler* handler) {
  const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
  if (found != handlers_.end()) handlers_.erase(found);
}

m::EventInterest BaseGameScreen::InputHandler::accepts_event(const m::events::Event& event) {
  return m::EventInterest(event.is_mouse());
}

void BaseGameScreen::InputHandler::move_cursor(const math::Point2<int>& position) {
  // Stored before the pass, so a handler attached from within a hook gets the new position from
  // attach, although the copied list does not include it.
  cursor_position_ = position;
  // A hook may attach or detach handlers: the pass walks a copy.
  const std::vector<logic::BaseInputHandler*> snapshot = handlers_;
  for (logic::BaseInputHandler* handler : snapshot) handler->set_cursor_position(position);
}

m::EventHandled BaseGameScreen::InputHandler::handle_event(m::events::Event& event) {
  // An event that already has a handler is not relayed.
  if (event.handler() != nullptr) return m::EventHandled(false);
  const m::CursorEvent* cursor = event.as_cursor();
  if (cursor == nullptr) return m::EventHandled(false);
  switch (event.kind()) {
    case m::EventKind::position:
      // Moves outside the control are dropped, so the handlers keep the last position inside it.
      if (screen_->control().contains(cursor->position())) move_cursor(cursor->position());
      break;
    case m::EventKind::select_press: {
      // The cursor may have jumped without a move: the handlers learn the
      // press position before the press.
      if (cursor->position() != cursor_position_) move_cursor(cursor->position());
      // Copied after the move above, so handlers attached or detached by that move are taken into
      // account. One detached during the pass itself is still called, and so must live until the
      // pass ends.
      const std::vector<logic::BaseInputHandler*> snapshot = handlers_;
      for (logic::BaseInputHandler* handler : snapshot) handler->select_press();
      break;
    }
    case m::EventKind::select_release: {
      const std::vector<logic::BaseInputHandler*> snapshot = handlers_;
      for (logic::BaseInputHandler* handler : snapshot) handler->select_release();
      break;
    }
    default:
      break;
  }
  // Reported as unhandled even after handlers ran, which lets the event travel on to the other
  // controls.
  return m::EventHandled(false);
}

// ---- BaseGameScreen -----------------------------------------------------------------

BaseGameScreen::BaseGameScreen(GameScreenSystem& system)
    : m::BasicScreen(&system, ""),
      game_system_(&system),
      input_control_(std::make_shared<InputHandler>(*this)) {
  m::Control& root = control();
  // The order of these calls is the stacking order, from the bottom up.
  root.add_child(*input_control_);
  root.add_child(render_set_0_);
  root.add_child(controls_);
  root.add_child(render_set_1_);
  root.add_child(render_set_2_);

  // Without a session there is nothing to subscribe to, and the screen can then be filled only by
  // direct calls.
  if (const auto& session = system.session()) {
    subscriptions_ = std::make_unique<logic::PacketActionRegistrator>(&session->actions());
    const auto handler = [this](const logic::BaseAction& action) { on_action(action); };
    subscriptions_->subscribe(action_names::add_renderable, handler);
    subscriptions_->subscribe(action_names::attach_control, handler);
    subscriptions_->subscribe(action_names::attach_input_handler, handler);
    subscriptions_->subscribe(action_names::detach_input_handler, handler);
  }
}

BaseGameScreen::~BaseGameScreen() {
  // The subscriptions go first: no action may reach a half-destroyed screen.
  subscriptions_.reset();
}

void BaseGameScreen::on_become_top() {
  m::BasicScreen::on_become_top();
  const math::Dimensions2<int> size = dimensions();
  render_set_0_.set_dimensions(size);
  controls_.set_dimensions(size);
  render_set_1_.set_dimensions(size);
  render_set_2_.set_dimensions(size);
}

void BaseGameScreen::update() {
  m::BasicScreen::update();
  // The base update has already run by now, so a pause stops only the renderables.
  if (game_system_->is_paused()) return;
  const float seconds = game_system_->tick_seconds();
  render_set_0_.update_layers(seconds);
  render_set_1_.update_layers(seconds);
  render_set_2_.update_layers(seconds);
}

void BaseGameScreen::on_action(const logic::BaseAction& action) {
  if (action.name == action_names::add_renderable) {
    // An action that lacks the expected parameter is ignored, here and in the branches below.
    if (const auto* p = action.find_parameter<logic::AddRenderableParameter>())
      add_renderable(p->renderable, p->render_set, p->layer);
  } else if (action.name == action_names::attach_control) {
    if (const auto* p = action.find_parameter<logic::AttachControlParameter>())
      attach_control(p->control, p->place, p->order);
  } else if (action.name == action_names::attach_input_handler) {
    if (const auto* p = action.find_parameter<logic::BaseInputHandler*>())
      input_control_->attach(*p);
  } else if (action.name == action_names::detach_input_handler) {
    if (const auto* p = action.find_parameter<logic::BaseInputHandler*>())
      input_control_->detach(*p);
  }
}

RenderLayerControl& BaseGameScreen::render_set(int index) {
  return index == 1 ? render_set_1_ : index == 2 ? render_set_2_ : render_set_0_;
}

void BaseGameScreen::add_renderable(std::shared_ptr<BaseRenderable> renderable, int render_set,
                                    int layer) {
  // Checked here because render_set() maps an unknown index to set 0: a renderable for set 7 would
  // otherwise turn up there.
  if (render_set < 0 || render_set > 2) return;
  this->render_set(render_set).add(std::move(renderable), layer);
}

void BaseGameScreen::attach_control(m::Control* control, int place, int order) {
  if (control == nullptr) return;
  m::Control& parent = place == 1   ? static_cast<m::Control&>(controls_)
                       : place == 2 ? static_cast<m::Control&>(render_set_1_)
                                    : static_cast<m::Control&>(render_set_0_);
  // Added first, so that the control is among the parent's children when they are walked below.
  parent.add_child(*control);
  OrderMap& recorded = control_orders_[&parent];
  // Attaching the same control again at this place replaces its order value.
  recorded[&control->widget()] = order;

  // Keep only the entries of the parent's children, then stack those in
  // ascending order value over the unrecorded ones.
  const OrderMap previous = std::exchange(recorded, OrderMap());
  // Collected before any restacking, because add_child changes the very list of children being
  // walked.
  std::vector<std::pair<m::Control*, int32_t>> work;
  for (Kovra::Widget* child : parent.widget().children) {
    const auto entry = previous.find(child);
    // A child without a recorded order is not moved, and so ends up beneath the recorded ones.
    if (entry == previous.end()) continue;
    m::Control* child_control = m::control_of_widget(child);
    if (child_control == nullptr) continue;
    work.emplace_back(child_control, entry->second);
    recorded.insert(*entry);
  }
  // Stable, so among equal values the control added last stays on top.
  std::stable_sort(work.begin(), work.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // Adding each again in turn puts it above those before it. With A at 5 and B at 1 present,
  // attaching C at 3 gives the order B, C, A.
  for (const auto& item : work) parent.add_child(*item.first);
}

void BaseGameScreen::set_controls_visible(bool visible) { controls_.set_visible(visible); }

}  // namespace halvo::mobrin_game::gui
