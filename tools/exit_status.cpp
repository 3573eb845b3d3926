#include "tools/exit_status.h"

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "terminal/terminal_output.h"

namespace quarn::tools {

int exitStatusOf(std::string_view program, std::string_view what, const std::function<int()>& work) {
    try {
        return work();
    } catch (const terminal::UsageError& e) {
        try {
            return terminal::usageError(program, e.what());
        } catch (...) {
            terminal::tellNoMemory(program, what);
            return 2;
        }
    } catch (const std::bad_alloc&) {
        terminal::tellNoMemory(program, what);
        return 1;
    } catch (const std::exception& e) {
        try {
            terminal::printLine(std::cerr, std::string(program) + ": " + e.what());
        } catch (...) {
            terminal::tellNoMemory(program, what);
        }
        return 1;
    }
}

}  // namespace quarn::tools
