#pragma once
// What the SQL layer's benchmarks share: the folder they build their database in, and the
// table of whole numbers whose cross join with itself makes their rows.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "tsql/database.h"

namespace quarn::bench {

// The folder named by --keep=FOLDER, which the run leaves (`kept`), else a new one under the
// temporary directory named after `name`, which the run removes; made where missing.
inline std::filesystem::path benchFolder(int argc, char** argv, const std::string& name, bool& kept) {
    std::string keep;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--keep=", 0) == 0) keep = std::string(argv[i]).substr(7);
    kept = !keep.empty();
    std::random_device rd;
    const std::filesystem::path folder =
        kept ? std::filesystem::path(keep)
             : std::filesystem::temp_directory_path() / ("quarn-bench-" + name + "-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Makes the table dbo.N (I int) of the whole numbers from 0 to side - 1, side the square root
// of `rows` rounded up, so that N A CROSS JOIN N B, with A.I * side + B.I below `rows`, makes
// `rows` rows; returns side.
inline long wholeNumbers(tsql::Database& db, long rows) {
    const long side = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(rows))));
    db.executeScript("CREATE TABLE dbo.N (I int NOT NULL PRIMARY KEY)\n");
    tsql::Statement insert(db, "INSERT INTO dbo.N (I) VALUES (?)");
    for (long i = 0; i < side; ++i) {
        insert.bind(1, tsql::Value::integer(i));
        insert.step();
        insert.reset();
    }
    return side;
}

}  // namespace quarn::bench
