#include "tools/ending_signals.h"

#include <string.h>
#include <unistd.h>

#include <iterator>

namespace quarn::tools {

namespace {

// The line of each ending signal, in the order of kEndingSignals; never destroyed, so that a
// signal that comes while the program exits still finds its line.
std::string* const endingLines = new std::string[std::size(kEndingSignals)];

// Writes the signal's line, then lets the signal end the program: every ending signal is
// given its default action again (another that waits ends the program without a second
// line), and the signal raised again is delivered once the handler returns. Only
// async-signal-safe calls.
extern "C" void sayAndEnd(int signal) {
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (endingLines[i].empty()) continue;  // a signal that stays ignored
        if (kEndingSignals[i] == signal) {
            const std::string& line = endingLines[i];
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
        }
        sigaction(kEndingSignals[i], &byDefault, nullptr);
    }
    raise(signal);
}

}  // namespace

std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

void sayWhenEndedBySignal(const std::function<std::string(const std::string& signal)>& line) {
    struct sigaction handler{};
    handler.sa_handler = sayAndEnd;
    // While one line is written, the other ending signals wait: one line, never two.
    sigemptyset(&handler.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&handler.sa_mask, s);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction before{};
        sigaction(kEndingSignals[i], nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;
        endingLines[i] = line(signalName(kEndingSignals[i])) + "\n";
        sigaction(kEndingSignals[i], &handler, nullptr);
    }
}

}  // namespace quarn::tools
