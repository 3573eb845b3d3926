// The lists and texts derived from an import's columns (shell/import_columns.h): the
// destination in the order declared, the insert's columns, the update's set columns then its
// keys, the fields declared, the queries' texts run on to a next line at their width, and
// the script's assignments, a commented one included.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/import_columns.h"

namespace {

using namespace quarn::shell;

const std::vector<ImportColumn> kColumns = {
    {.column = column::varWText("CODE", 6), .field = 1, .key = true, .value = "lCode"},
    {.column = {"EXTRA", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true},
     .field = 4,
     .assigned = false},
    {.column = column::varWTextNull("A_RATHER_LONG_DESCRIPTION", 30), .field = 2},
    {.column = column::varWTextNull("ANOTHER_LONG_COLUMN_NAME", 30), .field = 3, .updated = false},
    {.column = {"FLAG", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false}, .inserted = false, .value = "0"},
};

std::vector<std::string_view> names(const std::vector<ColumnDef>& columns) {
    std::vector<std::string_view> out;
    for (const auto& c : columns) out.push_back(c.name);
    return out;
}

TEST(ImportColumns, ListsFollowTheDeclaration) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(names(importColumns::destination(kColumns)),
              (V{"CODE", "EXTRA", "A_RATHER_LONG_DESCRIPTION", "ANOTHER_LONG_COLUMN_NAME", "FLAG"}));
    EXPECT_EQ(importColumns::insertColumns(kColumns),
              (V{"CODE", "A_RATHER_LONG_DESCRIPTION", "ANOTHER_LONG_COLUMN_NAME"}));
    EXPECT_EQ(importColumns::updateColumns(kColumns), (V{"A_RATHER_LONG_DESCRIPTION", "FLAG", "CODE"}));
    EXPECT_EQ(importColumns::sourceFields(kColumns), 4);
}

TEST(ImportColumns, QueriesRunOnToANextLineAtTheirWidth) {
    EXPECT_EQ(importColumns::insertQuery("T", kColumns), (Lines{"INSERT ", "INTO T (CODE, A_RATHER_LONG_DESCRIPTION, ",
                                                                "ANOTHER_LONG_COLUMN_NAME) ", "VALUES (?, ?, ?)"}));
    EXPECT_EQ(importColumns::updateQuery("T", kColumns),
              (Lines{"UPDATE T SET A_RATHER_LONG_DESCRIPTION = ?, FLAG = ? ", "WHERE CODE = ?"}));
    for (const auto& line : importColumns::insertQuery("T", kColumns))
        EXPECT_LE(line.size(), importColumns::kQueryLineWidth) << line;
}

// A line that comes to exactly the width stays whole; one character more runs on.
TEST(ImportColumns, ALineOfExactlyTheWidthStaysWhole) {
    const std::string x(40, 'X'), y8(8, 'Y'), y9(9, 'Y');
    const std::vector<ImportColumn> exact = {{.column = column::varWText(x, 6)}, {.column = column::varWText(y8, 6)}};
    const std::vector<ImportColumn> beyond = {{.column = column::varWText(x, 6)}, {.column = column::varWText(y9, 6)}};
    // "INTO T (" 8 characters, the first column and ", " 42, the second and ") " 10: 60.
    EXPECT_EQ(importColumns::insertQuery("T", exact), (Lines{"INSERT ", "INTO T (" + x + ", " + y8 + ") ", "VALUES (?, ?)"}));
    EXPECT_EQ(importColumns::insertQuery("T", beyond),
              (Lines{"INSERT ", "INTO T (" + x + ", ", y9 + ") ", "VALUES (?, ?)"}));
}

TEST(ImportColumns, TheScriptsAssignments) {
    EXPECT_EQ(importColumns::destinationLines(kColumns),
              (Lines{"   DTSDestination(\"CODE\") = lCode", "   ''DTSDestination(\"EXTRA\") = DTSSource(\"Col004\")",
                     "   DTSDestination(\"A_RATHER_LONG_DESCRIPTION\") = DTSSource(\"Col002\")",
                     "   DTSDestination(\"ANOTHER_LONG_COLUMN_NAME\") = DTSSource(\"Col003\")",
                     "   DTSDestination(\"FLAG\") = 0"}));
    const std::string_view order[] = {"FLAG", "CODE", "EXTRA", "A_RATHER_LONG_DESCRIPTION", "ANOTHER_LONG_COLUMN_NAME"};
    EXPECT_EQ(importColumns::destinationLines(kColumns, order).front(), "   DTSDestination(\"FLAG\") = 0");
    const std::string_view unknown[] = {"NONE"};
    EXPECT_THROW(importColumns::destinationLines(kColumns, unknown), std::logic_error);
    const std::string_view short_[] = {"CODE"};
    EXPECT_THROW(importColumns::destinationLines(kColumns, short_), std::logic_error);
}

}  // namespace
