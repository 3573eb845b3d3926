// Exact numbers at SQLite's functions (exact_functions.h): the reading of an operand by its
// type, the handing back of a result, and tsql_exact, tsql_exact_key and tsql_exact_value.
#include "functions/exact_functions.h"

#include "values/coerce.h"
#include "numbers/exact_arithmetic.h"
#include "numbers/exact_storage.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tsql::detail {

using Base = SqlType::Base;

Int128 exactOperand(sqlite3_value* v, const SqlType& t, bool scaled, int storage) {
    if (storage == SQLITE_FLOAT && t.isExact() && !travelsWide(t)) {
        // A money or numeric(<=18) column's double: its digits at the scale, in 64 bits.
        std::int64_t u = 0;
        if (!scaledFromDouble(sqlite3_value_double(v), exactScale(t), u)) exactOverflow(t);
        return u;
    }
    if (storage == SQLITE_INTEGER && (scaled || (t.isInteger() && t.base != Base::Bit))) return sqlite3_value_int64(v);
    if (scaled && storage == SQLITE_BLOB && sqlite3_value_bytes(v) == sizeof(Int128)) {
        Int128 u;
        std::memcpy(&u, sqlite3_value_blob(v), sizeof u);
        return u;
    }
    if (t.isInteger()) return fromSqlite(v, t).unscaled();
    Int128 u = 0;
    if (!exactFromSqlite(v, t, u)) exactOverflow(t);
    return u;
}

Int128 exactOperand(sqlite3_value* v, const SqlType& t, bool scaled) {
    return exactOperand(v, t, scaled, sqlite3_value_type(v));
}

void resultExact(sqlite3_context* ctx, Int128 v, const SqlType& t, bool scaled) {
    checkExact(v, t);
    if (!scaled) {
        resultStored(ctx, exactStored(v, t));
    } else if (fitsInt64(v)) {
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(v));
    } else {
        sqlite3_result_blob(ctx, &v, sizeof v, SQLITE_TRANSIENT);
    }
}

const ExactOperation* operationOf(sqlite3_context* ctx, sqlite3_value** argv, int at) {
    return decodedOnce(ctx, argv, at, kNoOperationText, decodeOperation);
}

const std::pair<SqlType, bool>* argumentTypeOf(sqlite3_context* ctx, sqlite3_value** argv) {
    return decodedOnce(ctx, argv, 1, kNoTypeText, [](const char* text) {
        std::pair<SqlType, bool> decoded;
        decoded.first = decodeArgument(text, decoded.second);
        return decoded;
    });
}

namespace {

// tsql_exact(l, r, operation): l op r exactly, Null for a Null operand (r is not read for
// an operation of l alone).
void fnExact(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const ExactOperation* o = operationOf(ctx, argv);
    if (!o) return;
    const bool unary = isUnary(o->op);
    const int ls = sqlite3_value_type(argv[0]), rs = unary ? SQLITE_NULL : sqlite3_value_type(argv[1]);
    if (ls == SQLITE_NULL || (!unary && rs == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        const Int128 l = exactOperand(argv[0], o->left, o->leftScaled, ls);
        const Int128 r = unary ? 0 : exactOperand(argv[1], o->right, o->rightScaled, rs);
        resultExact(ctx, exactCompute(*o, l, r), o->result, o->resultScaled);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// The text that `text` makes of argv[0], read exactly by the type that argv[1] names, as the
// SQL result: Null for Null, the error for a value the type cannot read.
template <typename Text>
void exactTextResult(sqlite3_context* ctx, sqlite3_value** argv, Text text) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* encoded = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const char* p = encoded ? encoded : kNoTypeText;
    const SqlType type = decodeType(p);
    try {
        const std::string result = text(exactOperand(argv[0], type, false), type);
        sqlite3_result_text(ctx, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_exact_key(x, type): a text that sorts, byte by byte, as the exact values do: '1' and
// the 38 digits of a value not below zero, '0' and the complement to 10^38 of a negative one.
void fnExactKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
    exactTextResult(ctx, argv, [](Int128 v, const SqlType&) {
        std::string digits = exactText(v < 0 ? kBeyond38 + v : v, 0);
        digits.insert(0, kMaxPrecision - digits.size(), '0');
        digits.insert(0, 1, v < 0 ? '0' : '1');
        return digits;
    });
}

// tsql_exact_value(x, type): the text of the value without trailing zeros after its point,
// so that equal values of any exact or whole types give one text ('0.1' for 0.10 of a
// numeric(18,2) and 0.1000000000000000000000000000000000000 of a numeric(38,37)).
void fnExactValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    exactTextResult(ctx, argv, [](Int128 v, const SqlType& type) {
        std::string digits = exactText(v, exactScale(type));
        if (digits.find('.') != std::string::npos) {
            digits.erase(digits.find_last_not_of('0') + 1);
            if (digits.back() == '.') digits.pop_back();
        }
        return digits;
    });
}

constexpr SqliteFunction kExactFunctions[] = {
    {.name = "tsql_exact", .args = 3, .call = fnExact},
    {.name = "tsql_exact_key", .args = 2, .call = fnExactKey},
    {.name = "tsql_exact_value", .args = 2, .call = fnExactValue},
};

}  // namespace

std::span<const SqliteFunction> exactFunctions() { return kExactFunctions; }

}  // namespace tsql::detail
