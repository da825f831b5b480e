/*
 * Runs a private X server as a child process and drives it over one Xlib connection. Start must
 * return "" before Grab, MoveTo or Click is called, because they use the display and size it
 * stores without checking them. Input is sent through XTest and followed by XSync, so a later Grab
 * comes after the server has handled it.
 */
#include "support/x11/XvfbScreen.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/ChildProcess.h"

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the names
// of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace test_support {

// Null until Start connects, which is how the destructor knows whether there is anything to close.
struct XvfbScreen::Connection {
  Display* display = nullptr;
};

std::string XvfbScreen::FindServer() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty element in PATH means the current folder. An unset PATH has no elements, so the
    // result is "".
    const std::string candidate = (folder.empty() ? "." : folder) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

XvfbScreen::XvfbScreen() : connection_(std::make_unique<Connection>()) {}

XvfbScreen::~XvfbScreen() {
  // The connection goes first: Xlib's default handler ends the whole program when it finds the
  // server gone.
  if (connection_->display != nullptr) XCloseDisplay(connection_->display);
  if (server_ && server_->Signal(SIGTERM)) server_->WaitAtMost(std::chrono::seconds(10));
}

// The paths reach the shell as $0, $1 and $2, not as script text, so spaces or quotes in them do
// no harm. `exec` puts the server in the shell's place, so the destructor's signal reaches the
// server itself.
std::string XvfbScreen::Start(const std::string& server, int width, int height,
                              const std::string& log) {
  width_ = width;
  height_ = height;
  const char* path = std::getenv("PATH");
  // The display's number goes to standard output, which the child process
  // collects: the server writes it and a new line once it takes connections.
  server_ = std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{
          "-c", "exec \"$0\" -displayfd 1 -screen 0 \"$1\" -nolisten tcp </dev/null 2>\"$2\"",
          server, std::to_string(width) + "x" + std::to_string(height) + "x24", log},
      std::vector<std::string>{std::string("PATH=") + (path ? path : "/usr/bin:/bin")});
  if (!server_->started() || !server_->WaitForOutput("\n")) return "Xvfb did not start";
  std::string number = server_->Output();
  // Output "99" and a new line becomes the display name ":99".
  number.erase(number.find('\n'));
  name_ = ":" + number;
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return "no connection to " + name_;
  // Stored before the checks below, so that the destructor closes the connection when one of them
  // fails.
  connection_->display = display;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return "no XTEST on " + name_;
  const Screen* screen = DefaultScreenOfDisplay(display);
  if (screen->width != width || screen->height != height) return "another screen size";
  // Grab reads the pixels as 0x00RRGGBB.
  const Visual* visual = DefaultVisualOfScreen(screen);
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
    return "another pixel layout";
  return "";
}

std::vector<uint32_t> XvfbScreen::Grab() {
  std::vector<uint32_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  Display* display = connection_->display;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0,
                            static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                            AllPlanes, ZPixmap);
  // A failed read gives a full-sized picture of zeros, the same as an all-black screen.
  if (image == nullptr) return pixels;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixels;
}

void XvfbScreen::MoveTo(int x, int y) {
  // Screen -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
  XSync(connection_->display, False);
}

void XvfbScreen::Click(int x, int y) {
  Display* display = connection_->display;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // Waits until the server has processed all three requests; False keeps events already queued.
  XSync(display, False);
}

}  // namespace test_support
