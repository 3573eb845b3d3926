/*
 * Holds a fixed table of the object model's classes, with each class's properties, collections and
 * single children, plus lists of the accepted task classes, transformation ProgIDs and
 * provider-specific OLE DB and script-server property names. Class lookup compares names exactly.
 * Member and property lookups compare without regard to case and return the table's own spelling,
 * with an empty view meaning not found. The table is built once on first use, and the pointers and
 * views it hands out stay valid for the life of the program.
 */
#include "model/classes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace dts {

// The size check comes first because the three-iterator std::equal assumes b is at least as long
// as a. Each char is cast to unsigned char before tolower, because a negative char value is
// undefined there. Example: "name" and "NAME" compare equal, while "Name" and "Names" do not.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

// Columns of a transformation and the query columns of a data-driven query task.
const std::vector<std::string_view> kColumnProperties = {
    "Name", "Ordinal", "Flags", "Size", "DataType", "Precision", "NumericScale", "Nullable"};

// Members shared by the two data task classes.
const std::vector<std::string_view> kDataTaskProperties = {
    "Name", "Description", "SourceConnectionID", "SourceObjectName", "SourceSQLStatement",
    "DestinationConnectionID", "DestinationObjectName", "DestinationSQLStatement",
    "ProgressRowCount", "MaximumErrorCount", "ExceptionFileName", "FetchBufferSize",
    "UseFastLoad", "InsertCommitSize", "ExceptionFileColumnDelimiter", "ExceptionFileRowDelimiter",
    "AllowIdentityInserts", "FirstRow", "LastRow", "FastLoadOptions", "ExceptionFileOptions",
    "DataPumpOptions", "InsertQuery", "UpdateQuery", "DeleteQuery", "UserQuery",
    "ExceptionFileTextQualifier", "InputGlobalVariableNames", "RowsComplete", "RowsInError"};

// Filters the shared list for one of the two data task classes, keeping its order. With queries
// true, as for the data-driven query task, the five pump-only members are dropped and the four
// query members kept, giving 25 of the 30. With queries false, as for the data pump task, the four
// query members are dropped, giving 26.
std::vector<std::string_view> dataTaskMembers(bool queries) {
    std::vector<std::string_view> out;
    for (auto p : kDataTaskProperties) {
        bool isQuery = p == "InsertQuery" || p == "UpdateQuery" || p == "DeleteQuery" || p == "UserQuery";
        bool pumpOnly = p == "UseFastLoad" || p == "InsertCommitSize" || p == "AllowIdentityInserts" ||
                        p == "FastLoadOptions" || p == "DataPumpOptions";
        if (queries ? !pumpOnly : !isQuery) out.push_back(p);
    }
    return out;
}

// The function-local static is initialised once, on first call, and C++ makes that initialisation
// thread-safe. The Task class lists only Name and Description and reaches its class-specific
// members through its CustomTask child.
const std::vector<ClassDef>& classes() {
    static const std::vector<ClassDef> table = {
        {"Package",
         {"Name", "Description", "WriteCompletionStatusToNTEventLog", "LogFileName", "FailOnError",
          "PackagePriorityClass", "MaxConcurrentSteps", "LineageOptions", "UseTransaction",
          "TransactionIsolationLevel", "AutoCommitTransaction", "RepositoryMetadataOptions",
          "UseOLEDBServiceComponents", "LogToSQLServer", "LogServerName", "LogServerUserName",
          "LogServerFlags", "FailPackageOnLogFailure", "ExplicitGlobalVariables", "PackageType",
          "PackageID", "VersionID"},
         {{"GlobalVariables", "GlobalVariable", NewKind::Name},
          {"Connections", "Connection", NewKind::Provider},
          {"Steps", "Step", NewKind::None},
          {"Tasks", "Task", NewKind::TaskClass}},
         {}},
        {"GlobalVariable", {"Name", "Value"}, {}, {}},
        {"Connection",
         {"ProviderID", "Name", "ID", "Reusable", "ConnectImmediate", "DataSource", "UserID", "Password",
          "ConnectionTimeout", "Catalog", "UseTrustedConnection", "UseDSL", "Description"},
         {{"ConnectionProperties", "OLEDBProperty", NewKind::Name, true}},
         {}},
        {"OLEDBProperty", {"Name", "Value"}, {}, {}},
        {"Step",
         {"Name", "Description", "ExecutionStatus", "TaskName", "CommitSuccess", "RollbackFailure",
          "ScriptLanguage", "AddGlobalVariables", "RelativePriority", "CloseConnection",
          "ExecuteInMainThread", "IsPackageDSORowset", "JoinTransactionIfPresent", "DisableStep",
          "FailPackageOnError", "ActiveXScript", "FunctionName"},
         {{"PrecedenceConstraints", "PrecedenceConstraint", NewKind::StepName}},
         {}},
        {"PrecedenceConstraint", {"StepName", "PrecedenceBasis", "Value"}, {}, {}},
        {"Task", {"Name", "Description"}, {}, {"CustomTask"}},
        {"DTSActiveScriptTask",
         {"Name", "Description", "ActiveXScript", "FunctionName", "ScriptLanguage", "AddGlobalVariables"},
         {},
         {}},
        {"DTSExecuteSQLTask",
         {"Name", "Description", "SQLStatement", "ConnectionID", "CommandTimeout", "OutputAsRecordset",
          "InputGlobalVariableNames"},
         {},
         {}},
        {"DTSDataPumpTask", dataTaskMembers(false),
         {{"Transformations", "Transformation", NewKind::ProgId},
          {"Lookups", "Lookup", NewKind::Name}},
         {}},
        {"DTSDataDrivenQueryTask", dataTaskMembers(true),
         {{"Transformations", "Transformation", NewKind::ProgId},
          {"Lookups", "Lookup", NewKind::Name},
          {"InsertQueryColumns", "Column", NewKind::NameOrdinal},
          {"UpdateQueryColumns", "Column", NewKind::NameOrdinal},
          {"DeleteQueryColumns", "Column", NewKind::NameOrdinal},
          {"UserQueryColumns", "Column", NewKind::NameOrdinal}},
         {}},
        {"Lookup", {"Name", "ConnectionID", "Query", "MaxCacheRows"}, {}, {}},
        {"Transformation",
         {"TransformServerID", "Name", "TransformFlags", "ForceSourceBlobsBuffered", "ForceBlobsInMemory",
          "InMemoryBlobSize", "TransformPhases"},
         {{"SourceColumns", "Column", NewKind::NameOrdinal},
          {"DestinationColumns", "Column", NewKind::NameOrdinal},
          {"TransformServerProperties", "OLEDBProperty", NewKind::Name, true}},
         {}},
        {"Column", kColumnProperties, {}, {}},
    };
    return table;
}

// isTaskClass matches these names without regard to case. Each of them also has an entry in the
// class table.
constexpr std::array<std::string_view, 4> kTaskClasses = {
    "DTSActiveScriptTask", "DTSDataPumpTask", "DTSDataDrivenQueryTask", "DTSExecuteSQLTask"};

// All three spellings are treated alike and offer the same script-server properties.
constexpr std::array<std::string_view, 3> kTransformProgIds = {
    "DTS.DataPumpTransformScript.1", "DTS.DataPumpTransformScript", "DTSPump.DataPumpTransformScript"};

constexpr std::array<std::string_view, 24> kSqlOleDbProperties = {
    "Persist Security Info", "User ID", "Initial Catalog", "Data Source", "Locale Identifier", "Prompt",
    "Connect Timeout", "General Timeout", "Use Procedure for Prepare", "Auto Translate", "Packet Size",
    "Application Name", "Workstation ID", "Password", "Integrated Security", "Current Language",
    "Network Address", "Network Library", "Use Encryption for Data", "Tag with column collation when possible",
    "Initial File Name", "Extended Properties", "Window Handle", "Mode"};

constexpr std::array<std::string_view, 13> kFlatFileProperties = {
    "Data Source", "Mode", "Row Delimiter", "File Format", "Column Delimiter", "File Type", "Skip Rows",
    "Text Qualifier", "First Row Column Name", "Number of Column", "Max characters per delimited column",
    "Column Lengths", "Blob Columns"};

constexpr std::array<std::string_view, 3> kScriptServerProperties = {"Text", "Language", "FunctionEntry"};

// Returns the array's spelling rather than the caller's. For example, "user id" yields "User ID".
template <std::size_t N>
std::string_view findIn(const std::array<std::string_view, N>& names, std::string_view name) {
    for (auto n : names)
        if (equalNoCase(n, name)) return n;
    return {};
}

// Lets a provider id that carries a suffix still match. For example, "SQLOLEDB.1" begins with
// "SQLOLEDB".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// Unlike the member lookups, this compares exactly, so "package" finds no class where "Package"
// does.
const ClassDef* findClass(std::string_view name) {
    for (const auto& c : classes())
        if (c.name == name) return &c;
    return nullptr;
}

// A linear scan of the class's list. The returned view points into the static table, not into the
// caller's string.
std::string_view findProperty(const ClassDef& cls, std::string_view name) {
    for (auto p : cls.properties)
        if (equalNoCase(p, name)) return p;
    return {};
}

std::string_view findChild(const ClassDef& cls, std::string_view name) {
    for (auto c : cls.children)
        if (equalNoCase(c, name)) return c;
    return {};
}

bool isTaskClass(std::string_view name) { return !findIn(kTaskClasses, name).empty(); }

bool isTransformProgId(std::string_view progId) { return !findIn(kTransformProgIds, progId).empty(); }

// The list is chosen by the provider's prefix, and any other provider offers no properties. "Data
// Source" and "Mode" appear in both lists, so they resolve for either provider.
std::string_view findOleDbProperty(std::string_view provider, std::string_view name) {
    if (startsWithNoCase(provider, "SQLOLEDB")) return findIn(kSqlOleDbProperties, name);
    if (startsWithNoCase(provider, "DTSFlatFile")) return findIn(kFlatFileProperties, name);
    return {};
}

// Any accepted ProgID offers the same three names, Text, Language and FunctionEntry. Any other
// ProgID offers none.
std::string_view findTransformServerProperty(std::string_view progId, std::string_view name) {
    return isTransformProgId(progId) ? findIn(kScriptServerProperties, name) : std::string_view{};
}

}  // namespace dts
