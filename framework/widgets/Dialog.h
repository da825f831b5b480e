#pragma once
// The framework's dialog widget as the application keeps it: an id, a modal
// flag, a result (-1 until a button answered) and the two buttons 1000
// (yes/OK) and 1001 (no/cancel) whose presses go to the dialog listener.
#include <string>

#include "framework/widgets/WidgetManager.h"

namespace Kovra {

class Image;

class Dialog : public Widget {
 public:
  enum ButtonMode {
    BUTTONS_NONE = 0,
    BUTTONS_YES_NO = 1,
    BUTTONS_OK_CANCEL = 2,
    BUTTONS_FOOTER = 3
  };
  enum { ID_YES = 1000, ID_NO = 1001, ID_OK = 1000, ID_CANCEL = 1001, ID_FOOTER = 1000 };

  Dialog(Image* componentImage, Image* buttonImage, int id, bool isModal,
         const std::wstring& header, const std::wstring& lines, const std::wstring& footer,
         int buttonMode);
  ~Dialog() override;

  // Height the laid-out dialog wants at the given width.
  virtual int GetPreferredHeight(int forWidth);

  // Called for a press or release of one of the dialog's buttons: records
  // the answer and tells the listener.
  virtual void ButtonPress(int buttonId);
  virtual void ButtonDepress(int buttonId);

  Image* componentImage;
  Image* buttonImage;
  int id;
  bool isModal;
  int result = -1;
  std::wstring header;
  std::wstring lines;
  std::wstring footer;
  int buttonMode;
  DialogListener* listener = nullptr;
};

}  // namespace Kovra
