// The kinds of count that a step's summary line and the package log tell are one table
// (runner::rowKinds()): quarn_run --help, the README and the tests' reading of a summary
// line each hold every kind of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>

#include "runner/row_counts.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn;
using namespace quarn::testing;

std::string name(const runner::RowKind& k) { return std::string(k.word) + k.after; }

std::string escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)"); }

TEST(RowKinds, QuarnRunsHelpNamesEveryKind) {
    const auto r = runProgram(QUARN_RUN_BIN, {"--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& k : runner::rowKinds())
        EXPECT_NE(r.out.find(" N " + name(k)), std::string::npos) << "quarn_run --help does not name the count '"
                                                                  << name(k) << "':\n" << r.out;
}

// The README shows a summary line's counts ("R read, W written, …") and a package log's
// ("rows read R, written W, …"), each count as a capital letter.
TEST(RowKinds, TheReadmeShowsEveryKindInTheSummaryAndInThePackageLog) {
    const std::string readme = readFile(std::filesystem::path(QUARN_SOURCE_DIR) / "README.md");
    for (const auto& k : runner::rowKinds()) {
        EXPECT_TRUE(std::regex_search(readme, std::regex("[A-Z]\\s+" + escaped(name(k)) + "[`,]")))
            << "the README shows no summary line's count '" << name(k) << "' (such as `N " << name(k) << "`)";
        EXPECT_TRUE(std::regex_search(readme, std::regex("[\\s`]" + escaped(k.word) + "\\s+[A-Z][`,]")))
            << "the README shows no package log's count '" << k.word << "' (such as `" << k.word << " N`)";
    }
}

// A summary line with every kind told, each with a count of its own (and once with counts
// of one, where a noun is told in the singular), is read back whole.
TEST(RowKinds, TheTestsReadEveryKindOfASummaryLine) {
    const auto kinds = runner::rowKinds();
    for (const bool ones : {false, true}) {
        runner::RowCounts rows;
        for (std::size_t i = 0; i < kinds.size(); ++i) rows.*kinds[i].count = ones ? 1 : static_cast<long>(i) + 7;
        const std::string line = "step S: succeeded, " + runner::rowCounts(rows) + runner::rowFiles(rows);
        const auto counts = summaryCounts(line);
        ASSERT_TRUE(counts) << summaryCountsPattern() << " does not match " << line;
        ASSERT_EQ(counts->size(), kinds.size()) << summaryCountsPattern();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ((*counts)[i], rows.*kinds[i].count)
                << "the tests' pattern does not read the count '" << name(kinds[i]) << "' of " << line;
    }
}

// A batch that is undone takes back the counts of its writes, and every other count stays:
// what becomes of each kind is stated here, apart from rowKinds() (a new kind of count is a
// row of this test's table too, or the test fails naming it), and the counts are each a
// number of their own.
TEST(RowKinds, AnUndoneBatchTakesBackTheCountsOfItsWritesAndNoOther) {
    struct Expected {
        long runner::RowCounts::*count;
        bool undone;  // taken back with its batch
    };
    const Expected expected[] = {
        {&runner::RowCounts::rowsRead, false},
        {&runner::RowCounts::rowsWritten, true},
        {&runner::RowCounts::rowsFailed, false},
        {&runner::RowCounts::rowsSkipped, false},
        {&runner::RowCounts::exceptionsLogged, false},
    };
    for (const auto& k : runner::rowKinds()) {
        const auto stated = std::find_if(std::begin(expected), std::end(expected),
                                         [&](const Expected& e) { return e.count == k.count; });
        if (stated == std::end(expected)) {
            ADD_FAILURE() << "the count '" << name(k) << "' is not in this test's table: say whether an undone batch takes it back";
            continue;
        }
        EXPECT_EQ(k.onUndo.undone(), stated->undone) << "the count '" << name(k) << "' in rowKinds()";
    }
    runner::RowCounts rows;
    runner::BatchCounts batch(rows);
    long value = 10;
    for (const Expected& e : expected) rows.*e.count = value++;
    batch.committed();
    for (const Expected& e : expected) rows.*e.count += 100;
    batch.undone();
    // At the commit 10, 11, 12, 13, 14; then each 100 more, and the rows written back to theirs.
    EXPECT_EQ(rows.rowsRead, 110);
    EXPECT_EQ(rows.rowsWritten, 11);
    EXPECT_EQ(rows.rowsFailed, 112);
    EXPECT_EQ(rows.rowsSkipped, 113);
    EXPECT_EQ(rows.exceptionsLogged, 114);
    // A second undone batch goes back to the same commit; a new commit is where the next goes back to.
    batch.undone();
    EXPECT_EQ(rows.rowsWritten, 11);
    EXPECT_EQ(rows.rowsRead, 110);
    rows.rowsWritten += 5;
    batch.committed();
    rows.rowsWritten += 7;
    rows.rowsFailed += 1;
    batch.undone();
    EXPECT_EQ(rows.rowsWritten, 16);
    EXPECT_EQ(rows.rowsFailed, 113);
}

}  // namespace
