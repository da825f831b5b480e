#pragma once
// An X server of a test's own (Xvfb, on a display it picks itself, so that
// runs side by side and other servers never collide) and the test's
// connection to it: the screen read back through XGetImage, the pointer
// moved and clicked through XTest as a person moves and clicks it. Xlib's
// names stay in XvfbScreen.cpp (its macros clash with ours); a program that
// uses this compiles that file and links X11 and Xtst.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess;

class XvfbScreen {
 public:
  // The Xvfb on PATH; "" when there is none (tests then skip).
  static std::string FindServer();

  XvfbScreen();
  // The connection closed, then the server ended politely (so that it
  // takes its socket and lock file away), or killed after 10 seconds.
  ~XvfbScreen();
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  // Starts `server` with one screen of the size and 24-bit colour, its
  // messages going to `log`, and connects: "" once it takes the connection
  // with XTest, else what went wrong.
  std::string Start(const std::string& server, int width, int height, const std::string& log);
  // ":<number>", for the DISPLAY of the programs shown there.
  const std::string& display_name() const { return name_; }

  // The whole screen, 0x00RRGGBB, rows top down (without the pointer).
  std::vector<uint32_t> Grab();
  void MoveTo(int x, int y);
  // The pointer moved to (x, y) and the left button pressed and released.
  void Click(int x, int y);

 private:
  struct Connection;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<Connection> connection_;
  std::string name_;
  int width_ = 0, height_ = 0;
};

}  // namespace test_support
