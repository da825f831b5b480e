/*
 * Gives the framework's edit widget a look read from the skin, overridable input filters and two
 * callbacks. A box takes an id, enters the registry under it and joins the container last; on
 * destruction it leaves the registry first. Enter travels from the shared listener by id to
 * confirm, which runs the on-enter callback, while text changes are found by polling: Update
 * compares the text with the last one seen. edit_box_takes_enter starts from the focused widget
 * and climbs its parents.
 */
#include "halvo/mobrin/controls/EditBox.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "framework/base/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/controls/WidgetRegistry.h"
#include "halvo/mobrin/skin/Skin.h"

namespace halvo::mobrin {

namespace impl {
namespace {

using EditBoxRegistry = WidgetRegistry<EditBox, EBListener>;

// Built on the first call, so a box made during static initialisation in another source file still
// finds it ready.
EditBoxRegistry& registry() {
  static EditBoxRegistry instance;
  return instance;
}

}  // namespace

EBListener& edit_box_listener() { return registry().listener; }

EditBox* find_edit_box(int id) { return registry().find(id); }

// The text handed over is dropped, because confirm reads the box's own text when it runs.
void EBListener::TextEntered(int id, const std::wstring& /*text*/) { on_text_entered(id); }

bool EBListener::AllowKey(int id, int key) {
  EditBox* box = find_edit_box(id);
  return box != nullptr && box->allow_key(key);
}

void EBListener::on_text_entered(int id) {
  if (EditBox* box = find_edit_box(id)) box->confirm();
}

bool EBListener::allow_char(int id, wchar_t character) {
  EditBox* box = find_edit_box(id);
  return box != nullptr && box->allow_char(character);
}

bool EBListener::allow_text(int id, const std::wstring& text) {
  EditBox* box = find_edit_box(id);
  return box != nullptr && box->allow_text(text);
}

}  // namespace impl

namespace {

int next_edit_box_id() { return impl::registry().next_id(); }

// Skin colours are stored data: channels beyond a byte are held to it.
Kovra::Color byte_color(const Kovra::Color& c) {
  // 300 becomes 255 and -5 becomes 0, while 128 stays as it is.
  const auto byte = [](int v) { return std::clamp(v, 0, 255); };
  return Kovra::Color(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

}  // namespace

EditBox::EditBox(Kovra::WidgetContainer& container)
    : Kovra::EditWidget(next_edit_box_id(), &impl::edit_box_listener()) {
  // Entered before AddWidget, so a notification raised while the container takes the widget
  // already finds its box.
  impl::registry().widgets[id] = this;
  container.AddWidget(this);
}

EditBox::EditBox(Kovra::WidgetContainer& container, const std::string& skin_path)
    : Kovra::EditWidget(next_edit_box_id(), &impl::edit_box_listener()), skin_path_(skin_path) {
  impl::registry().widgets[id] = this;
  try {
    // Loaded before the box joins the container, so when the skin throws only the registry entry
    // has to be undone.
    load_skin_();
  } catch (...) {
    // No destructor runs for a box that failed to build.
    impl::registry().widgets.erase(id);
    throw;
  }
  container.AddWidget(this);
}

EditBox::~EditBox() {
  impl::registry().widgets.erase(id);
  // The widget's own parent: the container, unless someone moved the box.
  if (parent != nullptr) parent->RemoveWidget(this);
}

void EditBox::load_skin_() {
  Skin& layout = skin();
  const math::Point2<int> position = layout.position(skin_path_);
  const math::Dimensions2<int> size = layout.dimensions(skin_path_);
  Resize(position.x, position.y, std::max(size.width, 0), std::max(size.height, 0));

  // Cleared first, so a skin without this font leaves the field with none.
  SetFont(nullptr);
  if (Kovra::Font* skin_font = layout.find_font(skin_path_ + "/font")) SetFont(skin_font);

  background_image_ = layout.find_image(skin_path_);

  // Both start transparent, so with a background image neither the fill nor the border covers it;
  // their skin colours are read only when there is no image.
  const Kovra::Color transparent(0, 0, 0, 0);
  SetColor(COLOR_BKG, transparent);
  SetColor(COLOR_OUTLINE, transparent);
  const auto read = [&](const char* node, int index) {
    const std::string path = skin_path_ + node;
    // A missing colour leaves what the index held: transparent for the fill and border, the
    // widget's own colour for the rest.
    if (layout.value_exist(path, "color")) SetColor(index, byte_color(layout.color(path)));
  };
  if (background_image_ == nullptr) {
    read("/background", COLOR_BKG);
    read("/border", COLOR_OUTLINE);
  }
  read("/text", COLOR_TEXT);
  read("/hilite", COLOR_HILITE);
  read("/hilite_text", COLOR_HILITE_TEXT);
}

void EditBox::Update() {
  EditWidget::Update();
  // Changes are judged by comparing, so "a" to "ab" and back to "a" between two updates reports
  // nothing, and several edits in between give one call. Text set from code is reported the same
  // way as typed text.
  if (EditWidget::text == last_text_) return;
  // Stored first: a callback that sets the text is reported next time.
  last_text_ = EditWidget::text;
  if (on_change_) on_change_();
}

void EditBox::Draw(Kovra::Graphics* g) {
  if (background_image_ != nullptr) g->DrawImage(background_image_, 0, 0);
  EditWidget::Draw(g);
}

void EditBox::KeyChar(wchar_t character) {
  // Keeps the low 16 bits only: 0x1F600 arrives as 0xF600. Where wchar_t has 16 bits nothing
  // changes.
  EditWidget::KeyChar(static_cast<wchar_t>(static_cast<uint16_t>(character)));
}

bool EditBox::allow_key(int /*key*/) { return true; }
bool EditBox::allow_char(wchar_t /*character*/) { return true; }
bool EditBox::allow_text(const std::wstring& /*text*/) { return true; }

void EditBox::set_text(const std::wstring& new_text) { SetText(new_text); }
const std::wstring& EditBox::text() const { return EditWidget::text; }
void EditBox::set_font(Kovra::Font* new_font) { SetFont(new_font); }

void EditBox::focus() {
  if (manager != nullptr) manager->SetFocus(this);
}

void EditBox::set_max_chars(int count) { maxChars = count; }
void EditBox::set_max_pixels(int pixels) { maxPixels = pixels; }

void EditBox::set_on_enter(EnterCallback callback) { on_enter_ = std::move(callback); }
bool EditBox::has_on_enter() const { return static_cast<bool>(on_enter_); }
void EditBox::set_on_change(ChangeCallback callback) { on_change_ = std::move(callback); }

void EditBox::set_background_image(Kovra::Image* image) {
  background_image_ = image;
  MarkDirty();
}
Kovra::Image* EditBox::background_image() const { return background_image_; }

void EditBox::set_background_color(const Kovra::Color& color) { SetColor(COLOR_BKG, color); }
void EditBox::set_border_color(const Kovra::Color& color) { SetColor(COLOR_OUTLINE, color); }
void EditBox::set_text_color(const Kovra::Color& color) { SetColor(COLOR_TEXT, color); }
void EditBox::set_hilite_color(const Kovra::Color& color) { SetColor(COLOR_HILITE, color); }
void EditBox::set_hilite_text_color(const Kovra::Color& color) {
  SetColor(COLOR_HILITE_TEXT, color);
}

void EditBox::set_color(int index, const Kovra::Color& color) {
  if (index >= COLOR_BKG && index < NUM_COLORS) SetColor(index, color);
}

const std::string& EditBox::skin_path() const { return skin_path_; }

void EditBox::confirm() {
  if (!on_enter_) return;
  // A copy: the callback may change the text or the callback itself.
  const EnterCallback callback = on_enter_;
  const std::wstring entered = EditWidget::text;
  callback(entered);
}

bool edit_box_takes_enter(const Kovra::WidgetManager* manager, const Kovra::Widget& within) {
  if (manager == nullptr) return false;
  // With no focused widget the cast gives null too, so that case ends at the next line.
  const auto* box = dynamic_cast<const EditBox*>(manager->focusWidget);
  if (box == nullptr || !box->has_on_enter()) return false;
  for (const Kovra::WidgetContainer* node = box; node != nullptr; node = node->parent)
    if (node == &within) return true;
  return false;
}

}  // namespace halvo::mobrin
