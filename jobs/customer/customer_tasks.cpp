// Task_Sub7 and Task_Sub8 with their transformations oCustomTask7_Trans_Sub1 and
// oCustomTask8_Trans_Sub1: the CUSTOMER rows of the business partners. The sold-to task
// (tccom110) inserts or updates a customer's name and order discount; the ship-to task
// (tccom111) only sets the transport carrier of customers that exist.
#include "jobs/currency/script_functions.h"
#include "jobs/customer/customer_package.h"
#include "jobs/supplier/business_partner.h"

namespace quarn::jobs::customer {

using namespace shell;

namespace {

// CUSTOMER as both customer tasks declare it: name, flags, size, data type, precision,
// scale, nullable.
std::vector<ColumnDef> customerColumns() {
    // Both customer tasks declare all four columns although each writes a subset; the query column
    // lists pick which reach each query. ORDERDISCOUNTPERC is numeric(5, 2), so it holds values up
    // to 999.99.
    return {
        {"BUSINESSPARTNERID", dbColumnFlags::kFixed, 0, dbType::kNumeric, 18, 0, false},
        {"CUSTOMERNAME", dbColumnFlags::kVariable, 40, dbType::kStr, 0, 0, false},
        {"ORDERDISCOUNTPERC", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 5, 2, true},
        {"CARRIERCODE", dbColumnFlags::kFixedNullable, 3, dbType::kStr, 0, 0, true},
    };
}

// A non-empty result means a CUSTOMER row exists for that BUSINESSPARTNERID.
const LookupDef kFindCustomer = {
    "FindCustomer", 2, {"SELECT BUSINESSPARTNERID ", "FROM dbo.CUSTOMER ", "WHERE BUSINESSPARTNERID = ?"}};
// Turns the ERP customer code into the BUSINESSPARTNERID that the business partner tasks stored
// under KVQCUSTOMERCODE.
const LookupDef kFindCustomerBP = {"FindCustomerBP", 2,
                                   business_partner::idQuery(business_partner::kByCustomerCode)};

// Main, then StrToNum (which the scripts carry although only the sold-to task calls it).
Lines withStrToNum(Lines main) {
    // Appended after Main so that the function is defined in the script text that Main's StrToNum
    // call relies on.
    Lines f = currency::strToNumFunction();
    main.insert(main.end(), f.begin(), f.end());
    return main;
}

// A Null discount becomes 0; any other value goes through StrToNum, so "12.5" gives 12.5 whatever
// the machine's separator. The partner id is passed through CDbl before FindCustomer, and that
// value is written as BUSINESSPARTNERID. The name comes from the staged partner (FindTempBP), not
// from the file. A missing partner either in BUSINESSPARTNER or in staging skips the row with a
// severity-1 record.
Lines soldToCustomerMain() {
    Lines main = {
        "Function Main()",
        "\tDim lBPCode, lOrderDiscount, lBpID, lResult, lFound, lTempBP, lCustName",
        "\tlBPCode = LTrim(DTSSource(\"Col001\"))",
        "\tlOrderDiscount = DTSSource(\"Col002\")",
        "\tIf IsNull(lOrderDiscount) Then",
        "\t\tlOrderDiscount = 0",
        "\tElse",
        "\t\tlOrderDiscount = StrToNum(lOrderDiscount)",
        "\tEnd If",
        "\tlBpID = DTSLookups(\"FindCustomerBP\").Execute(lBPCode)",
        "\tIf IsEmpty(lBpID) Then",
        "\t\tLogException DTS_STEP, \"ERROR - KVQ Customer code \" & lBPCode & \" not found in BUSINESSPARTNER table\", 1, \"\"",
        "\t\tMain = DTSTransformStat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlBpID = CDbl(lBpID)",
        "\tlResult = DTSLookups(\"FindCustomer\").Execute(lBpID)",
        "\tlFound = Not IsEmpty(lResult)",
        "\tlTempBP = DTSLookups(\"FindTempBP\").Execute(lBPCode)",
        "\tIf IsEmpty(lTempBP) Then",
        "\t\tLogException DTS_STEP, \"ERROR - BusinessPartner code \" & lBPCode & \" not found in source businesspartner table tempBUSINESSPARTNER\", 1, \"\"",
        "\t\tMain = DTSTransformstat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlCustName = lTempBP(0)",
        "\tIf Not CheckRequiredFields(Array(lCustName, \"Customer Name\")) Then",
        "\t\tMain = DTSTransformStat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tDTSDestination(\"BUSINESSPARTNERID\") = lBpID",
        "\tDTSDestination(\"CUSTOMERNAME\") = lCustName",
        "\tDTSDestination(\"ORDERDISCOUNTPERC\") = lOrderDiscount",
    };
    // An existing customer gets the update (name and discount, id last for WHERE); any other
    // customer gets the insert with the id first.
    const Lines end = endInsertOrUpdate("lFound");
    main.insert(main.end(), end.begin(), end.end());
    return withStrToNum(std::move(main));
}

// LTrim keeps Null as Null, so a row without a carrier is still caught by IsNull and skipped
// without a record. The carrier must exist in TRANSPORTCARRIER, the partner in BUSINESSPARTNER,
// and the customer in CUSTOMER, or the row is skipped with a severity-1 record. Main returns only
// the update or a skip.
Lines shipToCustomerMain() {
    return withStrToNum({
        "Function Main()",
        "\tDim lBPCode, lCarrierCode, lBpID, lResult",
        "\tlBPCode = LTrim(DTSSource(\"Col001\"))",
        "\tlCarrierCode = LTrim(DTSSource(\"Col002\"))",
        "\tIf IsNull(lCarrierCode) Then",
        "\t\t' No transport carrier for this customer (do not log this occurrence because it is not exceptional)",
        "\t\tMain = DTSTransformstat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlResult = DTSLookups(\"FindCarrier\").Execute(lCarrierCode)",
        "\tIf IsEmpty(lResult) Then",
        "\t\tLogException DTS_STEP, \"Carrier Code \" & lCarrierCode & \" does not exist\", 1, \"\"",
        "\t\tMain = DTSTransformstat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlBpID = DTSLookups(\"FindCustomerBP\").Execute(lBPCode)",
        "\tIf IsEmpty(lBpID) Then",
        "\t\tLogException DTS_STEP, \"ERROR - KVQ Customer code \" & lBPCode & \" not found in BUSINESSPARTNER table\", 1, \"\"",
        "\t\tMain = DTSTransformStat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlBpID = CDbl( lBpID )",
        "\t' The customer should already exist:we can only update an existing customer, not add a new one",
        "\tlResult = DTSLookups(\"FindCustomer\").Execute(lBpID)",
        "\tIf IsEmpty(lResult) Then",
        "\t\tLogException DTS_STEP, \"ERROR - Customer code \" & CStr(lBpID) & \" not found in CUSTOMER table\", 1, \"\"",
        "\t\tMain = DTSTransformStat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tDTSDestination(\"BUSINESSPARTNERID\") = lBpID",
        "\tDTSDestination(\"CARRIERCODE\") = lCarrierCode",
        "\tMain = DTSTransformstat_UpdateQuery",
        "End Function",
    });
}

}  // namespace

// Reads tccom110 through connection 68 and writes CUSTOMER through 70. The lookups are
// FindCustomer, FindTempBP and FindCustomerBP, each on connection 2.
DataTaskDef soldToCustomerTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_5",
        .description = "Import Customers (Sold-to BPs)",
        .sourceConnectionId = 68,
        .erpTable = "tccom110",
        .destinationConnectionId = 70,
        .destinationTable = "CUSTOMER",
        .exceptionFile = "ImportSoldToCustomers.txt",
        .insertQuery = {"INSERT ", "INTO CUSTOMER (BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC) ",
                        "VALUES (?, ?, ?)"},
        .updateQuery = {"UPDATE CUSTOMER SET CUSTOMERNAME = ?, ORDERDISCOUNTPERC = ? ", "WHERE BUSINESSPARTNERID = ?"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(3),
                .destination = customerColumns(),
                .insertQueryColumns = {"BUSINESSPARTNERID", "CUSTOMERNAME", "ORDERDISCOUNTPERC"},
                .updateQueryColumns = {"CUSTOMERNAME", "ORDERDISCOUNTPERC", "BUSINESSPARTNERID"},
                .script = customerScript("Import Customers - Sold-to BP's", soldToCustomerMain()),
            },
        .lookups =
            {
                kFindCustomer,
                {"FindTempBP", 2, business_partner::stagedPartnerQuery()},
                kFindCustomerBP,
            },
    };
}

// Has no insert query, which fits a Main that never returns InsertQuery. It reads tccom111 through
// connection 72.
DataTaskDef shipToCustomerTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_6",
        .description = "Import Customers (Ship-to BPs)",
        .sourceConnectionId = 72,
        .erpTable = "tccom111",
        .destinationConnectionId = 70,
        .destinationTable = "CUSTOMER",
        .exceptionFile = "ImportShipToCustomers.txt",
        // No insert query: the task only sets the carrier of customers that exist.
        .updateQuery = {"UPDATE dbo.CUSTOMER SET CARRIERCODE = ? ", "WHERE (BUSINESSPARTNERID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(3),
                .destination = customerColumns(),
                .updateQueryColumns = {"CARRIERCODE", "BUSINESSPARTNERID"},
                .script = customerScript("Import Customers - Ship-to BP's", shipToCustomerMain()),
            },
        .lookups =
            {
                {"FindCarrier", 2, {"SELECT CARRIERCODE ", "FROM dbo.TRANSPORTCARRIER ", "WHERE CARRIERCODE = ?"}},
                kFindCustomer,
                kFindCustomerBP,
            },
    };
}

}  // namespace quarn::jobs::customer
