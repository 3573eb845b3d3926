// What SQLite stores of a value: one of its storage classes, as the conversions to a
// column's type (coerce.h) and the exact storage of numbers (exact_storage.h) give it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tsql::detail {

// What SQLite stores: one of its storage classes.
struct Stored {
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    std::int64_t i = 0;
    double f = 0;
    std::string s;
};

inline Stored integerStored(std::int64_t v) {
    Stored s;
    s.kind = Stored::Kind::Integer;
    s.i = v;
    return s;
}

inline Stored realStored(double v) {
    Stored s;
    s.kind = Stored::Kind::Real;
    s.f = v;
    return s;
}

inline Stored textStored(std::string v) {
    Stored s;
    s.kind = Stored::Kind::Text;
    s.s = std::move(v);
    return s;
}

}  // namespace tsql::detail
