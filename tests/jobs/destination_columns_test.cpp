// Each data task's destination columns, in every generator's stored package (the reviewed
// copies in tests/<job>/stored/, which the StoredPackage tests hold equal to what the
// generators store), held against the table they write as sql/<db>/<TABLE>.sql creates it:
// each column is one of the table's, of its length (text) or precision and scale (numeric),
// and nullable where the table's column takes Null.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/database_support.h"

namespace fs = std::filesystem;
using quarn::testing::ddlTableFiles;
using quarn::testing::readFile;
using quarn::testing::storedCopies;
using Json = nlohmann::json;

namespace {

const fs::path kSource = QUARN_SOURCE_DIR;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A column as its table's CREATE TABLE declares it.
struct TableColumn {
    std::string type;  // lower case: "nvarchar", "numeric", ...
    int length = 0;    // of a text type; the precision of numeric
    int scale = 0;     // of numeric
    bool nullable = false;
};
using Table = std::map<std::string, TableColumn>;  // by upper-case name

// The tables of sql/<db>/<TABLE>.sql, by upper-case table name.
std::map<std::string, Table> sqlTables() {
    static const std::regex column(R"(^\s*\[(\w+)\]\s*\[(\w+)\]\s*(?:\((\d+)(?:,\s*(\d+))?\))?\s*)"
                                   R"((?:IDENTITY\s*\([^)]*\)\s*)?(NOT NULL|NULL))",
                                   std::regex::icase | std::regex::multiline);
    std::map<std::string, Table> tables;
    for (const auto& file : ddlTableFiles()) {
        const std::string text = readFile(file);
        Table& table = tables[upper(file.stem().string())];
        for (std::sregex_iterator it(text.begin(), text.end(), column), end; it != end; ++it) {
            const auto& m = *it;
            std::string type = m[2];
            std::transform(type.begin(), type.end(), type.begin(), ::tolower);
            table[upper(m[1])] = {type, m[3].matched ? std::stoi(m[3]) : 0, m[4].matched ? std::stoi(m[4]) : 0,
                                  upper(m[5]) == "NULL"};
        }
    }
    return tables;
}

const Json* property(const Json& object, const std::string& name) {
    if (!object.is_object() || !object.contains("properties")) return nullptr;
    for (const auto& p : object["properties"])
        if (p.value("name", "") == name && p.contains("value")) return &p["value"];
    return nullptr;
}

// Every object of a class below (and with) `j`.
void objectsOf(const Json& j, const std::string& cls, std::vector<const Json*>& out) {
    if (j.is_object() && j.value("class", "") == cls) out.push_back(&j);
    if (j.is_structured())
        for (const auto& child : j) objectsOf(child, cls, out);
}

// The columns of a task's collections named DestinationColumns.
void destinationColumns(const Json& j, std::vector<const Json*>& out) {
    if (j.is_object() && j.value("name", "") == "DestinationColumns") {
        objectsOf(j, "Column", out);
        return;
    }
    if (j.is_structured())
        for (const auto& child : j) destinationColumns(child, out);
}

// A difference that the stored packages keep on purpose: the purchase products transformation
// declares the product description longer than the table's column (jobs/product/product_tasks.cpp
// says so where it sets the length).
const std::set<std::string> kKept = {
    "DTSTask_DTSDataDrivenQueryTask_5 PRODUCT.PRODUCTDESCRIPTION length 255, the table's 50"};

TEST(DestinationColumns, AreTheColumnsOfTheirTables) {
    const auto tables = sqlTables();
    ASSERT_FALSE(tables.empty());
    std::size_t checked = 0;
    std::set<std::string> kept;
    for (const auto& copy : storedCopies()) {
        const std::string copyName = copy.lexically_relative(kSource).string();
        const Json package = Json::parse(readFile(copy));
        std::vector<const Json*> tasks;
        objectsOf(package, "DTSDataPumpTask", tasks);
        objectsOf(package, "DTSDataDrivenQueryTask", tasks);
        for (const Json* task : tasks) {
            const std::string object = property(*task, "DestinationObjectName")->get<std::string>();
            const std::string taskName = property(*task, "Name")->get<std::string>();
            const std::string tableName =
                upper(object.substr(object.rfind('[') + 1, object.size() - object.rfind('[') - 2));
            const std::string where = copyName + ", " + taskName + ": ";
            const auto table = tables.find(tableName);
            ASSERT_NE(table, tables.end())
                << where << "writes " << object << ", which no sql/<db>/" << tableName << ".sql creates";
            std::vector<const Json*> columns;
            destinationColumns(*task, columns);
            EXPECT_FALSE(columns.empty()) << where << "declares no destination column";
            for (const Json* c : columns) {
                const std::string name = property(*c, "Name")->get<std::string>();
                const auto found = table->second.find(upper(name));
                if (found == table->second.end()) {
                    ADD_FAILURE() << where << "the destination column " << name << " is no column of " << tableName;
                    continue;
                }
                const TableColumn& t = found->second;
                const int size = property(*c, "Size")->get<int>();
                const int precision = property(*c, "Precision")->get<int>();
                const int scale = property(*c, "NumericScale")->get<int>();
                const bool nullable = property(*c, "Nullable")->get<bool>();
                const std::string at = tableName + "." + name;
                ++checked;
                if (t.type == "char" || t.type == "varchar" || t.type == "nchar" || t.type == "nvarchar") {
                    const std::string diff = taskName + " " + at + " length " + std::to_string(size) +
                                             ", the table's " + std::to_string(t.length);
                    if (size != t.length && kKept.count(diff)) {
                        kept.insert(diff);
                    } else {
                        EXPECT_EQ(size, t.length) << where << at << " is " << t.type << "(" << t.length
                                                  << ") in its table, of length " << size << " here";
                    }
                }
                if (t.type == "numeric" && precision != 0) {
                    EXPECT_EQ(precision, t.length) << where << at << " has the table's precision " << t.length;
                    EXPECT_EQ(scale, t.scale) << where << at << " has the table's scale " << t.scale;
                }
                EXPECT_EQ(nullable, t.nullable) << where << at << (t.nullable ? " takes" : " takes no")
                                                << " Null in its table, but the destination column says otherwise";
            }
        }
    }
    EXPECT_GT(checked, 100u);
    EXPECT_EQ(kept, kKept) << "a difference kept on purpose is gone: take it out of kKept";
}

}  // namespace
