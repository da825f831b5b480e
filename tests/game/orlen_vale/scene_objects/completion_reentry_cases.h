#pragma once
// The stored actions of a completed task that come back into the take: each
// list takes another item of the same group or type at once, beside an
// action whose effect must not repeat.
#include <ostream>

namespace completion_reentry {

struct Case {
  const char* what;
  const char* actions;  // the stored "actions" list
  const char* counted;  // the script action that must run once
};

// Failures name the case, not its bytes.
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// Each list's level entry holds "set_mark", "show_dialog" and "take_object".
inline constexpr Case kCases[] = {
    {"mark_then_take", "set_mark; take_object", "set_mark"},
    {"take_then_mark", "take_object; set_mark", "set_mark"},
    {"dialog_then_take", "show_dialog; take_object", "show_dialog"},
};

}  // namespace completion_reentry
