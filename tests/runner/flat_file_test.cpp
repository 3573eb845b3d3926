// The ERP export file as the flat-file connection reads it.
#include <gtest/gtest.h>

#include "runner/flat_file.h"
#include "tests/support/database_support.h"

namespace {

using namespace quarn::runner;
using quarn::testing::TempDir;
using quarn::testing::writeFile;

// Each field as text, "<null>" for Null.
std::vector<std::vector<std::string>> readAll(const std::string& content, FlatFileFormat format = {}) {
    TempDir dir;
    writeFile(dir / "file", content);
    FlatFileReader reader((dir / "file").string(), format);
    std::vector<std::vector<std::string>> rows;
    std::vector<Field> fields;
    std::string problem;
    while (reader.next(fields, problem)) {
        std::vector<std::string> row;
        for (const auto& f : fields) row.push_back(f.null ? "<null>" : f.text);
        if (!problem.empty()) row.push_back("problem: " + problem);
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(FlatFile, ReadsRowsAndFieldsAsTheExportWritesThem) {
    struct Case {
        const char* what;
        std::string content;
        Rows expected;
    };
    const Case cases[] = {
        {"two rows", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"empty fields are Null", "\tb\t\r\n", {{"<null>", "b", "<null>"}}},
        {"blanks are data", "  x \t \r\n", {{"  x ", " "}}},
        {"a quote is data without a qualifier", "\"q\"\tb\"c\r\n", {{"\"q\"", "b\"c"}}},
        {"a lone LF stays in the field", "a\nb\tc\r\n", {{"a\nb", "c"}}},
        {"the last row needs no delimiter", "a\tb\r\nc", {{"a", "b"}, {"c"}}},
        {"no header row: the first row is data", "Code\tName\r\n", {{"Code", "Name"}}},
        {"an empty file has no rows", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.content), c.expected) << c.what;
}

TEST(FlatFile, ATextQualifierKeepsTabsQuotesAndRowEndsInsideAField) {
    FlatFileFormat quoted;
    quoted.textQualifier = '"';
    EXPECT_EQ(readAll("\"a\tb\"\t\"say \"\"hi\"\"\"\r\n", quoted), (Rows{{"a\tb", "say \"hi\""}}));
    EXPECT_EQ(readAll("\"two\r\nlines\"\tx\r\n", quoted), (Rows{{"two\r\nlines", "x"}}));
    EXPECT_EQ(readAll("plain\t\"\"\r\n", quoted), (Rows{{"plain", "<null>"}}));
    // Only a quote that opens a field qualifies it: a quote inside a plain field is data.
    EXPECT_EQ(readAll("A 5\" disc\tx\r\nnext\ty\r\n", quoted), (Rows{{"A 5\" disc", "x"}, {"next", "y"}}));
}

TEST(FlatFile, AFieldOverTheMaximumIsReportedAndAMissingFileNamed) {
    auto rows = readAll(std::string(256, 'x') + "\tok\r\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].back(), "problem: column 1 holds 256 characters, more than the 255 allowed");
    try {
        FlatFileReader reader("C:\\no\\such\\file", {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot open the source file 'C:\\no\\such\\file'", 0), 0u) << e.what();
    }
}

}  // namespace
