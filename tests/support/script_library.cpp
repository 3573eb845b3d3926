#include "tests/support/script_library.h"

namespace quarn::testing::library {

Lines checkRequiredFields() {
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

Lines logException() {
    return {
        "Function LogException(iTaskName, iErrorDesc, iErrorLevel, iNotes)",
        "\tDim lLogFile, lSourceRow, lIndex",
        "\ton error resume next",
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
        "\tlLogFile.WriteLine \"Exception occurred: \" & iErrorDesc",
        "\tlLogFile.WriteLine \"Source row: \" & lSourceRow",
        "\tIf iErrorLevel = 0 Then",
        "\t\tlLogFile.WriteLine \"Severity: 0 (add the row)\"",
        "\tElse",
        "\t\tlLogFile.WriteLine \"Severity: 1 (skip the row - do not add)\"",
        "\tEnd If",
        "\tIf iNotes <> \"\" Then lLogFile.WriteLine \"Notes: \" & iNotes",
        "\tlLogFile.WriteLine \"\"",
        "\tIf iErrorLevel = 0 Then",
        "\t\tLogException = DTSTransformStat_OK",
        "\tElse",
        "\t\tLogException = DTSTransformStat_SkipRow",
        "\tEnd If",
        "\ton error goto 0",
        "End Function",
    };
}

Lines strToNum() {
    return {
        "' ------------------------------------------------------------------------------",
        "' Function StrToNum",
        "' Locale-insensitive version of CDbl(): always assumes \".\" for decimal separator",
        "'",
        "Function StrToNum( iNumStr )",
        "\tIf CDbl(\"1.1\") = 11 Then",
        "\t\tiNumStr = Replace(iNumStr, \".\", \",\")",
        "\tEnd If",
        "\tStrToNum = CDbl(iNumStr)",
        "End Function",
    };
}

Lines closeLogFile(const std::string& variable) {
    return {
        "Function Main()",
        "\tDim " + variable,
        "\tSet " + variable + " = DTSGlobalVariables(\"LogObj\").Value",
        "\t" + variable + ".Close",
        "\tMain = DTSTaskExecResult_Success",
        "End Function",
    };
}

}  // namespace quarn::testing::library
