// Task_Sub3 (countries) and Task_Sub4 (transport carriers) of the common reference data
// package, with their transformations oCustomTask3_Trans_Sub1 and oCustomTask4_Trans_Sub1.
// Each adds the rows of its ERP export file whose code the table lacks; a row whose code
// exists is skipped without a record, and a row without a name is recorded and skipped.
#include "jobs/reference/reference_packages.h"

namespace quarn::jobs::reference {

using namespace shell;

// Builds the country task. Main first requires a name, so a nameless row is recorded and skipped
// even when its code already exists; only then does FindKey look up the code. An empty result
// means the code is new, and DTSTransformStat_OK lets the pump write the row; a found code returns
// SkipRow. The same trimmed code is looked up and written, so a rerun over the same file finds
// every code it added and adds none twice.
DataTaskDef countryTask() {
    // Both destination columns are not nullable: the name check keeps a Null name out of
    // COUNTRYNAME. The lookup's 2 is the ID that the common package gives its "HYCommon Lookup"
    // connection, not the destination 21.
    return {
        .name = "DTSTask_DTSDataPumpTask_2",
        .description = "Import Countries",
        .sourceConnectionId = 12,       // "tcmcs010 (Countries)"
        .erpTable = "tcmcs010",
        .destinationConnectionId = 21,  // "HYCommon (Transport Carriers)", shared with the carriers
        .destinationTable = "COUNTRY",
        .exceptionFile = "ImportCountries.txt",
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(2),  // code, name
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"COUNTRYCODE", dbColumnFlags::kFixed, 3, dbType::kStr, 0, 0, false},
                        {"COUNTRYNAME", dbColumnFlags::kVariable, 30, dbType::kStr, 0, 0, false},
                    },
                .script =
                    {
                        .step = "Import Countries",
                        .main =
                            {
                                "Function Main()",
                                "\tDim lCountryCode, lCountryName, lResult",
                                "\t' The code is looked up and stored without its leading blanks.",
                                "\tlCountryCode = LTrim(DTSSource(\"Col001\"))",
                                "\tlCountryName = DTSSource(\"Col002\")",
                                "\tIf Not CheckRequiredFields(Array(lCountryName, \"Country Name\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lCountryCode)",
                                "\tIf IsEmpty(lResult) Then",
                                "\t\tDTSDestination(\"COUNTRYCODE\") = lCountryCode",
                                "\t\tDTSDestination(\"COUNTRYNAME\") = lCountryName",
                                "\t\tMain = DTSTransformStat_OK",
                                "\tElse",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\tEnd If",
                                "End Function",
                            },
                    },
            },
        .lookups = {{"FindKey", 2, {"SELECT COUNTRYCODE ", "FROM dbo.COUNTRY ", "WHERE COUNTRYCODE = ?"}}},
    };
}

// Builds the carrier task with the same flow as countryTask. Since the code is not trimmed, " AB"
// and "AB" are distinct codes: a carrier exported with a leading blank is looked up and stored
// with it, and a rerun over the same file still finds it and skips it.
DataTaskDef transportCarrierTask() {
    // Shares destination connection 21 with the countries; the common package's constraints run
    // this step after Import_Countries and before CloseLogFile, so the two tasks never write
    // through that connection at the same time.
    return {
        .name = "DTSTask_DTSDataPumpTask_3",
        .description = "Import Transport Carriers",
        .sourceConnectionId = 14,       // "tcmcs080 (Forwarding Agents)"
        .erpTable = "tcmcs080",
        .destinationConnectionId = 21,  // "HYCommon (Transport Carriers)"
        .destinationTable = "TRANSPORTCARRIER",
        .exceptionFile = "ImportTransportCarriers.txt",
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(2),  // code, name
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"CARRIERCODE", dbColumnFlags::kFixed, 3, dbType::kStr, 0, 0, false},
                        {"CARRIERNAME", dbColumnFlags::kVariable, 30, dbType::kStr, 0, 0, false},
                        // never set: a new carrier has no URL
                        {"URL", dbColumnFlags::kVariableNullable, 255, dbType::kStr, 0, 0, true},
                    },
                .script =
                    {
                        .step = "Import Transport Carriers",
                        .main =
                            {
                                "Function Main()",
                                "\tDim lCarrierCode, lCarrierName, lResult",
                                "\t' The code is looked up and stored as exported, leading blanks included.",
                                "\tlCarrierCode = DTSSource(\"Col001\")",
                                "\tlCarrierName = DTSSource(\"Col002\")",
                                "\tIf Not CheckRequiredFields(Array(lCarrierName, \"Carrier Name\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lCarrierCode)",
                                "\tIf IsEmpty(lResult) Then",
                                "\t\tDTSDestination(\"CARRIERCODE\") = lCarrierCode",
                                "\t\tDTSDestination(\"CARRIERNAME\") = lCarrierName",
                                "\t\tMain = DTSTransformStat_OK",
                                "\tElse",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\tEnd If",
                                "End Function",
                            },
                    },
            },
        .lookups = {{"FindKey", 2, {"SELECT CARRIERCODE ", "FROM dbo.TRANSPORTCARRIER ", "WHERE CARRIERCODE = ?"}}},
    };
}

}  // namespace quarn::jobs::reference
