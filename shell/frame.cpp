#include "shell/frame.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "shell/command_line.h"
#include "store/server.h"
#include "terminal/password_input.h"
#include "terminal/process_start.h"
#include "terminal/terminal_output.h"
#include "terminal/version.h"

namespace quarn::shell {

using dts::Value;

std::vector<GlobalVariableDef> importGlobalVariables() {
    return {{"LogObj", Value::VarText("<not displayable>")}, {"Version", Value::VarText("2.6.0")}};
}

std::string databaseName(Database db, const GeneratorSettings& s) {
    switch (db) {
    case Database::HYCommon: return s.HYCommonDb;
    case Database::Tavelin: return text(s.TavelinDb);
    case Database::Quendra: return s.QuendraDb;
    }
    return s.HYCommonDb;
}

std::string workstationName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

namespace {

const std::string kCrLf = "\r\n";

// A setting as the generator holds it: a text field as text, a variant field as a
// variant, Empty when its option was not given.
Value settingValue(const VariantField& f) { return f ? Value::VarText(*f) : Value::VarEmpty(); }

// The database as "Initial Catalog" receives it: TavelinDb, a variant field, as it is held.
Value catalogValue(Database db, const GeneratorSettings& s) {
    if (db == Database::Tavelin) return settingValue(s.TavelinDb);
    return Value::Text(databaseName(db, s));
}

void setPackageProperties(dts::Object& pkg, const PackageDefinition& def, const GeneratorSettings& s) {
    pkg.put("Name", Value::Text(s.PackageName));
    pkg.put("WriteCompletionStatusToNTEventLog", Value::Bool(false));
    pkg.put("LogFileName", Value::Text(s.LogFolder + "\\" + s.PackageName + "\\Masterlog.txt"));
    pkg.put("FailOnError", Value::Bool(false));
    pkg.put("PackagePriorityClass", Value::I4(2));
    pkg.put("MaxConcurrentSteps", Value::I4(4));
    pkg.put("LineageOptions", Value::I4(0));
    pkg.put("UseTransaction", Value::Bool(true));
    pkg.put("TransactionIsolationLevel", Value::I4(4096));
    pkg.put("AutoCommitTransaction", Value::Bool(true));
    pkg.put("RepositoryMetadataOptions", Value::I4(0));
    pkg.put("UseOLEDBServiceComponents", Value::Bool(true));
    // The Package2 view's properties.
    pkg.put("LogToSQLServer", Value::Bool(false));
    if (def.logServerName) pkg.put("LogServerName", Value::Text(std::string(*def.logServerName)));
    pkg.put("LogServerFlags", Value::I4(def.logServerFlags));
    pkg.put("FailPackageOnLogFailure", Value::Bool(false));
    pkg.put("ExplicitGlobalVariables", Value::Bool(false));
    pkg.put("PackageType", Value::I4(0));
}

void addGlobalVariable(dts::Object& pkg, const GlobalVariableDef& def) {
    auto& globals = pkg.collection("GlobalVariables");
    auto gv = globals.New(def.name);
    gv->put("Value", def.value);
    globals.Add(gv);
}

void setOleDb(dts::Object& conn, std::string_view name, Value v) {
    conn.collection("ConnectionProperties").Item(name)->put("Value", std::move(v));
}

void addSqlConnection(dts::Object& pkg, const ConnectionDef& def, const GeneratorSettings& s) {
    const bool full = def.kind == ConnectionTemplate::FullSql;
    auto& conns = pkg.collection("Connections");
    auto conn = conns.New(full ? "SQLOLEDB.1" : "SQLOLEDB");
    setOleDb(*conn, "Persist Security Info", Value::Bool(true));
    setOleDb(*conn, "User ID", Value::Text(s.HYCommonDbUser));
    setOleDb(*conn, "Initial Catalog", catalogValue(def.database, s));
    setOleDb(*conn, "Data Source", def.onDbServer ? settingValue(s.DbServer) : Value::Text("(local)"));
    if (!full && def.connectTimeout) setOleDb(*conn, "Connect Timeout", Value::I2(*def.connectTimeout));
    if (full) {
        setOleDb(*conn, "Locale Identifier", Value::I2(1033));
        setOleDb(*conn, "Prompt", Value::I2(4));
        setOleDb(*conn, "Connect Timeout", Value::I2(0));
        if (def.generalTimeout) setOleDb(*conn, "General Timeout", Value::I2(0));
        setOleDb(*conn, "Use Procedure for Prepare", Value::I2(1));
        setOleDb(*conn, "Auto Translate", Value::Bool(true));
        setOleDb(*conn, "Packet Size", Value::I2(4096));
    }
    setOleDb(*conn, "Application Name", Value::Text("DTS Designer"));
    if (full) setOleDb(*conn, "Workstation ID", Value::Text(workstationName()));

    conn->put("Name", Value::Text(std::string(def.name)));
    conn->put("ID", Value::I4(def.id));
    conn->put("Reusable", Value::Bool(true));
    conn->put("ConnectImmediate", Value::Bool(false));
    conn->put("DataSource", Value::Text(def.onDbServer ? text(s.DbServer) : std::string("(local)")));
    conn->put("UserID", Value::Text(s.HYCommonDbUser));
    conn->put("Password", Value::Text(text(s.HYCommonPwd)));
    conn->put("ConnectionTimeout", Value::I4(full ? 0 : 60));
    conn->put("Catalog", Value::Text(databaseName(def.database, s)));
    conn->put("UseTrustedConnection", Value::Bool(false));
    conn->put("UseDSL", Value::Bool(false));
    conns.Add(conn);
}

void addFlatFileConnection(dts::Object& pkg, const ConnectionDef& def, const GeneratorSettings& s) {
    const std::string file = s.SchemeFolder + "\\" + std::string(def.erpTable);
    auto& conns = pkg.collection("Connections");
    auto conn = conns.New(def.flat.provider);
    setOleDb(*conn, "Data Source", Value::Text(file));
    setOleDb(*conn, "Mode", Value::I2(1));
    if (def.flat.rowDelimiter) setOleDb(*conn, "Row Delimiter", Value::Text(kCrLf));
    setOleDb(*conn, "File Format", Value::I2(1));
    if (!def.flat.columnLengths.empty())
        setOleDb(*conn, "Column Lengths", Value::Text(std::string(def.flat.columnLengths)));
    setOleDb(*conn, "Column Delimiter", Value::Text(std::string(def.flat.columnDelimiter)));
    setOleDb(*conn, "File Type", Value::I2(1));
    setOleDb(*conn, "Skip Rows", Value::I2(0));
    if (def.flat.textQualifier) setOleDb(*conn, "Text Qualifier", Value::Text("\""));
    setOleDb(*conn, "First Row Column Name", Value::Bool(false));
    setOleDb(*conn, "Number of Column", Value::I2(0));
    setOleDb(*conn, "Max characters per delimited column", Value::I2(255));

    conn->put("Name", Value::Text(std::string(def.name)));
    conn->put("ID", Value::I4(def.id));
    conn->put("Reusable", Value::Bool(true));
    conn->put("ConnectImmediate", Value::Bool(false));
    conn->put("DataSource", Value::Text(file));
    conn->put("ConnectionTimeout", Value::I4(60));
    conn->put("UseTrustedConnection", Value::Bool(false));
    conn->put("UseDSL", Value::Bool(false));
    conns.Add(conn);
}

void addStep(dts::Object& pkg, const StepDef& def) {
    auto& steps = pkg.collection("Steps");
    auto step = steps.New();  // set through its Step2 view
    step->put("Name", Value::Text(std::string(def.name)));
    step->put("Description", Value::Text(std::string(def.description)));
    step->put("ExecutionStatus", Value::I4(def.executionStatus));
    step->put("TaskName", Value::Text(std::string(def.taskName)));
    step->put("CommitSuccess", Value::Bool(false));
    step->put("RollbackFailure", Value::Bool(false));
    step->put("ScriptLanguage", Value::Text("VBScript"));
    step->put("AddGlobalVariables", Value::Bool(true));
    step->put("RelativePriority", Value::I4(3));
    step->put("CloseConnection", Value::Bool(def.closeConnection));
    step->put("ExecuteInMainThread", Value::Bool(false));
    step->put("IsPackageDSORowset", Value::Bool(false));
    step->put("JoinTransactionIfPresent", Value::Bool(false));
    step->put("DisableStep", Value::Bool(false));
    step->put("FailPackageOnError", Value::Bool(false));
    steps.Add(step);
}

void addConstraint(dts::Object& pkg, const ConstraintDef& def) {
    auto waiting = pkg.collection("Steps").Item(def.waitingStep);
    auto& constraints = waiting->collection("PrecedenceConstraints");
    auto pc = constraints.New(def.predecessor);
    pc->put("StepName", Value::Text(std::string(def.predecessor)));
    pc->put("PrecedenceBasis", Value::I4(0));  // DTSStepPrecedenceBasis_ExecStatus
    pc->put("Value", Value::VarI2(4));         // DTSStepExecStat_Completed
    constraints.Add(pc);
}

}  // namespace

void addConnection(dts::Object& package, const ConnectionDef& def, const GeneratorSettings& settings) {
    if (def.kind == ConnectionTemplate::FlatFile) addFlatFileConnection(package, def, settings);
    else addSqlConnection(package, def, settings);
}

dts::ObjectPtr BuildPackageObject(const PackageDefinition& def, const GeneratorSettings& settings) {
    dts::ObjectPtr goPackageOld = dts::Object::newPackage();
    dts::Object& goPackage = *goPackageOld;  // its Package2 view
    setPackageProperties(goPackage, def, settings);
    for (const auto& gv : def.globalVariables) addGlobalVariable(goPackage, gv);
    for (const auto& conn : def.connections) addConnection(goPackage, conn, settings);
    for (const auto& step : def.steps) addStep(goPackage, step);
    for (const auto& pc : def.constraints) addConstraint(goPackage, pc);
    for (const auto& taskSub : def.tasks) taskSub(goPackage, settings);
    return goPackageOld;
}

store::PackageInfo BuildPackage(const PackageDefinition& def, const GeneratorSettings& settings) {
    dts::ObjectPtr goPackage = BuildPackageObject(def, settings);
    store::PackageInfo stored = store::SaveToSQLServer(*goPackage, text(settings.DbServer), text(settings.DbUser), settings.DbPwd, 0, "", "",
                           "", Value::VarText(""), true);
    goPackage->UnInitialize();
    return stored;
}

namespace {

// The generator's usage: its options, what each gives, and the rules of its command line.
std::string generatorUsage(std::string_view program, const PackageDefinition& def,
                           const std::vector<ExtraOption>& extra) {
    struct Line {
        std::string option;
        std::string_view description;
    };
    std::vector<Line> lines = {
        {"/DBSERVER:SERVER", "the server folder that stores the package"},
        {"/USER:LOGIN", "the login that stores the package"},
        {"/PWD:PASSWORD", "the password of that login"},
        {"/WEBSERVER:HOST", "the web server's host name, the last part of the package name"},
        {"/VER:VERSION", "the ERP version, the middle part of the package name"},
        {"/HYCOMMON:DATABASE", "the HYCommon database"},
        {"/HYCOMMONUSER:LOGIN", "the login of every database connection of the package"},
        {"/HYCOMMONPWD:PASSWORD", "the password of that login, kept sealed in the package"},
        {"/TAVELIN:DATABASE", "the Tavelin database"},
        {"/TAVELINUSER:LOGIN", "held; no package uses it"},
        {"/TAVELINPWD:PASSWORD", "held; no package uses it"},
        {"/PYRRIN:DATABASE", "held; no package uses it"},
        {"/PYRRINUSER:LOGIN", "held; no package uses it"},
        {"/PYRRINPWD:PASSWORD", "held; no package uses it"},
        {"/EXCHANGE:FOLDER", "the exchange folder that holds the ERP export files"},
        {"/LOG:FOLDER", "the log folder; the package logs into the folder of its name below it"},
    };
    for (const ExtraOption& opt : extra)
        lines.push_back({std::string(opt.name) + ":" + std::string(opt.valueName), opt.description});
    lines.push_back({"--help, -h", "print this and store nothing"});
    lines.push_back({"--version", "print the version of Quarn and store nothing"});
    std::size_t width = 0;
    for (const Line& l : lines) width = std::max(width, l.option.size());

    std::string usage = "usage: " + std::string(program) + " /OPTION:VALUE ...\n";
    usage += "Builds the package " + std::string(def.jobLiteral) +
             "_VERSION_HOST and stores it on the server that /DBSERVER names.\n";
    usage += "Options are separated by blanks; a value with blanks is given as one argument or in double quotes.\n";
    usage += "Names are compared exactly, other names are ignored, an option given twice keeps its last value,\n";
    usage += "and an option left out leaves its setting empty. An option ignored and a folder left empty\n";
    usage += "(/LOG, and /EXCHANGE where the package reads export files) are each named in a warning line.\n";
    for (const Line& l : lines)
        usage += "  " + l.option + std::string(width + 2 - l.option.size(), ' ') + std::string(l.description) + "\n";
    usage += "Exit status 0 when the package is stored; 2 when no argument is given (\"Command line arguments are\n";
    usage += "not entered\"); otherwise 1, with one line on standard error, and nothing stored.\n";
    return usage;
}

// One line for each option that the command line ignores, and for each folder that the
// package takes from it and that is left empty (the package then looks for it at the file
// system's root): the package is stored all the same, as the command line gave it. A value
// is never shown: it may be a password.
std::vector<std::string> commandLineWarnings(const std::string& commandLine, const GeneratorSettings& settings,
                                             const PackageDefinition& def, const std::vector<ExtraOption>& extra,
                                             std::string_view program) {
    std::vector<std::string> warnings;
    for (const IgnoredOption& ignored : IgnoredOptions(commandLine, extra)) {
        std::string line = ignored.name.empty()
                               ? "warning: ignored an argument that names no option before its colon"
                               : "warning: ignored the option " + ignored.name + " and its value: " +
                                     std::string(program) + " has no such option";
        if (!ignored.meant.empty())
            line += " (names are compared exactly: the option is written " + std::string(ignored.meant) + ")";
        warnings.push_back(line);
    }
    auto emptyFolder = [&](std::string_view option, const std::string& what) {
        warnings.push_back("warning: the option " + std::string(option) + " is empty or not given: the package " + what);
    };
    if (settings.LogFolder.empty())
        emptyFolder("/LOG", "writes its log folder at the file system's root (/" + settings.PackageName + ")");
    const auto exports = std::find_if(def.connections.begin(), def.connections.end(),
                                      [](const ConnectionDef& c) { return c.kind == ConnectionTemplate::FlatFile; });
    if (settings.SchemeFolder.empty() && exports != def.connections.end())
        emptyFolder("/EXCHANGE", "reads its export files at the file system's root (/" + std::string(exports->erpTable) +
                                     ", ...)");
    return warnings;
}

// The generator's work from its command line to the stored package; its exit status.
int generate(int argc, const char* const* argv, const std::string& program, const PackageDefinition& def,
             const std::vector<ExtraOption>& extra) {
    std::string commandLine;
    try {
        commandLine = commandLineFromArgs(argc, argv, extra);
    } catch (const CommandLineError& e) {
        terminal::printLine(std::cerr, e.what());
        return 1;
    }
    if (commandLine.empty()) {
        // No window exists here: the message goes to standard error.
        std::cerr << "Command line arguments are not entered\n";
        return 2;
    }
    if (AsksForHelp(commandLine)) {
        std::cout << generatorUsage(program, def, extra);
        return 0;
    }
    if (AsksForVersion(commandLine)) {
        std::cout << terminal::versionText(program);
        return 0;
    }
    GeneratorSettings settings;
    ParseCommandString(commandLine, settings, extra);
    settings.PackageName = composePackageName(std::string(def.jobLiteral), settings);
    try {
        const store::PackageInfo stored = BuildPackage(def, settings);
        if (!stored.previousOwner.empty())
            terminal::printLine(std::cerr, "package '" + stored.name + "' on server '" + text(settings.DbServer) +
                                               "' now belongs to login '" + stored.owner +
                                               "', an administrator, who stored this version; it belonged to login '" +
                                               stored.previousOwner + "'");
        // What the stored package holds of a mistaken command line; a package not stored
        // has only the one line of its failure.
        for (const std::string& warning : commandLineWarnings(commandLine, settings, def, extra, program))
            terminal::printLine(std::cerr, warning);
    } catch (const std::exception& e) {
        terminal::printLine(std::cerr, "package " + settings.PackageName + " not stored: " + e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int RunGenerator(int argc, const char* const* argv, const PackageDefinition& def,
                 const std::vector<ExtraOption>& extra) {
    // A closed standard stream gets the null device; a store past `ulimit -f` fails in one line
    // ("File too large") instead of ending the generator by SIGXFSZ.
    terminal::openClosedStreamsOnNullAndIgnoreSigxfsz();
    terminal::keepSecretsOutOfCoreDumps();
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "generator";
    terminal::checkStandardOutput(program);
    return terminal::finishStandardOutput(generate(argc, argv, program, def, extra));
}

}  // namespace quarn::shell
