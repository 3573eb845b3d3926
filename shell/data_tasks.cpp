#include "shell/data_tasks.h"

#include <cstdio>

#include "model/sql_name.h"

namespace quarn::shell {

using dts::Value;

std::string_view erpFieldName(int field) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        char buf[8];
        for (int i = 1; i <= 999; ++i) {
            std::snprintf(buf, sizeof buf, "Col%03d", i);
            out.emplace_back(buf);
        }
        return out;
    }();
    return names.at(static_cast<std::size_t>(field - 1));
}

std::vector<ColumnDef> erpFields(int count) {
    std::vector<ColumnDef> out;
    for (int i = 1; i <= count; ++i) out.push_back(column::erpField(erpFieldName(i)));
    return out;
}

Lines checkRequiredFieldsFunction() {
    return {
        "Function CheckRequiredFields(iFields)",
        "\tDim lIndex",
        "\tCheckRequiredFields = True",
        "\tFor lIndex = 0 To UBound(iFields) Step 2",
        "\t\tIf IsNull(iFields(lIndex)) Then",
        "\t\t\tLogException DTS_STEP, iFields(lIndex + 1) & \" is empty\", 1, \"\"",
        "\t\t\tCheckRequiredFields = False",
        "\t\t\tExit Function",
        "\t\tEnd If",
        "\tNext",
        "End Function",
    };
}

Lines exceptionRecord(const std::string& title) {
    return {
        "\tlSourceRow = \"\"",
        "\tFor lIndex = 1 To DTSSource.Count",
        "\t\tIf lIndex > 1 Then lSourceRow = lSourceRow & \", \"",
        "\t\tIf IsNull(DTSSource(lIndex).Value) Then",
        "\t\t\tlSourceRow = lSourceRow & DTSSource(lIndex).Name & \"=\"\"null\"\"\"",
        "\t\tElse",
        "\t\t\tlSourceRow = lSourceRow & DTSSource(lIndex).Name & \"=\"\"\" & DTSSource(lIndex).Value & \"\"\"\"",
        "\t\tEnd If",
        "\tNext",
        "\tSet lLogFile = DTSGlobalVariables(\"LogObj\").Value",
        "\tlLogFile.WriteLine \"DTS task name: \" & iTaskName",
        "\tlLogFile.WriteLine " + title + " & iErrorDesc",
        "\tlLogFile.WriteLine \"Source row: \" & lSourceRow",
        "\tIf iErrorLevel = 0 Then",
        "\t\tlLogFile.WriteLine \"Severity: 0 (add the row)\"",
        "\tElse",
        "\t\tlLogFile.WriteLine \"Severity: 1 (skip the row - do not add)\"",
        "\tEnd If",
        "\tIf iNotes <> \"\" Then lLogFile.WriteLine \"Notes: \" & iNotes",
        "\tlLogFile.WriteLine \"\"",
    };
}

Lines logExceptionFunction() {
    Lines lines = {
        "Function LogException(iTaskName, iErrorDesc, iErrorLevel, iNotes)",
        "\tDim lLogFile, lSourceRow, lIndex",
        "\ton error resume next",
    };
    for (std::string& line : exceptionRecord("\"Exception occurred: \"")) lines.push_back(std::move(line));
    for (const char* line : {"\tIf iErrorLevel = 0 Then", "\t\tLogException = DTSTransformStat_OK", "\tElse",
                             "\t\tLogException = DTSTransformStat_SkipRow", "\tEnd If", "\ton error goto 0",
                             "End Function"})
        lines.push_back(line);
    return lines;
}

Lines transformScript(const ScriptDef& def) {
    Lines lines = transformScriptHeader(def.shortHeader);
    if (def.stepInMain && !def.main.empty()) {
        lines.push_back(def.main.front());
        lines.push_back("   const DTS_STEP = " + vbsString(def.step));
        lines.insert(lines.end(), def.main.begin() + 1, def.main.end());
    } else {
        if (def.stepConstant) lines.push_back("Const DTS_STEP = " + vbsString(def.step));
        lines.insert(lines.end(), def.main.begin(), def.main.end());
    }
    auto carry = [&](std::string_view name, const Lines& f) {
        if (def.functionBanners) {
            const Lines banner = functionBanner(name);
            lines.insert(lines.end(), banner.begin(), banner.end());
        }
        const Lines indented = def.libraryIndent.empty() ? f : indentTabs(f, def.libraryIndent);
        lines.insert(lines.end(), indented.begin(), indented.end());
    };
    if (def.checkRequiredFields) carry("CheckRequiredFields", checkRequiredFieldsFunction());
    if (def.logException) carry("LogException", logExceptionFunction());
    lines.insert(lines.end(), def.after.begin(), def.after.end());
    return lines;
}

namespace {

void putColumn(dts::Collection& cols, const ColumnDef& def, std::int32_t ordinal) {
    auto col = cols.New(def.name, ordinal);
    col->put("Name", Value::Text(std::string(def.name)));
    col->put("Ordinal", Value::I4(ordinal));
    col->put("Flags", Value::I4(def.flags));
    col->put("Size", Value::I4(def.size));
    col->put("DataType", Value::I4(def.dataType));
    col->put("Precision", Value::I4(def.precision));
    col->put("NumericScale", Value::I4(def.numericScale));
    col->put("Nullable", Value::Bool(def.nullable));
    cols.Add(col);
}

void putQueryColumns(dts::Collection& cols, const std::vector<std::string_view>& names) {
    std::int32_t ordinal = 1;
    for (auto name : names) putColumn(cols, column::query(name), ordinal++);
}

// The transformation builder (`oCustomTaskN_Trans_Sub1`) of a data task.
void addTransformation(dts::Object& custom, const TransformationDef& def, bool queries) {
    auto& transformations = custom.collection("Transformations");
    auto trans = transformations.New(def.progId);  // its Transformation2 view
    trans->put("Name", Value::Text("DTSTransformation__1"));
    trans->put("TransformFlags", Value::I4(63));
    trans->put("ForceSourceBlobsBuffered", Value::I4(0));
    trans->put("ForceBlobsInMemory", Value::Bool(false));
    trans->put("InMemoryBlobSize", Value::I4(1048576));
    trans->put("TransformPhases", Value::I4(4));

    std::int32_t ordinal = 1;
    for (const auto& c : def.source) putColumn(trans->collection("SourceColumns"), c, ordinal++);
    ordinal = 1;
    for (const auto& c : def.destination) putColumn(trans->collection("DestinationColumns"), c, ordinal++);
    if (queries) {
        putQueryColumns(custom.collection("InsertQueryColumns"), def.insertQueryColumns);
        putQueryColumns(custom.collection("UpdateQueryColumns"), def.updateQueryColumns);
    }

    auto& props = trans->collection("TransformServerProperties");
    putLines(*props.Item("Text"), "Value", transformScript(def.script));
    props.Item("Language")->put("Value", Value::Text("VBScript"));
    props.Item("FunctionEntry")->put("Value", Value::Text("Main"));
    transformations.Add(trans);
}

void addLookups(dts::Object& custom, const std::vector<LookupDef>& lookups) {
    auto& col = custom.collection("Lookups");
    for (const auto& def : lookups) {
        auto lookup = col.New(def.name);
        lookup->put("Name", Value::Text(std::string(def.name)));
        lookup->put("ConnectionID", Value::I4(def.connectionId));
        putLines(*lookup, "Query", def.query);
        lookup->put("MaxCacheRows", Value::I4(0));
        col.Add(lookup);
    }
}

// The first ten properties, which both data task templates set alike.
void putSourceAndDestination(dts::Object& custom, const DataTaskDef& def, const GeneratorSettings& s) {
    const std::string destination =
        dts::bracketed(databaseName(def.destinationDatabase, s)) + ".[dbo]." + dts::bracketed(def.destinationTable);
    custom.put("Name", Value::Text(std::string(def.name)));
    custom.put("Description", Value::Text(std::string(def.description)));
    custom.put("SourceConnectionID", Value::I4(def.sourceConnectionId));
    const std::string source =
        def.sourceTable.empty() ? s.SchemeFolder + "\\" + std::string(def.erpTable)
                                : dts::bracketed(s.HYCommonDb) + ".[dbo]." + dts::bracketed(def.sourceTable);
    custom.put("SourceObjectName", Value::Text(source));
    custom.put("DestinationConnectionID", Value::I4(def.destinationConnectionId));
    custom.put("DestinationObjectName", Value::Text(destination));
    custom.put("ProgressRowCount", Value::I4(1000));
    custom.put("MaximumErrorCount", Value::I4(def.maximumErrorCount));
    custom.put("ExceptionFileName",
               Value::Text(s.LogFolder + "\\" + s.PackageName + "\\" + std::string(def.exceptionFile)));
    custom.put("FetchBufferSize", Value::I4(1));
}

}  // namespace

void addDataDrivenQueryTask(dts::Object& package, const DataTaskDef& def, const GeneratorSettings& settings) {
    auto& tasks = package.collection("Tasks");
    auto task = tasks.New("DTSDataDrivenQueryTask");
    if (def.nameTaskObject) task->put("Name", Value::Text(std::string(def.name)));
    auto custom = task->child("CustomTask");  // its DataDrivenQueryTask2 view
    putSourceAndDestination(*custom, def, settings);
    if (!def.insertQuery.empty()) putLines(*custom, "InsertQuery", def.insertQuery);
    putLines(*custom, "UpdateQuery", def.updateQuery);
    custom->put("ExceptionFileColumnDelimiter", Value::Text("|"));
    custom->put("ExceptionFileRowDelimiter", Value::Text("\r\n"));
    custom->put("FirstRow", Value::VarText("0"));
    custom->put("LastRow", Value::VarText("0"));
    custom->put("ExceptionFileOptions", Value::I4(1));
    addTransformation(*custom, def.transformation, true);
    addLookups(*custom, def.lookups);
    tasks.Add(task);
}

void addDataPumpTask(dts::Object& package, const DataTaskDef& def, const GeneratorSettings& settings) {
    auto& tasks = package.collection("Tasks");
    auto task = tasks.New("DTSDataPumpTask");
    if (def.nameTaskObject) task->put("Name", Value::Text(std::string(def.name)));
    auto custom = task->child("CustomTask");  // its DataPumpTask2 view
    putSourceAndDestination(*custom, def, settings);
    custom->put("UseFastLoad", Value::Bool(true));
    custom->put("InsertCommitSize", Value::I4(def.insertCommitSize));
    custom->put("ExceptionFileColumnDelimiter", Value::Text("|"));
    custom->put("ExceptionFileRowDelimiter", Value::Text("\r\n"));
    custom->put("AllowIdentityInserts", Value::Bool(false));
    custom->put("FirstRow", Value::VarText("0"));
    custom->put("LastRow", Value::VarText("0"));
    custom->put("FastLoadOptions", Value::I4(2));
    custom->put("ExceptionFileOptions", Value::I4(1));
    custom->put("DataPumpOptions", Value::I4(0));
    addTransformation(*custom, def.transformation, false);
    addLookups(*custom, def.lookups);
    tasks.Add(task);
}

TaskBuilder dataDrivenQueryTask(const DataTaskDef& def) {
    return [def](dts::Object& pkg, const GeneratorSettings& s) { addDataDrivenQueryTask(pkg, def, s); };
}

TaskBuilder dataPumpTask(const DataTaskDef& def) {
    return [def](dts::Object& pkg, const GeneratorSettings& s) { addDataPumpTask(pkg, def, s); };
}

}  // namespace quarn::shell
