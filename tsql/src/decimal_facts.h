// The facts of the exact number types (numeric, decimal, money) that every part of the SQL
// layer relies on, stated once.
#pragma once

#include "tsql/value.h"

namespace tsql::detail {

// money is an exact number of 19 digits, 4 of them after the point.
inline constexpr int kMoneyPrecision = 19;
inline constexpr int kMoneyScale = 4;

// The widest numeric whose every value fits a 64-bit integer at its scale. A column of money
// or of a numeric up to this precision keeps its values as doubles (SQLite's REAL), so that
// other SQLite tools read them as numbers and indexes serve their compares; a numeric of a
// greater precision travels wide: as the text of its digits wherever a double does not
// carry them exactly.
inline constexpr int kNarrowPrecision = 18;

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
