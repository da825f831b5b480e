#pragma once
// A localised text whose place, size and style designers tune: a text spot
// whose rectangle is bound to layout properties through a spot holder, whose
// font, colour and alignments are layout properties too, and whose text is
// the skin's text for a key.
//
// With the visual-holders overlay on and "debug/@can_edit_text" set, the
// text can be edited in place: selecting the spot's holder in the overlay
// puts a visible cursor ("_") into the stored skin text, and typing, the
// cursor keys, paste, undo and redo change that text directly. Deselecting,
// changing the key or destroying the bundle always leaves the stored text
// without the cursor. Main thread only.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/properties/PropertyValueSelecter.h"

namespace Kovra {
class Font;
class ImageFont;
}  // namespace Kovra

namespace halvo::mobrin {

class Control;
class MobrinPropertyHolder;
class PropertySpotHolder;
class TextSpot;
class TextSpotPropEventListener;

class TextSpotProp {
 public:
  // Finds a font by the name stored in the "font" property.
  class FontLoader {
   public:
    virtual ~FontLoader();
    // Null when there is no such font. A font returned stays valid while
    // the loader lives.
    virtual Kovra::Font* load(const std::string& name) = 0;
  };
  using FontLoaderPtr = std::shared_ptr<FontLoader>;

  // The texts before edits, for undo and redo (front = newest).
  class UndoRedo {
   public:
    // The text as it was before an edit; redo is no longer possible.
    void push(const std::wstring& text);
    // The newest text before an edit; `present` (the text now) becomes what
    // redo brings back. Empty when there is nothing to undo.
    const std::wstring& undo(const std::wstring& present);
    // The newest undone text; `present` becomes what undo brings back.
    // Empty when there is nothing to redo.
    const std::wstring& redo(const std::wstring& present);
    bool can_undo() const { return !undo_list_.empty(); }
    bool can_redo() const { return !redo_list_.empty(); }
    void clear();
    // The last text handed out.
    const std::wstring& current() const { return current_; }

   private:
    std::list<std::wstring> undo_list_;
    std::list<std::wstring> redo_list_;
    std::wstring current_;
  };

  // The owner control (not owned; may be null) places the spot on screen.
  // Reads the style and the text at once.
  TextSpotProp(Control* owner, const std::string& path, FontLoaderPtr font_loader,
               const std::string& text_key, const std::string& rect_manager_id,
               const std::string& style_manager_id);
  // With a UniversalFontLoader of its own.
  TextSpotProp(Control* owner, const std::string& path, const std::string& text_key,
               const std::string& rect_manager_id, const std::string& style_manager_id);
  // Takes the cursor out of the stored text first.
  ~TextSpotProp();
  TextSpotProp(const TextSpotProp&) = delete;
  TextSpotProp& operator=(const TextSpotProp&) = delete;

  // Nothing for the present key. Otherwise editing ends (the cursor leaves
  // the old text, the history is dropped), then the key is stored and the
  // text refreshed.
  void set_text_key(const std::string& key);
  // Stores the key and, when not empty, shows the skin's text for it as it
  // is (a missing entry is not made). Editing ends as in set_text_key.
  void assign_text_key(const std::string& key);
  // Nothing for an empty key. A key the skin has no text for gets an empty
  // entry; then the spot shows the skin's text.
  void refresh_text();
  // Called by the spot whenever its text changes.
  void set_spot_callback(std::function<void()> on_text_changed);

  const std::shared_ptr<TextSpot>& text_spot() const { return text_spot_; }
  PropertySpotHolder& rectangle_holder() const { return *rectangle_holder_; }
  MobrinPropertyHolder& style_holder() const { return *style_holder_; }
  const std::string& text_key() const { return text_key_; }
  // The cursor's index in the stored text; -1 when not editing.
  int cursor() const { return cursor_; }
  void set_cursor(int cursor) { cursor_ = cursor; }
  // Whether the stored text holds the cursor character at the cursor.
  bool cursor_shown() const { return cursor_shown_; }
  void set_cursor_shown(bool shown) { cursor_shown_ = shown; }
  const std::shared_ptr<UndoRedo>& history() const { return history_; }

  // The selecter of font names offered for every bundle's "font" (empty
  // until set).
  static void set_font_selecter(std::shared_ptr<properties::PropertyValueSelecter> selecter);
  static std::shared_ptr<properties::PropertyValueSelecter> font_selecter();

  // ---- In-place editing (the overlay's listener calls these) --------------
  void on_select();
  void on_deselect();
  // Ctrl: whether Ctrl is held.
  void on_char(char16_t character, bool ctrl);
  // Virtual-key codes.
  void on_key_down(int key, bool ctrl, bool shift);

  // The cursor character.
  static constexpr wchar_t cursor_char = L'_';

 private:
  // The style properties, the overlay's listener, the selecters and the
  // text.
  void load_style_(const std::string& path);
  // The skin's text for the key (the key itself when it has none).
  std::wstring stored_text_() const;
  // The stored text without the cursor character (when it is shown there).
  std::wstring clean_text_() const;
  // Skin::set_text and refresh_text.
  void store_(const std::wstring& text);
  // The cursor at `index` (held within the text) shown in `clean`, stored;
  // the cursor is then its index in the text as stored.
  void show_cursor_at_(const std::wstring& clean, int index);
  // The clean text stored; cursor -1, not shown; the key free for other
  // bundles again.
  void end_editing_();
  // Whether this bundle may edit its key now: it has one and no other
  // bundle is editing the same text.
  bool may_edit_() const;
  void claim_key_();
  void release_key_();

  std::shared_ptr<TextSpot> text_spot_;
  FontLoaderPtr font_loader_;
  std::unique_ptr<PropertySpotHolder> rectangle_holder_;
  std::unique_ptr<MobrinPropertyHolder> style_holder_;
  std::string text_key_;
  int cursor_ = -1;
  bool cursor_shown_ = false;
  std::shared_ptr<UndoRedo> history_;
  // The overlay owns it; it is cut off from this bundle when the bundle goes.
  std::shared_ptr<TextSpotPropEventListener> listener_;
};

// Fonts of the skin by resource id, else image fonts loaded from the name
// as a file path. Every file font it loaded is kept while the loader lives,
// so spots sharing the loader never draw with a freed font.
class UniversalFontLoader : public TextSpotProp::FontLoader {
 public:
  Kovra::Font* load(const std::string& name) override;

 private:
  std::map<std::string, std::shared_ptr<Kovra::ImageFont>> loaded_;
};

// The overlay's listener of one bundle's rectangle holder: hands the keys,
// characters and selection changes on with the Ctrl and Shift state.
class TextSpotPropEventListener : public MobrinVisualHoldersEventListener {
 public:
  explicit TextSpotPropEventListener(TextSpotProp* prop) : prop_(prop) {}

  void on_key_down(RectanglePropertyHolderBase* holder, int key) override;
  void on_char(RectanglePropertyHolderBase* holder, char16_t character) override;
  void on_select(RectanglePropertyHolderBase* holder) override;
  void on_deselect(RectanglePropertyHolderBase* holder) override;

  // After this the listener does nothing (its bundle is gone).
  void detach() { prop_ = nullptr; }
  TextSpotProp* prop() const { return prop_; }

 private:
  TextSpotProp* prop_;
};

// "left", "center", "right".
class RectHorAligmentPropertyValueSelecter : public properties::StringListPropertyValueSelecter {
 public:
  int count() override { return 3; }
  // Null outside 0..2.
  const char* item(int index) override;
};

// "top", "center", "bottom".
class RectVerAligmentPropertyValueSelecter : public properties::StringListPropertyValueSelecter {
 public:
  int count() override { return 3; }
  // Null outside 0..2.
  const char* item(int index) override;
};

}  // namespace halvo::mobrin
