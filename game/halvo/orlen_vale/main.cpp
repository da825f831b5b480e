// The program's main function: the command line for the framework, then the
// game's whole run. A start-up failure is shown and logged there, and ends
// the program with status 1.
#include <cstdio>

#include "framework/app/KovraAppBase.h"
#include "halvo/orlen_vale/app/ProgramMain.h"

int main(int argc, char** argv) {
  // Init reads the switches (demos, screen-saver mode, the start folder).
  Kovra::KovraAppBase::SetCommandLineArguments(argc, argv);
  return halvo::orlen_vale::run_program([] {
    // One line once the window is up, for whoever started the program and
    // waits to end it by a signal: it says what the signal does from now on,
    // and ends in the word such a starter waits for.
    std::puts(
        "The window is up; from now on SIGTERM, SIGINT or SIGHUP end the program as closing its "
        "window does, saving the game in play: ready");
    std::fflush(stdout);
  });
}
