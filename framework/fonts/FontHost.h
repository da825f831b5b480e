#pragma once
// What fonts need of the program that holds them: shared images loaded by
// name and a place to show descriptor errors. The
// application implements it, so fonts never see the application's header.
#include <string>

#include "framework/graphics/SharedImage.h"

namespace Kovra {

class FontHost {
 public:
  // A handle on the shared image of that name and variant; *isNew tells
  // whether this call made (and loaded) it. The handle yields no image when
  // the file cannot be loaded.
  virtual SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                           bool* isNew = nullptr) = 0;
  // A modal error box.
  virtual void ShowFatalErrorA(const std::string& text) = 0;

 protected:
  ~FontHost() = default;
};

// The program's font host, set while the application lives.
extern FontHost* gFontHost;

}  // namespace Kovra
