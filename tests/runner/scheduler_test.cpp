// Steps start by their precedence constraints and run side by side up to
// MaxConcurrentSteps; a failing step does not stop an on-completion chain.
#include <gtest/gtest.h>

#include "model/object.h"
#include "runner/runner.h"
#include "shell/frame.h"
#include "shell/log_tasks.h"

namespace {

using namespace quarn;
using dts::Value;

struct StepSpec {
    std::string name;
    std::vector<std::string> body;  // the lines of Main
    std::vector<std::tuple<std::string, int, int>> after;  // predecessor, basis, value
    bool disabled = false;
};

// A package of ActiveX-script steps, built with the generators' own templates.
dts::ObjectPtr package(const std::vector<StepSpec>& specs, int maxConcurrent = 4) {
    shell::PackageDefinition def{.jobLiteral = "Test"};
    int n = 0;
    for (const auto& s : specs) {
        ++n;
        def.steps.push_back({s.name, s.name, "", false});
        shell::Lines body = {"Function Main()"};
        body.insert(body.end(), s.body.begin(), s.body.end());
        body.push_back("Main = DTSTaskExecResult_Success");
        body.push_back("End Function");
        def.tasks.push_back([n, s, body](dts::Object& pkg, const shell::GeneratorSettings&) {
            shell::addActiveScriptTask(pkg, n, s.name, body);
        });
    }
    shell::GeneratorSettings settings;
    settings.PackageName = "Test";
    // The definition names each step's task by number.
    std::vector<std::string> taskNames;
    for (int i = 1; i <= n; ++i) taskNames.push_back("DTSTask_DTSActiveScriptTask_" + std::to_string(i));
    for (std::size_t i = 0; i < def.steps.size(); ++i) def.steps[i].taskName = taskNames[i];
    auto pkg = shell::BuildPackageObject(def, settings);
    pkg->put("MaxConcurrentSteps", Value::I4(maxConcurrent));
    pkg->put("LogFileName", Value::Text(""));
    for (const auto& s : specs) {
        auto step = pkg->collection("Steps").Item(s.name);
        step->put("DisableStep", Value::Bool(s.disabled));
        for (const auto& [before, basis, value] : s.after) {
            auto& pcs = step->collection("PrecedenceConstraints");
            auto pc = pcs.New(before);
            pc->put("PrecedenceBasis", Value::I4(basis));
            pc->put("Value", Value::VarI2(static_cast<std::int16_t>(value)));
            pcs.Add(pc);
        }
    }
    return pkg;
}

std::map<std::string, runner::StepOutcome> run(const dts::Object& pkg) {
    std::map<std::string, runner::StepOutcome> out;
    for (auto& s : runner::runPackage(pkg, {}).steps) out[s.name] = s;
    return out;
}

// Waits (boundedly) for a global variable that another step sets.
const std::vector<std::string> kWaitForB = {
    "Dim i", "i = 0",
    "Do While DTSGlobalVariables(\"B\").Value <> 1 And i < 3000000", "i = i + 1", "Loop",
    "If DTSGlobalVariables(\"B\").Value <> 1 Then Err.Raise 5, , \"B never ran\""};

TEST(Scheduler, StepsWithoutConstraintsRunSideBySide) {
    auto pkg = package({{"A1", kWaitForB}, {"B1", {"DTSGlobalVariables(\"B\").Value = 1"}}});
    auto steps = run(*pkg);
    EXPECT_TRUE(steps["A1"].succeeded) << steps["A1"].error;
    EXPECT_TRUE(steps["B1"].succeeded) << steps["B1"].error;

    auto serial = package({{"A1", kWaitForB}, {"B1", {"DTSGlobalVariables(\"B\").Value = 1"}}}, 1);
    steps = run(*serial);
    EXPECT_FALSE(steps["A1"].succeeded);
    EXPECT_NE(steps["A1"].error.find("B never ran"), std::string::npos) << steps["A1"].error;
}

TEST(Scheduler, ConstraintsOnCompletionSuccessAndFailure) {
    const std::vector<std::string> fail = {"Err.Raise 5, , \"boom\""};
    auto pkg = package({
        {"First", fail},
        {"OnCompletion", {}, {{"First", 0, 4}}},
        {"OnSuccess", {}, {{"First", 1, 0}}},
        {"OnFailure", {}, {{"First", 1, 1}}},
        {"AfterSkipped", {}, {{"OnSuccess", 0, 4}}},
        {"Disabled", {}, {}, true},
        {"AfterDisabled", {}, {{"Disabled", 0, 4}}},
    });
    auto steps = run(*pkg);
    EXPECT_TRUE(steps["First"].ran);
    EXPECT_FALSE(steps["First"].succeeded);
    EXPECT_NE(steps["First"].error.find("boom"), std::string::npos);
    EXPECT_TRUE(steps["OnCompletion"].succeeded);
    EXPECT_FALSE(steps["OnSuccess"].ran);
    EXPECT_TRUE(steps["OnFailure"].succeeded);
    EXPECT_FALSE(steps["AfterSkipped"].ran);
    EXPECT_FALSE(steps["Disabled"].ran);
    EXPECT_FALSE(steps["AfterDisabled"].ran);
}

TEST(Scheduler, GlobalVariablesPassFromStepToStepAndOptionsSetThem) {
    auto pkg = package({
        {"Write", {"DTSGlobalVariables(\"Shared\").Value = DTSGlobalVariables(\"Given\").Value & \"!\""}},
        {"Check", {"If DTSGlobalVariables(\"Shared\").Value <> \"hello!\" Then Err.Raise 5, , \"not seen\""},
         {{"Write", 0, 4}}},
    });
    runner::RunOptions options;
    options.globals.emplace_back("Given", vbs::Value("hello"));
    auto result = runner::runPackage(*pkg, options);
    EXPECT_TRUE(result.succeeded) << result.steps[1].error;
}

TEST(Scheduler, AStepThatNestsTooDeeplyFailsWithOutOfStackSpaceAndTheNextRuns) {
    // Steps run on threads of their own: a recursion whose every call nests 40 levels of
    // parentheses, and a text of 100,000 nested parentheses.
    const std::string recurse = "Main = " + std::string(40, '(') + "Main()" + std::string(40, ')');
    const std::string deep = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')');
    auto pkg = package({{"Recurse", {recurse}},
                        {"DeepText", {deep}, {{"Recurse", 0, 4}}},
                        {"After", {}, {{"DeepText", 0, 4}}}});
    auto steps = run(*pkg);
    EXPECT_FALSE(steps["Recurse"].succeeded);
    EXPECT_NE(steps["Recurse"].error.find("): run-time error 28: Out of stack space"), std::string::npos)
        << steps["Recurse"].error;
    EXPECT_FALSE(steps["DeepText"].succeeded);
    EXPECT_NE(steps["DeepText"].error.find("): compilation error 28: Out of stack space"), std::string::npos)
        << steps["DeepText"].error;
    EXPECT_TRUE(steps["After"].succeeded) << steps["After"].error;
}

TEST(Scheduler, FailPackageOnErrorStopsStartingSteps) {
    auto pkg = package({{"First", {"Err.Raise 5"}}, {"Second", {}, {{"First", 0, 4}}}});
    pkg->collection("Steps").Item("First")->put("FailPackageOnError", Value::Bool(true));
    auto steps = run(*pkg);
    EXPECT_FALSE(steps["First"].succeeded);
    EXPECT_FALSE(steps["Second"].ran);
}

}  // namespace
