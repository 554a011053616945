// The path API of max_api.h works on the machine's file system: a folder "<name>.mxo" holding
// "<name>.so" is an external, any other folder a folder, anything else a file; dates are in
// nanoseconds. These calls make its calls fail on purpose and count them, for tests and tools
// only. [any thread]
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace standin {

// Makes the named path API call fail (nth 0: every call from now on; nth >= 1: only the nth call
// of it from now on) as it fails when it finds or does nothing: non-zero, out text "" (the name
// given to locatefile_extended stays as it was), out numbers 0, no type codes. False, and nothing
// set, for a name that is not a call of max_api.h's paths group or nth < 0.
bool fail_path_call(std::string_view call, int nth = 0);
// Drops every fault set by fail_path_call.
void clear_path_faults();
// How many times each path API call (each call of max_api.h's paths group) was made since
// reset_path_call_counts, every one listed; failed and refused calls count too.
std::map<std::string, int> path_call_counts();
// All of path_call_counts() together.
long path_call_total();
void reset_path_call_counts();

}  // namespace standin
