#pragma once
// A package definition as data: the tables of global variables, connections, steps,
// precedence constraints and task builders that the frame walks in that order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/object.h"
#include "shell/settings.h"

namespace quarn::shell {

// ---- Databases -----------------------------------------------------------------

enum class Database { HYCommon, Tavelin, Quendra };
// The database's name from the settings (an unset TavelinDb reads as empty text).
std::string databaseName(Database db, const GeneratorSettings& s);

// ---- Connections ---------------------------------------------------------------

enum class ConnectionTemplate {
    FullSql,   // provider "SQLOLEDB.1", the full OLE DB property list, ConnectionTimeout 0
    ShortSql,  // provider "SQLOLEDB", five OLE DB properties, ConnectionTimeout 60
    FlatFile,  // provider "DTSFlatFile", the ERP export file format
};

// The flat-file template's variants.
struct FlatFileVariant {
    std::string_view provider = "DTSFlatFile";
    bool rowDelimiter = true;    // "Row Delimiter" CR LF
    bool textQualifier = false;  // "Text Qualifier" a double quote, after "Skip Rows"
    std::string_view columnDelimiter = "\t";
    std::string_view columnLengths = {};  // "Column Lengths", after "File Format", when given
};

struct ConnectionDef {
    std::int32_t id;
    std::string_view name;
    ConnectionTemplate kind;
    std::string_view erpTable = {};  // flat files: the file's name in the exchange folder
    bool generalTimeout = false;     // full SQL: "General Timeout" 0 on this connection only
    FlatFileVariant flat = {};
    // SQL connections: "Data Source" and `DataSource` name the settings' DbServer instead
    // of "(local)"; "Initial Catalog" and `Catalog` name the database.
    bool onDbServer = false;
    Database database = Database::HYCommon;
    // Short SQL: "Connect Timeout" with this value, after "Data Source", when given.
    std::optional<std::int16_t> connectTimeout = {};
};

// ---- Steps and constraints -----------------------------------------------------

struct StepDef {
    std::string_view name;
    std::string_view description;
    std::string_view taskName;
    bool closeConnection = false;
    std::int16_t executionStatus = 1;  // DTSStepExecStat_Waiting
};

struct ConstraintDef {
    std::string_view waitingStep;
    std::string_view predecessor;  // the step that must have completed first
};

// ---- Package --------------------------------------------------------------------

struct GlobalVariableDef {
    std::string_view name;
    dts::Value value;
};

// A task builder (`Task_Sub1`, `Task_Sub2`, ...): takes the package and adds one task.
using TaskBuilder = std::function<void(dts::Object& package, const GeneratorSettings& settings)>;

struct PackageDefinition {
    std::string_view jobLiteral;
    std::optional<std::string_view> logServerName;  // set between LogToSQLServer and LogServerFlags
    std::int32_t logServerFlags = 0;
    std::vector<GlobalVariableDef> globalVariables;
    std::vector<ConnectionDef> connections;
    std::vector<StepDef> steps;
    std::vector<ConstraintDef> constraints;
    std::vector<TaskBuilder> tasks;  // called in this order
};

// `LogObj` and `Version`, the global variables of every import package.
std::vector<GlobalVariableDef> importGlobalVariables();

}  // namespace quarn::shell
