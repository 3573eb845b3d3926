#pragma once
// The night's ID: the machine's local date and time at which it started, YYYY-MM-DD_HHMMSS,
// and "-2", "-3", ... for a further night started in the same second.
#include <ctime>
#include <filesystem>
#include <string>

namespace quarn::tools {

// The ID of a night that starts now, after the night `before` (the ID that the last night
// kept, empty where none is known): the second's own, or the next number after `before` or
// after a night whose folder (or half copy) the archive holds in that second.
std::string nightId(const std::string& before, const std::filesystem::path& archive,
                    std::time_t now = std::time(nullptr));

// The ID of a night that has no server folder (and so no lock file of its own in which to
// keep its ID for the next): the nights without one keep the last such ID in a file of the
// machine, /dev/shm/quarn_night.ids (else in /run/lock, else in /tmp), which every night of the
// machine sees, also one in another network namespace (a service with PrivateNetwork=yes) or
// with a /tmp of its own, and every login may write (mode 666); it is taken under that file's
// lock. Where no such file can be used, the second's own ID.
std::string nightIdWithoutLock(const std::filesystem::path& archive);

}  // namespace quarn::tools
