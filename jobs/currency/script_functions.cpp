#include "jobs/currency/script_functions.h"

namespace quarn::jobs::currency {

using shell::withBanner;

shell::Lines strToNumFunction() {
    return withBanner("StrToNum",
                      {
                          "Function StrToNum( iNumStr )",
                          "\tIf CDbl(\"1.1\") = 11 Then",
                          "\t\tiNumStr = Replace(iNumStr, \".\", \",\")",
                          "\tEnd If",
                          "\tStrToNum = CDbl(iNumStr)",
                          "End Function",
                      },
                      {"' Locale-insensitive version of CDbl(): always assumes \".\" for decimal separator"});
}

shell::Lines strToDateFunction() {
    return withBanner("StrToDate", {
        "Function StrToDate( iDateStr )",
        "\tDim lSeconds, lMoment",
        "\tlSeconds = CLng(iDateStr)",
        "\tlMoment = DateAdd(\"s\", lSeconds, CDate(\"01-01-1970 00:00:00\"))",
        "\tIf VarType(DTSGlobalVariables(\"LocalTimeBias\").Value) = vbEmpty Then",
        "\t\tDTSGlobalVariables(\"LocalTimeBias\").Value = GetLocalTimeBias()",
        "\tEnd If",
        "\tlMoment = DateAdd(\"n\", DTSGlobalVariables(\"LocalTimeBias\").Value, lMoment)",
        "\tStrToDate = DateValue(lMoment)",
        "End Function",
    });
}

shell::Lines getLocalTimeBiasFunction() {
    return withBanner("GetLocalTimeBias", {
        "Function GetLocalTimeBias()",
        "\tDim lShell, lBias",
        "\tSet lShell = CreateObject(\"WScript.Shell\")",
        "\ton error resume next",
        "\tlBias = -CLng(lShell.RegRead(\"HKLM\\SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation\\Bias\"))",
        "\tIf Err.Number <> 0 Then",
        "\t\tlBias = 0",
        "\t\tLogMessage DTS_STEP, \"Warning: \", \"Time zone bias set to 0\", 0, \"Err. = \" & Err.Number & \", Description = \" & Err.Description",
        "\tEnd If",
        "\ton error goto 0",
        "\tGetLocalTimeBias = lBias",
        "End Function",
    });
}

shell::Lines logMessageFunction() {
    return withBanner("LogMessage", {
        "Function LogMessage(iTaskName, iTitle, iErrorDesc, iErrorLevel, iNotes)",
        "\tDim lLogFile, lSourceRow, lIndex",
        "\ton error resume next",
        "\tlSourceRow = \"\"",
        "\tFor lIndex = 1 To DTSSource.Count",
        "\t\tIf lIndex > 1 Then lSourceRow = lSourceRow & \", \"",
        "\t\tIf IsNull(DTSSource(lIndex).Value) Then",
        "\t\t\tlSourceRow = lSourceRow & DTSSource(lIndex).Name & \"=\"\"null\"\"\"",
        "\t\tElse",
        "\t\t\tlSourceRow = lSourceRow & DTSSource(lIndex).Name & \"=\"\"\" & CStr(DTSSource(lIndex).Value) & \"\"\"\"",
        "\t\tEnd If",
        "\tNext",
        "\tSet lLogFile = DTSGlobalVariables(\"LogObj\").Value",
        "\tlLogFile.WriteLine \"DTS task name: \" & iTaskName",
        "\tlLogFile.WriteLine iTitle & iErrorDesc",
        "\tlLogFile.WriteLine \"Source row: \" & lSourceRow",
        "\tIf iErrorLevel = 0 Then",
        "\t\tlLogFile.WriteLine \"Severity: 0 (add the row)\"",
        "\tElse",
        "\t\tlLogFile.WriteLine \"Severity: 1 (skip the row - do not add)\"",
        "\tEnd If",
        "\tIf iNotes <> \"\" Then lLogFile.WriteLine \"Notes: \" & iNotes",
        "\tlLogFile.WriteLine \"\"",
        "\ton error goto 0",
        "End Function",
    });
}

}  // namespace quarn::jobs::currency
