// The running context's clock: its local time as an OLE date (Date, Now and Time) and the
// bias of its time zone (also what WScript.Shell reads from the registry), from the runtime's
// clock and bias where it sets them, else the system's; and the clock that the runtime's
// deadline is held against.
#include <cmath>
#include <ctime>

#include <time.h>

#include "internal.h"

namespace vbs {

std::chrono::steady_clock::time_point interruptClock() {
#if defined(CLOCK_MONOTONIC_COARSE)
    // The steady clock is CLOCK_MONOTONIC; its coarse reading shares its origin.
    if (timespec ts{}; std::chrono::steady_clock::is_steady && clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                            std::chrono::nanoseconds(ts.tv_nsec)));
#endif
    return std::chrono::steady_clock::now();
}

std::int32_t timeZoneBias(const Runtime& rt) {
    if (rt.timeZoneBias) return *rt.timeZoneBias;
    tzset();
    return static_cast<std::int32_t>(timezone / 60);
}

double localNow(Context& ctx) {
    const Runtime& rt = ctx.runtime();
    auto tp = rt.clock ? rt.clock() : std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(tp.time_since_epoch()).count();
    double utcSecs = static_cast<double>(us) / 1e6;
    double offset;  // seconds to add to UTC for local time
    if (rt.timeZoneBias) {
        offset = -60.0 * *rt.timeZoneBias;
    } else {
        std::time_t t = static_cast<std::time_t>(std::floor(utcSecs));
        std::tm lt{};
        localtime_r(&t, &lt);
        offset = static_cast<double>(lt.tm_gmtoff);
    }
    return 25569.0 + (utcSecs + offset) / 86400.0;  // 25569: 1970-01-01 as OLE date
}

}  // namespace vbs
