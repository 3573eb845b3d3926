// How deep a recursion may go on the native stack of the calling thread (see native_stack.h).
#include "stack/native_stack.h"

#include <pthread.h>

#include <algorithm>

namespace quarn::stack {

constinit thread_local std::uintptr_t t_floor = 0;

namespace {

// Stack kept free below the deepest point that a checked recursion reaches, for the work
// between two checks: a built-in, a host object, a lookup in the database, SQLite's own
// recursion over a statement, the unwinding of the error. Frames under AddressSanitizer are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kReserve = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kReserve = 1024 * 1024;
#else
constexpr std::size_t kReserve = 256 * 1024;
#endif
#else
constexpr std::size_t kReserve = 256 * 1024;
#endif

}  // namespace

std::uintptr_t measureFloor() {
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t low = 0;
    std::size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        if (pthread_attr_getstack(&attr, &addr, &size) != 0) size = 0;
        low = reinterpret_cast<std::uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }
    if (size == 0 || here < low || here - low > size) {
        // Unknown bounds: allow what a small thread stack surely has below this point.
        low = here > 4 * kReserve ? here - 4 * kReserve : 0;
        size = here - low;
    }
    // A thread with a small stack keeps half of it free.
    t_floor = low + std::min(kReserve, size / 2);
    return t_floor;
}

}  // namespace quarn::stack
