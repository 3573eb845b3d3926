// Task_Sub4 and Task_Sub6 of the staging package with their transformations
// oCustomTask4_Trans_Sub1 and oCustomTask6_Trans_Sub1: data pumps that copy every row of
// an ERP export file into a freshly created staging table. A row without a name is
// logged and skipped; a row that the table refuses lands in the task's exception file.
// The identity keys are left to the table (the tasks allow no identity inserts).
#include "jobs/staging/staging_package.h"

namespace quarn::jobs::staging {

using namespace shell;

namespace {

// The text columns are declared as DBTYPE_STR although the tables hold Unicode.
constexpr ColumnDef key(std::string_view name) { return column::numericKey(name); }
// Builds a text column declared as kStr with precision and scale 0, passing the flags, size and
// nullability through unchanged. For example, str("NAME", kVariable, 32, false) mirrors the
// "[NAME] [nvarchar] (32) NOT NULL" line of the tempBUSINESSPARTNER create script. If a width in a
// create script changes, the matching call here needs the same size.
constexpr ColumnDef str(std::string_view name, std::int32_t flags, std::int32_t size, bool nullable) {
    return {name, flags, size, dbType::kStr, 0, 0, nullable};
}
using namespace dbColumnFlags;

}  // namespace

// Builds the load from connection 47 (tccom100) into tempBUSINESSPARTNER through connection 45.
// All three fields are trimmed before use. CheckRequiredFields receives the name together with the
// label "Business Partner Name", and a row that fails the check is skipped. The destination
// columns follow the table's own column order. BUSINESSPARTNERID is sent as 0, which the identity
// column replaces with its own number. NAME is the only required text column; an empty code or
// currency still lands, because both columns allow nulls. CURRENCYCODE is fixed at 3 characters.
DataTaskDef businessPartnerLoad() {
    return {
        .name = "DTSTask_DTSDataPumpTask_1",
        .description = "Import tempBusinessPartners",
        .sourceConnectionId = 47,       // "tccom100 (Business Partners)"
        .erpTable = "tccom100",
        .destinationConnectionId = 45,  // "HYCommon (tempBUSINESSPARTNER)"
        .destinationTable = "tempBUSINESSPARTNER",
        .exceptionFile = "ImportTempBPs.txt",
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(3),  // code, name, currency code
                .destination =
                    {
                        key("BUSINESSPARTNERID"),
                        str("NAME", kVariable, 32, false),
                        str("BUSINESSPARTNERCODE", kVariableNullable, 20, true),
                        str("CURRENCYCODE", kFixedNullable, 3, true),
                    },
                .script =
                    {
                        .step = "Import tempBusinessPartners",
                        .main =
                            {
                                "' Every business partner of the ERP, suppliers and customers alike.",
                                "Function Main()",
                                "\tDim lBPCode, lBPName, lCurrencyCode",
                                "\tlBPCode = Trim(DTSSource(\"Col001\"))",
                                "\tlBPName = Trim(DTSSource(\"Col002\"))",
                                "\tlCurrencyCode = Trim(DTSSource(\"Col003\"))",
                                "\tIf Not CheckRequiredFields(Array(lBPName, \"Business Partner Name\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\t' The table numbers the rows itself.",
                                "\tDTSDestination(\"BUSINESSPARTNERID\") = 0",
                                "\tDTSDestination(\"BUSINESSPARTNERCODE\") = lBPCode",
                                "\tDTSDestination(\"NAME\") = lBPName",
                                "\tDTSDestination(\"CURRENCYCODE\") = lCurrencyCode",
                                "\tMain = DTSTransformStat_OK",
                                "End Function",
                            },
                        .functionBanners = true,
                    },
            },
    };
}

// Builds the load from connection 52 (tccom130) into tempADDRESS through connection 55. Only the
// address code is trimmed; every other field is stored as read, including any blanks around it.
// The required-field check uses NAME1 under the label "Customer Name". ZIPCODE and COUNTRYCODE are
// NOT NULL in the table, so a null zip becomes an empty string and a null country becomes "USA". A
// country that is present loses only its leading blanks: " CAN" becomes "CAN". Col013 is declared
// but read by no line of the script.
DataTaskDef addressLoad() {
    return {
        .name = "DTSTask_DTSDataPumpTask_2",
        .description = "Import tempAddresses",
        .sourceConnectionId = 52,       // "tccom130 (Addresses)"
        .erpTable = "tccom130",
        .destinationConnectionId = 55,  // "HYCommon (tempADDRESS)"
        .destinationTable = "tempADDRESS",
        .exceptionFile = "ImportTempAddresses.txt",
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                // code, two name, street and city lines, zip, phone, fax, country, state, and
                // a thirteenth field that only an exception record shows
                .source = erpFields(13),
                .destination =
                    {
                        key("ADDRESSID"),
                        str("COUNTRYCODE", kFixed, 3, false),
                        str("NAME1", kVariableNullable, 40, true),
                        str("NAME2", kVariableNullable, 40, true),
                        str("STREET1", kVariableNullable, 40, true),
                        str("STREET2", kVariableNullable, 40, true),
                        str("CITY1", kVariableNullable, 40, true),
                        str("CITY2", kVariableNullable, 40, true),
                        str("STATEPROVINCE", kVariableNullable, 40, true),
                        str("ZIPCODE", kVariable, 11, false),
                        str("PHONE", kFixedNullable, 20, true),
                        str("FAX", kFixedNullable, 20, true),
                        str("ADDRESSCODE", kVariable, 9, false),
                    },
                .script =
                    {
                        .step = "Import tempAddresses",
                        .main =
                            {
                                "' Every address of the ERP is staged, suppliers' and customers' alike;",
                                "' the supplier and customer imports pick theirs later by address code.",
                                "Function Main()",
                                "\tDim lAddressCode, lName1, lName2, lStreet1, lStreet2, lCity1, lCity2",
                                "\tDim lZipCode, lPhone, lFax, lCountryCode, lState",
                                "\tlAddressCode = Trim(DTSSource(\"Col001\"))",
                                "\tlName1 = DTSSource(\"Col002\")",
                                "\tlName2 = DTSSource(\"Col003\")",
                                "\tlStreet1 = DTSSource(\"Col004\")",
                                "\tlStreet2 = DTSSource(\"Col005\")",
                                "\tlCity1 = DTSSource(\"Col006\")",
                                "\tlCity2 = DTSSource(\"Col007\")",
                                "\tlZipCode = DTSSource(\"Col008\")",
                                "\tlPhone = DTSSource(\"Col009\")",
                                "\tlFax = DTSSource(\"Col010\")",
                                "\tlCountryCode = DTSSource(\"Col011\")",
                                "\tlState = DTSSource(\"Col012\")",
                                "\tIf Not CheckRequiredFields(Array(lName1, \"Customer Name\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\t' The table numbers the rows itself.",
                                "\tDTSDestination(\"ADDRESSID\") = 0",
                                "\tDTSDestination(\"NAME1\") = lName1",
                                "\tDTSDestination(\"NAME2\") = lName2",
                                "\tDTSDestination(\"STREET1\") = lStreet1",
                                "\tDTSDestination(\"STREET2\") = lStreet2",
                                "\tDTSDestination(\"CITY1\") = lCity1",
                                "\tDTSDestination(\"CITY2\") = lCity2",
                                "\tIf IsNull(lZipCode) Then",
                                "\t\tDTSDestination(\"ZIPCODE\") = \"\"",
                                "\tElse",
                                "\t\tDTSDestination(\"ZIPCODE\") = lZipCode",
                                "\tEnd If",
                                "\tDTSDestination(\"PHONE\") = lPhone",
                                "\tDTSDestination(\"FAX\") = lFax",
                                "\tIf IsNull(lCountryCode) Then",
                                "\t\tDTSDestination(\"COUNTRYCODE\") = \"USA\"",
                                "\tElse",
                                "\t\tDTSDestination(\"COUNTRYCODE\") = LTrim(lCountryCode)",
                                "\tEnd If",
                                "\tDTSDestination(\"STATEPROVINCE\") = lState",
                                "\tDTSDestination(\"ADDRESSCODE\") = lAddressCode",
                                "\tMain = DTSTransformStat_OK",
                                "End Function",
                            },
                        .functionBanners = true,
                    },
            },
    };
}

}  // namespace quarn::jobs::staging
