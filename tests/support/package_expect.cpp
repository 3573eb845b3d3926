#include "tests/support/package_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "store/server.h"

namespace quarn::reference_test {

using dts::Json;

P Text(std::string name, std::string value) { return {std::move(name), "text", std::move(value)}; }
P AnyText(std::string name) { return {std::move(name), "text", nullptr, false, true}; }
P Secret(std::string name) { return {std::move(name), "text", nullptr, false, false, true}; }
P Bool(std::string name, bool value) { return {std::move(name), "bool", value}; }
P I2(std::string name, int value) { return {std::move(name), "i2", value}; }
P I4(std::string name, int value) { return {std::move(name), "i4", value}; }
P VarText(std::string name, std::string value) { return {std::move(name), "text", std::move(value), true}; }
P VarI2(std::string name, int value) { return {std::move(name), "i2", value, true}; }

void expectProps(const Json& object, const Props& expected, const std::string& where) {
    std::vector<std::string> names;
    for (const auto& p : expected) names.push_back(p.name);
    ASSERT_EQ(testing::propertyNames(object), names) << where;
    const Json& got = object.at("properties");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const P& want = expected[i];
        const Json& have = got[i];
        const std::string at = where + ", " + want.name;
        EXPECT_EQ(have.at("type"), want.type) << at;
        EXPECT_EQ(have.value("variant", false), want.variant) << at;
        EXPECT_EQ(have.value("secret", false), want.secret) << at;
        if (!want.any && !want.secret) {
            EXPECT_EQ(have.value("value", Json()), want.value) << at;
        }
    }
}

const std::vector<Column>& addressColumns() {
    static const std::vector<Column> columns = {{"ADDRESSID", 1, 16, 0, 131, 18, 0, false},
                                                {"COUNTRYCODE", 2, 24, 3, 130, 0, 0, false},
                                                {"NAME1", 3, 104, 40, 130, 0, 0, true},
                                                {"NAME2", 4, 104, 40, 130, 0, 0, true},
                                                {"STREET1", 5, 104, 40, 130, 0, 0, true},
                                                {"STREET2", 6, 104, 40, 130, 0, 0, true},
                                                {"CITY1", 7, 104, 40, 130, 0, 0, true},
                                                {"CITY2", 8, 104, 40, 130, 0, 0, true},
                                                {"STATEPROVINCE", 9, 104, 40, 130, 0, 0, true},
                                                {"ZIPCODE", 10, 8, 11, 130, 0, 0, false},
                                                {"PHONE", 11, 120, 20, 130, 0, 0, true},
                                                {"FAX", 12, 120, 20, 130, 0, 0, true},
                                                {"SHORTDESCRIPTION", 13, 8, 16, 130, 0, 0, false},
                                                {"KVQADDRESSCODE", 14, 104, 16, 130, 0, 0, true}};
    return columns;
}

const std::vector<std::string>& addressInsertQuery() {
    static const std::vector<std::string> lines = {
        "INSERT ", "INTO dbo.ADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, ",
        "CITY1, CITY2, ZIPCODE, STATEPROVINCE, PHONE, FAX, KVQADDRESSCODE, ", "SHORTDESCRIPTION) ",
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
    return lines;
}

const std::vector<std::string>& addressUpdateQuery() {
    static const std::vector<std::string> lines = {
        "UPDATE dbo.ADDRESS SET COUNTRYCODE = ?, NAME1 = ?, NAME2 = ?, ",
        "STREET1 = ?, STREET2 = ?, CITY1 = ?, CITY2 = ?, ZIPCODE = ?, ",
        "STATEPROVINCE = ?, PHONE = ?, FAX = ?,  KVQADDRESSCODE = ? ", "WHERE (ADDRESSID = ?)"};
    return lines;
}

void expectColumns(const Json& columns, const std::vector<Column>& expected, const std::string& where) {
    ASSERT_EQ(columns.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Column& c = expected[i];
        expectProps(columns[i],
                    {Text("Name", c.name), I4("Ordinal", c.ordinal), I4("Flags", c.flags), I4("Size", c.size),
                     I4("DataType", c.dataType), I4("Precision", c.precision), I4("NumericScale", c.scale),
                     Bool("Nullable", c.nullable)},
                    where + " column " + c.name);
    }
}

std::vector<std::string> commandLine(const Settings& s) {
    return {"/DBSERVER:" + s.dbServer, "/USER:" + s.dbUser,        "/PWD:" + s.dbPwd,
            "/WEBSERVER:" + s.host,    "/HYCOMMON:" + s.hyDb,      "/HYCOMMONUSER:" + s.hyUser,
            "/HYCOMMONPWD:" + s.hyPwd, "/TAVELIN:TavelinDb",       "/TAVELINUSER:tav_user",
            "/TAVELINPWD:tav-pass",    "/EXCHANGE:" + s.exchange,  "/LOG:" + s.log,
            "/VER:" + s.version};
}

void useServer(Generated& g) {
    g.settings.dbServer = g.server.folder.string();
    g.settings.dbUser = g.server.login;
    g.settings.dbPwd = g.server.password;
}

void generate(Generated& g, const std::filesystem::path& program, const std::string& jobLiteral,
              const std::vector<std::string>& extra) {
    useServer(g);
    auto args = commandLine(g.settings);
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = testing::runProgram(program, args);
    ASSERT_EQ(run.status, 0) << run.err;
    g.packageName = jobLiteral + "_" + g.settings.version + "_" + g.settings.host;
    g.package = testing::storedPackage(g.server, g.packageName);
}

Props fullSqlOleDb(const Settings& s) {
    return {Bool("Persist Security Info", true),
            Text("User ID", s.hyUser),
            Text("Initial Catalog", s.hyDb),
            Text("Data Source", "(local)"),
            I2("Locale Identifier", 1033),
            I2("Prompt", 4),
            I2("Connect Timeout", 0),
            I2("Use Procedure for Prepare", 1),
            Bool("Auto Translate", true),
            I2("Packet Size", 4096),
            Text("Application Name", "DTS Designer"),
            AnyText("Workstation ID")};
}

Props shortSqlOleDb(const Settings& s) {
    return {Bool("Persist Security Info", true), Text("User ID", s.hyUser), Text("Initial Catalog", s.hyDb),
            Text("Data Source", "(local)"), Text("Application Name", "DTS Designer")};
}

Props flatFileOleDb(const std::string& file, bool rowDelimiter, bool textQualifier) {
    Props out = {Text("Data Source", file), I2("Mode", 1)};
    if (rowDelimiter) out.push_back(Text("Row Delimiter", "\r\n"));
    for (P p : {I2("File Format", 1), Text("Column Delimiter", "\t"), I2("File Type", 1), I2("Skip Rows", 0)})
        out.push_back(p);
    if (textQualifier) out.push_back(Text("Text Qualifier", "\""));
    for (P p : {Bool("First Row Column Name", false), I2("Number of Column", 0),
                I2("Max characters per delimited column", 255)})
        out.push_back(p);
    return out;
}

Props sqlConnection(const std::string& provider, const std::string& name, int id, int timeout, const Settings& s) {
    return {Text("ProviderID", provider),
            Text("Name", name),
            I4("ID", id),
            Bool("Reusable", true),
            Bool("ConnectImmediate", false),
            Text("DataSource", "(local)"),
            Text("UserID", s.hyUser),
            Secret("Password"),
            I4("ConnectionTimeout", timeout),
            Text("Catalog", s.hyDb),
            Bool("UseTrustedConnection", false),
            Bool("UseDSL", false)};
}

Props flatFileConnection(const std::string& provider, const std::string& name, int id, const std::string& file) {
    return {Text("ProviderID", provider),
            Text("Name", name),
            I4("ID", id),
            Bool("Reusable", true),
            Bool("ConnectImmediate", false),
            Text("DataSource", file),
            I4("ConnectionTimeout", 60),
            Bool("UseTrustedConnection", false),
            Bool("UseDSL", false)};
}

Props step(const std::string& name, const std::string& description, const std::string& taskName,
           bool closeConnection) {
    return {Text("Name", name),
            Text("Description", description),
            I4("ExecutionStatus", 1),
            Text("TaskName", taskName),
            Bool("CommitSuccess", false),
            Bool("RollbackFailure", false),
            Text("ScriptLanguage", "VBScript"),
            Bool("AddGlobalVariables", true),
            I4("RelativePriority", 3),
            Bool("CloseConnection", closeConnection),
            Bool("ExecuteInMainThread", false),
            Bool("IsPackageDSORowset", false),
            Bool("JoinTransactionIfPresent", false),
            Bool("DisableStep", false),
            Bool("FailPackageOnError", false)};
}

Props packageProperties(const Settings& s, const std::string& packageName, bool logServer) {
    Props out = {Text("Name", packageName),
                 Bool("WriteCompletionStatusToNTEventLog", false),
                 Text("LogFileName", s.log + "\\" + packageName + "\\Masterlog.txt"),
                 Bool("FailOnError", false),
                 I4("PackagePriorityClass", 2),
                 I4("MaxConcurrentSteps", 4),
                 I4("LineageOptions", 0),
                 Bool("UseTransaction", true),
                 I4("TransactionIsolationLevel", 4096),
                 Bool("AutoCommitTransaction", true),
                 I4("RepositoryMetadataOptions", 0),
                 Bool("UseOLEDBServiceComponents", true),
                 Bool("LogToSQLServer", false)};
    if (logServer) out.push_back(Text("LogServerName", "(local)"));
    for (P p : {I4("LogServerFlags", logServer ? 256 : 0), Bool("FailPackageOnLogFailure", false),
                Bool("ExplicitGlobalVariables", false), I4("PackageType", 0)})
        out.push_back(p);
    return out;
}

Props dataPumpTask(const PumpTask& t, const Settings& s, const std::string& packageName) {
    return {Text("Name", t.name),
            Text("Description", t.description),
            I4("SourceConnectionID", t.sourceId),
            Text("SourceObjectName", s.exchange + "\\" + t.erpTable),
            I4("DestinationConnectionID", t.destinationId),
            Text("DestinationObjectName", "[" + s.hyDb + "].[dbo].[" + t.table + "]"),
            I4("ProgressRowCount", 1000),
            I4("MaximumErrorCount", t.maximumErrorCount),
            Text("ExceptionFileName", s.log + "\\" + packageName + "\\" + t.exceptionFile),
            I4("FetchBufferSize", 1),
            Bool("UseFastLoad", true),
            I4("InsertCommitSize", t.insertCommitSize),
            Text("ExceptionFileColumnDelimiter", "|"),
            Text("ExceptionFileRowDelimiter", "\r\n"),
            Bool("AllowIdentityInserts", false),
            VarText("FirstRow", "0"),
            VarText("LastRow", "0"),
            I4("FastLoadOptions", 2),
            I4("ExceptionFileOptions", 1),
            I4("DataPumpOptions", 0)};
}

Props transformation(const std::string& progId) {
    return {Text("TransformServerID", progId),      Text("Name", "DTSTransformation__1"),
            I4("TransformFlags", 63),               I4("ForceSourceBlobsBuffered", 0),
            Bool("ForceBlobsInMemory", false),      I4("InMemoryBlobSize", 1048576),
            I4("TransformPhases", 4)};
}

std::vector<Column> erpColumns(int count) {
    std::vector<Column> out;
    for (int i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        out.push_back({"Col" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number, i, 32, 255,
                       129, 0, 0, true});
    }
    return out;
}

std::vector<std::string> activeXHeader() {
    return {"'" + std::string(70, '*'), "'  Visual Basic ActiveX Script", "'" + std::string(72, '*')};
}

std::vector<std::string> transformHeader(bool shortForm) {
    if (shortForm)
        return {"'" + std::string(70, '*'), "'  Visual Basic Transformation Script", "'" + std::string(72, '*')};
    return {"'" + std::string(70, '*'), "'  Visual Basic Transformation Script", "'  Copy each source column to the",
            "'  destination column", "'" + std::string(72, '*')};
}

void expectOleDbProperties(const Json& connection, const Props& expected, const std::string& where) {
    const Json& got = testing::items(connection, "ConnectionProperties");
    ASSERT_EQ(got.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        P value = expected[i];
        value.name = "Value";
        expectProps(got[i], {Text("Name", expected[i].name), value}, where + ", OLE DB " + expected[i].name);
    }
}

void expectLookups(const Json& custom, const std::vector<Lookup>& expected, const std::string& where) {
    const Json& got = testing::items(custom, "Lookups");
    ASSERT_EQ(got.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Lookup& l = expected[i];
        std::string query;
        for (std::size_t k = 0; k < l.query.size(); ++k) query += (k ? "\r\n" : "") + l.query[k];
        expectProps(got[i], {Text("Name", l.name), I4("ConnectionID", l.connectionId), Text("Query", query),
                             I4("MaxCacheRows", 0)},
                    where + ", lookup " + l.name);
    }
}

namespace {
void expectLogTask(const Json& custom, const std::string& name, const std::string& description,
                   const std::string& logFolder) {
    EXPECT_EQ(custom.at("class"), "DTSActiveScriptTask") << name;
    expectProps(custom,
                {Text("Name", name), Text("Description", description), AnyText("ActiveXScript"),
                 Text("FunctionName", "Main"), Text("ScriptLanguage", "VBScript"), Bool("AddGlobalVariables", true)},
                name);
    const std::string script = testing::prop(custom, "ActiveXScript");
    const auto lines = testing::crlfLines(script);
    ASSERT_GT(lines.size(), 4u) << name;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), activeXHeader()) << name;
    const std::string firstLine = description == "CreateLogFile" ? "Const PATH = \"" + logFolder + "\"" : "Function Main()";
    EXPECT_EQ(lines[3], firstLine) << name;
    EXPECT_EQ(lines.back(), "End Function") << name;
}

}  // namespace

void expectTasks(const Generated& g, const std::vector<ExpectedTask>& order, const std::string& closeLogDescription) {
    const Json& tasks = testing::items(g.package, "Tasks");
    ASSERT_EQ(tasks.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Json& custom = testing::child(tasks[i], "CustomTask");
        EXPECT_EQ(custom.at("class"), order[i].customClass) << order[i].name;
        EXPECT_EQ(testing::prop(custom, "Name"), order[i].name);
    }
    const std::string logFolder = g.settings.log + "\\" + g.packageName;
    expectLogTask(testing::customTask(g.package, "DTSTask_DTSActiveScriptTask_1"), "DTSTask_DTSActiveScriptTask_1",
                  "CreateLogFile", logFolder);
    expectLogTask(testing::customTask(g.package, "DTSTask_DTSActiveScriptTask_2"), "DTSTask_DTSActiveScriptTask_2",
                  closeLogDescription, logFolder);
}

std::vector<std::string> scriptLines(const Json& transformation) {
    const Json& props = testing::items(transformation, "TransformServerProperties");
    EXPECT_EQ(props.size(), 3u);
    expectProps(props.at(1), {Text("Name", "Language"), Text("Value", "VBScript")}, "Language");
    expectProps(props.at(2), {Text("Name", "FunctionEntry"), Text("Value", "Main")}, "FunctionEntry");
    EXPECT_EQ(testing::prop(props.at(0), "Name"), "Text");
    const std::string text = testing::prop(props.at(0), "Value");
    EXPECT_FALSE(text.ends_with("\r\n"));
    return testing::crlfLines(text);
}

void expectConnections(const Generated& g, const std::vector<ExpectedConnection>& expected) {
    const Json& conns = testing::items(g.package, "Connections");
    ASSERT_EQ(conns.size(), expected.size());
    std::vector<std::string> workstations;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const Json& c = conns[i];
        const std::string file = g.settings.exchange + "\\" + e.erpTable;
        switch (e.kind) {
        case Kind::FullSql:
            expectProps(c, sqlConnection("SQLOLEDB.1", e.name, e.id, 0, g.settings), e.name);
            if (e.generalTimeout) {
                Props oleDb = fullSqlOleDb(g.settings);
                const auto at = std::find_if(oleDb.begin(), oleDb.end(),
                                             [](const P& p) { return p.name == "Connect Timeout"; });
                oleDb.insert(at + 1, I2("General Timeout", 0));
                expectOleDbProperties(c, oleDb, e.name);
            } else {
                expectOleDbProperties(c, fullSqlOleDb(g.settings), e.name);
            }
            workstations.push_back(testing::prop(testing::items(c, "ConnectionProperties").back(), "Value"));
            break;
        case Kind::ShortSql:
            expectProps(c, sqlConnection("SQLOLEDB", e.name, e.id, 60, g.settings), e.name);
            expectOleDbProperties(c, shortSqlOleDb(g.settings), e.name);
            break;
        case Kind::Flat:
        case Kind::FlatCopy:
        case Kind::QuotedFlat:
            expectProps(c, flatFileConnection(e.kind == Kind::FlatCopy ? "DTSFlatFile.1" : "DTSFlatFile", e.name, e.id, file),
                        e.name);
            expectOleDbProperties(c, flatFileOleDb(file, e.kind != Kind::FlatCopy, e.kind == Kind::QuotedFlat), e.name);
            break;
        }
    }
    // One workstation name in every full SQL connection of the package.
    for (const auto& w : workstations) {
        EXPECT_FALSE(w.empty());
        EXPECT_EQ(w, workstations.front());
    }
}

void expectSteps(const Json& package, const std::vector<ExpectedStep>& expected) {
    const Json& steps = testing::items(package, "Steps");
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        expectProps(steps[i], step(e.name, e.description, e.taskName, e.closeConnection), e.name);
        const Json& pcs = testing::items(steps[i], "PrecedenceConstraints");
        if (e.predecessor.empty()) {
            EXPECT_TRUE(pcs.empty()) << e.name;
            continue;
        }
        ASSERT_EQ(pcs.size(), 1u) << e.name;
        expectProps(pcs[0], {Text("StepName", e.predecessor), I4("PrecedenceBasis", 0), VarI2("Value", 4)},
                    e.name + " constraint");
    }
}

void expectPasswords(const Generated& g, long sqlConnections) {
    const auto values = allUnsealedValues(g);
    EXPECT_EQ(std::count(values.begin(), values.end(), g.settings.hyPwd), sqlConnections);
    EXPECT_EQ(std::count(values.begin(), values.end(), g.settings.dbPwd), 0);
}

void expectDataPump(const Generated& g, const ExpectedDataPump& e) {
    SCOPED_TRACE(e.task.description);
    const Json& custom = testing::customTask(g.package, e.task.name);
    EXPECT_EQ(custom.at("class"), "DTSDataPumpTask");
    expectProps(custom, dataPumpTask(e.task, g.settings, g.packageName), e.task.name);
    const Json& transformations = testing::items(custom, "Transformations");
    ASSERT_EQ(transformations.size(), 1u);
    const Json& t = transformations[0];
    expectProps(t, transformation(e.progId), "transformation");
    expectColumns(testing::items(t, "SourceColumns"), erpColumns(e.sourceColumns), "source");
    expectColumns(testing::items(t, "DestinationColumns"), e.destination, "destination");
    // A data pump declares no query columns.
    for (const auto& c : custom.at("collections")) {
        if (c.at("name") == "InsertQueryColumns" || c.at("name") == "UpdateQueryColumns") {
            EXPECT_TRUE(c.at("items").empty()) << c.at("name");
        }
    }
    expectLookups(custom, e.lookups, e.task.name);
}

std::vector<std::string> taskScript(const Json& package, const std::string& taskName) {
    return scriptLines(testing::items(testing::customTask(package, taskName), "Transformations").at(0));
}

bool hasStatement(const std::vector<std::string>& lines, const std::string& statement) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        const auto b = l.find_first_not_of(" \t");
        return b != std::string::npos && l.compare(b, std::string::npos, statement) == 0;
    });
}

std::vector<std::string> allUnsealedValues(const Generated& g) {
    store::Server server(g.server.folder);
    const dts::ObjectPtr pkg = server.loadPackage(g.packageName, g.server.login, g.server.password);
    std::vector<std::string> out;
    std::function<void(const dts::Object&)> walk = [&](const dts::Object& o) {
        for (const auto& p : o.properties()) out.push_back(p.value.asText());
        for (const auto& c : o.collections())
            for (const auto& item : c->items()) walk(*item);
        for (const auto& [name, child] : o.children()) walk(*child);
    };
    walk(*pkg);
    return out;
}

}  // namespace quarn::reference_test
