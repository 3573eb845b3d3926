#include "tools/lock_wait_notice.h"

#include <iostream>

#include "store/run_lock.h"
#include "terminal/terminal_output.h"
#include "tsql/lock_wait.h"

namespace quarn::tools {

void tellLockWaits(const std::string& program, const std::string& serverFolder) {
    tsql::setLockWaitNotice([program, serverFolder](const tsql::LockWait& wait) {
        const std::string holder =
            wait.holder > 0 ? store::runOfProcess(serverFolder, static_cast<long>(wait.holder)) : "another process";
        terminal::printLine(std::cerr, program + ": waiting for database '" + wait.catalog + "' (" + wait.file.string() +
                                           "): " + holder + " holds it; waiting on until it is free");
    });
}

}  // namespace quarn::tools
