// The optimised frame of the parameter test program (built with -O2): at
// its call, one parameter has no location any more and the other is held
// in a register.
#include "crash_params_child.h"

namespace crash_params_child {

__attribute__((noinline)) void optimised_frame(int dropped, int kept) {
  g_sink = dropped * 7;
  fault_in_values(-42, 4000000000u, 1.5f, true, 'Q', -5000000000L, 18000000000000000000UL, -7);
  g_sink = g_sink + kept;
}

}  // namespace crash_params_child
