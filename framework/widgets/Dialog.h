#pragma once
// The framework's message box: a box with a centred header line, word-wrapped
// body lines, an optional centred footer line and up to two buttons (YES / NO,
// OK / CANCEL, or one button labelled with the footer). The user drags it
// with the mouse. Its buttons are reported to the dialog listener (the
// application) with the dialog's id; the released one becomes the result,
// which WaitForResult waits for by running the application's loop.
//
// The buttons are not children of the dialog: they are top-level widgets of
// the manager placed just in front of it, moved and laid out with it.
#include <climits>
#include <memory>
#include <string>

#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace Kovra {

class Font;
class Graphics;
class Image;

class Dialog : public Widget, public ButtonListener {
 public:
  enum ButtonMode {
    BUTTONS_NONE = 0,
    BUTTONS_YES_NO = 1,
    BUTTONS_OK_CANCEL = 2,
    BUTTONS_FOOTER = 3
  };
  enum { ID_YES = 1000, ID_NO = 1001, ID_OK = 1000, ID_CANCEL = 1001, ID_FOOTER = 1000 };
  // Colour indexes.
  enum {
    COLOR_HEADER = 0,
    COLOR_LINES = 1,
    COLOR_FOOTER = 2,
    COLOR_BUTTON_TEXT = 3,
    COLOR_BUTTON_TEXT_HILITE = 4,
    COLOR_BKG = 5,
    COLOR_OUTLINE = 6,
    NUM_COLORS
  };
  // `result` until a button has been released.
  static constexpr int kNoResult = INT_MAX;

  // The listener is the application's when there is one; both images may be
  // null (the default box; buttons in the standard look, 24 pixels high).
  Dialog(Image* componentImage, Image* buttonComponentImage, int id, bool isModal,
         const std::wstring& header, const std::wstring& lines, const std::wstring& footer,
         int buttonMode);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // ---- Virtual operations added to the widget's, in slot order. -----------
  // SetFont on each button that exists.
  virtual void SetButtonFont(Font* font);
  // Keep a duplicate; the caller keeps its font.
  virtual void SetHeaderFont(Font* font);
  virtual void SetLinesFont(Font* font);
  // The height the laid-out dialog wants at that width.
  virtual int GetPreferredHeight(int forWidth);
  virtual bool IsModal();
  // Runs the application's loop until a button is released, the dialog
  // leaves the manager or the application stops; kills the dialog by its
  // id when `remove` is set. Returns `result` (kNoResult without an answer).
  virtual int WaitForResult(bool remove);

  void AddedToManager(WidgetManager* widgetManager) override;
  void RemovedFromManager(WidgetManager* widgetManager) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void ZOrderChanged() override;
  void SetColor(int index, const Color& color) override;
  using Widget::Resize;
  void Resize(int left, int top, int w, int h) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int px, int py, int button, int clickCount) override;
  void MouseDrag(int px, int py) override;
  void MouseUp(int px, int py, int button, int clickCount) override;

  // ---- As the listener of its buttons. ------------------------------------
  // 1000 and 1001 go to the dialog listener; other ids are ignored.
  virtual void ButtonPress(int buttonId);
  // 1000 and 1001 become the result, then go to the dialog listener.
  virtual void ButtonRelease(int buttonId);
  void ButtonPressed(int buttonId) override { ButtonPress(buttonId); }
  void ButtonReleased(int buttonId) override { ButtonRelease(buttonId); }

  // Makes the missing fonts: the header (and footer) at 14 points, the lines
  // at 12, in the system's "Arial Unicode MS".
  void EnsureFonts();

  // ---- Fields. ------------------------------------------------------------
  DialogListener* dialogListener = nullptr;
  Image* componentImage;              // a nine-part box; null draws the default box
  DialogButton* yesButton = nullptr;  // owned; the first button (1000)
  DialogButton* noButton = nullptr;   // owned; the second button (1001)
  std::wstring header;
  std::wstring footer;
  std::wstring lines;
  int buttonMode;
  Font* headerFont = nullptr;  // owned; also draws the footer
  Font* linesFont = nullptr;   // owned
  int linesJustify = 0;
  int lineSpacingOffset = 0;  // added to the lines font's line spacing
  int buttonHeight;
  Insets boxInsets;                      // the box is drawn inside them
  Insets contentInsets{24, 24, 24, 24};  // between the box and the text and buttons
  int spaceAfterHeader = 10;
  bool dragging = false;
  int dragX = 0;  // grab point inside the dialog
  int dragY = 0;
  int id;
  bool isModal;
  int result = kNoResult;    // id of the released button
  int buttonSpacing = 8;     // gap between two buttons
  int buttonSideMargin = 0;  // left of the first and right of the second button

 private:
  // Outlives the dialog for a WaitForResult running when it is deleted.
  struct Life {
    bool alive = true;
    int finalResult = kNoResult;
  };

  // Left plus right of both insets.
  int HorizontalInsets() const;

  std::shared_ptr<Life> life = std::make_shared<Life>();
};

}  // namespace Kovra
