#pragma once
// What the 3D back-end needs of the program around it, which it may not
// include: the display that owns it (its window, mode and lock) and the
// application (its minimised state and its registry values).
#include <string>

namespace platform {
class Window;
}

namespace Kovra {

class CriticalSection;

// The display the back-end draws for; the display implements it.
class D3DDisplay {
 public:
  virtual platform::Window* GetD3DWindow() const = 0;
  // The size of the frame shown: the back buffer.
  virtual int GetD3DWidth() const = 0;
  virtual int GetD3DHeight() const = 0;
  virtual int GetD3DRefreshRate() const = 0;
  virtual bool IsD3DWindowed() const = 0;
  // The display lock: the set of textured images changes only under it.
  virtual CriticalSection& GetD3DLock() = 0;

 protected:
  ~D3DDisplay() = default;
};

// The application as the back-end sees it; the application implements it.
class D3DHost {
 public:
  // While set, no frame is drawn.
  virtual bool IsAppMinimized() const = 0;
  virtual bool WriteRegistryText(const std::string& valueName, const std::string& text) = 0;
  virtual void EraseRegistryValue(const std::string& valueName) = 0;

 protected:
  ~D3DHost() = default;
};

// The program's host, set while the application lives; null otherwise (the
// back-end then records failures only in its error text).
extern D3DHost* gD3DHost;

}  // namespace Kovra
