// The scripts of the price package's ActiveX-script tasks (after their header lines).
#include "jobs/price/price_package.h"

namespace quarn::jobs::price {

using namespace shell;

Lines resetGlobalsScript() {
    return {
        "Function Main()",
        " ' Global variables must be initialized before each package execution, because the",
        " ' last value of a variable is saved into the package: global variables persist",
        " ' across package runs.",
        " DTSGlobalVariables(\"HomeCurrency\").Value = \"<none>\"",
        " Main = DTSTaskExecResult_Success",
        "End Function",
    };
}

// An older form of the shell's CreateLogFile: it creates at most LogFolder and the
// package's folder under it. A package folder without text files is emptied as well:
// DeleteFile, which fails where nothing matches, always finds ExceptionLog.txt.
Lines priceLogFileScript(const GeneratorSettings& s) {
    const std::string logFolder = vbsString(s.LogFolder);
    return {
        vbsConstant("PATH", s.LogFolder + "\\" + s.PackageName),
        "Function Main()",
        " Dim lFso",
        " Set lFso = CreateObject(\"Scripting.FileSystemObject\")",
        " If lFso.FolderExists(PATH) Then",
        "     ' DeleteFile fails where no file matches: ExceptionLog.txt always does",
        "     lFso.CreateTextFile(PATH & \"\\ExceptionLog.txt\", True).Close",
        "     lFso.DeleteFile PATH & \"\\*.txt\"",
        " Else",
        "     If Not lFso.FolderExists(" + logFolder + ") Then",
        "         lFso.CreateFolder " + logFolder,
        "     End If",
        "     lFso.CreateFolder PATH",
        " End If",
        " Dim lLogObj",
        " Set lLogObj = lFso.CreateTextFile(PATH & \"\\ExceptionLog.txt\", True)",
        " Set DTSGlobalVariables(\"LogObj\").Value = lLogObj",
        " lLogObj.WriteLine \"Package Version: \" & DTSGlobalVariables(\"Version\").Value",
        " lLogObj.WriteLine \"\"",
        " Main = DTSTaskExecResult_Success",
        "End Function",
    };
}

}  // namespace quarn::jobs::price
