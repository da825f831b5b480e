#pragma once
// The frames of the parameter test program that live in two files.

extern volatile int g_sink;

namespace crash_params_child {

void fault_in_values(int count, unsigned flags, float scale, bool enabled, char letter, long big,
                     unsigned long huge, short small);

// Optimised: `dropped` is dead after its first use, `kept` lives on in a
// register the callee keeps.
void optimised_frame(int dropped, int kept);

}  // namespace crash_params_child
