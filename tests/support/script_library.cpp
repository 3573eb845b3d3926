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
