#pragma once
// How a command of the platform layer ends where its work throws: one line on standard error
// that says why, and the status for it. quarn_run and quarn_night end so.
#include <functional>
#include <string_view>

namespace quarn::tools {

// Runs `work` and returns its status. Where it throws, one line on standard error tells why,
// led by the program's name, and the status follows: a wrong command line (UsageError)
// "PROGRAM: WHY (PROGRAM --help tells more)", status 2; any other failure "PROGRAM: WHY",
// status 1. A failure for want of memory, or whose line finds no memory to be written, reads
// "PROGRAM: the WHAT ended: the machine gave it no more memory" (written without allocating),
// status 1: `what` names the program's work ("run", "night").
int exitStatusOf(std::string_view program, std::string_view what, const std::function<int()>& work);

}  // namespace quarn::tools
