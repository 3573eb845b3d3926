#pragma once
// The OLE DB metadata of a transformation's columns, as a package stores it: the type
// indicator in `DataType` (the DBTYPE values) and the column flags in `Flags` (the
// DBCOLUMNFLAGS bits, summed).
#include <cstdint>

namespace dts {

namespace dbType {
inline constexpr std::int32_t kEmpty = 0;  // a query column: no type of its own
inline constexpr std::int32_t kI2 = 2;
inline constexpr std::int32_t kI4 = 3;
inline constexpr std::int32_t kR4 = 4;
inline constexpr std::int32_t kR8 = 5;
inline constexpr std::int32_t kCy = 6;
inline constexpr std::int32_t kDate = 7;
inline constexpr std::int32_t kBstr = 8;
inline constexpr std::int32_t kBool = 11;
inline constexpr std::int32_t kDecimal = 14;
inline constexpr std::int32_t kI1 = 16;
inline constexpr std::int32_t kUi1 = 17;
inline constexpr std::int32_t kI8 = 20;
inline constexpr std::int32_t kStr = 129;
inline constexpr std::int32_t kWStr = 130;
inline constexpr std::int32_t kNumeric = 131;
inline constexpr std::int32_t kDbDate = 133;
inline constexpr std::int32_t kDbTimestamp = 135;
}  // namespace dbType

namespace dbColumnFlags {
inline constexpr std::int32_t kNone = 0;  // a query column
inline constexpr std::int32_t kWriteUnknown = 0x08;
inline constexpr std::int32_t kIsFixedLength = 0x10;
inline constexpr std::int32_t kIsNullable = 0x20;
inline constexpr std::int32_t kMayBeNull = 0x40;

// The sums that the destination columns carry: a column that a task writes, of variable or
// fixed length (a number, a date or a flag is of fixed length), taking nulls or not.
inline constexpr std::int32_t kVariable = kWriteUnknown;                                     // 8
inline constexpr std::int32_t kFixed = kWriteUnknown | kIsFixedLength;                      // 24
inline constexpr std::int32_t kVariableNullable = kWriteUnknown | kIsNullable | kMayBeNull;  // 104
inline constexpr std::int32_t kFixedNullable = kFixed | kIsNullable | kMayBeNull;            // 120
}  // namespace dbColumnFlags

}  // namespace dts
