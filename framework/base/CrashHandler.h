#pragma once
// The framework's start-up crash handler. A static initialiser installs it
// before any other of the program's; the core library's crash filter, which
// a later static initialiser installs, replaces it without calling it. So it
// reports only a fault or an uncaught exception during static
// initialisation, before main and before any application object exists: a
// plain-text report (exception, module, stack, registers, system) written
// to "crash.txt" in the current folder and shown in a "Fatal Error!" box.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::crash {
struct Fault;
}

namespace Kovra {

class CrashHandler {
 public:
  // Makes Filter the process's crash handler and remembers the one before.
  static void Install();
  // Puts the remembered handler back.
  static void Uninstall();
  static bool IsInstalled();

  // Builds the report; the fault's default action follows.
  static void Filter(const platform::crash::Fault& fault);
  // Builds, writes and shows the report.
  static void BuildReport(const platform::crash::Fault& fault);
  // The modal box: the platform's message box (headless: standard error).
  static void ShowFatalErrorWindow(const std::string& title, const std::string& text);

  // The module of an address, its segment number (1 for the first) and the
  // offset in it; false when the address lies in no module.
  static bool LocateAddress(uintptr_t address, char* path, size_t size, int* section,
                            uintptr_t* offset);

  // The report with every "SSSS:OOOOOOOO" pair replaced by the nearest
  // symbol (and source line) of the first "*.map" file in the current
  // folder; unchanged when there is none.
  static std::string SymbolizeFromMapFile(const std::string& report);
  // The same with a given map file; unchanged when it cannot be read.
  static std::string SymbolizeWithMapFile(const std::string& report, const std::string& map_path);

  // The Windows exception code a fault is reported as, and the name of a
  // code (null when it has none).
  static uint32_t ExceptionCode(const platform::crash::Fault& fault);
  static const char* ExceptionName(uint32_t code);
};

}  // namespace Kovra
