#pragma once
// The master package: fourteen run tasks, each of which loads a stored import package
// by name and executes it when its switch is set, in two chains of steps.
#include <string_view>

#include "shell/definition.h"
#include "shell/script_text.h"
#include "shell/settings.h"

namespace quarn::master {

// How far a run script indents the lines inside `Main` and `RunPackage`, and the call
// of `RunPackage` inside the switch test.
struct ScriptIndent {
    int body;
    int call;
};

// One member of the run tasks: the values that make one of the builders `Task_Sub1`
// to `Task_Sub14`. The task's description is also its step's description; the step's
// name is the description with "_" in place of each blank.
struct RunMember {
    int taskNumber;                   // "DTSTask_DTSActiveScriptTask_<n>"
    std::string_view description;
    std::string_view switchName;      // the global variable that the script tests
    std::string_view packagePrefix;   // followed by KelvorVersion, "_", HostName
    ScriptIndent indent;
};

// The lines of a run task's script after the three header lines: `Main` tests the
// switch and calls `RunPackage`, which loads the package by name and executes it.
// Server, login and package name are written as VBScript string literals.
shell::Lines runTaskScript(const RunMember& member, const shell::GeneratorSettings& settings);

// The master package's definition, as the frame builds it.
const shell::PackageDefinition& masterPackage();

}  // namespace quarn::master
