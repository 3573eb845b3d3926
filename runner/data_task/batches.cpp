// The batches of a data task's writes (see batches.h).
#include "runner/data_task/batches.h"

namespace quarn::runner::data {

long commitInterval(RunState& run, const dts::Object& task, bool pump) {
    long commitEvery = run.options().commitEvery > 0 ? run.options().commitEvery : 1000;
    if (pump && task.find("InsertCommitSize")) {
        const long size = static_cast<long>(task.get("InsertCommitSize").asNumber());
        commitEvery = size > 0 ? size : 0;
    }
    return commitEvery;
}

}  // namespace quarn::runner::data
