#pragma once
// The signals that end a run or a night from outside: Ctrl-C (SIGINT), kill's default
// (SIGTERM) and the terminal hanging up (SIGHUP). A program that they end says so in one line.
#include <csignal>
#include <functional>
#include <string>

namespace quarn::tools {

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal's name: "SIGINT", "SIGTERM", ...
std::string signalName(int signal);

// From now on, one of the ending signals writes the line that `line` makes of its name
// (prepared now, written without allocating) on standard error, and then ends the program as
// the signal asks, so that its caller sees it ended by that signal. A signal that the
// program's caller set to be ignored stays ignored.
void sayWhenEndedBySignal(const std::function<std::string(const std::string& signal)>& line);

}  // namespace quarn::tools
