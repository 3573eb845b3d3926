/*
 * Assembles the BUSINESSPARTNER column metadata by name: each writer passes its own list of names
 * in its own order, along with the text type that it declares. Any name that column() does not
 * know throws a logic_error while the package is being built. The file also builds the lookup
 * texts that select a partner's id by a key condition, and the staged name and currency by ERP
 * code.
 */
#include "jobs/supplier/business_partner.h"

#include <stdexcept>
#include <string>

namespace quarn::jobs::business_partner {

using shell::ColumnDef;
namespace dbType = shell::dbType;
namespace dbColumnFlags = shell::dbColumnFlags;

namespace {

// The metadata of each column, alike in every list but for the text type.
ColumnDef column(std::string_view name, std::int32_t textType) {
    // The key is a non-nullable numeric(18,0). The three address-id columns that follow are the
    // same type but nullable.
    if (name == "BUSINESSPARTNERID") return {name, dbColumnFlags::kIsFixedLength, 0, dbType::kNumeric, 18, 0, false};
    if (name == "POSTALADDRESSID" || name == "SHIPPINGADDRESSID" || name == "SOLDTOADDRESSID")
        return {name, dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true};
    if (name == "CURRENCYCODE") return {name, dbColumnFlags::kFixedNullable, 3, textType, 0, 0, true};
    if (name == "NAME") return {name, dbColumnFlags::kVariable, 32, textType, 0, 0, false};
    if (name == "KVQCUSTOMERCODE" || name == "KVQSUPPLIERCODE")
        return {name, dbColumnFlags::kVariableNullable, 20, textType, 0, 0, true};
    // A misspelled or unlisted name stops the generation here instead of producing a column with
    // guessed metadata.
    throw std::logic_error("BUSINESSPARTNER has no column " + std::string(name));
}

std::vector<ColumnDef> columns(std::initializer_list<std::string_view> names, std::int32_t textType) {
    std::vector<ColumnDef> out;
    for (auto name : names) out.push_back(column(name, textType));
    return out;
}

constexpr std::int32_t kText = shell::dbType::kStr;
constexpr std::int32_t kUnicodeText = shell::dbType::kWStr;

}  // namespace

// The three lists differ in size: Supplier yields 7 columns without SOLDTOADDRESSID, SoldTo yields
// 8 in reverse-like order with kWStr text, and ShipTo yields 6 without CURRENCYCODE or
// SOLDTOADDRESSID.
std::vector<ColumnDef> destinationColumns(Writer writer) {
    switch (writer) {
    case Writer::Supplier:
        return columns({"BUSINESSPARTNERID", "SHIPPINGADDRESSID", "POSTALADDRESSID", "CURRENCYCODE", "NAME",
                        "KVQCUSTOMERCODE", "KVQSUPPLIERCODE"},
                       kText);
    case Writer::SoldTo:
        return columns({"KVQSUPPLIERCODE", "KVQCUSTOMERCODE", "NAME", "CURRENCYCODE", "POSTALADDRESSID",
                        "SHIPPINGADDRESSID", "SOLDTOADDRESSID", "BUSINESSPARTNERID"},
                       kUnicodeText);
    case Writer::ShipTo:
        return columns({"BUSINESSPARTNERID", "POSTALADDRESSID", "SHIPPINGADDRESSID", "NAME", "KVQCUSTOMERCODE",
                        "KVQSUPPLIERCODE"},
                       kText);
    }
    // Reached only for a Writer value outside the three enumerators, in which case the result is
    // an empty list.
    return {};
}

std::vector<ColumnDef> linkSourceColumns(std::string_view addressIdColumn) {
    // Any name that column() does not know, such as a text column, throws. For the two documented
    // address-id names, both columns come out numeric, so kText has no effect on them.
    return {column("BUSINESSPARTNERID", kText), column(addressIdColumn, kText)};
}

shell::Lines idQuery(std::string_view condition) {
    // With kBySupplierCode, the result is three lines that end in "WHERE KVQSUPPLIERCODE = ?", and
    // the "?" takes the lookup's single argument.
    return {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", std::string(condition)};
}

shell::Lines stagedPartnerQuery() {
    return {"SELECT NAME, CURRENCYCODE ", "FROM dbo.tempBUSINESSPARTNER ", "WHERE BUSINESSPARTNERCODE = ?"};
}

}  // namespace quarn::jobs::business_partner
