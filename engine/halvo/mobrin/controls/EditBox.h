#pragma once
// The engine's text entry field: the framework's edit widget with skin
// loading and callbacks. A box is a widget, not a control: it sits in a
// framework widget container (usually a screen's root control widget) from
// construction to destruction.
//
// The framework reports edit notifications with a widget id; one
// process-wide registry hands out the ids (1, 2, ... never reused) and routes
// the notifications to the box of that id through one shared listener.
//
// Enter in a box with an on-enter callback reaches that callback once, at
// the moment the framework hands the box the key. The screen holding the box
// later sees the same Enter as an engine event; edit_box_takes_enter tells it
// to leave that Enter alone, so one key never confirms twice.
//
// Main thread only.
#include <functional>
#include <string>

#include "framework/widgets/EditWidget.h"

namespace Kovra {
class Color;
class Font;
class Image;
class Widget;
class WidgetContainer;
class WidgetManager;
}  // namespace Kovra

namespace halvo::mobrin {

class EditBox;

namespace impl {

// The listener every edit box shares. The key filter and Enter go to the box
// of the id; an id no box holds is refused (keys) or ignored. The character
// and text filters stay the framework's (they accept).
class EBListener : public Kovra::EditListener {
 public:
  void TextEntered(int id, const std::wstring& text) override;
  bool AllowKey(int id, int key) override;

  // Routes for the box of the id: its on-enter callback with its text, its
  // allow_char and its allow_text (false / nothing for an unknown id).
  void on_text_entered(int id);
  bool allow_char(int id, wchar_t character);
  bool allow_text(int id, const std::wstring& text);

  virtual ~EBListener() = default;
};

// The registry's shared listener.
EBListener& edit_box_listener();
// The box registered under the id; null when none is.
EditBox* find_edit_box(int id);

}  // namespace impl

class EditBox : public Kovra::EditWidget {
 public:
  using EnterCallback = std::function<void(const std::wstring&)>;
  using ChangeCallback = std::function<void()>;

  // Registers the box, then adds it to the container. The container must
  // outlive the box, or take it out first.
  explicit EditBox(Kovra::WidgetContainer& container);
  // As above, then loads position, size, font, background and colours from
  // the language skin under the path before the box joins the container.
  EditBox(Kovra::WidgetContainer& container, const std::string& skin_path);
  // Leaves the registry, then the widget it sits in.
  ~EditBox() override;
  EditBox(const EditBox&) = delete;
  EditBox& operator=(const EditBox&) = delete;

  // The edit field's update, then one on-change call when the text differs
  // from the one seen at the previous update.
  void Update() override;
  // The background image at (0, 0), then the field.
  void Draw(Kovra::Graphics* g) override;
  void KeyChar(wchar_t character) override;

  // Filters a derived box may narrow; all accept.
  virtual bool allow_key(int key);
  virtual bool allow_char(wchar_t character);
  virtual bool allow_text(const std::wstring& text);

  void set_text(const std::wstring& text);
  const std::wstring& text() const;
  // The field keeps a duplicate; null clears the font.
  void set_font(Kovra::Font* font);
  // Asks the widget manager for the keyboard focus (nothing outside a tree).
  void focus();
  // -1: no limit.
  void set_max_chars(int count);
  void set_max_pixels(int pixels);

  void set_on_enter(EnterCallback callback);
  void set_on_text_entered(EnterCallback callback) { set_on_enter(std::move(callback)); }
  bool has_on_enter() const;
  void set_on_change(ChangeCallback callback);

  // Not owned; null: none.
  void set_background_image(Kovra::Image* image);
  Kovra::Image* background_image() const;

  void set_background_color(const Kovra::Color& color);
  void set_border_color(const Kovra::Color& color);
  void set_text_color(const Kovra::Color& color);
  void set_hilite_color(const Kovra::Color& color);
  void set_hilite_text_color(const Kovra::Color& color);
  void set_color(const Kovra::Color& color) { set_text_color(color); }
  // By the field's index: 0 background, 1 border, 2 text, 3 highlight,
  // 4 highlighted text; other indexes are ignored.
  void set_color(int index, const Kovra::Color& color);

  const std::string& skin_path() const;

  // Calls the on-enter callback with the current text, when one is set.
  void confirm();

 private:
  void load_skin_();

  std::string skin_path_;
  Kovra::Image* background_image_ = nullptr;
  EnterCallback on_enter_;
  ChangeCallback on_change_;
  std::wstring last_text_;
};

// Whether an Enter pressed now belongs to an edit box: the keyboard focus of
// the manager is on an edit box with an on-enter callback that lies inside
// `within` (a screen's root widget). That box has had the Enter already.
bool edit_box_takes_enter(const Kovra::WidgetManager* manager, const Kovra::Widget& within);

}  // namespace halvo::mobrin
