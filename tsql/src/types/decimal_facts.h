// The facts of the exact number types (numeric, decimal, money) that every part of the SQL
// layer relies on, stated once.
#pragma once

#include "types/server_limits.h"
#include "tsql/value.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace tsql::detail {

// money is an exact number of 19 digits, 4 of them after the point.
inline constexpr int kMoneyPrecision = 19;
inline constexpr int kMoneyScale = 4;

// The widest numeric whose every value fits a 64-bit integer at its scale. A column of a
// numeric up to this precision keeps its values as doubles (SQLite's REAL), so that other
// SQLite tools read them as numbers and indexes serve their compares (money keeps its
// ten-thousandths in an integer); a numeric of a greater precision travels wide: as the text
// of its digits wherever a double does not carry them exactly.
inline constexpr int kNarrowPrecision = 18;

// The significant digits a double holds for certain: a decimal of at most 15 digits comes back
// whole from the double nearest it, where one of 16 or 17 may read back as another. Beyond
// them a double's further digits are those of its binary form, none of the number written.
inline constexpr int kDoubleDigits = 15;

// A real is float(24), single precision: a double becomes the nearest float (16777217 is
// 16777216, 0.1 is 0.100000001490116). From half a unit beyond the largest float on the nearest
// is infinity, and the value overflows real (nullopt; kRealOverflow tells it).
inline std::optional<float> nearestReal(double d) {
    if (std::fabs(d) >= 0x1.ffffffp127) return std::nullopt;
    return static_cast<float>(d);
}
inline constexpr const char* kRealOverflow = "Arithmetic overflow error converting expression to data type real.";

// 10^0 to 10^38.
inline constexpr std::array<Int128, kMaxPrecision + 1> kPow10 = [] {
    std::array<Int128, kMaxPrecision + 1> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();
// 10^n (n from 0 to 38).
constexpr Int128 pow10i(int n) { return kPow10[static_cast<std::size_t>(n)]; }
// Whether v is within a 64-bit integer's range.
constexpr bool fitsInt64(Int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}
// 10^38: one more than the largest unscaled value of 38 digits.
inline constexpr Int128 kBeyond38 = pow10i(kMaxPrecision);

// The values of a whole-number type: tinyint's, smallint's and int's, bigint's for any other
// base (bit's 0 and 1 are its callers' own to check).
struct WholeRange {
    std::int64_t lo;
    std::int64_t hi;
};
constexpr WholeRange wholeRange(SqlType::Base base) {
    switch (base) {
    case SqlType::Base::TinyInt: return {0, 255};
    case SqlType::Base::SmallInt: return {-32768, 32767};
    case SqlType::Base::Int:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// The digits after the point of a value of `t`: money's 4, a numeric's scale, none for others.
inline int exactScale(const SqlType& t) {
    return t.base == SqlType::Base::Money ? kMoneyScale : t.base == SqlType::Base::Numeric ? t.scale : 0;
}

// The precision of an exact type: money's 19, a numeric's own.
inline int exactPrecision(const SqlType& t) {
    return t.base == SqlType::Base::Money ? kMoneyPrecision : t.precision;
}

// A numeric of more digits than a 64-bit integer holds at its scale (see kNarrowPrecision).
inline bool travelsWide(const SqlType& t) {
    return t.base == SqlType::Base::Numeric && t.precision > kNarrowPrecision;
}

}  // namespace tsql::detail
