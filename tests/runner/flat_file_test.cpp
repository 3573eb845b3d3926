// The ERP export file as the flat-file connection reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "runner/flat_file.h"
#include "tests/support/database_support.h"

namespace {

using namespace quarn::runner;
using quarn::testing::TempDir;
using quarn::testing::writeFile;

using Rows = std::vector<std::vector<std::string>>;

// Each field as text, "<null>" for Null, and the row's problem behind its fields.
Rows readFile(const std::string& path, const FlatFileFormat& format) {
    FlatFileReader reader(path, format);
    Rows rows;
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

Rows readAll(const std::string& content, const FlatFileFormat& format = {}) {
    TempDir dir;
    writeFile(dir / "file", content);
    return readFile((dir / "file").string(), format);
}

FlatFileFormat quoted() {
    FlatFileFormat f;
    f.textQualifier = '"';
    return f;
}

FlatFileFormat delimited(std::string row, std::string column) {
    FlatFileFormat f;
    f.rowDelimiter = std::move(row);
    f.columnDelimiter = std::move(column);
    return f;
}

// The reader takes the file in blocks of 64 KiB; these rows put row ends, delimiters
// and a CR LF astride the edge of a block.
const std::string kBlockFill(65535, 'x');
const std::string kLongField = "column 1 holds 65535 characters, more than the 255 allowed";

TEST(FlatFile, ReadsRowsAndFieldsAsTheExportWritesThem) {
    struct Case {
        const char* what;
        std::string content;
        FlatFileFormat format;
        Rows expected;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"two rows", "a\tb\r\nc\td\r\n", {}, {{"a", "b"}, {"c", "d"}}},
        {"empty fields are Null", "\tb\t\r\n", {}, {{"<null>", "b", "<null>"}}},
        {"an empty row is one Null field", "a\r\n\r\nb\r\n", {}, {{"a"}, {"<null>"}, {"b"}}},
        {"blanks are data", "  x \t \r\n", {}, {{"  x ", " "}}},
        {"a quote is data without a qualifier", "\"q\"\tb\"c\r\n", {}, {{"\"q\"", "b\"c"}}},
        {"the last row needs no delimiter", "a\tb\r\nc", {}, {{"a", "b"}, {"c"}}},
        {"no header row: the first row is data", "Code\tName\r\n", {}, {{"Code", "Name"}}},
        {"an empty file has no rows", "", {}, {}},
        {"skipped rows", "head\r\nA\r\nB\r\n", [] { FlatFileFormat f; f.skipRows = 1; return f; }(), {{"A"}, {"B"}}},

        // Row ends that a CR LF file may hold all the same.
        {"a lone LF ends a row", "A\tfirst\t\nB\tsecond\t\n", {},
         {{"A", "first", "<null>"}, {"B", "second", "<null>"}}},
        {"a lone CR ends a row", "A\tx\rB\ty\r", {}, {{"A", "x"}, {"B", "y"}}},
        {"mixed row ends", "a\r\nb\nc\rd", {}, {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"CR CR LF: an empty row between", "a\r\r\nb\r\n", {}, {{"a"}, {"<null>"}, {"b"}}},
        {"LF CR: an empty row between", "a\n\rb", {}, {{"a"}, {"<null>"}, {"b"}}},
        {"a CR at the end of the file", "a\tb\r", {}, {{"a", "b"}}},

        // A byte-order mark is no data; only the one at the start of the file.
        {"a UTF-8 byte-order mark", bom + "A\tx\r\nB\ty\r\n", {}, {{"A", "x"}, {"B", "y"}}},
        {"a file of the mark alone has no rows", bom, {}, {}},
        {"the mark's bytes later in the file are data", "A\r\n" + bom + "B\r\n", {}, {{"A"}, {bom + "B"}}},
        {"a mark that is not whole is data", "\xEF\xBB" "A\r\n", {}, {{"\xEF\xBB" "A"}}},

        // The column's maximum: 255 characters are read, 256 refused.
        {"255 characters", std::string(255, 'x') + "\tok\r\n", {}, {{std::string(255, 'x'), "ok"}}},
        {"256 characters", std::string(256, 'x') + "\tok\r\n", {},
         {{std::string(256, 'x'), "ok", "problem: column 1 holds 256 characters, more than the 255 allowed"}}},
        {"the first field over the maximum is named", "a\t" + std::string(300, 'y') + "\t" + std::string(256, 'z') + "\r\n",
         {},
         {{"a", std::string(300, 'y'), std::string(256, 'z'),
           "problem: column 2 holds 300 characters, more than the 255 allowed"}}},

        // Other delimiters that connections declare.
        {"a column delimiter of eight blanks", "a        b         c\r\n", delimited("\r\n", "        "),
         {{"a", "b", " c"}}},
        {"a column delimiter of eight blanks at the end", "a        \r\n", delimited("\r\n", "        "),
         {{"a", "<null>"}}},
        {"a declared row delimiter ends rows alone", "a\tb|c\nd\re|", delimited("|", "\t"), {{"a", "b"}, {"c\nd\re"}}},
        {"a row delimiter of two characters", "a||b|c||||d", delimited("||", "\t"), {{"a"}, {"b|c"}, {"<null>"}, {"d"}}},
        {"LF alone declared", "a\r\nb\n", delimited("\n", "\t"), {{"a\r"}, {"b"}}},

        // Row ends and delimiters astride two blocks.
        {"CR LF astride two blocks", kBlockFill + "\r\nnext\r\n", {}, {{kBlockFill, "problem: " + kLongField}, {"next"}}},
        {"a lone CR at the end of a block", kBlockFill + "\rnext\r\n", {}, {{kBlockFill, "problem: " + kLongField}, {"next"}}},
        {"two-character row delimiter astride two blocks", kBlockFill + "||next||", delimited("||", "\t"),
         {{kBlockFill, "problem: " + kLongField}, {"next"}}},
        {"a row longer than a block", std::string(200000, 'r') + "\tend\r\nnext\r\n", {},
         {{std::string(200000, 'r'), "end", "problem: column 1 holds 200000 characters, more than the 255 allowed"},
          {"next"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.content, c.format), c.expected) << c.what;
}

TEST(FlatFile, ATextQualifierOpensAFieldAndClosesBeforeTheRowEnds) {
    struct Case {
        const char* what;
        std::string content;
        Rows expected;
    };
    const Case cases[] = {
        {"tabs and doubled quotes inside", "\"a\tb\"\t\"say \"\"hi\"\"\"\r\n", {{"a\tb", "say \"hi\""}}},
        {"an empty qualified field is Null", "plain\t\"\"\r\n", {{"plain", "<null>"}}},
        {"what follows the closing qualifier belongs to the field", "\"a\"b\tc\r\n", {{"ab", "c"}}},
        {"a quote inside a plain field is data", "A 5\" disc\tx\r\nnext\ty\r\n", {{"A 5\" disc", "x"}, {"next", "y"}}},
        {"an opening qualifier not closed on its line", "\"open\tx\r\nnext\ty\r\nlast\tz\r\n",
         {{"\"open", "x"}, {"next", "y"}, {"last", "z"}}},
        {"an unclosed qualifier in a later field", "a\t\"b\tc\r\nd\r\n", {{"a", "\"b", "c"}, {"d"}}},
        {"a row end inside qualifiers ends the row", "\"two\r\nlines\"\tx\r\n", {{"\"two"}, {"lines\"", "x"}}},
        {"a doubled qualifier does not close", "\"ab\"\"\r\nc\r\n", {{"\"ab\"\""}, {"c"}}},
        {"a lone qualifier", "\"\r\n", {{"\""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.content, quoted()), c.expected) << c.what;
    EXPECT_EQ(readAll("\"x\t\"\"\t\"\"\r\n", quoted()), (Rows{{"\"x", "<null>", "<null>"}}))
        << "doubled qualifiers that did not close a field may open and close the next ones";

    // A qualifier that is also the column delimiter: two in a row are an empty field, and a
    // long row of them is read in one pass, not searched to its end field by field.
    FlatFileFormat tabs;
    tabs.textQualifier = '\t';
    EXPECT_EQ(readAll("x\t\ty\t\tz\t\tw\r\n", tabs), (Rows{{"x", "<null>", "y", "<null>", "z", "<null>", "w"}}));
    std::string longRow;
    for (int i = 0; i < 40000; ++i) longRow += "\x19\t\t\n0";
    tabs.rowDelimiter = "\r\n\r\n";
    tabs.maxColumnLength = 100000;
    const auto start = std::chrono::steady_clock::now();
    const Rows rows = readAll(longRow, tabs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 80001u);  // 40001 texts between 40000 empty fields
}

// Rows read in many blocks arrive whole, in order, with every delimiter the file declares.
TEST(FlatFile, AFileOfManyBlocksArrivesRowByRow) {
    struct Case {
        const char* what;
        std::string rowDelimiter, columnDelimiter;
    };
    for (const Case& c : {Case{"CR LF and TAB", "\r\n", "\t"}, Case{"LF alone in a CR LF file", "\n", "\t"},
                          Case{"two characters and eight blanks", "||", "        "}}) {
        std::string content;
        Rows expected;
        for (int i = 0; i < 30000; ++i) {
            const std::string code = "R" + std::to_string(i), text = std::string(static_cast<std::size_t>(i % 23), 'n');
            content += code + c.columnDelimiter + text + c.rowDelimiter;
            expected.push_back({code, text.empty() ? "<null>" : text});
        }
        const FlatFileFormat format = delimited(c.rowDelimiter == "\n" ? "\r\n" : c.rowDelimiter, c.columnDelimiter);
        EXPECT_EQ(readAll(content, format), expected) << c.what;
    }
}

// A source that cannot be read fails with its path and the reason, before any row.
TEST(FlatFile, ASourceThatCannotBeReadIsNamedWithTheReason) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    writeFile(dir / "locked", "A\r\n");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    struct Case {
        const char* what;
        std::string path, expected;
        bool skip = false;
    };
    const std::string folder = (dir / "folder").string(), locked = (dir / "locked").string();
    const Case cases[] = {
        {"a missing file", "C:\\no\\such\\file", "cannot open the source file 'C:\\no\\such\\file': No such file or directory"},
        {"a folder", folder, "cannot read the source file '" + folder + "': Is a directory"},
        {"a read error", "/proc/self/mem", "cannot read the source file '/proc/self/mem': Input/output error"},
        // The superuser reads every file: the case holds for other users only.
        {"no read permission", locked, "cannot open the source file '" + locked + "': Permission denied", geteuid() == 0},
    };
    for (const auto& c : cases) {
        if (c.skip) continue;
        try {
            readFile(c.path, {});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.expected) << c.what;
        }
    }
}

}  // namespace
