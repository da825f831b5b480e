#pragma once
// The engine's screen system: the screen stack plus the widgets and input.
// Pushed BasicScreens hang their root control into the widget tree; queued
// window messages become input events offered to the enabled, visible
// controls, the top-most first and children before their parents; hovering
// opens the tooltip of the control under the mouse.
#include <cstdint>
#include <memory>

#include "halvo/math/Point2.h"
#include "halvo/screens/ScreenSystem.h"

namespace Kovra {
class WidgetManager;
}

namespace halvo::mobrin {

class Control;
class Input;
class ResourceManager;
namespace events {
class Event;
}

class ScreenSystem : public screens::ScreenSystem {
 public:
  // Cursor kind set by set_cursor_override(false).
  static constexpr int override_cursor_kind = 11;

  ScreenSystem(Kovra::WidgetManager* widget_manager, ResourceManager* resource_manager);
  ~ScreenSystem() override;

  // One window message (window coordinates in lparam). Dropped entirely
  // while a screen request is queued.
  void handle_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
  // Offers the event to every interested control; the first that reports
  // it handled becomes its handler.
  void dispatch_event(events::Event& event);

  void on_pushed(screens::Screen* screen) override;
  void on_pushed_modal(screens::Screen* screen) override;
  void on_popping() override;
  void on_calculate() override {}

  // Tooltips.
  void show_tooltip(const std::shared_ptr<Control>& tooltip, int x, int y);
  void set_tooltip(const std::shared_ptr<Control>& tooltip);
  void hide_tooltip();
  void hide_tooltip_outside(const math::Point2<int>& point);
  std::shared_ptr<Control> find_tooltip(Control& control, const math::Point2<int>& point);
  std::shared_ptr<Control> find_tooltip_at(Kovra::WidgetManager& widget_manager, int x, int y);
  void place_tooltip(Control& tooltip, int x, int y);
  // The tooltip shown now (empty when none).
  const std::shared_ptr<Control>& tooltip() const;

  Kovra::WidgetManager* widget_manager() const;
  ResourceManager* resource_manager() const;
  Input& input();
  const Input& input() const;
  int modal_count() const;
  // The event being dispatched, null otherwise.
  events::Event* current_event() const;

  // The application's settings, through the widget manager's application
  // (nothing happens without one).
  int cursor_kind() const;
  void set_cursor_kind(int kind);
  void set_cursor_override(bool restore);
  void switch_screen_mode(bool windowed, bool three_d);
  void set_custom_cursors(bool enabled);
  bool custom_cursors() const;
  bool is_3d_supported() const;
  bool is_3d_active() const;

 private:
  void collect_interested(Control& control, events::Event& event);
  void deliver_event(events::Event& event);
  void hang_screen(screens::Screen* screen, bool modal);
  void on_hover(int x, int y);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::mobrin
