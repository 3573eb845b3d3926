#pragma once
// How deep a recursion may go on the native stack of the calling thread: the script host's
// compiler and interpreter and the SQL layer's parser and translator stop while enough stack
// is left for the work between two checks (a built-in, a host object, SQLite's own handling
// of a statement, the unwinding of the error), whatever stack the system gave the thread (the
// main thread's is `ulimit -s`, and a thread's is that too unless it was set).
#include <cstddef>
#include <cstdint>

namespace quarn::stack {

// The lowest address of the stack that a check lets the calling thread reach; 0 until measured.
extern constinit thread_local std::uintptr_t t_floor;

// Measures the calling thread's stack and sets t_floor.
std::uintptr_t measureFloor();

// Whether the calling thread has reached its floor: the recursion goes no deeper.
inline bool exhausted() {
    std::uintptr_t floor = t_floor;
    if (floor == 0) [[unlikely]] floor = measureFloor();
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor;
}

// The bytes of stack between the caller and its floor (0 when it has reached it).
inline std::size_t left() {
    std::uintptr_t floor = t_floor;
    if (floor == 0) [[unlikely]] floor = measureFloor();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here > floor ? here - floor : 0;
}

}  // namespace quarn::stack
