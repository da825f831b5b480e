// A program that faults on purpose inside functions whose parameters cover
// the value texts of the call-stack log, for the parameter tests.
// argv[1] names the fault ("segv" or "throw"), argv[2] is the log file.
//
// This file is built without optimisation and with full debug information,
// so every parameter lives in the frame's memory; crash_params_optimised.cpp
// holds the one optimised frame.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "crash_params_child.h"
#include "halvo/CrashDump.h"
#include "halvo/File.h"
#include "halvo/Log.h"
#include "halvo/math/Point3.h"
#include "halvo/math/Vector3.h"

volatile int g_sink = 0;
bool g_throw = false;

namespace {
// An address no program maps, read at run time: not null, which the
// sanitizer build would catch itself.
volatile int* volatile g_unmapped = reinterpret_cast<volatile int*>(uintptr_t{16});
}  // namespace

// Exported (the program links with -rdynamic) and never inlined, so that
// each frame has its name.
namespace crash_params_child {

__attribute__((noinline)) void fault_in_values(int count, unsigned flags, float scale, bool enabled,
                                               char letter, long big, unsigned long huge,
                                               short small) {
  if (g_throw) throw std::runtime_error("nobody catches this");
  g_sink =
      *g_unmapped + count + static_cast<int>(flags + scale + enabled + letter + big + huge) + small;
}

__attribute__((noinline)) void pointers(char** names, int* missing, const char* unreadable,
                                        char* null_text, char** bad_names, const std::string& mode,
                                        std::string title) {
  optimised_frame(5, 77);
  g_sink = g_sink + (names != nullptr) + (missing != nullptr) + (unreadable != nullptr) +
           (null_text != nullptr) + (bad_names != nullptr) + static_cast<int>(mode.size()) +
           static_cast<int>(title.size());
}

__attribute__((noinline)) void vectors(halvo::math::Vector3<float> direction,
                                       halvo::math::Vector3<int> cell,
                                       halvo::math::Point3<float> at, halvo::math::Point3<int> tile,
                                       const std::string& mode) {
  char first[] = "first";
  char* names[] = {first, nullptr};
  pointers(names, nullptr, reinterpret_cast<const char*>(uintptr_t{16}), nullptr,
           reinterpret_cast<char**>(uintptr_t{16}), mode, "a title");
  g_sink = g_sink + static_cast<int>(direction.x + at.y) + cell.z + tile.x;
}

struct Widget {
  int id = 0;

  __attribute__((noinline)) void run(Widget copy, wchar_t wide, const wchar_t* wide_text,
                                     const std::string& mode) const {
    vectors({0.5f, -1.0f, 2.25f}, {1, -2, 3}, {0.25f, 4.0f, -8.0f}, {7, 8, 9}, mode);
    g_sink = g_sink + copy.id + id + static_cast<int>(wide) + (wide_text != nullptr);
  }
};

}  // namespace crash_params_child

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const std::string mode = argv[1];
  g_throw = mode == "throw";
  halvo::default_log_stream()->log_buf()->set_file(argv[2],
                                                   halvo::open_mode::out | halvo::open_mode::trunc);
  halvo::log(halvo::log_channels::error(), "about to fail\n");
  if (!halvo::crash_filter_installed()) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  const crash_params_child::Widget widget{12};
  widget.run(crash_params_child::Widget{34}, L'\u0416', L"\u0416\u0443\u043A", mode);
  return 0;
}
