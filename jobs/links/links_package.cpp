/*
 * Builds the address-link package. Two data pump tasks read each business partner's id and one of
 * its address ids from BUSINESSPARTNER and write the pair to BUSINESSPARTNERADDRESS. A pair is
 * inserted only when the FindKey lookup does not already find it, and a partner with a Null
 * address id is skipped. The package runs CreateLogFile, then the postal links, then the delivery
 * links, then CloseLogFile. One builder serves both link tasks, which differ only in the values
 * LinkTask carries.
 */
#include "jobs/links/links_package.h"

#include <string>

#include "shell/log_tasks.h"

namespace quarn::jobs::links {

using namespace shell;
using CT = ConnectionTemplate;

namespace {

// The key and an address id of a business partner, numeric(18, 0).
constexpr ColumnDef partnerKey(std::string_view name) {
    // The source key is numeric(18, 0) and not nullable, flagged kIsFixedLength, whereas the
    // destination columns use kFixed.
    return {name, dbColumnFlags::kIsFixedLength, 0, dbType::kNumeric, 18, 0, false};
}
constexpr ColumnDef addressIdOrNull(std::string_view name) {
    // Nullable because a partner may have no such address; Main skips those rows.
    return {name, dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true};
}
constexpr ColumnDef linkColumn(std::string_view name) {
    return {name, dbColumnFlags::kFixed, 0, dbType::kNumeric, 18, 0, false};
}

// Main: skips a partner without an address id, and a pair that FindKey finds; any
// other pair goes to the pump, which inserts it.
Lines linkMain(std::string_view addressColumn) {
    // An array from FindKey means the pair exists, and the row is skipped. DTSTransformStat_OK
    // hands the pair to the pump, which inserts it. Without this check a second run would try to
    // insert every pair again.
    return {
        "Function Main()",
        "   Dim lBpID, lAddrID",
        "   lBpID = DTSSource(\"BUSINESSPARTNERID\")",
        "   lAddrID = DTSSource(\"" + std::string(addressColumn) + "\")",
        "   if IsNull(lAddrID) then",
        "           ' Skip this row",
        "           Main = DTSTransformStat_SkipRow",
        "           Exit Function",
        "   end if",
        "   ' Search for the BusinesPartnerAddress",
        "   Dim lResult",
        "   lResult = DTSLookups(\"FindKey\").Execute(lBpID,lAddrID)",
        "   if not IsArray(lResult) then",
        "           ' BusinessPartnerAddress does not exist, add it",
        "           DTSDestination(\"BUSINESSPARTNERID\") = lBpID",
        "           DTSDestination(\"ADDRESSID\") = lAddrID",
        "           Main = DTSTransformStat_OK",
        "   else",
        "           ' BusinessPartnerAddress already exists, skip this row",
        "           Main = DTSTransformStat_SkipRow",
        "   end if",
        "End Function",
    };
}

}  // namespace

// As a pump task it has no insert or update queries; the destination columns alone receive the two
// values. Its library functions are indented 3, 11 and 19 blanks.
DataTaskDef addressLinkTask(const LinkTask& t) {
    return {
        .name = t.name,
        .description = t.description,
        .sourceConnectionId = t.sourceConnectionId,
        .sourceTable = "BUSINESSPARTNER",
        .destinationConnectionId = t.destinationConnectionId,
        .destinationTable = "BUSINESSPARTNERADDRESS",
        .exceptionFile = t.exceptionFile,
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = {partnerKey("BUSINESSPARTNERID"), addressIdOrNull(t.addressColumn)},
                .destination = {linkColumn("BUSINESSPARTNERID"), linkColumn("ADDRESSID")},
                .script =
                    {
                        .step = t.description,
                        .main = linkMain(t.addressColumn),
                        .functionBanners = true,
                        .libraryIndent = {3, 11, 19},
                    },
            },
        .lookups =
            {
                {"FindKey", 2,
                 {"SELECT BUSINESSPARTNERID, ADDRESSID ", "FROM dbo.BUSINESSPARTNERADDRESS ",
                  "WHERE BUSINESSPARTNERID = ? AND ADDRESSID = ?"}},
            },
    };
}

// Postal address ids: read through connection 40 and written through 38.
DataTaskDef postalLinkTask() {
    return addressLinkTask({
        .name = "DTSTask_DTSDataPumpTask_5",
        .description = "Import Postal BusinessPartnerAddresses",
        .sourceConnectionId = 40,
        .destinationConnectionId = 38,
        .exceptionFile = "ImportPostalBPAddresses.txt",
        .addressColumn = "POSTALADDRESSID",
    });
}

// Shipping address ids: read through connection 43 and written through 44.
DataTaskDef deliveryLinkTask() {
    return addressLinkTask({
        .name = "DTSTask_DTSDataPumpTask_1",
        .description = "Import Delivery BusinessPartnerAddresses",
        .sourceConnectionId = 43,
        .destinationConnectionId = 44,
        .exceptionFile = "ImportDeliveryBPAddresses.txt",
        .addressColumn = "SHIPPINGADDRESSID",
    });
}

// Built once as a function-local static. The task list order (Task_Sub1 to Task_Sub4) differs from
// the run order that the three constraints set. Unlike the customer package, CloseLogFile is
// passed no fourth argument here.
const PackageDefinition& addressLinkPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportAddressData",
        .globalVariables = importGlobalVariables(),
        .connections =
            {
                // ID, name, template: every connection reaches the HYCommon database.
                {2, "HYCommon Lookup", CT::FullSql},
                {40, "HYCommon (BusinessPartner)", CT::FullSql},
                {38, "HYCommon (BusinessPartnerAddress)", CT::FullSql},
                {43, "HYCommon (BusinessPartner) (2)", CT::FullSql},
                {44, "HYCommon (BusinessPartnerAddress) (2)", CT::FullSql},
            },
        .steps =
            {
                {"Import_Postal_BusinessPartnerAddresses", "Import Postal BusinessPartnerAddresses",
                 "DTSTask_DTSDataPumpTask_5"},
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"Import_Delivery_BusinessPartnerAddresses", "Import Delivery BusinessPartnerAddresses",
                 "DTSTask_DTSDataPumpTask_1"},
            },
        .constraints =
            {
                {"Import_Postal_BusinessPartnerAddresses", "CreateLogFile"},
                {"CloseLogFile", "Import_Delivery_BusinessPartnerAddresses"},
                {"Import_Delivery_BusinessPartnerAddresses", "Import_Postal_BusinessPartnerAddresses"},
            },
        .tasks =
            {
                dataPumpTask(postalLinkTask()),                   // Task_Sub1
                createLogFileTask(1),                             // Task_Sub2
                closeLogFileTask(2, "CloseLogFile", {5}),         // Task_Sub3: its body indented five blanks
                dataPumpTask(deliveryLinkTask()),                 // Task_Sub4
            },
    };
    return def;
}

}  // namespace quarn::jobs::links
