// Sizes of strings and arrays: the most a script may ask for (run-time error 7 beyond it).
#include <algorithm>
#include <limits>

#include <unistd.h>

#include "internal.h"

namespace vbs {

namespace {
thread_local std::size_t t_sizeBound = 0;
}  // namespace

void boundSizesForFuzzing(std::size_t bytes) { t_sizeBound = bytes; }

std::size_t stringCharLimit() {
    // A character takes up to four bytes.
    return t_sizeBound == 0 ? kMaxStringChars : std::min(kMaxStringChars, t_sizeBound / 4);
}

void checkStringChars(std::size_t chars) {
    if (chars > stringCharLimit()) raise(7);
}

void checkJoinedString(std::string_view a, std::string_view b, std::string_view c) {
    if (a.size() + b.size() + c.size() <= stringCharLimit()) return;
    checkStringChars(charCount(a) + charCount(b) + charCount(c));
}

std::size_t arrayElements(std::size_t count, std::size_t extent) {
    if (extent != 0 && count > kMaxArrayElements / extent) raise(7);
    return count * extent;
}

void checkArrayMemory(std::size_t elements) {
    // The machine's physical memory, read once.
    static const std::size_t machineBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }();
    if (elements > (t_sizeBound == 0 ? machineBytes : t_sizeBound) / sizeof(Value)) raise(7);
}

}  // namespace vbs
