#pragma once
// A system font by face name and point size.
#include <string>

namespace Kovra {

class KovraAppBase;

class SysFont {
 public:
  SysFont(KovraAppBase* app, const std::string& faceName, int pointSize, int charSet = 0,
          bool bold = false, bool italics = false, bool underline = false);
  virtual ~SysFont();
  SysFont(const SysFont&) = delete;
  SysFont& operator=(const SysFont&) = delete;

  virtual int GetHeight() const { return height; }
  virtual int GetAscent() const { return ascent; }

  KovraAppBase* app;
  std::string faceName;
  int pointSize;
  int charSet;
  bool bold;
  bool italics;
  bool underline;

 protected:
  int height = 0;
  int ascent = 0;
};

}  // namespace Kovra
