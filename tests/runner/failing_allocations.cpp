#include "tests/runner/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quarn::testing {

namespace {

std::atomic<std::thread::id> starved{};
std::atomic<long> allowedLeft{0};
std::atomic<bool> failOnce{false};
std::atomic<long> failed{0};

}  // namespace

void starveThread(std::thread::id thread, long allowed, bool once) {
    allowedLeft.store(allowed);
    failOnce.store(once);
    failed.store(0);
    starved.store(thread, std::memory_order_release);
}

void feedThread(std::thread::id thread) {
    if (thread == std::thread::id{}) {
        starved.store(std::thread::id{});
        return;
    }
    starved.compare_exchange_strong(thread, std::thread::id{});
}

long failedAllocations() { return failed.load(); }

#if defined(__SANITIZE_ADDRESS__)

bool allocationFailuresAvailable() { return false; }

}  // namespace quarn::testing

#else

bool allocationFailuresAvailable() { return true; }

namespace {

// Whether this allocation of the starved thread fails.
bool failsHere() {
    if (starved.load(std::memory_order_acquire) != std::this_thread::get_id()) return false;
    if (allowedLeft.fetch_sub(1) > 0) return false;
    failed.fetch_add(1);
    if (failOnce.load()) starved.store(std::thread::id{});
    return true;
}

void* allocate(std::size_t size) {
    if (failsHere()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

}  // namespace quarn::testing

// The program's operator new, which the standard library's other forms of new call, and
// the operator delete that pairs with it.
void* operator new(std::size_t size) { return quarn::testing::allocate(size); }
void* operator new[](std::size_t size) { return quarn::testing::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif
