// What SQLite stores of a value: one of its storage classes, as the conversions to a
// column's type (coerce.h) and the exact storage of numbers (exact_storage.h) give it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tsql::detail {

// What SQLite stores: one of its storage classes. A blob holds text too: the digits of a
// money value that no double carries, which a column of REAL affinity keeps as written where
// it would make text of a number a double.
struct Stored {
    enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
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

inline Stored blobStored(std::string v) {
    Stored s;
    s.kind = Stored::Kind::Blob;
    s.s = std::move(v);
    return s;
}

}  // namespace tsql::detail
