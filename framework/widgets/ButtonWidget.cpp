/*
 * Draws push buttons and turns mouse events into calls on a listener. A draw settles the font and
 * the label position first, then takes the bevelled path or the image path; a dialog button with a
 * component image stretches that over its box instead. The mouse handlers, Update and the drawing
 * code share overAlpha, the strength of the over image: entering and leaving may reset it, Update
 * moves it step by step towards 1 or 0, and drawing only reads it. Handlers do not draw; they ask
 * for a redraw through MarkDirty.
 */
#include "framework/widgets/ButtonWidget.h"

#include <algorithm>

#include "framework/fonts/FontHost.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace Kovra {

namespace {

constexpr const char* kDefaultFace = "Arial Unicode MS";

// The over image's tint for an opacity from 0 to 1.
Color FadeColor(double alpha) { return Color(255, 255, 255, static_cast<int>(alpha * 255)); }

}  // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener)
    : id(buttonId), listener(buttonListener) {
  // What lies below shows through the bevel's corners and the images.
  hasAlpha = true;
  // Rows are in the order of the colour indexes, label first and background last, so a new index
  // needs a row in the same place.
  static const int kColors[][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 0},
                                   {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColors(kColors, NUM_COLORS);
}

ButtonWidget::~ButtonWidget() { delete font; }

void ButtonWidget::SetFont(Font* newFont) {
  delete font;
  // Null leaves the button without a font, and the next draw of a label that is not empty makes
  // the default one.
  font = newFont != nullptr ? newFont->Duplicate() : nullptr;
}

bool ButtonWidget::IsButtonDown() { return isDown && isMouseOver && !disabled; }

// An existing font is kept, so the first call that makes one decides the size and character set.
void ButtonWidget::MakeDefaultFont(int pointSize, int charSet) {
  if (font == nullptr && !label.empty())
    font = new SysFont(gFontHost, kDefaultFace, pointSize, charSet);
}

void ButtonWidget::DrawButtonImage(Graphics* g, Image* image, const Rect& rect, int x, int y) {
  // Only the width decides: a rectangle of zero width selects the separate image whatever its
  // height.
  if (rect.width == 0) {
    if (image != nullptr) g->DrawImage(image, x, y);
  } else if (buttonImage != nullptr) {
    g->DrawImage(buttonImage, x, y, rect);
  }
}

// Sets the colour but not the font, which Draw has already selected in g.
void ButtonWidget::DrawLabel(Graphics* g, int x, int y, int colorIndex) {
  if (font == nullptr) return;
  g->SetColor(GetColor(colorIndex));
  g->DrawString(label, x, y);
}

void ButtonWidget::Draw(Graphics* g) {
  if (hideButton) return;
  MakeDefaultFont(10, 0);
  // Inverted swaps the two looks: an inverted button looks pressed at rest and raised while held.
  const bool pressed = IsButtonDown() != inverted;

  int labelX = 0;
  int labelY = 0;
  if (font != nullptr) {
    const int labelWidth = font->StringWidth(label);
    // With width 100 and a label 40 wide, x is 30 centred, 60 right and 0 left.
    if (labelJustify == 0)
      labelX = (width - labelWidth) / 2;
    else if (labelJustify == 1)
      labelX = width - labelWidth;
    const int ascent = font->GetAscent();
    // Height 30 and ascent 12 give (30 + 12 - 2 - 1) / 2 = 19.
    labelY = (height + ascent - ascent / 6 - 1) / 2;
    g->SetFont(font);
  }

  if (buttonImage == nullptr && downImage == nullptr)
    DrawStandard(g, pressed, labelX, labelY);
  else
    DrawImages(g, pressed, labelX, labelY);
}

void ButtonWidget::DrawStandard(Graphics* g, bool pressed, int labelX, int labelY) {
  const int labelColor = isMouseOver ? COLOR_LABEL_HILITE : COLOR_LABEL;
  // Without the frame the background is not filled either, so only the label is drawn.
  if (!hideFrame) {
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(0, 0, width, height);
  }
  if (!pressed) {
    if (!hideFrame) {
      g->SetColor(GetColor(COLOR_LIGHT_OUTLINE));
      // The top and left lines stop one pixel short, leaving the shared corners to the bottom and
      // right lines.
      g->FillRect(0, 0, width - 1, 1);
      g->FillRect(0, 0, 1, height - 1);
      g->SetColor(GetColor(COLOR_DARK_OUTLINE));
      g->FillRect(0, height - 1, width, 1);
      g->FillRect(width - 1, 0, 1, height);
      g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
      g->FillRect(1, height - 2, width - 2, 1);
      g->FillRect(width - 2, 1, 1, height - 2);
    }
    DrawLabel(g, labelX, labelY, labelColor);
  } else {
    if (!hideFrame) {
      // Pressed, the dark and light edges trade places and the medium line moves inside the top
      // and left, so the button looks sunken.
      g->SetColor(GetColor(COLOR_DARK_OUTLINE));
      g->FillRect(0, 0, width - 1, 1);
      g->FillRect(0, 0, 1, height - 1);
      g->SetColor(GetColor(COLOR_LIGHT_OUTLINE));
      g->FillRect(0, height - 1, width, 1);
      g->FillRect(width - 1, 0, 1, height);
      g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
      g->FillRect(1, 1, width - 3, 1);
      g->FillRect(1, 1, 1, height - 3);
    }
    DrawLabel(g, labelX + 1, labelY + 1, labelColor);
  }
}

void ButtonWidget::DrawImages(Graphics* g, bool pressed, int labelX, int labelY) {
  if (!pressed) {
    // The first matching state wins: disabled, then a running fade, then plain hover or held, then
    // normal.
    if (disabled && HasDisabledState()) {
      DrawButtonImage(g, disabledImage, disabledRect, 0, 0);
    } else if (overAlpha > 0 && HasOverState()) {
      // While the over image is partly transparent, the normal image goes beneath it so the two
      // blend.
      if (HasNormalState() && overAlpha < 1) DrawButtonImage(g, buttonImage, normalRect, 0, 0);
      g->SetColorizeImages(true);
      g->SetColor(FadeColor(overAlpha));
      DrawButtonImage(g, overImage, overRect, 0, 0);
      g->SetColorizeImages(false);
    } else if ((isMouseOver || isDown) && HasOverState()) {
      DrawButtonImage(g, overImage, overRect, 0, 0);
    } else if (HasNormalState()) {
      DrawButtonImage(g, buttonImage, normalRect, 0, 0);
    }
    DrawLabel(g, labelX, labelY, isMouseOver ? COLOR_LABEL_HILITE : COLOR_LABEL);
  } else {
    // With no down state, the over or normal image moved by one pixel shows the press.
    if (HasDownState())
      DrawButtonImage(g, downImage, downRect, 0, 0);
    else if (HasOverState())
      DrawButtonImage(g, overImage, overRect, 1, 1);
    else
      DrawButtonImage(g, buttonImage, normalRect, 1, 1);
    DrawLabel(g, labelX + 1, labelY + 1, COLOR_LABEL_HILITE);
  }
}

void ButtonWidget::MarkDirtyIfHoverShows() {
  if (isDown || HasOverState() || !(GetColor(COLOR_LABEL_HILITE) == GetColor(COLOR_LABEL)))
    MarkDirty();
}

void ButtonWidget::MouseDown(int /*x*/, int /*y*/, int /*button*/, int clickCount) {
  if (listener != nullptr) listener->ButtonPressedWithCount(id, clickCount);
  MarkDirty();
}

void ButtonWidget::MouseUp(int /*x*/, int /*y*/, int /*button*/, int /*clickCount*/) {
  // Released away from the button (or while another window is active) is a
  // cancel. A button outside any manager counts as in an active window.
  const bool appActive = manager == nullptr || manager->appHasFocus;
  if (isMouseOver && appActive && listener != nullptr) listener->ButtonReleased(id);
  MarkDirty();
}

void ButtonWidget::MouseMove(int x, int y) {
  if (listener != nullptr) listener->ButtonMouseMoved(id, x, y);
}

void ButtonWidget::MouseEnter() {
  // Without a fade-in, what is left of a fade-out is dropped. At 0.4, say, overAlpha becomes 0 and
  // DrawImages takes its plain hover branch, showing the over image in full at once.
  if (fadeInSpeed == 0 && overAlpha > 0) overAlpha = 0;
  MarkDirtyIfHoverShows();
  if (listener != nullptr) listener->ButtonMouseEntered(id);
}

void ButtonWidget::MouseLeave() {
  // Leaving partway through a fade-in, at 0.4 for example, keeps that value, so a fade-out
  // continues from there without a jump.
  if (fadeOutSpeed == 0 && overAlpha > 0)
    overAlpha = 0;
  else if (fadeOutSpeed > 0 && overAlpha == 0)
    overAlpha = 1;  // the over image fades out from full
  MarkDirtyIfHoverShows();
  if (listener != nullptr) listener->ButtonMouseLeft(id);
}

void ButtonWidget::Update() {
  Widget::Update();
  if (isDown && isMouseOver && listener != nullptr) listener->ButtonHeldTick(id);
  // While the button is held with the mouse outside, neither branch runs and the fade stands still
  // until release.
  if (!isDown && !isMouseOver && overAlpha > 0) {
    // Speeds are amounts per update: at 0.3 a full fade-out goes 1, 0.7, 0.4, 0.1, and is then
    // clamped to 0.
    overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
    MarkDirty();
  } else if (isMouseOver && fadeInSpeed > 0 && overAlpha < 1) {
    overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
    MarkDirty();
  }
}

void ButtonWidget::SetDisabled(bool isDisabled) {
  Widget::SetDisabled(isDisabled);
  if (HasDisabledState()) MarkDirty();
}

DialogButton::DialogButton(Image* image, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), componentImage(image) {
  handCursor = true;
  // Replaces the colours set by the base constructor, which has already run; both label colours
  // are white here.
  static const int kColors[][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                   {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColors(kColors, NUM_COLORS);
}

void DialogButton::Draw(Graphics* g) {
  if (hideButton) return;
  // Made here first, so that the plain look without a component image also
  // draws in the dialog button's own default font.
  MakeDefaultFont(12, 1);
  if (componentImage == nullptr) {
    ButtonWidget::Draw(g);
    return;
  }
  const bool down = IsButtonDown();
  const Rect box(0, 0, width, height);

  // Without a normal rectangle the whole component image serves every state, and the shift made
  // before drawing moves box and label together.
  if (normalRect.width == 0) {
    if (down) g->Translate(pressOffsetX, pressOffsetY);
    g->DrawImageBox(box, componentImage);
  } else {
    if (disabled && disabledRect.width > 0 && disabledRect.height > 0) {
      g->DrawImageBox(disabledRect, box, componentImage);
    } else if (down) {
      // The down and over rectangles are used without a width check, so they must be set along
      // with the normal one.
      g->DrawImageBox(downRect, box, componentImage);
    } else if (overAlpha > 0) {
      if (overAlpha < 1) g->DrawImageBox(normalRect, box, componentImage);
      g->SetColorizeImages(true);
      g->SetColor(FadeColor(overAlpha));
      g->DrawImageBox(overRect, box, componentImage);
      g->SetColorizeImages(false);
    } else if (isMouseOver) {
      g->DrawImageBox(overRect, box, componentImage);
    } else {
      g->DrawImageBox(normalRect, box, componentImage);
    }
    // Here the pressed shift moves only the label.
    if (down) g->Translate(pressOffsetX, pressOffsetY);
  }

  if (font != nullptr) {
    g->SetFont(font);
    g->SetColor(GetColor(isMouseOver ? COLOR_LABEL_HILITE : COLOR_LABEL));
    const int ascent = font->GetAscent();
    // The label is centred whatever labelJustify says; the text offsets then move it.
    const int labelX = (width - font->StringWidth(label)) / 2 + textOffsetX;
    const int labelY =
        (height + ascent - font->GetAscentPadding() - ascent / 6 - 1) / 2 + textOffsetY;
    g->DrawString(label, labelX, labelY);
  }

  // Each path above shifts once when down, so this single step back returns g to its earlier
  // origin.
  if (down) g->Translate(-pressOffsetX, -pressOffsetY);
}

}  // namespace Kovra
