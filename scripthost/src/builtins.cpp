// The built-in functions' one table, builtins(): each built-in is one row, with its name, its
// counts of arguments, its function and its rule for Null arguments; the functions stand by
// area in builtins_*.cpp (see builtins.h). Beside the table: the lookup of a built-in by
// name, the one reading of the rule for Null, and the built-in constants (vbCrLf, vbString,
// DTSTransformStat_OK …).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "builtins.h"
#include "vbs/dts.h"

namespace vbs {

bool nullArguments(std::string_view rule, std::span<const Value> args) {
    const std::size_t n = std::min(rule.size(), args.size());
    for (std::size_t i = 0; i < n; ++i)
        if (rule[i] == 'e' && args[i].isNull()) raise(94);
    for (std::size_t i = 0; i < n; ++i)
        if (rule[i] == 'n' && args[i].isNull()) return true;
    return false;
}

const std::vector<BuiltinInfo>& builtins() {
    using namespace builtin;
    static const std::vector<BuiltinInfo> table = {
            // What a Null argument does, by position, as the language documents it: 'n' gives a
            // Null result (a Null text, date or number where the function passes Null through),
            // 'e' is error 94 (a Null count, position, comparison, interval, first day of the week,
            // or a text that the function refuses, as Replace, Split, StrReverse and Asc do);
            // '-' leaves the argument to the function (an array: a Null one is error 13).
            {"LTrim", 1, 1, fLTrim, "n"}, {"RTrim", 1, 1, fRTrim, "n"}, {"Trim", 1, 1, fTrim, "n"},
            {"Left", 2, 2, fLeft, "ne"}, {"Right", 2, 2, fRight, "ne"}, {"Mid", 2, 3, fMid, "nee"},
            {"Len", 1, 1, fLen, "n"}, {"InStr", 2, 4, fInStr}, {"InStrRev", 2, 4, fInStrRev, "nnee"},
            {"Replace", 3, 6, fReplace, "eeeeee"}, {"Split", 1, 4, fSplit, "eeee"}, {"Join", 1, 2, fJoin, "-e"},
            {"UCase", 1, 1, fUCase, "n"}, {"LCase", 1, 1, fLCase, "n"}, {"Space", 1, 1, fSpace, "e"},
            {"String", 2, 2, fString, "nn"}, {"Chr", 1, 1, fChr, "e"}, {"ChrW", 1, 1, fChrW, "e"},
            {"Asc", 1, 1, fAsc, "e"}, {"AscW", 1, 1, fAscW, "e"}, {"StrReverse", 1, 1, fStrReverse, "e"},
            {"StrComp", 2, 3, fStrComp, "nne"},
            // The conversions refuse Null.
            {"CStr", 1, 1, fCStr, "e"}, {"CInt", 1, 1, fCInt, "e"}, {"CLng", 1, 1, fCLng, "e"},
            {"CDbl", 1, 1, fCDbl, "e"}, {"CSng", 1, 1, fCSng, "e"}, {"CBool", 1, 1, fCBool, "e"},
            {"CByte", 1, 1, fCByte, "e"}, {"CCur", 1, 1, fCCur, "e"}, {"CDate", 1, 1, fCDate, "e"},
            // Int, Fix, Abs, Round and Hex pass a Null number through; the others refuse it.
            {"Int", 1, 1, fInt, "n"}, {"Fix", 1, 1, fFix, "n"}, {"Abs", 1, 1, fAbs, "n"},
            {"Sgn", 1, 1, fSgn, "e"}, {"Round", 1, 2, fRound, "ne"}, {"Log", 1, 1, fLog, "e"},
            {"Exp", 1, 1, fExp, "e"}, {"Sqr", 1, 1, fSqr, "e"}, {"Hex", 1, 1, fHex, "n"},
            {"IsNull", 1, 1, fIsNull}, {"IsEmpty", 1, 1, fIsEmpty},
            {"IsArray", 1, 1, fIsArray}, {"IsObject", 1, 1, fIsObject}, {"IsNumeric", 1, 1, fIsNumeric},
            {"IsDate", 1, 1, fIsDate}, {"VarType", 1, 1, fVarType}, {"TypeName", 1, 1, fTypeName},
            {"Array", 0, 1000, fArray}, {"UBound", 1, 2, fUBound, "-e"}, {"LBound", 1, 2, fLBound, "-e"},
            // A Null date gives Null; DateSerial, TimeSerial and DateValue refuse Null.
            {"Now", 0, 0, fNow}, {"Date", 0, 0, fDate}, {"Time", 0, 0, fTime}, {"Year", 1, 1, fYear, "n"},
            {"Month", 1, 1, fMonth, "n"}, {"Day", 1, 1, fDay, "n"}, {"Hour", 1, 1, fHour, "n"},
            {"Minute", 1, 1, fMinute, "n"}, {"Second", 1, 1, fSecond, "n"}, {"Weekday", 1, 2, fWeekday, "ne"},
            {"DateSerial", 3, 3, fDateSerial, "eee"}, {"TimeSerial", 3, 3, fTimeSerial, "eee"},
            {"DateValue", 1, 1, fDateValue, "e"}, {"TimeValue", 1, 1, fTimeValue, "n"},
            {"DateAdd", 3, 3, fDateAdd, "een"}, {"DateDiff", 3, 5, fDateDiff, "ennee"},
            {"FormatNumber", 1, 5, fFormatNumber, "eeeee"},
            {"Err", 0, 0, fErr}, {"CreateObject", 1, 2, fCreateObject, "ee"}, {"Randomize", 0, 1, fRandomize},
            {"Rnd", 0, 1, fRnd}, {"ScriptEngine", 0, 0, fScriptEngine},
    };
    return table;
}

int findBuiltin(std::string_view lowerName) {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        const auto& t = builtins();
        for (std::size_t i = 0; i < t.size(); ++i) m[lowerAscii(t[i].name)] = static_cast<int>(i);
        return m;
    }();
    auto it = index.find(std::string(lowerName));
    return it == index.end() ? -1 : it->second;
}

const Value* findBuiltinConstant(std::string_view lowerName) {
    static const std::unordered_map<std::string, Value> consts = [] {
        std::unordered_map<std::string, Value> m;
        auto i16 = [](int v) { return Value(static_cast<std::int16_t>(v)); };
        auto i32 = [](std::int32_t v) { return Value(v); };
        m["vbcrlf"] = Value("\r\n");
        m["vbnewline"] = Value("\r\n");
        m["vblf"] = Value("\n");
        m["vbcr"] = Value("\r");
        m["vbtab"] = Value("\t");
        m["vbnullchar"] = Value(std::string(1, '\0'));
        m["vbnullstring"] = Value("");
        m["vbformfeed"] = Value("\f");
        m["vbverticaltab"] = Value("\v");
        m["vbempty"] = i16(0); m["vbnull"] = i16(1); m["vbinteger"] = i16(2); m["vblong"] = i16(3);
        m["vbsingle"] = i16(4); m["vbdouble"] = i16(5); m["vbcurrency"] = i16(6); m["vbdate"] = i16(7);
        m["vbstring"] = i16(8); m["vbobject"] = i16(9); m["vberror"] = i16(10); m["vbboolean"] = i16(11);
        m["vbvariant"] = i16(12); m["vbdataobject"] = i16(13); m["vbdecimal"] = i16(14); m["vbbyte"] = i16(17);
        m["vbarray"] = i16(8192);
        m["vbtrue"] = i16(-1); m["vbfalse"] = i16(0); m["vbusedefault"] = i16(-2);
        m["vbbinarycompare"] = i16(0); m["vbtextcompare"] = i16(1);
        m["vbsunday"] = i16(1); m["vbmonday"] = i16(2); m["vbtuesday"] = i16(3); m["vbwednesday"] = i16(4);
        m["vbthursday"] = i16(5); m["vbfriday"] = i16(6); m["vbsaturday"] = i16(7);
        m["vbusesystemdayofweek"] = i16(0); m["vbfirstjan1"] = i16(1); m["vbfirstfourdays"] = i16(2);
        m["vbfirstfullweek"] = i16(3);
        m["vbgeneraldate"] = i16(0); m["vblongdate"] = i16(1); m["vbshortdate"] = i16(2);
        m["vblongtime"] = i16(3); m["vbshorttime"] = i16(4);
        m["vbobjecterror"] = i32(-2147221504);
        m["dtstransformstat_ok"] = i32(DTSTransformStat_OK);
        m["dtstransformstat_skiprow"] = i32(DTSTransformStat_SkipRow);
        m["dtstransformstat_skipfetch"] = i32(DTSTransformStat_SkipFetch);
        m["dtstransformstat_skipinsert"] = i32(DTSTransformStat_SkipInsert);
        m["dtstransformstat_insertquery"] = i32(DTSTransformStat_InsertQuery);
        m["dtstransformstat_updatequery"] = i32(DTSTransformStat_UpdateQuery);
        m["dtstransformstat_deletequery"] = i32(DTSTransformStat_DeleteQuery);
        m["dtstransformstat_userquery"] = i32(DTSTransformStat_UserQuery);
        m["dtstransformstat_info"] = i32(DTSTransformStat_Info);
        m["dtstransformstat_okinfo"] = i32(DTSTransformStat_OKInfo);
        m["dtstransformstat_skiprowinfo"] = i32(DTSTransformStat_SkipRowInfo);
        m["dtstransformstat_error"] = i32(DTSTransformStat_Error);
        m["dtstransformstat_errorskiprow"] = i32(DTSTransformStat_ErrorSkipRow);
        m["dtstransformstat_exceptionrow"] = i32(DTSTransformStat_ExceptionRow);
        m["dtstransformstat_abortpump"] = i32(DTSTransformStat_AbortPump);
        m["dtstransformstat_nomorerows"] = i32(DTSTransformStat_NoMoreRows);
        m["dtstaskexecresult_success"] = i32(DTSTaskExecResult_Success);
        m["dtstaskexecresult_failure"] = i32(DTSTaskExecResult_Failure);
        m["dtstaskexecresult_retrystep"] = i32(DTSTaskExecResult_RetryStep);
        return m;
    }();
    auto it = consts.find(std::string(lowerName));
    return it == consts.end() ? nullptr : &it->second;
}

}  // namespace vbs
