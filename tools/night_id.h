#pragma once
// The night's ID: the machine's local date and time at which it started, YYYY-MM-DD_HHMMSS,
// and "-2", "-3", ... for a further night started in the same second.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::tools {

// The ID of a night that starts now, after the nights `before` (the IDs that the last nights
// kept, empty where none is known): the second's own, or the next number after the highest of
// them in that second or after a night whose folder (or half copy) the archive holds in it.
std::string nightId(const std::vector<std::string>& before, const std::filesystem::path& archive,
                    std::time_t now = std::time(nullptr));

// The ID of a night that starts now, unique on the machine whichever file kept the last: after
// the last night of its server folder (`before`, the ID that the server folder's lock file kept;
// empty for a night without a server folder, which has no lock file) and after the last night
// of the machine, which every night keeps in a file of the machine, /dev/shm/quarn_night.ids
// (where /dev/shm cannot take it, read-only or full, in /run/lock, else in /tmp). Every night of
// the machine sees that file, also one in another network namespace (a service with
// PrivateNetwork=yes) or with a /tmp of its own, and every login may write it (mode 666); it is
// taken under its lock. Where no such file can be used, the ID after `before` alone.
std::string machineNightId(const std::string& before, const std::filesystem::path& archive);

}  // namespace quarn::tools
