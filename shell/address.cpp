#include "shell/address.h"

namespace quarn::shell::address {

using namespace column;

std::vector<ColumnDef> destinationColumns() {
    return {
        numericKey("ADDRESSID"),
        fixedWText("COUNTRYCODE", 3),
        varWTextNull("NAME1", 40),
        varWTextNull("NAME2", 40),
        varWTextNull("STREET1", 40),
        varWTextNull("STREET2", 40),
        varWTextNull("CITY1", 40),
        varWTextNull("CITY2", 40),
        varWTextNull("STATEPROVINCE", 40),
        varWText("ZIPCODE", 11),
        fixedWTextNull("PHONE", 20),
        fixedWTextNull("FAX", 20),
        varWText("SHORTDESCRIPTION", 16),
        varWTextNull("KVQADDRESSCODE", 16),
    };
}

Lines insertQuery() {
    return {
        "INSERT ",
        "INTO dbo.ADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, ",
        "CITY1, CITY2, ZIPCODE, STATEPROVINCE, PHONE, FAX, KVQADDRESSCODE, ",
        "SHORTDESCRIPTION) ",
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    };
}

Lines updateQuery() {
    return {
        "UPDATE dbo.ADDRESS SET COUNTRYCODE = ?, NAME1 = ?, NAME2 = ?, ",
        "STREET1 = ?, STREET2 = ?, CITY1 = ?, CITY2 = ?, ZIPCODE = ?, ",
        "STATEPROVINCE = ?, PHONE = ?, FAX = ?,  KVQADDRESSCODE = ? ",
        "WHERE (ADDRESSID = ?)",
    };
}

std::vector<std::string_view> insertQueryColumns() {
    return {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2",
            "ZIPCODE", "STATEPROVINCE", "PHONE", "FAX", "KVQADDRESSCODE", "SHORTDESCRIPTION"};
}

std::vector<std::string_view> updateQueryColumns() {
    return {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2",
            "ZIPCODE", "STATEPROVINCE", "PHONE", "FAX", "KVQADDRESSCODE", "ADDRESSID"};
}

std::vector<LookupDef> lookups(std::int32_t connectionId) {
    return {
        {"GetTargetAddress", connectionId,
         {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
        {"GetSourceAddress", connectionId,
         {"SELECT COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, ",
          "STATEPROVINCE, ZIPCODE, PHONE, FAX ", "FROM dbo.tempADDRESS ", "WHERE ADDRESSCODE = ?"}},
        // Rows of earlier versions held the address code in SHORTDESCRIPTION. Only rows
        // without a KVQADDRESSCODE (Null, or the empty text that some earlier versions
        // wrote) are such rows: a current row whose name happens to equal the code must
        // not be taken over.
        {"GetTargetAddressAlt", connectionId,
         {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ",
          "WHERE SHORTDESCRIPTION = ? AND (KVQADDRESSCODE IS NULL OR KVQADDRESSCODE = '')"}},
    };
}

}  // namespace quarn::shell::address
