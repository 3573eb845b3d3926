/*
 * Builds one step's progress lines and hands each to the run's progress callback, prefixed with
 * the local time and a label naming the step (and its package when a script launched it). No
 * callback means no line is built. Row lines are throttled through lastRows_; finished swallows
 * whatever is thrown while building or sending its line.
 */
#include "runner/progress.h"

#include <ctime>

namespace quarn::runner {

namespace {

std::string clockTime() {
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

}  // namespace

StepProgress::StepProgress(const RunOptions& options, const std::string& package, const std::string& step)
    : options_(options), label_((options.launchedByScript ? "package " + package + ", " : "") + "step " + step) {}

void StepProgress::report(const std::string& text) const {
    if (options_.progress) options_.progress(clockTime() + " " + label_ + text);
}

void StepProgress::started() const { report(" started"); }

void StepProgress::rows(const TaskStats& stats) {
    if (!options_.progress) return;
    const auto now = std::chrono::steady_clock::now();
    // The first row line always goes out; a skipped call leaves the clock unchanged.
    if (lastRows_ && now - *lastRows_ < options_.progressInterval) return;
    lastRows_ = now;
    // sourcePercent is -1 for a non-file source, which leaves the suffix off.
    report(": " + rowCounts(stats) +
           (stats.sourcePercent >= 0 ? " (" + std::to_string(stats.sourcePercent) + "% of the source file)" : ""));
}

void StepProgress::finished(bool succeeded, const std::string& offSwitch, const TaskStats& stats) const noexcept {
    try {
        // A step skipped by its switch reports no row counts.
        if (!offSwitch.empty()) return report(" finished: " + skippedBySwitch(offSwitch));
        report(std::string(" finished: ") + (succeeded ? "succeeded" : "failed") + ", " +
               rowCounts(stats));
    } catch (...) {
        // The line is dropped.
    }
}

}  // namespace quarn::runner
