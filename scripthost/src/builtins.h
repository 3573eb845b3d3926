#pragma once
// The built-in functions, declared by area for the one table builtins() (builtins.cpp), which
// gives each its row: its name, its counts of arguments and its rule for Null arguments. Each
// area has its file: the text functions (builtins_text.cpp), the conversions and numbers
// (builtins_numbers.cpp), the tests and types (builtins_types.cpp), the arrays
// (builtins_arrays.cpp), the dates (builtins_dates.cpp), the formatting (builtins_format.cpp)
// and what the engine hands a script (builtins_engine.cpp). A new built-in is its function in
// its area's file, declared here, and its row in the table. The helpers that the areas share
// are here too; what only one area uses stays in its file.
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "internal.h"

namespace vbs::builtin {

// A built-in's arguments, as the interpreter passes them (BuiltinFn).
using Args = std::span<Value>;

// Whether argument i is left out: not given, or given as Empty.
inline bool missing(Args a, std::size_t i) { return i >= a.size() || a[i].isEmpty(); }

inline Value str(std::string s) { return Value(std::move(s)); }

// A built-in's pass over a large text or array, which may take long of itself (Replace on
// millions of characters): every `every`th step reads the run's stop and deadline
// (checkRunInterrupt), so that they hold within the pass too. A pass whose steps each take
// long (each walks the text anew) reads them at every step.
class LongPass {
public:
    explicit LongPass(Context& ctx, unsigned every = 4096) : ctx_(ctx), every_(every) {}
    void step() {
        if (++steps_ < every_) return;
        steps_ = 0;
        checkRunInterrupt(ctx_);
    }

private:
    Context& ctx_;
    unsigned every_;
    unsigned steps_ = 0;
};

// Text (builtins_text.cpp).
Value fLTrim(Context&, Args);
Value fRTrim(Context&, Args);
Value fTrim(Context&, Args);
Value fLeft(Context&, Args);
Value fRight(Context&, Args);
Value fMid(Context&, Args);
Value fLen(Context&, Args);
Value fInStr(Context&, Args);
Value fInStrRev(Context&, Args);
Value fReplace(Context&, Args);
Value fSplit(Context&, Args);
Value fJoin(Context&, Args);
Value fUCase(Context&, Args);
Value fLCase(Context&, Args);
Value fSpace(Context&, Args);
Value fString(Context&, Args);
Value fChr(Context&, Args);
Value fChrW(Context&, Args);
Value fAsc(Context&, Args);
Value fAscW(Context&, Args);
Value fStrReverse(Context&, Args);
Value fStrComp(Context&, Args);

// Conversions and numbers (builtins_numbers.cpp).
Value fCStr(Context&, Args);
Value fCInt(Context&, Args);
Value fCLng(Context&, Args);
Value fCDbl(Context&, Args);
Value fCSng(Context&, Args);
Value fCBool(Context&, Args);
Value fCByte(Context&, Args);
Value fCCur(Context&, Args);
Value fCDate(Context&, Args);
Value fInt(Context&, Args);
Value fFix(Context&, Args);
Value fAbs(Context&, Args);
Value fSgn(Context&, Args);
Value fRound(Context&, Args);
Value fLog(Context&, Args);
Value fExp(Context&, Args);
Value fSqr(Context&, Args);
Value fHex(Context&, Args);
Value fRandomize(Context&, Args);
Value fRnd(Context&, Args);

// Tests and types (builtins_types.cpp).
Value fIsNull(Context&, Args);
Value fIsEmpty(Context&, Args);
Value fIsArray(Context&, Args);
Value fIsObject(Context&, Args);
Value fIsNumeric(Context&, Args);
Value fIsDate(Context&, Args);
Value fVarType(Context&, Args);
Value fTypeName(Context&, Args);

// Arrays (builtins_arrays.cpp).
Value fArray(Context&, Args);
Value fUBound(Context&, Args);
Value fLBound(Context&, Args);

// Dates (builtins_dates.cpp).
Value fNow(Context&, Args);
Value fDate(Context&, Args);
Value fTime(Context&, Args);
Value fYear(Context&, Args);
Value fMonth(Context&, Args);
Value fDay(Context&, Args);
Value fHour(Context&, Args);
Value fMinute(Context&, Args);
Value fSecond(Context&, Args);
Value fWeekday(Context&, Args);
Value fDateSerial(Context&, Args);
Value fTimeSerial(Context&, Args);
Value fDateValue(Context&, Args);
Value fTimeValue(Context&, Args);
Value fDateAdd(Context&, Args);
Value fDateDiff(Context&, Args);

// Formatting (builtins_format.cpp).
Value fFormatNumber(Context&, Args);

// What the engine hands a script (builtins_engine.cpp).
Value fErr(Context&, Args);
Value fCreateObject(Context&, Args);
Value fScriptEngine(Context&, Args);

}  // namespace vbs::builtin
