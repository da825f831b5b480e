#include "framework/widgets/Dialog.h"

#include "framework/base/Color.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"

namespace Kovra {
namespace {

// The default box: its outline and fill start this far inside the dialog,
// and the shadow lies along the right and bottom edges in that margin.
constexpr int kBoxMargin = 12;
// Gap above the footer line and above the button row.
constexpr int kSectionGap = 8;
// The button row's own margin above the buttons.
constexpr int kButtonRowTop = 8;
// How far the dialog may be dragged past each edge of the manager.
constexpr int kDragOvershoot = 8;
// Default height of a button without a component image.
constexpr int kDefaultButtonHeight = 24;
// Word wrapping leaves two pixels free on each side of the lines.
constexpr int kLinesPadding = 2;

const wchar_t* const kYesLabel = L"YES";
const wchar_t* const kNoLabel = L"NO";
const wchar_t* const kOkLabel = L"OK";
const wchar_t* const kCancelLabel = L"CANCEL";

// Cursor kinds of the application.
constexpr int kCursorArrow = 0;
constexpr int kCursorDragging = 2;

constexpr const char* kDefaultFace = "Arial Unicode MS";
constexpr int kHeaderPoints = 14;
constexpr int kLinesPoints = 12;

int Clamp(int value, int low, int high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

}  // namespace

Dialog::Dialog(Image* component, Image* buttonComponent, int dialogId, bool modal,
               const std::wstring& headerText, const std::wstring& lineText,
               const std::wstring& footerText, int mode)
    : componentImage(component),
      header(headerText),
      footer(footerText),
      lines(lineText),
      buttonMode(mode),
      buttonHeight(buttonComponent != nullptr ? buttonComponent->GetHeight()
                                              : kDefaultButtonHeight),
      id(dialogId),
      isModal(modal) {
  // The application is the listener of its dialogs.
  dialogListener = dynamic_cast<DialogListener*>(gWidgetHost);
  hasTransparencies = true;
  hasAlpha = true;
  priority = 1;

  if (mode == BUTTONS_YES_NO || mode == BUTTONS_OK_CANCEL || mode == BUTTONS_FOOTER) {
    yesButton = new DialogButton(buttonComponent, ID_YES, this);
    noButton = mode == BUTTONS_FOOTER ? nullptr : new DialogButton(buttonComponent, ID_NO, this);
  }
  if (mode == BUTTONS_YES_NO) {
    yesButton->label = kYesLabel;
    noButton->label = kNoLabel;
  } else if (mode == BUTTONS_OK_CANCEL) {
    yesButton->label = kOkLabel;
    noButton->label = kCancelLabel;
  } else if (mode == BUTTONS_FOOTER) {
    yesButton->label = footer;
  }

  // Standard-look buttons have a light face: their labels are black.
  const int label = buttonComponent != nullptr ? 255 : 0;
  const int table[NUM_COLORS][3] = {
      {255, 255, 255},       {255, 255, 0}, {255, 255, 255}, {label, label, label},
      {label, label, label}, {80, 80, 80},  {255, 255, 255},
  };
  SetColors(table, NUM_COLORS);
}

Dialog::~Dialog() {
  // A kill inside the loop of a running WaitForResult deletes the dialog
  // once the pass that killed it ends.
  life->alive = false;
  life->finalResult = result;
  delete yesButton;
  delete noButton;
  delete headerFont;
  delete linesFont;
}

void Dialog::SetButtonFont(Font* font) {
  if (yesButton != nullptr) yesButton->SetFont(font);
  if (noButton != nullptr) noButton->SetFont(font);
}

void Dialog::SetHeaderFont(Font* font) {
  delete headerFont;
  headerFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::SetLinesFont(Font* font) {
  delete linesFont;
  linesFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::EnsureFonts() {
  if (headerFont == nullptr) headerFont = new SysFont(gFontHost, kDefaultFace, kHeaderPoints, 0);
  if (linesFont == nullptr) linesFont = new SysFont(gFontHost, kDefaultFace, kLinesPoints, 0);
}

int Dialog::HorizontalInsets() const {
  return boxInsets.left + boxInsets.right + contentInsets.left + contentInsets.right;
}

int Dialog::GetPreferredHeight(int forWidth) {
  EnsureFonts();
  int h = boxInsets.top + boxInsets.bottom + contentInsets.top + contentInsets.bottom;
  bool above = false;  // something is laid out above the next part
  if (!header.empty()) {
    h += headerFont->GetHeight() - headerFont->GetAscentPadding();
    above = true;
  }
  if (!lines.empty()) {
    if (above) h += spaceAfterHeader;
    Graphics scratch;
    scratch.SetFont(linesFont);
    h += GetWordWrappedHeight(&scratch, forWidth - HorizontalInsets() - 2 * kLinesPadding, lines,
                              linesFont->GetLineSpacing() + lineSpacingOffset);
    above = true;
  }
  if (!footer.empty() && buttonMode != BUTTONS_FOOTER) {
    if (above) h += kSectionGap;
    h += headerFont->GetLineSpacing();
    above = true;
  }
  if (yesButton != nullptr) {
    if (above) h += kSectionGap;
    h += kButtonRowTop + buttonHeight;
  }
  return h;
}

bool Dialog::IsModal() { return isModal; }

int Dialog::WaitForResult(bool remove) {
  const std::shared_ptr<const Life> living = life;
  WidgetHost* host = gWidgetHost;
  if (host != nullptr) {
    while (host->PumpMessagesOnce(nullptr) && living->alive && manager != nullptr &&
           result == kNoResult) {
    }
  }
  if (!living->alive) return living->finalResult;
  const int answer = result;
  // The kill may delete the dialog: nothing of it is read afterwards.
  if (remove && host != nullptr) host->KillDialog(id);
  return answer;
}

void Dialog::AddedToManager(WidgetManager* widgetManager) {
  Widget::AddedToManager(widgetManager);
  if (widgetManager == nullptr) return;
  if (yesButton != nullptr) widgetManager->AddWidget(yesButton);
  if (noButton != nullptr) widgetManager->AddWidget(noButton);
}

void Dialog::RemovedFromManager(WidgetManager* widgetManager) {
  Widget::RemovedFromManager(widgetManager);
  if (widgetManager == nullptr) return;
  if (yesButton != nullptr) widgetManager->RemoveWidget(yesButton);
  if (noButton != nullptr) widgetManager->RemoveWidget(noButton);
}

void Dialog::Update() { Widget::Update(); }

void Dialog::Draw(Graphics* g) {
  EnsureFonts();

  if (componentImage != nullptr) {
    g->DrawImageBox(Rect(boxInsets.left, boxInsets.top, width - boxInsets.left - boxInsets.right,
                         height - boxInsets.top - boxInsets.bottom),
                    componentImage);
  } else {
    // DrawRect covers one pixel more than it is given.
    g->SetColor(GetColor(COLOR_OUTLINE));
    g->DrawRect(kBoxMargin, kBoxMargin, width - 2 * kBoxMargin - 1, height - 2 * kBoxMargin - 1);
    g->SetColor(GetColor(COLOR_BKG));
    g->FillRect(kBoxMargin + 1, kBoxMargin + 1, width - 2 * kBoxMargin - 2,
                height - 2 * kBoxMargin - 2);
    g->SetColor(Color(0, 0, 0, 128));
    g->FillRect(width - kBoxMargin, 2 * kBoxMargin, kBoxMargin, height - 3 * kBoxMargin);
    g->FillRect(2 * kBoxMargin, height - kBoxMargin, width - 2 * kBoxMargin, kBoxMargin);
  }

  int y = contentInsets.top + boxInsets.top;
  if (!header.empty()) {
    y += headerFont->GetAscent() - headerFont->GetAscentPadding();
    g->SetFont(headerFont);
    g->SetColor(GetColor(COLOR_HEADER));
    DrawCenteredLine(g, y, header);
    y += headerFont->GetHeight() - headerFont->GetAscent() + spaceAfterHeader;
  }

  g->SetFont(linesFont);
  g->SetColor(GetColor(COLOR_LINES));
  const int linesHeight =
      WriteWordWrapped(g,
                       Rect(boxInsets.left + kLinesPadding + contentInsets.left, y,
                            width - HorizontalInsets() - 2 * kLinesPadding, 0),
                       lines, linesFont->GetLineSpacing() + lineSpacingOffset, linesJustify);

  if (!footer.empty() && buttonMode != BUTTONS_FOOTER) {
    y += linesHeight + kSectionGap + headerFont->GetLineSpacing();
    g->SetFont(headerFont);
    g->SetColor(GetColor(COLOR_FOOTER));
    DrawCenteredLine(g, y, footer);
  }
}

void Dialog::ZOrderChanged() {
  if (manager == nullptr) return;
  if (yesButton != nullptr) manager->PutInFront(yesButton, this);
  if (noButton != nullptr) manager->PutInFront(noButton, this);
}

void Dialog::SetColor(int index, const Color& color) {
  Widget::SetColor(index, color);
  const int buttonIndex = index == COLOR_BUTTON_TEXT          ? ButtonWidget::COLOR_LABEL
                          : index == COLOR_BUTTON_TEXT_HILITE ? ButtonWidget::COLOR_LABEL_HILITE
                                                              : -1;
  if (buttonIndex < 0) return;
  if (yesButton != nullptr) yesButton->SetColor(buttonIndex, color);
  if (noButton != nullptr) noButton->SetColor(buttonIndex, color);
}

void Dialog::Resize(int left, int top, int w, int h) {
  Widget::Resize(left, top, w, h);
  // The buttons are the manager's children: placed in its coordinates,
  // along the bottom edge inside both insets.
  const int rowTop = top + h - contentInsets.bottom - boxInsets.bottom - buttonHeight;
  const int innerLeft = left + boxInsets.left + contentInsets.left;
  if (yesButton != nullptr && noButton != nullptr) {
    const int bw = (w - HorizontalInsets() - 2 * buttonSideMargin - buttonSpacing) / 2;
    const int firstX = innerLeft + buttonSideMargin;
    yesButton->Resize(firstX, rowTop, bw, buttonHeight);
    noButton->Resize(firstX + bw + buttonSpacing, rowTop, bw, buttonHeight);
  } else if (yesButton != nullptr) {
    yesButton->Resize(innerLeft, rowTop, w - HorizontalInsets(), buttonHeight);
  }
}

void Dialog::MouseDown(int px, int py, int /*button*/, int clickCount) {
  if (clickCount != 1) return;
  if (gWidgetHost != nullptr) gWidgetHost->SetCursorKind(kCursorDragging);
  dragging = true;
  dragX = px;
  dragY = py;
}

void Dialog::MouseDrag(int px, int py) {
  if (!dragging || manager == nullptr) return;
  // At most kDragOvershoot pixels of the dialog leave each edge of the
  // manager; the grab point follows when the dialog stops at an edge.
  const int nx = Clamp(x + px - dragX, -kDragOvershoot, manager->width - width + kDragOvershoot);
  const int ny = Clamp(y + py - dragY, -kDragOvershoot, manager->height - height + kDragOvershoot);
  dragX = Clamp(x + px - nx, kDragOvershoot, width - kDragOvershoot - 1);
  dragY = Clamp(y + py - ny, kDragOvershoot, height - kDragOvershoot - 1);
  Move(nx, ny);
}

void Dialog::MouseUp(int /*px*/, int /*py*/, int /*button*/, int /*clickCount*/) {
  if (!dragging) return;
  if (gWidgetHost != nullptr) gWidgetHost->SetCursorKind(kCursorArrow);
  dragging = false;
}

void Dialog::ButtonPress(int buttonId) {
  if (buttonId != ID_YES && buttonId != ID_NO) return;
  if (dialogListener != nullptr) dialogListener->OnDialogButtonPress(id, buttonId);
}

void Dialog::ButtonRelease(int buttonId) {
  if (buttonId != ID_YES && buttonId != ID_NO) return;
  result = buttonId;
  if (dialogListener != nullptr) dialogListener->OnDialogButtonDepress(id, buttonId);
}

}  // namespace Kovra
