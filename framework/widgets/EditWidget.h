#pragma once
// The framework's single-line text field: wide text with a cursor and a
// selection, horizontal scrolling, a blinking cursor, a one-step undo, the
// clipboard, an optional password character, a character limit and pixel
// limits, word-wise cursor movement, and a listener that may veto keys,
// characters and whole changes.
#include <memory>
#include <string>
#include <vector>

#include "framework/widgets/Widget.h"

namespace Kovra {

class Font;
class Graphics;

class EditListener {
 public:
  // Enter was pressed.
  virtual void TextEntered(int /*id*/, const std::wstring& /*text*/) {}
  // May this key code be processed.
  virtual bool AllowKey(int /*id*/, int /*keyCode*/) { return true; }
  // May this character be inserted, typed or pasted.
  virtual bool AllowChar(int /*id*/, wchar_t /*character*/) { return true; }
  // Accepts the result of an edit; false restores the text, cursor and
  // selection from before the key.
  virtual bool TextChanged(int /*id*/, const std::wstring& /*newText*/) { return true; }

 protected:
  ~EditListener() = default;
};

class EditWidget : public Widget {
 public:
  // Colour indexes.
  enum {
    COLOR_BKG = 0,
    COLOR_OUTLINE = 1,
    COLOR_TEXT = 2,
    COLOR_HILITE = 3,
    COLOR_HILITE_TEXT = 4,
    NUM_COLORS
  };

  // The face of the font made on the first draw when none was set.
  static constexpr const char* kDefaultFace = "Arial Unicode MS";
  static constexpr int kDefaultPointSize = 10;

  EditWidget(int id, EditListener* listener);
  ~EditWidget() override;

  virtual void ProcessKey(int keyCode, wchar_t character);
  virtual void SelectWordAtCursor();
  // Keeps duplicates of the fonts; the width-check list is replaced.
  virtual void SetFont(Font* font, Font* widthCheckFont = nullptr);
  // Selects the whole new text, so that typing replaces it. The listener is
  // not asked.
  virtual void SetText(const std::wstring& newText, bool showStart = true);
  virtual bool IsWordCharacter(wchar_t c);
  virtual int GetCharIndexAt(int x, int y);
  virtual void ScrollToCursor(bool bigSteps);

  // A limit of 0 or less stands for maxPixels.
  void AddWidthCheckFont(Font* font, int maxPixelWidth = -1);
  void ClearWidthCheckFonts();
  // The text as shown: passwordChar repeated when it is set.
  const std::wstring& GetDisplayString();

  void MarkDirty() override;
  using Widget::MarkDirty;
  void Update() override;
  void Draw(Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Widget::Resize;
  bool WantsFocus() override;
  void GotFocus() override;
  void LostFocus() override;
  void KeyChar(wchar_t character) override;
  void KeyDown(int keyCode) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(int x, int y, int button, int clickCount) override;
  using Widget::MouseDown;
  void MouseUp(int x, int y, int button, int clickCount) override;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;

  struct WidthCheck {
    std::unique_ptr<Font> font;
    int maxPixels;
  };

  int id;
  std::wstring text;
  std::wstring passwordText;
  std::unique_ptr<Font> font;
  std::vector<WidthCheck> widthChecks;
  EditListener* listener;
  bool showingCursor = false;
  bool alwaysShowSelection = false;
  bool hadDoubleClick = false;
  int cursorPos = 0;
  int selectionAnchor = -1;
  int blinkCounter = 0;
  int blinkDelay = 40;
  int firstVisibleChar = 0;
  int maxChars = -1;
  int maxPixels = -1;
  wchar_t passwordChar = 0;
  std::wstring undoText;
  int undoCursorPos = 0;
  int undoSelectionAnchor = 0;
  int lastEditPos = 0;

 private:
  bool HasSelection() const;
  bool KeyHeld(int keyCode) const;
  Font* EnsureFont();
  // The owner may set text and positions directly: positions past the end
  // of the text are pulled back before they index it.
  void ClampPositions();
  void ReplaceSelection(const std::wstring& with);
  void EnforceMaxPixels();
  void CopySelection();
  // False when the clipboard held nothing.
  bool Paste();
  // The application's clipboard and cursor, through the widget host; with
  // no host the platform's clipboard serves directly.
  void SetClipboardText(const std::wstring& clip);
  std::wstring ClipboardText();
  void SetCursor(int kind);
};

}  // namespace Kovra
