// The ERP export file as the flat-file connection reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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

        // A file declared CR LF that holds no CR LF: its rows end with LF alone or CR alone.
        {"a lone LF ends a row", "A\tfirst\t\nB\tsecond\t\n", {},
         {{"A", "first", "<null>"}, {"B", "second", "<null>"}}},
        {"a lone CR ends a row", "A\tx\rB\ty\r", {}, {{"A", "x"}, {"B", "y"}}},
        {"LF CR: an empty row between", "a\n\rb", {}, {{"a"}, {"<null>"}, {"b"}}},
        {"a CR at the end of the file", "a\tb\r", {}, {{"a", "b"}}},
        // A file that holds CR LF: a lone LF or CR is data.
        {"a lone LF inside a CR LF file", "100\tEU\nR\t200\r\nnext\r\n", {}, {{"100", "EU\nR", "200"}, {"next"}}},
        {"lone row ends before the first CR LF", "a\nb\rc\r\nd\ne\r\n", {}, {{"a\nb\rc"}, {"d\ne"}}},
        {"a field ending in a line feed", "EUR\n\tx\r\n", {}, {{"EUR\n", "x"}}},
        {"CR CR LF: the first CR is data", "a\r\r\nb\r\n", {}, {{"a\r"}, {"b"}}},
        {"a lone CR at the end of a CR LF file", "a\r\nb\r", {}, {{"a"}, {"b\r"}}},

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
        {"a lone CR at the end of a block", kBlockFill + "\rnext\r\n", {},
         {{kBlockFill + "\rnext", "problem: column 1 holds 65540 characters, more than the 255 allowed"}}},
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

// A file declared CR LF is read by the row ends it holds, decided once for the file: rows
// far beyond the first block keep a lone LF as data where the file holds CR LF, and end at
// CR LF as well where it holds lone row ends.
TEST(FlatFile, RowEndsAreDecidedOnceForTheWholeFile) {
    std::string crlf, lone;
    Rows crlfRows, loneRows;
    for (int i = 0; i < 20000; ++i) {
        const std::string code = "R" + std::to_string(i);
        crlf += code + "\tEU\nR\r\n";
        crlfRows.push_back({code, "EU\nR"});
        lone += code + (i % 2 ? "\n" : "\r");
        loneRows.push_back({code});
    }
    lone += "x\r\ny\r\n";  // after the first block: CR LF ends a row there as well
    loneRows.push_back({"x"});
    loneRows.push_back({"y"});
    EXPECT_EQ(readAll(crlf), crlfRows);
    EXPECT_EQ(readAll(lone), loneRows);
}

// "Max characters per delimited column" counts characters; a connection of "File Type" 1
// reads a field that is no UTF-8 as Windows-1252, and keeps its bytes as read beside it.
TEST(FlatFile, FieldsAreCountedInCharactersOfTheFilesCodePage) {
    struct Case {
        const char* what;
        std::string field;
        bool ansi;
        std::string text;      // the field as read
        bool recoded;
        std::string problem;
    };
    std::string umlauts, umlautsOver, ansiFull, ansiOver;
    for (int i = 0; i < 255; ++i) umlauts += "\xC3\xBC", ansiFull += "\xFC";
    umlautsOver = umlauts + "\xC3\xBC";
    ansiOver = ansiFull + "\xFC";
    const Case cases[] = {
        {"255 umlauts of UTF-8", umlauts, true, umlauts, false, ""},
        {"256 umlauts of UTF-8", umlautsOver, true, umlautsOver, false,
         "column 2 holds 256 characters, more than the 255 allowed"},
        {"255 umlauts of the code page", ansiFull, true, umlauts, true, ""},
        {"256 umlauts of the code page", ansiOver, true, umlautsOver, true,
         "column 2 holds 256 characters, more than the 255 allowed"},
        {"text of the code page", "Gr\xF6\xDF" "e M\xFCnchen", true, "Gr\xC3\xB6\xC3\x9F" "e M\xC3\xBCnchen", true, ""},
        {"the Euro sign and quotes", "\x80 \x93x\x94", true, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", true, ""},
        {"the five undefined bytes", "\x81\x8D\x8F\x90\x9D", true, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", true, ""},
        {"UTF-8 stays as it is", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", true,
         "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", false, ""},
        {"UTF-8 and a code-page byte: all of it the code page", "\xC3\xBC\xFC", true, "\xC3\x83\xC2\xBC\xC3\xBC", true, ""},
        {"an overlong form is no UTF-8", "\xC0\xAF", true, "\xC3\x80\xC2\xAF", true, ""},
        {"a surrogate is no UTF-8", "\xED\xA0\x80", true, "\xC3\xAD\xC2\xA0\xE2\x82\xAC", true, ""},
        {"beyond U+10FFFF is no UTF-8", "\xF4\x90\x80\x80", true, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", true, ""},
        {"a sequence cut short is no UTF-8", "a\xE2\x82", true, "a\xC3\xA2\xE2\x80\x9A", true, ""},
        {"other file types keep the bytes", "Gr\xF6\xDF" "e", false, "Gr\xF6\xDF" "e", false, ""},
        {"other file types count UTF-8 characters", umlauts, false, umlauts, false, ""},
        // A byte that begins no UTF-8 character is one, as the database counts it.
        {"a byte outside UTF-8 is a character", std::string(254, 'x') + "\xBC", false, std::string(254, 'x') + "\xBC",
         false, ""},
        {"one byte outside UTF-8 too many", std::string(255, 'x') + "\xBC", false, std::string(255, 'x') + "\xBC", false,
         "column 2 holds 256 characters, more than the 255 allowed"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "file", "A\t" + c.field + "\r\n");
        FlatFileFormat format;
        format.ansi = c.ansi;
        FlatFileReader reader((dir / "file").string(), format);
        std::vector<Field> fields;
        std::string problem;
        ASSERT_TRUE(reader.next(fields, problem)) << c.what;
        ASSERT_EQ(fields.size(), 2u) << c.what;
        EXPECT_EQ(fields[1].text, c.text) << c.what;
        EXPECT_EQ(fields[1].recoded, c.recoded) << c.what;
        EXPECT_EQ(fields[1].asRead(), c.field) << c.what;
        EXPECT_EQ(fields[0].asRead(), "A") << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
    EXPECT_EQ(windows1252ToUtf8("\xA0\xFF\x9F"), "\xC2\xA0\xC3\xBF\xC5\xB8");
}

// A row is kept only as far as the columns read may reach at their maximum (a block at
// least); the rest of a longer row is skipped to its row end, and the next row reads as usual.
TEST(FlatFile, ARowIsKeptOnlyAsFarAsTheColumnsReadReach) {
    std::string manyShort = "a\tb";
    for (int i = 0; i < 100000; ++i) manyShort += "\tc";
    const std::string longRead = "a\t" + std::string(300000, 'z') + "\tb";
    const std::string longUnread = "a\tb\t" + std::string(300000, 'z');
    const std::string zeros(3 * 1024 * 1024, '\0');
    struct Case {
        const char* what;
        std::string row;
        std::size_t fields;     // kept
        std::string last;       // the last field kept
        std::string problem;
    };
    const Case cases[] = {
        {"many short columns after those read", manyShort, 4096, "c", ""},
        {"a long column read", longRead, 2, std::string(65534, 'z'),
         "column 2 holds more than the 255 characters allowed: the row runs on past 65536 bytes"},
        {"a long column after those read", longUnread, 3, std::string(65532, 'z'),
         "column 3 holds more than the 255 characters allowed: the row runs on past 65536 bytes"},
        {"megabytes of zero bytes without a row end", zeros, 1, std::string(65536, '\0'),
         "column 1 holds more than the 255 characters allowed: the row runs on past 65536 bytes"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "file", c.row + "\r\nnext\tx\r\n");
        FlatFileFormat format;
        format.columnsRead = 2;
        FlatFileReader reader((dir / "file").string(), format);
        std::vector<Field> fields;
        std::string problem;
        ASSERT_TRUE(reader.next(fields, problem)) << c.what;
        ASSERT_EQ(fields.size(), c.fields) << c.what;
        if (c.fields > 1) {
            EXPECT_EQ(fields[0].text, c.row.substr(0, 1)) << c.what;
        }
        EXPECT_TRUE(fields.back().text == c.last) << c.what << ": the last field kept has " << fields.back().text.size()
                                                  << " bytes";
        EXPECT_EQ(problem, c.problem) << c.what;
        ASSERT_TRUE(reader.next(fields, problem)) << c.what;
        EXPECT_EQ(fields.size(), 2u) << c.what;
        EXPECT_EQ(fields[0].text, "next") << c.what;
        EXPECT_EQ(problem, "") << c.what;
        EXPECT_FALSE(reader.next(fields, problem)) << c.what;
    }
    // Wide columns: the row is kept as far as they reach.
    FlatFileFormat wide;
    wide.columnsRead = 2;
    wide.maxColumnLength = 100000;
    EXPECT_EQ(readAll(longRead + "\r\n", wide),
              (Rows{{"a", std::string(300000, 'z'), "b", "problem: column 2 holds 300000 characters, more than the 100000 allowed"}}));
}

// An export rewritten, cut, grown, replaced or removed while it is read: the reader gives
// rows of the file as it was opened, whole, and then fails naming the file and the change;
// no row that holds bytes read after the change (a last row cut short above all) arrives.
// The change is made after the first row, while the rest of the file is still to be read.
TEST(FlatFile, AFileThatChangesWhileItIsReadFailsNamingIt) {
    std::string content;
    Rows old;
    for (int i = 0; i < 20000; ++i) {  // some 400 KiB: many blocks
        content += "R" + std::to_string(i) + "\tdescription " + std::to_string(i) + "\r\n";
        old.push_back({"R" + std::to_string(i), "description " + std::to_string(i)});
    }
    const std::string shorter = "R0\tnew\r\nR1\tdescripti";
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::string content;
        std::function<void(const fs::path&)> change;
        std::string error;  // behind "the source file 'PATH' changed while it was read: "; empty: none
    };
    const auto rewrite = [](std::string text) {
        return [text](const fs::path& file) { writeFile(file, text); };
    };
    const std::string size = std::to_string(content.size());
    const Case cases[] = {
        {"unchanged, its last row without a row end", content + "last", [](const fs::path&) {}, ""},
        {"truncated and rewritten shorter", content, rewrite(shorter),
         "it now holds " + std::to_string(shorter.size()) + " bytes, fewer than the 65536 already read"},
        {"truncated and rewritten longer", content, rewrite(content + content),
         "its size went from " + size + " to " + std::to_string(2 * content.size()) + " bytes"},
        {"truncated to nothing", content, rewrite(""), "it now holds 0 bytes, fewer than the 65536 already read"},
        {"written on at its end", content,
         [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "R\tmore\r\n"; },
         "its size went from " + size + " to " + std::to_string(content.size() + 8) + " bytes"},
        {"rewritten in place at its size", content,
         [&](const fs::path& file) {
             const auto time = fs::last_write_time(file);
             std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "X";
             fs::last_write_time(file, time + std::chrono::seconds(1));  // whatever the clock's grain
         },
         "its modification time changed"},
        {"replaced under its name", content,
         [&](const fs::path& file) {
             writeFile(file.string() + ".new", content);
             fs::rename(file.string() + ".new", file);
         },
         "its name no longer leads to the file that was opened"},
        {"removed", content, [](const fs::path& file) { fs::remove(file); },
         "its name no longer leads to the file that was opened"},
        {"a small file, read in one block, cut", "A\r\nB\r\nC", rewrite("A\r"),
         "it now holds 2 bytes, fewer than the 7 already read"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir / "tccom120";
        writeFile(file, c.content);
        FlatFileReader reader(file.string(), {});
        std::vector<Field> fields;
        std::string problem, error;
        Rows rows;
        try {
            while (reader.next(fields, problem)) {
                rows.push_back({});
                for (const auto& f : fields) rows.back().push_back(f.null ? "<null>" : f.text);
                if (rows.size() == 1) c.change(file);
            }
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            Rows all = old;
            all.push_back({"last"});
            EXPECT_EQ(error, "") << c.what;
            EXPECT_EQ(rows, all) << c.what;
            continue;
        }
        EXPECT_EQ(error, "the source file '" + file.string() + "' changed while it was read: " + c.error) << c.what;
        // The rows given are rows of the file as it was opened, whole and in order.
        const Rows& before = c.content == content ? old : Rows{{"A"}, {"B"}, {"C"}};
        ASSERT_LE(rows.size(), before.size()) << c.what;
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), before.begin())) << c.what << ": " << rows.size() << " rows";
        if (c.content != content) {
            EXPECT_EQ(rows.size(), 2u) << c.what;  // C, read whole but cut since, is not given
        }
    }
}

// A named pipe, a device or a socket as the source fails at once, naming the path and what
// it is; nothing waits for a writer. (A guard opens the pipe for writing after a while, so
// that a reader that waits is let go and the test fails instead of hanging.)
TEST(FlatFile, ASourceThatIsNoRegularFileFailsWithoutWaiting) {
    TempDir dir;
    const std::string fifo = (dir / "fifo").string(), socketPath = (dir / "socket").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    struct Case {
        std::string path, what;
    };
    const Case cases[] = {
        {fifo, "a named pipe"},
        {"/dev/null", "a character device"},
        {"/dev/zero", "a character device"},
        {socketPath, "a socket"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            readFile(c.path, {});
            ADD_FAILURE() << c.path << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot read the source file '" + c.path + "': it is " + c.what + ", not a regular file");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
    }
    done = true;
    guard.join();
    ::close(sock);
}

// A source that cannot be read fails with its path and the reason, before any row. The file
// that its reader may not read is read as the unprivileged user, to whom the folder is given
// (the superuser reads every file).
TEST(FlatFile, ASourceThatCannotBeReadIsNamedWithTheReason) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    writeFile(dir / "locked", "A\r\n");
    ASSERT_NO_FATAL_FAILURE(quarn::testing::handOver(dir.path()));
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    struct Case {
        const char* what;
        std::string path, expected;
        bool asAnotherUser = false;
    };
    const std::string folder = (dir / "folder").string(), locked = (dir / "locked").string();
    const Case cases[] = {
        // A path is shown as this system opened it: "/" where the package wrote "\\".
        {"a missing file", "C:\\no\\such\\file", "cannot open the source file 'C:/no/such/file': No such file or directory"},
        {"a folder", folder, "cannot read the source file '" + folder + "': Is a directory"},
        {"a read error", "/proc/self/mem", "cannot read the source file '/proc/self/mem': Input/output error"},
        {"no read permission", locked, "cannot open the source file '" + locked + "': Permission denied", true},
    };
    for (const auto& c : cases) {
        const auto error = [&]() -> std::string {
            try {
                readFile(c.path, {});
                return "no error";
            } catch (const std::runtime_error& e) {
                return e.what();
            }
        };
        EXPECT_EQ(c.asAnotherUser ? quarn::testing::asUnprivilegedUser(error) : error(), c.expected) << c.what;
    }
}

}  // namespace
