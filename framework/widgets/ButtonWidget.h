#pragma once
// Push buttons. A ButtonWidget draws a label in a font, either in a plain
// bevelled look from its colours or from state images (normal, over, down,
// disabled; each an image of its own or a part of the button image), with an
// optional fading "over" image, and reports presses, releases, held ticks
// and mouse movement to its listener under its id. A DialogButton draws its
// look from one component image stretched as a nine-part box.
//
// The listener interface (ButtonListener) lives with the widget manager,
// where the application implements it.
#include <string>

#include "framework/base/Rect.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

namespace Kovra {

class Font;
class Graphics;
class Image;

class ButtonWidget : public Widget {
 public:
  // Colour indexes.
  enum {
    COLOR_LABEL = 0,
    COLOR_LABEL_HILITE = 1,
    COLOR_DARK_OUTLINE = 2,
    COLOR_LIGHT_OUTLINE = 3,
    COLOR_MEDIUM_OUTLINE = 4,
    COLOR_BKG = 5,
    NUM_COLORS
  };

  ButtonWidget(int id, ButtonListener* listener);
  ~ButtonWidget() override;
  ButtonWidget(const ButtonWidget&) = delete;
  ButtonWidget& operator=(const ButtonWidget&) = delete;

  // Draws one state: the image itself when the rectangle is empty, else that
  // part of buttonImage (not of `image`).
  virtual void DrawButtonImage(Graphics* g, Image* image, const Rect& rect, int x, int y);
  // Keeps a duplicate; the caller keeps its font.
  virtual void SetFont(Font* newFont);
  // Held with the mouse over it and enabled: the pressed look.
  virtual bool IsButtonDown();

  void Update() override;
  void Draw(Graphics* g) override;
  void SetDisabled(bool isDisabled) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDown(int x, int y, int button, int clickCount) override;
  void MouseUp(int x, int y, int button, int clickCount) override;

  int id;
  std::wstring label;
  int labelJustify = 0;  // 0 centred, 1 right, anything else left
  Font* font = nullptr;  // owned; made on the first draw of a label when missing
  Image* buttonImage = nullptr;
  Image* overImage = nullptr;
  Image* downImage = nullptr;
  Image* disabledImage = nullptr;
  Rect normalRect;
  Rect overRect;
  Rect downRect;
  Rect disabledRect;
  bool inverted = false;
  bool hideButton = false;
  bool hideFrame = false;
  ButtonListener* listener;
  double overAlpha = 0;
  double fadeOutSpeed = 0;
  double fadeInSpeed = 0;

 protected:
  // A state is present when it has an image or a part of buttonImage.
  bool HasNormalState() const { return buttonImage != nullptr || normalRect.width != 0; }
  bool HasOverState() const { return overImage != nullptr || overRect.width != 0; }
  bool HasDownState() const { return downImage != nullptr || downRect.width != 0; }
  bool HasDisabledState() const { return disabledImage != nullptr || disabledRect.width != 0; }
  // The system font a label is drawn in when the owner gave none.
  void MakeDefaultFont(int pointSize, int charSet);
  // Entering or leaving changes nothing visible for a button that is not
  // held, has no over state and the same label colour either way.
  void MarkDirtyIfHoverShows();

 private:
  void DrawStandard(Graphics* g, bool pressed, int labelX, int labelY);
  void DrawImages(Graphics* g, bool pressed, int labelX, int labelY);
  void DrawLabel(Graphics* g, int x, int y, int colorIndex);
};

class DialogButton : public ButtonWidget {
 public:
  DialogButton(Image* componentImage, int id, ButtonListener* listener);

  void Draw(Graphics* g) override;

  Image* componentImage;
  int pressOffsetX = 1;
  int pressOffsetY = 1;
  int textOffsetX = 0;
  int textOffsetY = 0;
};

}  // namespace Kovra
