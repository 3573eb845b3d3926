// Sizes of strings and arrays: the most a script may ask for (run-time error 7 beyond it),
// and the memory that the strings and arrays of the scripts take together.
#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_HEAP_OF_SANITIZER 1
#endif
#endif
#if defined(QUARN_HEAP_OF_SANITIZER)
// The sanitizer runtime's count of the bytes its allocator holds (declared here: GCC ships no
// header of its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include "internal.h"

namespace vbs {

namespace {
thread_local std::size_t t_sizeBound = 0;
thread_local std::size_t t_heapAtBound = 0;  // the heap in use when the fuzzing bound was set
thread_local std::size_t t_unmeasured = 0;   // bytes asked for on this thread since the heap was measured

// The heap is measured at each request of this size or more, and once for each such amount
// asked for in smaller requests: what is asked for between two measurements stays small.
constexpr std::size_t kMeasureEvery = std::size_t{1} << 20;

// The bytes that the process's heap holds: every string, array and frame of every script,
// and what the host holds beside them.
std::size_t heapInUse() {
#if defined(QUARN_HEAP_OF_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

// The most memory the process may have: the machine's physical memory (read once), or less
// where a limit of the process allows less address space or data (ulimit -v, ulimit -d).
std::size_t processMemory() {
    static const std::size_t machineBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }();
    std::size_t bytes = machineBytes;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min<std::size_t>(bytes, limit.rlim_cur);
    }
    return bytes;
}

// Raises error 7 unless `bytes` more fit in the memory that the scripts may take together:
// under a fuzzing bound, what the heap has grown by since the bound was set; else the memory
// of the process.
void checkMemory(std::size_t bytes) {
    t_unmeasured += std::min(bytes, kMeasureEvery);
    if (t_unmeasured < kMeasureEvery) return;
    t_unmeasured = 0;
    const std::size_t inUse = heapInUse();
    const std::size_t held = t_sizeBound != 0 ? inUse - std::min(inUse, t_heapAtBound) : inUse;
    const std::size_t budget = t_sizeBound != 0 ? t_sizeBound : processMemory();
    if (bytes > budget || held > budget - bytes) raise(7);
}

}  // namespace

void boundSizesForFuzzing(std::size_t bytes) {
    t_sizeBound = bytes;
    t_heapAtBound = bytes != 0 ? heapInUse() : 0;
}

std::size_t stringCharLimit() {
    // A character takes up to four bytes.
    return t_sizeBound == 0 ? kMaxStringChars : std::min(kMaxStringChars, t_sizeBound / 4);
}

void checkStringChars(std::size_t chars) {
    if (chars > stringCharLimit()) raise(7);
    checkMemory(chars);  // a character takes a byte at least
}

void checkJoinedString(std::string_view a, std::string_view b, std::string_view c) {
    const std::size_t bytes = a.size() + b.size() + c.size();
    if (bytes > stringCharLimit()) checkStringChars(charCount(a) + charCount(b) + charCount(c));
    else checkMemory(bytes);
}

std::size_t arrayElements(std::size_t count, std::size_t extent) {
    if (extent != 0 && count > kMaxArrayElements / extent) raise(7);
    return count * extent;
}

void checkArrayMemory(std::size_t elements) {
    if (elements > std::numeric_limits<std::size_t>::max() / sizeof(Value)) raise(7);
    checkMemory(elements * sizeof(Value));
}

}  // namespace vbs
