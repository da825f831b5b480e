// The program's main function: the command line for the framework, then the
// game's whole run. A start-up failure is shown and logged there, and ends
// the program with status 1.
#include <cstdio>

#include "framework/app/KovraAppBase.h"
#include "halvo/orlen_vale/app/ProgramMain.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  // Init reads the switches (demos, screen-saver mode, the start folder).
  Kovra::KovraAppBase::SetCommandLineArguments(argc, argv);
  return halvo::orlen_vale::run_program([] {
    // One line once the window is up, for whoever started the program and
    // waits to end it by a signal: it names only the signals the program
    // takes (one ignored when it was started, as nohup ignores SIGHUP, stays
    // ignored).
    std::puts(halvo::orlen_vale::window_up_line(platform::end_request_signals()).c_str());
    std::fflush(stdout);
  });
}
