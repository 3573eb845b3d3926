#pragma once
// A program that waits for a database of a server folder that another process holds (a run
// that was stopped, say) keeps waiting, as a statement of the server does; after a few
// seconds of one wait it says once on standard error what it waits for and who holds it.
#include <string>

namespace quarn::tools {

// From now on each wait of a database of the server folder longer than a few seconds writes
// one line on standard error: "PROGRAM: waiting for database 'HYCommon' (FILE): the run of
// package NAME (process N, started YYYY-MM-DD HH:MM:SS) holds it; waiting on until it is
// free".
void tellLockWaits(const std::string& program, const std::string& serverFolder);

}  // namespace quarn::tools
