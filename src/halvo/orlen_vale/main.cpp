// The program's main function.
//
// Logging starts silenced: every limit is lowered before anything else, so
// nothing is written until a log configuration file beside the program
// raises it on the first log line.
#include "halvo/Log.h"

int main(int /*argc*/, char** /*argv*/) {
  halvo::set_log_limit(7, -2147483647);
  halvo::log_channels::info().line() << "orlen_vale started" << std::endl;
  return 0;
}
