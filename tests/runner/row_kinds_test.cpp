// The kinds of count that a step's summary line and the package log tell are one table
// (runner::rowKinds()): quarn_run --help, the README and the tests' reading of a summary
// line each hold every kind of it.
#include <gtest/gtest.h>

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

// A batch that is undone takes back the counts of its writes, and every other count stays: each
// kind of count as rowKinds() says it goes (the rows written; a new count of writes is a row
// there with OnUndo::Undone), from counts that are each a number of their own.
TEST(RowKinds, AnUndoneBatchTakesBackTheCountsOfItsWritesAndNoOther) {
    const auto kinds = runner::rowKinds();
    runner::RowCounts rows;
    runner::BatchCounts batch(rows);
    for (std::size_t i = 0; i < kinds.size(); ++i) rows.*kinds[i].count = static_cast<long>(i) + 10;
    batch.committed();
    for (std::size_t i = 0; i < kinds.size(); ++i) rows.*kinds[i].count += 100;
    batch.undone();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const long committed = static_cast<long>(i) + 10;
        EXPECT_EQ(rows.*kinds[i].count, kinds[i].onUndo.undone() ? committed : committed + 100)
            << "the count '" << name(kinds[i]) << "' after its batch was undone";
    }
    // A second undone batch goes back to the same commit; a new commit is where the next goes back to.
    batch.undone();
    rows.rowsWritten += 5;
    batch.committed();
    rows.rowsWritten += 7;
    batch.undone();
    EXPECT_EQ(rows.rowsWritten, 11 + 5);
    // The rows written are undone with their batch, and the rows read stay read.
    for (const auto& k : kinds) {
        if (k.count == &runner::RowCounts::rowsWritten) {
            EXPECT_TRUE(k.onUndo.undone());
        }
        if (k.role == runner::RowRole::Read) {
            EXPECT_FALSE(k.onUndo.undone());
        }
    }
}

}  // namespace
