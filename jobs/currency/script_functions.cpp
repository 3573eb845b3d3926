/*
 * Builds the VBScript text of four helper functions as line lists, each wrapped by withBanner
 * under its own name so that transformation scripts can carry them. StrToDate depends on
 * GetLocalTimeBias, and GetLocalTimeBias reports failures through LogMessage. The bias is read
 * once: StrToDate calls GetLocalTimeBias only while the LocalTimeBias global is empty, stores the
 * result there, and every later row reuses it.
 */
#include "jobs/currency/script_functions.h"

#include "shell/data_tasks.h"

namespace quarn::jobs::currency {

using shell::withBanner;

shell::Lines strToNumFunction() {
    // CDbl("1.1") = 11 is True only where "." is read as a group separator, so only there is "."
    // swapped for ","; for example "12.5" becomes "12,5" and gives 12.5 on such a machine, and is
    // left as "12.5" elsewhere. The third argument is the comment line that stands before the
    // function.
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

// Adds the seconds to the 1970 epoch, shifts by the cached bias in minutes, then drops the time of
// day with DateValue; for example 86400 with a bias of -300 goes from 1970-01-02 00:00 to
// 1970-01-01 19:00, so the date is 1970-01-01.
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

// Registry Bias is subtracted from UTC to get local time, so it is negated to be added by DateAdd.
// "on error resume next" keeps a failed read from stopping the script, so Err.Number decides
// between the value and 0 with a warning.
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
    shell::Lines lines = {
        "Function LogMessage(iTaskName, iTitle, iErrorDesc, iErrorLevel, iNotes)",
        "\tDim lLogFile, lSourceRow, lIndex",
        "\ton error resume next",
    };
    // exceptionRecord returns a temporary, so each line is moved in rather than copied; its error
    // handling is switched off around these lines so that a failing log write cannot abort the
    // caller's row.
    for (std::string& line : shell::exceptionRecord("iTitle")) lines.push_back(std::move(line));
    lines.push_back("\ton error goto 0");
    lines.push_back("End Function");
    return withBanner("LogMessage", lines);
}

}  // namespace quarn::jobs::currency
