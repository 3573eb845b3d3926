/*
 * Builds two script fragments that the product transformations share: findKey declares nothing but
 * sets lFound from the FindKey lookup, and updateOrInsert, placed after it, turns lFound into
 * Main's result.
 */
#include "jobs/product/script_parts.h"

namespace quarn::jobs::product {

using shell::Lines;

// keys is pasted as written into Execute, for example "lPartNr, lCompanyNr", so it must name
// variables Main has set.
Lines findKey(const std::string& resultVariable, const std::string& keys) {
    return {
        "   lFound = false",
        "   " + resultVariable + " = DTSLookups(\"FindKey\").Execute(" + keys + ")",
        "   if not IsEmpty(" + resultVariable + ") then",
        "       lFound = true",
        "   end if",
    };
}

Lines updateOrInsert() {
    return {
        "   if lFound then",
        "       Main = DTSTransformstat_UpdateQuery",
        "   else",
        "       Main = DTSTransformstat_InsertQuery",
        "   end if",
        "End Function",
    };
}

}  // namespace quarn::jobs::product
