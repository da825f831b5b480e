#include "framework/widgets/Dialog.h"

namespace Kovra {

Dialog::Dialog(Image* component, Image* button, int dialogId, bool modal,
               const std::wstring& headerText, const std::wstring& lineText,
               const std::wstring& footerText, int mode)
    : componentImage(component),
      buttonImage(button),
      id(dialogId),
      isModal(modal),
      header(headerText),
      lines(lineText),
      footer(footerText),
      buttonMode(mode) {}

Dialog::~Dialog() = default;

// The layout of a dialog's text and buttons comes with the widget layer's
// fonts; until then a dialog asks for no height of its own.
int Dialog::GetPreferredHeight(int /*forWidth*/) { return 0; }

void Dialog::ButtonPress(int buttonId) {
  if (listener) listener->OnDialogButtonPress(id, buttonId);
}

void Dialog::ButtonDepress(int buttonId) {
  if (buttonId == ID_YES || buttonId == ID_NO) result = buttonId;
  if (listener) listener->OnDialogButtonDepress(id, buttonId);
}

}  // namespace Kovra
