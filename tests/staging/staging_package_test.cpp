// Quarn_ImportBPData: the create-table texts of the stored staging package held against the
// DDL files of sql/ (the whole package: tests/jobs/stored_packages_test.cpp, against the
// copy in stored/).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/database_support.h"
#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using Lines = std::vector<std::string>;

struct StagingJob {
    static constexpr const char* program = QUARN_STAGING_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportBPData";
};
using StagingPackage = GeneratedPackage<StagingJob>;

// The create-table tasks and the DDL files of their tables.
struct ExpectedCreateTable {
    std::string name;
    std::string ddlFile;
};

const std::vector<ExpectedCreateTable>& createTables() {
    static const std::vector<ExpectedCreateTable> all = {
        {"DTSTask_DTSExecuteSQLTask_1", "hycommon/tempBUSINESSPARTNER.sql"},
        {"DTSTask_DTSExecuteSQLTask_2", "hycommon/tempADDRESS.sql"},
    };
    return all;
}

// The DDL files of sql/ hold the same statements as the package runs (after their
// leading comment lines), so that a database made from them equals a staged one.
TEST_F(StagingPackage, DdlFilesHoldTheTextTheTasksRun) {
    for (const auto& e : createTables()) {
        SCOPED_TRACE(e.ddlFile);
        const std::string file = testing::readFile(testing::ddlFolder() / e.ddlFile);
        Lines lines;
        std::size_t start = 0;
        while (start < file.size()) {
            std::size_t end = file.find('\n', start);
            if (end == std::string::npos) end = file.size();
            std::string line = file.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.starts_with("--"); });
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        const Lines body(first, lines.end());
        const std::string stored = testing::prop(testing::customTask(pkg(), e.name), "SQLStatement");
        EXPECT_EQ(body, testing::crlfLines(stored));
    }
}

}  // namespace
}  // namespace quarn::reference_test
