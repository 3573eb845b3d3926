#pragma once
// Allocations that fail on purpose in one thread, as on a machine out of memory: the test
// program's operator new throws std::bad_alloc there. Not available where AddressSanitizer
// keeps operator new for itself.
#include <thread>

namespace quarn::testing {

// Whether this build can make allocations fail.
bool allocationFailuresAvailable();

// From now on, in `thread`: the first `allowed` allocations succeed, and then every one
// fails (`once`: only the next one fails, and the thread is fed again).
void starveThread(std::thread::id thread, long allowed, bool once);
// Ends the failures in that thread (none: in whichever thread has them).
void feedThread(std::thread::id thread = {});
// The allocations that failed since the thread was starved.
long failedAllocations();

}  // namespace quarn::testing
