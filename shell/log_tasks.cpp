#include "shell/log_tasks.h"

namespace quarn::shell {

using dts::Value;

void addActiveScriptTask(dts::Object& package, int number, std::string_view description, const Lines& scriptBody,
                         bool nameTaskObject) {
    const std::string name = "DTSTask_DTSActiveScriptTask_" + std::to_string(number);
    auto& tasks = package.collection("Tasks");
    auto task = tasks.New("DTSActiveScriptTask");
    if (nameTaskObject) task->put("Name", Value::Text(name));
    auto custom = task->child("CustomTask");  // its ActiveScriptTask view
    custom->put("Name", Value::Text(name));
    custom->put("Description", Value::Text(std::string(description)));
    Lines lines = activeXScriptHeader();
    lines.insert(lines.end(), scriptBody.begin(), scriptBody.end());
    putLines(*custom, "ActiveXScript", lines);
    custom->put("FunctionName", Value::Text("Main"));
    custom->put("ScriptLanguage", Value::Text("VBScript"));
    custom->put("AddGlobalVariables", Value::Bool(true));
    tasks.Add(task);
}

void addExecuteSqlTask(dts::Object& package, int number, std::string_view description, std::int32_t connectionId,
                       const Lines& statement) {
    auto& tasks = package.collection("Tasks");
    auto task = tasks.New("DTSExecuteSQLTask");
    auto custom = task->child("CustomTask");  // its ExecuteSQLTask2 view
    custom->put("Name", Value::Text("DTSTask_DTSExecuteSQLTask_" + std::to_string(number)));
    custom->put("Description", Value::Text(std::string(description)));
    putLines(*custom, "SQLStatement", statement);
    custom->put("ConnectionID", Value::I4(connectionId));
    custom->put("CommandTimeout", Value::I4(0));
    custom->put("OutputAsRecordset", Value::Bool(false));
    tasks.Add(task);
}

TaskBuilder executeSqlTask(int number, std::string_view description, std::int32_t connectionId, Lines statement) {
    return [=](dts::Object& pkg, const GeneratorSettings&) {
        addExecuteSqlTask(pkg, number, description, connectionId, statement);
    };
}

Lines createLogFileScript(const GeneratorSettings& settings) {
    return {
        vbsConstant("PATH", settings.LogFolder + "\\" + settings.PackageName),
        "Function Main()",
        "\tDim lFso, lLogFile, lParts, lFolder, lIndex, lError, lErrorText",
        "\tSet lFso = CreateObject(\"Scripting.FileSystemObject\")",
        "\tIf lFso.FolderExists(PATH) Then",
        "\t\t' A folder without text files is no failure: only another error is raised again.",
        "\t\tOn Error Resume Next",
        "\t\tlFso.DeleteFile PATH & \"\\*.txt\", True",
        "\t\tlError = Err.Number",
        "\t\tlErrorText = Err.Description",
        "\t\tOn Error GoTo 0",
        "\t\tIf lError <> 0 And lError <> 53 Then Err.Raise lError, \"CreateLogFile\", lErrorText",
        "\tElse",
        "\t\tlParts = Split(PATH, \"\\\")",
        "\t\tlFolder = lParts(0)",
        "\t\tFor lIndex = 1 To UBound(lParts)",
        "\t\t\tlFolder = lFolder & \"\\\" & lParts(lIndex)",
        "\t\t\tIf Not lFso.FolderExists(lFolder) Then lFso.CreateFolder lFolder",
        "\t\tNext",
        "\tEnd If",
        "\tSet lLogFile = lFso.CreateTextFile(PATH & \"\\ExceptionLog.txt\", True)",
        "\tSet DTSGlobalVariables(\"LogObj\").Value = lLogFile",
        "\tlLogFile.WriteLine \"Package Version: \" & DTSGlobalVariables(\"Version\").Value",
        "\tlLogFile.WriteLine \"\"",
        "\tMain = DTSTaskExecResult_Success",
        "End Function",
    };
}

Lines closeLogFileScript(std::string_view variable) {
    const std::string v(variable);
    return {
        "Function Main()",
        "\tDim " + v,
        "\tSet " + v + " = DTSGlobalVariables(\"LogObj\").Value",
        "\t" + v + ".Close",
        "\tMain = DTSTaskExecResult_Success",
        "End Function",
    };
}

void AddCreateLogFileTask(dts::Object& package, int number, const GeneratorSettings& settings) {
    addActiveScriptTask(package, number, "CreateLogFile", createLogFileScript(settings));
}

void AddCloseLogFileTask(dts::Object& package, int number, std::string_view description,
                         const std::vector<std::size_t>& indent, std::string_view variable) {
    addActiveScriptTask(package, number, description, indentTabs(closeLogFileScript(variable), indent));
}

TaskBuilder createLogFileTask(int number) {
    return [number](dts::Object& pkg, const GeneratorSettings& s) { AddCreateLogFileTask(pkg, number, s); };
}

TaskBuilder closeLogFileTask(int number, std::string_view description, std::vector<std::size_t> indent,
                             std::string_view variable) {
    return [number, description, indent, variable](dts::Object& pkg, const GeneratorSettings&) {
        AddCloseLogFileTask(pkg, number, description, indent, variable);
    };
}

}  // namespace quarn::shell
