#pragma once
// The progress of a run as plain lines for a person watching it, on a terminal or in a
// log that cron or a service manager keeps: each line starts with the local time.
#include <chrono>
#include <optional>
#include <string>

#include "runner/run_state.h"

namespace quarn::runner {

// The progress lines of one step of a run.
class StepProgress {
public:
    // `package` names the package in the lines of a package that a script launched.
    StepProgress(const RunOptions& options, const std::string& package, const std::string& step);
    // "HH:MM:SS step NAME started"
    void started() const;
    // "HH:MM:SS step NAME: 12000 read, 11990 written, 10 failed", and " (43% of the source
    // file)" where the source is a file, unless a line of rows came within the run's
    // progress interval.
    void rows(const TaskStats& stats);
    // "HH:MM:SS step NAME finished: succeeded, 12000 read, 11990 written, 10 failed", or
    // "… finished: skipped by its switch NAME, which is off" where `offSwitch` names one. A
    // step ends with it also when no memory is left: a line that finds none is dropped (the
    // run's summary tells the step's outcome).
    void finished(bool succeeded, const std::string& offSwitch, const TaskStats& stats) const noexcept;

private:
    void report(const std::string& text) const;
    const RunOptions& options_;
    std::string label_;
    std::optional<std::chrono::steady_clock::time_point> lastRows_;
};

}  // namespace quarn::runner
