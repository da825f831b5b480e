// The program's main function.
//
// Logging starts silenced: every limit is lowered before anything else, so
// nothing is written until a log configuration file beside the program
// raises it on the first log line.
#include <cstdio>
#include <memory>

#include "framework/app/KovraAppBase.h"
#include "halvo/Log.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  halvo::set_log_limit(7, -2147483647);
  // Init reads the switches (demos, screen-saver mode, the start folder).
  Kovra::KovraAppBase::SetCommandLineArguments(argc, argv);

  auto app = std::make_unique<Kovra::KovraAppBase>();
  app->companyName = "Halvo77";
  app->productName = "UnnamedProduct";
  app->title = platform::cp1251_to_utf16(app->productName);
  app->registryKey = app->companyName + "\\" + app->productName;
  app->width = 1024;
  app->height = 768;
  app->cursorAreaWidth = 128;
  app->cursorAreaHeight = 128;
  app->frameTimeMs = 10;  // a step of 0.01 s

  app->Init();
  // One line once the window is up, for whoever started the program and
  // waits to talk to it: a request to end the session reaches the loop
  // from now on.
  std::puts("ready");
  std::fflush(stdout);
  app->Start();
  // A fatal error that ended the run through the orderly stop leaves its
  // status here; the others exit where they happen.
  const int status = app->exitStatus;
  app.reset();
  return status;
}
