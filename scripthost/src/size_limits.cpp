// Sizes of strings and arrays: the most a script may ask for (run-time error 7 beyond it),
// and the memory that the strings and arrays of the scripts take together.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

// A path of /proc/self/mountinfo, whose spaces, tabs, newlines and backslashes stand as octal
// escapes (\040).
std::string unescapeMountPath(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            path += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
        parts.emplace_back(text.substr(start, end - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

// A cgroup file system mounted: where, and which folder of its hierarchy shows there.
struct CgroupMount {
    std::string root;   // the hierarchy's folder mounted ("/" for all of it)
    std::string point;  // the mount point
};

// The memory limit that a cgroup file holds: a byte count; "max" (v2), a number too large to
// be one (v1's "no limit", a page short of 2^63), an unreadable or missing file: none.
std::optional<std::size_t> limitInFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), bytes);
    if (ec != std::errc{} || end != word.data() + word.size() || bytes >= (std::uint64_t{1} << 62)) return std::nullopt;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::size_t>::max()));
}

// The smallest limit in `file` of the cgroup at `path` and of each of its parents, up to the
// folder mounted.
std::optional<std::size_t> limitUpTheHierarchy(const std::filesystem::path& root, const CgroupMount& mount,
                                               const std::string& path, const char* file) {
    std::string relative;
    if (mount.root == "/") relative = path;
    else if (path == mount.root) relative = "/";
    else if (path.starts_with(mount.root + "/")) relative = path.substr(mount.root.size());
    else return std::nullopt;  // the cgroup lies outside what this mount shows
    std::vector<std::string> names;
    for (std::string& name : splitOn(relative, '/'))
        if (!name.empty() && name != "." && name != "..") names.push_back(std::move(name));
    std::optional<std::size_t> smallest;
    for (std::size_t depth = names.size() + 1; depth-- > 0;) {
        std::filesystem::path folder = root / std::filesystem::path(mount.point).relative_path();
        for (std::size_t i = 0; i < depth; ++i) folder /= names[i];
        if (const auto bytes = limitInFile(folder / file); bytes && (!smallest || *bytes < *smallest)) smallest = bytes;
    }
    return smallest;
}

// The most memory the process may have: the machine's physical memory (read once), or less
// where a limit of the process allows less address space or data (ulimit -v, ulimit -d), or
// where its cgroups allow less memory (read once, as the process starts in its cgroup).
std::size_t processMemory() {
    static const std::size_t machineBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        std::size_t bytes = std::numeric_limits<std::size_t>::max();
        if (pages > 0 && pageSize > 0) bytes = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
        if (const auto cgroup = cgroupMemoryLimit("/")) bytes = std::min(bytes, *cgroup);
        return bytes;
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

std::optional<std::size_t> cgroupMemoryLimit(const std::filesystem::path& root) {
    std::vector<CgroupMount> unified, memory;  // cgroup2 mounts; cgroup (v1) mounts of the memory controller
    {
        std::ifstream in(root / "proc/self/mountinfo");
        for (std::string line; std::getline(in, line);) {
            // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
            std::istringstream fields(line);
            std::string id, parent, device, mountRoot, point, options, word;
            if (!(fields >> id >> parent >> device >> mountRoot >> point >> options)) continue;
            while (fields >> word && word != "-") {}
            std::string type, source, superOptions;
            if (word != "-" || !(fields >> type >> source >> superOptions)) continue;
            CgroupMount mount{unescapeMountPath(mountRoot), unescapeMountPath(point)};
            if (type == "cgroup2") unified.push_back(std::move(mount));
            else if (type == "cgroup" && std::ranges::count(splitOn(superOptions, ','), "memory") != 0)
                memory.push_back(std::move(mount));
        }
    }
    std::optional<std::size_t> smallest;
    auto consider = [&](std::optional<std::size_t> bytes) {
        if (bytes && (!smallest || *bytes < *smallest)) smallest = bytes;
    };
    std::ifstream in(root / "proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        // HIERARCHY:CONTROLLERS:PATH; v2's line is 0::PATH.
        const std::size_t first = line.find(':'), second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string hierarchy = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            for (const CgroupMount& mount : unified) consider(limitUpTheHierarchy(root, mount, path, "memory.max"));
        } else if (std::ranges::count(splitOn(controllers, ','), "memory") != 0) {
            for (const CgroupMount& mount : memory) consider(limitUpTheHierarchy(root, mount, path, "memory.limit_in_bytes"));
        }
    }
    return smallest;
}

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
