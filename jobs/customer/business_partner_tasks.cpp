// Task_Sub4 and Task_Sub6 with their transformations oCustomTask4_Trans_Sub1 and
// oCustomTask6_Trans_Sub1: the sold-to (tccom110) and ship-to (tccom111) business
// partners in BUSINESSPARTNER, keyed by KVQCUSTOMERCODE. Name and currency come from the
// staged partners, the address ids from the addresses that the two address tasks wrote
// before. The sold-to task owns the postal and sold-to address and the currency, the
// ship-to task the shipping address.
#include "jobs/customer/customer_package.h"
#include "jobs/supplier/business_partner.h"

namespace quarn::jobs::customer {

using namespace shell;
namespace bp = business_partner;

namespace {

// What the two partner scripts do differently.
struct PartnerScript {
    std::string_view addressMessage;                 // logged with severity 0; the row is still written
    bool currency;                                   // the staged currency is required and must exist
    std::vector<std::string_view> addressColumns;    // each gets the address id
};

// Main is assembled line by line. The currency flag adds lCurrCode and lResult to the Dim line,
// the currency to CheckRequiredFields, the FindCurrency check and the CURRENCYCODE column, so
// these must change together. A staged partner missing for the Col001 code skips the row. A
// missing address for Col003 only logs at severity 0, and the row is still written with a Null
// address id.
Lines partnerMain(const PartnerScript& p) {
    Lines m = {
        "Function Main()",
        std::string("\tDim lBPCode, lAddrCode, lSourceBPData, lTargetBPID, lFound, lAddrID, lName") +
            (p.currency ? ", lCurrCode, lResult" : ""),
        "\tlBPCode = LTrim(DTSSource(\"Col001\"))",
        "\tlAddrCode = LTrim(DTSSource(\"Col003\"))",
        "\tlSourceBPData = DTSLookups(\"GetSourceBP\").Execute(lBPCode)",
        "\tIf IsEmpty(lSourceBPData) Then",
        "\t\tLogException DTS_STEP, \"ERROR - BusinessPartner code \" & lBPCode & \" not found in source businesspartner table tempBUSINESSPARTNER\", 1, \"\"",
        "\t\tMain = DTSTransformstat_SkipRow",
        "\t\tExit Function",
        "\tEnd If",
        "\tlTargetBPID = DTSLookups(\"GetTargetBP\").Execute(lBPCode)",
        "\tlFound = Not IsEmpty(lTargetBPID)",
        "\tlAddrID = DTSLookups(\"FindAddress\").Execute(lAddrCode)",
        "\tIf IsEmpty(lAddrID) Then",
        "\t\tLogException DTS_STEP, " + vbsString(p.addressMessage) + ", 0, \"\"",
        "\t\tlAddrID = Null",
        "\tEnd If",
        "\tlName = lSourceBPData(0)",
    };
    // Field 1 of the staged partner row is taken as the currency and field 0 as the name, so
    // stagedPartnerQuery must return them in that order.
    if (p.currency) {
        m.insert(m.end(), {
                              "\tlCurrCode = lSourceBPData(1)",
                              "\tIf Not CheckRequiredFields(Array(lName, \"Customer Name\", lCurrCode, \"Currency Code\")) Then",
                          });
    } else {
        m.push_back("\tIf Not CheckRequiredFields(Array(lName, \"Customer Name\")) Then");
    }
    // Closes the If opened by whichever CheckRequiredFields line was added: a row that fails the
    // check is skipped.
    m.insert(m.end(), {"\t\tMain = DTSTransformStat_SkipRow", "\t\tExit Function", "\tEnd If"});
    // The currency's existence is checked only after the required-field check, so a row without a
    // currency never reaches FindCurrency.
    if (p.currency) {
        m.insert(m.end(), {
                              "\tlResult = DTSLookups(\"FindCurrency\").Execute(lCurrCode)",
                              "\tIf IsEmpty(lResult) Then",
                              "\t\tLogException DTS_STEP, \"Currency Code \" & lCurrCode & \" does not exist\", 1, \"\"",
                              "\t\tMain = DTSTransformstat_SkipRow",
                              "\t\tExit Function",
                              "\tEnd If",
                          });
    }
    // BUSINESSPARTNERID is set only for a partner that exists, where it is the last update
    // parameter for the WHERE clause. endInsertOrUpdate then picks update or insert from the same
    // lFound.
    m.push_back("\tIf lFound Then DTSDestination(\"BUSINESSPARTNERID\") = lTargetBPID");
    m.push_back("\tDTSDestination(\"NAME\") = lName");
    // Every listed column gets the same address id, possibly Null. For example, the sold-to script
    // writes it to both POSTALADDRESSID and SOLDTOADDRESSID.
    for (auto column : p.addressColumns) m.push_back("\tDTSDestination(\"" + std::string(column) + "\") = lAddrID");
    if (p.currency) m.push_back("\tDTSDestination(\"CURRENCYCODE\") = lCurrCode");
    m.push_back("\tDTSDestination(\"KVQCUSTOMERCODE\") = lBPCode");
    const Lines end = endInsertOrUpdate("lFound");
    m.insert(m.end(), end.begin(), end.end());
    return m;
}

// GetTargetBP, GetSourceBP and FindAddress, which both partner tasks run.
std::vector<LookupDef> partnerLookups() {
    // A fresh vector each call, so the sold-to task can append FindCurrency without the ship-to
    // task getting it. All three lookups run on connection 2.
    return {
        {"GetTargetBP", 2, bp::idQuery(bp::kByCustomerCode)},
        {"GetSourceBP", 2, bp::stagedPartnerQuery()},
        {"FindAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
    };
}

}  // namespace

// Reads tccom110 through connection 57 and writes BUSINESSPARTNER through 54. The insert
// parameters follow insertQueryColumns in order; the update's list adds BUSINESSPARTNERID last to
// match its WHERE.
DataTaskDef soldToBusinessPartnerTask() {
    std::vector<LookupDef> lookups = partnerLookups();
    // Only this task's script (currency = true) calls FindCurrency, so only it gets the lookup.
    lookups.push_back({"FindCurrency", 2, {"SELECT CURRENCYCODE ", "FROM CURRENCY ", "WHERE CURRENCYCODE = ?"}});
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_3",
        .description = "Import Sold-to BusinessPartners",
        .sourceConnectionId = 57,
        .erpTable = "tccom110",
        .destinationConnectionId = 54,
        .destinationTable = bp::kTable,
        .exceptionFile = "ImportSoldToBusinessPartners.txt",
        .insertQuery = {"INSERT ", "INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, ",
                        "CURRENCYCODE, SOLDTOADDRESSID) ", "VALUES (?, ?, ?, ?, ?)"},
        .updateQuery = {"UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQCUSTOMERCODE = ?, ",
                        "POSTALADDRESSID = ?, CURRENCYCODE = ? , SOLDTOADDRESSID = ?",
                        "WHERE (BUSINESSPARTNERID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                // The file's fields, last one first.
                .source = {column::erpField("Col003"), column::erpField("Col002"), column::erpField("Col001")},
                .destination = bp::destinationColumns(bp::Writer::SoldTo),
                .insertQueryColumns = {"NAME", "KVQCUSTOMERCODE", "POSTALADDRESSID", "CURRENCYCODE", "SOLDTOADDRESSID"},
                .updateQueryColumns = {"NAME", "KVQCUSTOMERCODE", "POSTALADDRESSID", "CURRENCYCODE", "SOLDTOADDRESSID",
                                       "BUSINESSPARTNERID"},
                .script = customerScript("Import Sold-to BusinessPartners",
                                         partnerMain({.addressMessage = "Postal Address not found for customer",
                                                      .currency = true,
                                                      .addressColumns = {"POSTALADDRESSID", "SOLDTOADDRESSID"}})),
            },
        .lookups = std::move(lookups),
    };
}

// The update sets only NAME, KVQCUSTOMERCODE and SHIPPINGADDRESSID, so an existing partner keeps
// the postal address, sold-to address and currency that the sold-to task wrote. It reads tccom111
// through connection 66.
DataTaskDef shipToBusinessPartnerTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_4",
        .description = "Import Ship-to BusinessPartners",
        .sourceConnectionId = 66,
        .erpTable = "tccom111",
        .destinationConnectionId = 54,
        .destinationTable = bp::kTable,
        .exceptionFile = "ImportShipToBusinessPartners.txt",
        .insertQuery = {"INSERT ", "INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, SHIPPINGADDRESSID) ",
                        "VALUES (?, ?, ?)"},
        .updateQuery = {"UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQCUSTOMERCODE = ?, ", "SHIPPINGADDRESSID = ? ",
                        "WHERE (BUSINESSPARTNERID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(3),
                .destination = bp::destinationColumns(bp::Writer::ShipTo),
                .insertQueryColumns = {"NAME", "KVQCUSTOMERCODE", "SHIPPINGADDRESSID"},
                .updateQueryColumns = {"NAME", "KVQCUSTOMERCODE", "SHIPPINGADDRESSID", "BUSINESSPARTNERID"},
                .script = customerScript("Import Ship-to BusinessPartners",
                                         partnerMain({.addressMessage = "Shipping Address not found for customer",
                                                      .currency = false,
                                                      .addressColumns = {"SHIPPINGADDRESSID"}})),
            },
        .lookups = partnerLookups(),
    };
}

}  // namespace quarn::jobs::customer
