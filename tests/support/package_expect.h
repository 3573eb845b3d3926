#pragma once
// Expected values of stored packages, written as tables, and the comparisons that hold
// a stored object against them: property names in order, each with its type and value.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/package_json.h"
#include "tests/support/test_support.h"

namespace quarn::reference_test {

// Reading the stored document, as every generator test does.
using testing::customTask;
using testing::items;
using testing::prop;

// One expected property. `any` accepts every value of the type (a machine's name);
// `secret` expects a sealed value, which the stored document shows masked.
struct P {
    std::string name;
    std::string type;
    dts::Json value;
    bool variant = false;
    bool any = false;
    bool secret = false;
};

P Text(std::string name, std::string value);
P AnyText(std::string name);
P Secret(std::string name);
P Bool(std::string name, bool value);
P I2(std::string name, int value);
P I4(std::string name, int value);
P VarText(std::string name, std::string value);
P VarI2(std::string name, int value);

using Props = std::vector<P>;

// Compares the object's properties, in stored order, with the table.
void expectProps(const dts::Json& object, const Props& expected, const std::string& where);

// An OLE DB column as a transformation declares it.
struct Column {
    std::string name;
    int ordinal, flags, size, dataType, precision, scale;
    bool nullable;
};
void expectColumns(const dts::Json& columns, const std::vector<Column>& expected, const std::string& where);

// The web shop's ADDRESS table as every task that writes addresses declares it (customer postal
// and delivery addresses, supplier addresses): its destination columns and the query lines of
// its insert and its update.
const std::vector<Column>& addressColumns();
const std::vector<std::string>& addressInsertQuery();
const std::vector<std::string>& addressUpdateQuery();

// The settings that the tests pass on the command line.
struct Settings {
    std::string dbServer, dbUser = "sa", dbPwd = "sa-secret";
    std::string host = "web01", version = "7.1";
    std::string hyDb = "HYC_Db", hyUser = "hy_user", hyPwd = "hy-pass";
    std::string exchange = "C:\\ERP Exchange\\out", log = "D:\\Quarn Logs";
};
std::vector<std::string> commandLine(const Settings& s);

// Runs the generator into a fresh server and reads the stored package back.
struct Generated {
    testing::TestServer server;
    Settings settings;
    std::string packageName;
    dts::Json package;
};
// Points the settings at the server's folder and its login.
void useServer(Generated& g);
// Runs the program with commandLine(g.settings) and the extra options after it.
void generate(Generated& g, const std::filesystem::path& program, const std::string& jobLiteral,
              const std::vector<std::string>& extra = {});

// A test suite that generates its package once; Job names the program and its literal.
template <class Job>
class GeneratedPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_ = new Generated;
        generate(*g_, Job::program, Job::literal);
    }
    static void TearDownTestSuite() {
        delete g_;
        g_ = nullptr;
    }
    static const dts::Json& pkg() { return g_->package; }
    static const Settings& settings() { return g_->settings; }
    static inline Generated* g_ = nullptr;
};

// A connection row of a package's table, by the template it is built on.
enum class Kind {
    FullSql,     // "SQLOLEDB.1", the full OLE DB list, ConnectionTimeout 0
    ShortSql,    // "SQLOLEDB", five OLE DB properties, ConnectionTimeout 60
    Flat,        // "DTSFlatFile", ten OLE DB properties
    FlatCopy,    // "DTSFlatFile.1" without "Row Delimiter"
    QuotedFlat,  // "DTSFlatFile" with "Text Qualifier"
};
struct ExpectedConnection {
    int id;
    std::string name;
    Kind kind;
    std::string erpTable = {};
    bool generalTimeout = false;  // FullSql: "General Timeout" 0 after "Connect Timeout"
};
void expectConnections(const Generated& g, const std::vector<ExpectedConnection>& expected);

// A step row: its template values, and the one step it waits for (none for the first).
struct ExpectedStep {
    std::string name, description, taskName;
    bool closeConnection;
    std::string predecessor;
};
void expectSteps(const dts::Json& package, const std::vector<ExpectedStep>& expected);

// The package keeps HYCommonPwd once in each SQL connection and DbPwd nowhere.
void expectPasswords(const Generated& g, long sqlConnections);

// The template lists that the packages' tables refer to.
Props fullSqlOleDb(const Settings& s);
Props shortSqlOleDb(const Settings& s);
Props flatFileOleDb(const std::string& file, bool rowDelimiter, bool textQualifier);
Props sqlConnection(const std::string& provider, const std::string& name, int id, int timeout, const Settings& s);
Props flatFileConnection(const std::string& provider, const std::string& name, int id, const std::string& file);
Props step(const std::string& name, const std::string& description, const std::string& taskName,
           bool closeConnection);
Props packageProperties(const Settings& s, const std::string& packageName, bool logServer);

// A lookup of a data task, its query given as lines.
struct Lookup {
    std::string name;
    int connectionId;
    std::vector<std::string> query;
};

// A data pump task with the template's fixed values and its own.
struct PumpTask {
    std::string name, description;
    int sourceId;
    std::string erpTable;
    int destinationId;
    std::string table, exceptionFile;
    int maximumErrorCount = 9999;
    int insertCommitSize = 1;
};
Props dataPumpTask(const PumpTask& t, const Settings& s, const std::string& packageName);
Props transformation(const std::string& progId);

// A data pump task with its one transformation, its columns and its lookups.
struct ExpectedDataPump {
    PumpTask task;
    std::string progId;
    int sourceColumns;
    std::vector<Column> destination;
    std::vector<Lookup> lookups;
};
void expectDataPump(const Generated& g, const ExpectedDataPump& e);

// Source columns Col001.. of an ERP export file.
std::vector<Column> erpColumns(int count);

// The three comment lines of a log task's script and the five (or three) of a
// transformation script.
std::vector<std::string> activeXHeader();
std::vector<std::string> transformHeader(bool shortForm);

// The OLE DB properties of a connection: each item's Name, then its typed Value.
void expectOleDbProperties(const dts::Json& connection, const Props& expected, const std::string& where);

void expectLookups(const dts::Json& custom, const std::vector<Lookup>& expected, const std::string& where);

// The package's tasks in the order of their builders (custom task class and name), and
// its two log tasks "DTSTask_DTSActiveScriptTask_1" (CreateLogFile, which carries the
// package's log folder as PATH) and "DTSTask_DTSActiveScriptTask_2" (closing the log).
struct ExpectedTask {
    std::string customClass, name;
};
void expectTasks(const Generated& g, const std::vector<ExpectedTask>& order, const std::string& closeLogDescription);

// The lines of the one transformation's script, checked to end without CR LF.
std::vector<std::string> scriptLines(const dts::Json& transformation);
// The script of the one transformation of the task of that name.
std::vector<std::string> taskScript(const dts::Json& package, const std::string& taskName);
// Whether the script holds the statement, indentation aside.
bool hasStatement(const std::vector<std::string>& lines, const std::string& statement);

// Every property value of the stored package, secrets unsealed (for what a package keeps).
std::vector<std::string> allUnsealedValues(const Generated& g);

}  // namespace quarn::reference_test
