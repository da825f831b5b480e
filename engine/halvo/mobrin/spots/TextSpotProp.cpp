#include "halvo/mobrin/spots/TextSpotProp.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "framework/base/Color.h"
#include "framework/fonts/ImageFont.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/properties/PropertyValueUpdater.h"
#include "platform/clipboard.h"
#include "platform/win_codes.h"

namespace halvo::mobrin {

namespace {

namespace win = platform::win;

constexpr int kKeyV = 0x56;
constexpr int kKeyZ = 0x5A;

// The texts of an alignment, by its number.
constexpr const char* kHorizontal[3] = {"left", "center", "right"};
constexpr const char* kVertical[3] = {"top", "center", "bottom"};

// The number of the text in the list; -1 for any other text.
int alignment_index(const char* const (&names)[3], const std::string& text) {
  for (int i = 0; i < 3; ++i) {
    if (text == names[i]) return i;
  }
  return -1;
}

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// How many units make up the character before `index`: the escaped line
// break "\n" and a surrogate pair count as one.
size_t units_before(const std::wstring& text, size_t index) {
  if (index >= 2) {
    if (text[index - 2] == L'\\' && text[index - 1] == L'n') return 2;
    if (is_high_surrogate(text[index - 2]) && is_low_surrogate(text[index - 1])) return 2;
  }
  return index >= 1 ? 1 : 0;
}

// The same for the character at `index`.
size_t units_at(const std::wstring& text, size_t index) {
  if (index + 2 <= text.size()) {
    if (text[index] == L'\\' && text[index + 1] == L'n') return 2;
    if (is_high_surrogate(text[index]) && is_low_surrogate(text[index + 1])) return 2;
  }
  return index < text.size() ? 1 : 0;
}

int to_index(size_t value) { return static_cast<int>(std::min<size_t>(value, INT32_MAX)); }

// The index held within [0, length].
size_t clamp_index(int index, size_t length) {
  if (index <= 0) return 0;
  return std::min(static_cast<size_t>(index), length);
}

std::mutex& font_selecter_lock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<properties::PropertyValueSelecter>& font_selecter_slot() {
  static std::shared_ptr<properties::PropertyValueSelecter> selecter;
  return selecter;
}

// The bundle editing each text key. Two bundles showing the same text would
// otherwise put two cursors into it and take out each other's characters.
std::map<std::string, const TextSpotProp*>& key_editors() {
  static std::map<std::string, const TextSpotProp*> editors;
  return editors;
}

}  // namespace

// ---- UndoRedo ----------------------------------------------------------------------------

void TextSpotProp::UndoRedo::push(const std::wstring& text) {
  undo_list_.push_front(text);
  redo_list_.clear();
}

const std::wstring& TextSpotProp::UndoRedo::undo(const std::wstring& present) {
  if (undo_list_.empty()) {
    current_.clear();
    return current_;
  }
  current_ = std::move(undo_list_.front());
  undo_list_.pop_front();
  redo_list_.push_front(present);
  return current_;
}

const std::wstring& TextSpotProp::UndoRedo::redo(const std::wstring& present) {
  if (redo_list_.empty()) {
    current_.clear();
    return current_;
  }
  current_ = std::move(redo_list_.front());
  redo_list_.pop_front();
  undo_list_.push_front(present);
  return current_;
}

void TextSpotProp::UndoRedo::clear() {
  undo_list_.clear();
  redo_list_.clear();
  current_.clear();
}

// ---- Font loaders ----------------------------------------------------------------------------

TextSpotProp::FontLoader::~FontLoader() = default;

Kovra::Font* UniversalFontLoader::load(const std::string& name) {
  Skin& texts = skin();
  if (Kovra::Font* font = texts.find_font(name)) return font;
  const auto kept = loaded_.find(name);
  if (kept != loaded_.end()) return kept->second.get();
  // The name comes from a layout file: only a file below the current folder
  // is opened.
  if (!is_plain_relative_path(name)) return nullptr;
  std::shared_ptr<Kovra::ImageFont> font = texts.get_font(name);
  if (!font) return nullptr;
  Kovra::Font* result = font.get();
  loaded_.emplace(name, std::move(font));
  return result;
}

// ---- Alignment selecters ------------------------------------------------------------------

const char* RectHorAligmentPropertyValueSelecter::item(int index) {
  return index >= 0 && index < 3 ? kHorizontal[index] : nullptr;
}

const char* RectVerAligmentPropertyValueSelecter::item(int index) {
  return index >= 0 && index < 3 ? kVertical[index] : nullptr;
}

// ---- The overlay's listener -------------------------------------------------------------

void TextSpotPropEventListener::on_key_down(RectanglePropertyHolderBase* /*holder*/, int key) {
  if (prop_ != nullptr) prop_->on_key_down(key, control_down(), shift_down());
}

void TextSpotPropEventListener::on_char(RectanglePropertyHolderBase* /*holder*/,
                                        char16_t character) {
  if (prop_ != nullptr) prop_->on_char(character, control_down());
}

void TextSpotPropEventListener::on_select(RectanglePropertyHolderBase* /*holder*/) {
  if (prop_ != nullptr) prop_->on_select();
}

void TextSpotPropEventListener::on_deselect(RectanglePropertyHolderBase* /*holder*/) {
  if (prop_ != nullptr) prop_->on_deselect();
}

// ---- TextSpotProp ------------------------------------------------------------------------

TextSpotProp::TextSpotProp(Control* owner, const std::string& path, FontLoaderPtr font_loader,
                           const std::string& text_key, const std::string& rect_manager_id,
                           const std::string& style_manager_id)
    : text_spot_(std::make_shared<TextSpot>()),
      font_loader_(std::move(font_loader)),
      rectangle_holder_(std::make_unique<PropertySpotHolder>(text_spot_.get(), owner, path,
                                                             rect_manager_id, false)),
      style_holder_(std::make_unique<MobrinPropertyHolder>(path, style_manager_id)),
      text_key_(text_key),
      history_(std::make_shared<UndoRedo>()) {
  load_style_(path);
}

TextSpotProp::TextSpotProp(Control* owner, const std::string& path, const std::string& text_key,
                           const std::string& rect_manager_id, const std::string& style_manager_id)
    : TextSpotProp(owner, path, nullptr, text_key, rect_manager_id, style_manager_id) {}

TextSpotProp::~TextSpotProp() {
  if (listener_) listener_->detach();
  // The owner may be going away too: it hears nothing more from the spot.
  text_spot_->set_on_text_changed({});
  if (cursor_shown_) {
    // The skin may already be gone at shutdown; nothing can be stored then.
    try {
      end_editing_();
    } catch (const std::exception&) {
    }
  }
  release_key_();
}

void TextSpotProp::load_style_(const std::string& path) {
  using properties::make_property_value_updater;
  if (!font_loader_) font_loader_ = std::make_shared<UniversalFontLoader>();

  style_holder_->get_string(
      "font", "", make_property_value_updater<const std::string&>([this](const std::string& name) {
        if (Kovra::Font* font = font_loader_->load(name)) text_spot_->set_font(font);
      }));
  style_holder_->get_color(
      "color", Kovra::Color(0, 0, 0, 255),
      make_property_value_updater<const Kovra::Color&>(
          [this](const Kovra::Color& color) { text_spot_->set_color(color); }));
  style_holder_->get_string(
      "align", "left",
      make_property_value_updater<const std::string&>([this](const std::string& text) {
        const int index = alignment_index(kHorizontal, text);
        if (index >= 0) text_spot_->set_line_alignment(index);
      }));
  rectangle_holder_->get_string(
      "rect_alignment_hor", "left",
      make_property_value_updater<const std::string&>([this](const std::string& text) {
        const int index = alignment_index(kHorizontal, text);
        if (index >= 0) text_spot_->set_horizontal_alignment(index);
      }));
  rectangle_holder_->get_string(
      "rect_alignment_ver", "top",
      make_property_value_updater<const std::string&>([this](const std::string& text) {
        const int index = alignment_index(kVertical, text);
        if (index >= 0) text_spot_->set_vertical_alignment(index);
      }));

  if (MobrinVisualHoldersManager* overlay = visual_holders_manager();
      overlay != nullptr && config_can_edit_text()) {
    listener_ = std::make_shared<TextSpotPropEventListener>(this);
    overlay->add_listener(rectangle_holder_.get(), listener_);
  }

  if (value_selecter_registry()) {
    // Both holders are over the same path.
    if (auto fonts = font_selecter()) set_value_selecter(path, "font", std::move(fonts));
    set_value_selecter(path, "rect_alignment_hor",
                       std::make_shared<RectHorAligmentPropertyValueSelecter>());
    set_value_selecter(path, "rect_alignment_ver",
                       std::make_shared<RectVerAligmentPropertyValueSelecter>());
    set_value_selecter(path, "align", std::make_shared<RectHorAligmentPropertyValueSelecter>());
  }

  refresh_text();
}

void TextSpotProp::set_font_selecter(std::shared_ptr<properties::PropertyValueSelecter> selecter) {
  std::lock_guard guard(font_selecter_lock());
  font_selecter_slot() = std::move(selecter);
}

std::shared_ptr<properties::PropertyValueSelecter> TextSpotProp::font_selecter() {
  std::lock_guard guard(font_selecter_lock());
  return font_selecter_slot();
}

void TextSpotProp::set_text_key(const std::string& key) {
  if (key == text_key_) return;
  // Edits and history belong to the old text.
  end_editing_();
  history_->clear();
  text_key_ = key;
  refresh_text();
}

void TextSpotProp::assign_text_key(const std::string& key) {
  if (key != text_key_) {
    end_editing_();
    history_->clear();
  }
  text_key_ = key;
  if (!text_key_.empty()) text_spot_->set_text(skin().text(text_key_));
}

void TextSpotProp::refresh_text() {
  if (text_key_.empty()) return;
  Skin& texts = skin();
  if (!texts.text_exists(text_key_)) texts.set_text(text_key_, std::wstring());
  text_spot_->set_text(texts.text(text_key_));
}

void TextSpotProp::set_spot_callback(std::function<void()> on_text_changed) {
  text_spot_->set_on_text_changed(std::move(on_text_changed));
}

// ---- In-place editing -------------------------------------------------------------------

std::wstring TextSpotProp::stored_text_() const { return skin().text(text_key_); }

std::wstring TextSpotProp::clean_text_() const {
  std::wstring text = stored_text_();
  // Only the cursor character itself is taken out: should the text have
  // changed under the cursor, no character of it is lost.
  if (cursor_shown_ && cursor_ >= 0 && static_cast<size_t>(cursor_) < text.size() &&
      text[static_cast<size_t>(cursor_)] == cursor_char)
    text.erase(static_cast<size_t>(cursor_), 1);
  return text;
}

void TextSpotProp::store_(const std::wstring& text) {
  skin().set_text(text_key_, text);
  refresh_text();
}

void TextSpotProp::show_cursor_at_(const std::wstring& clean, int index) {
  const size_t at = clamp_index(index, clean.size());
  // The text goes in as the skin keeps it under the key, so that the cursor
  // stands in the stored text where it is put here: an attribute's text
  // loses what the code page has not, and a surrogate pair becomes one '?'.
  std::wstring text = Skin::text_as_stored(text_key_, clean.substr(0, at));
  const size_t cursor = text.size();
  text += cursor_char;
  text += Skin::text_as_stored(text_key_, clean.substr(at));
  cursor_ = to_index(cursor);
  cursor_shown_ = true;
  claim_key_();
  store_(text);
}

void TextSpotProp::end_editing_() {
  if (cursor_shown_ && !text_key_.empty()) {
    const std::wstring clean = clean_text_();
    cursor_shown_ = false;
    store_(clean);
  }
  cursor_ = -1;
  cursor_shown_ = false;
  release_key_();
}

bool TextSpotProp::may_edit_() const {
  if (text_key_.empty()) return false;
  const auto editor = key_editors().find(text_key_);
  return editor == key_editors().end() || editor->second == this;
}

void TextSpotProp::claim_key_() {
  if (!text_key_.empty()) key_editors()[text_key_] = this;
}

void TextSpotProp::release_key_() {
  auto& editors = key_editors();
  for (auto it = editors.begin(); it != editors.end();) {
    it = it->second == this ? editors.erase(it) : std::next(it);
  }
}

void TextSpotProp::on_select() {
  if (!may_edit_()) return;
  if (cursor_ == -1) cursor_ = to_index(stored_text_().size());
  if (cursor_ < 0 || cursor_shown_) return;
  show_cursor_at_(stored_text_(), cursor_);
}

void TextSpotProp::on_deselect() {
  if (cursor_ < 0) return;
  end_editing_();
}

void TextSpotProp::on_char(char16_t character, bool ctrl) {
  if (cursor_ < 0 || character == 8 || ctrl || !may_edit_()) return;
  // Control characters come from keys handled on their own (Return, Tab,
  // Escape) and are no text.
  if (character < 0x20 || character == 0x7F) return;
  std::wstring text = clean_text_();
  history_->push(text);
  const size_t at = clamp_index(cursor_, text.size());
  text.insert(at, 1, static_cast<wchar_t>(character));
  show_cursor_at_(text, to_index(at + 1));
}

void TextSpotProp::on_key_down(int key, bool ctrl, bool shift) {
  if (!may_edit_()) return;

  if (ctrl && key == kKeyV && cursor_ >= 0) {
    const std::wstring pasted = platform::clipboard_wide_text();
    if (!pasted.empty()) {
      std::wstring text = clean_text_();
      history_->push(text);
      const size_t at = clamp_index(cursor_, text.size());
      text.insert(at, pasted);
      show_cursor_at_(text, to_index(at + pasted.size()));
    }
  }

  if (ctrl && shift && key == kKeyZ && history_->can_redo()) {
    const std::wstring text = history_->redo(clean_text_());
    show_cursor_at_(text, to_index(text.size()));
  }

  // Shift with the arrows moves holders in the overlay.
  if (cursor_ < 0 || shift) return;

  if (ctrl && key == kKeyZ && history_->can_undo()) {
    const std::wstring text = history_->undo(clean_text_());
    show_cursor_at_(text, to_index(text.size()));
  }

  std::wstring text = clean_text_();
  const size_t at = clamp_index(cursor_, text.size());
  switch (static_cast<uint32_t>(key)) {
    case win::VK_BACK:
      if (at > 0) {
        history_->push(text);
        const size_t count = units_before(text, at);
        text.erase(at - count, count);
        show_cursor_at_(text, to_index(at - count));
      }
      break;
    case win::VK_HOME:
      show_cursor_at_(text, 0);
      break;
    case win::VK_END: {
      const int end = to_index(text.size());
      show_cursor_at_(text, end);
      break;
    }
    case win::VK_DELETE:
      if (at < text.size()) {
        history_->push(text);
        text.erase(at, units_at(text, at));
        show_cursor_at_(text, to_index(at));
      }
      break;
    case win::VK_LEFT:
      if (at > 0) {
        const int left = to_index(at - units_before(text, at));
        show_cursor_at_(text, left);
      }
      break;
    case win::VK_RIGHT:
      if (at < text.size()) {
        const int right = to_index(at + units_at(text, at));
        show_cursor_at_(text, right);
      }
      break;
    case win::VK_RETURN:
      history_->push(text);
      text.insert(at, 1, L'\n');
      show_cursor_at_(text, to_index(at + 1));
      break;
    default:
      break;
  }
}

}  // namespace halvo::mobrin
