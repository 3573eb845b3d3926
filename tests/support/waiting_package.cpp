#include "tests/support/waiting_package.h"

#include <chrono>
#include <thread>

#include "shell/data_tasks.h"
#include "shell/frame.h"
#include "shell/log_tasks.h"
#include "tests/support/database_support.h"

namespace quarn::testing {

bool waitUntilStarted(const WaitFiles& files) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(files.started) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(files.started);
}

dts::ObjectPtr itemsPackage(const TestServer& server, const std::string& name, const std::optional<WaitFiles>& waits,
                            const std::vector<shell::GlobalVariableDef>& globals) {
    const shell::GeneratorSettings settings = testRunSettings(server, name);
    shell::DataTaskDef load{.name = "DTSTask_DTSDataPumpTask_2",
                            .description = "Load",
                            .sourceConnectionId = 11,
                            .erpTable = "items",
                            .destinationConnectionId = 1,
                            .destinationTable = "ITEM",
                            .exceptionFile = "Load.txt",
                            .maximumErrorCount = 0,
                            .insertCommitSize = 1};
    load.transformation = {.progId = "DTS.DataPumpTransformScript.1",
                           .source = shell::erpFields(1),
                           .destination = {shell::column::varWText("CODE", 5)},
                           .script = {.step = "Load",
                                      .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                               "\tMain = DTSTransformStat_OK", "End Function"},
                                      .checkRequiredFields = false,
                                      .logException = false}};
    shell::PackageDefinition def{.jobLiteral = name};
    def.globalVariables = globals;
    def.connections = {{1, "HYCommon", shell::ConnectionTemplate::FullSql},
                       {11, "items", shell::ConnectionTemplate::FlatFile, "items"}};
    def.steps = {{"Load", "Load", "DTSTask_DTSDataPumpTask_2"}};
    def.tasks = {shell::dataPumpTask(load)};
    if (waits) {
        const std::string started = waits->started.string(), release = waits->release.string();
        const shell::Lines wait = {
            "Function Main()",
            "\tDim fso, since",
            "\tsince = Now",
            "\tSet fso = CreateObject(\"Scripting.FileSystemObject\")",
            "\tfso.CreateTextFile(\"" + started + "\", True).Close",
            "\tDo While Not fso.FileExists(\"" + release + "\") And DateDiff(\"s\", since, Now) < 60",
            "\tLoop",
            "\tIf Not fso.FileExists(\"" + release + "\") Then Err.Raise 5, , \"never released\"",
            "\tMain = DTSTaskExecResult_Success",
            "End Function",
        };
        def.steps.insert(def.steps.begin(), {"Wait", "Wait", "DTSTask_DTSActiveScriptTask_1"});
        def.constraints = {{"Load", "Wait"}};
        def.tasks.insert(def.tasks.begin(), [wait](dts::Object& pkg, const shell::GeneratorSettings&) {
            shell::addActiveScriptTask(pkg, 1, "Wait", wait);
        });
    }
    return shell::BuildPackageObject(def, settings);
}

}  // namespace quarn::testing
