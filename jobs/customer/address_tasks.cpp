// Task_Sub3 and its transformation oCustomTask3_Trans_Sub1: the postal addresses of the
// sold-to customers, taken from the staged ERP addresses by the code in tccom110.
#include "jobs/customer/customer_package.h"
#include "shell/address.h"

namespace quarn::jobs::customer {

using namespace shell;

DataTaskDef postalAddressTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_1",
        .description = "Import Customer Postal Addresses",
        .sourceConnectionId = 55,
        .erpTable = "tccom110",
        .destinationConnectionId = 27,
        .destinationTable = "ADDRESS",
        .exceptionFile = "ImportCustomerPostalAddresses.txt",
        .insertQuery = address::insertQuery(),
        .updateQuery = address::updateQuery(),
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = erpFields(3),
                .destination = address::destinationColumns(),
                .insertQueryColumns = address::insertQueryColumns(),
                .updateQueryColumns = address::updateQueryColumns(),
                .script =
                    {
                        .step = "Import Customer Postal Addresses",
                        .main =
                            {
                                "Function Main()",
                                "\tDim lAddressCode, lSource, lAddressId",
                                "\tlAddressCode = LTrim(DTSSource(\"Col003\"))",
                                "\tlSource = DTSLookups(\"GetSourceAddress\").Execute(lAddressCode)",
                                "\tIf IsEmpty(lSource) Then",
                                "\t\tLogException DTS_STEP, \"ERROR - Address code \" & lAddressCode & \" not found in source address table tempADDRESS\", 1, \"\"",
                                "\t\tMain = DTSTransformstat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlAddressId = DTSLookups(\"GetTargetAddress\").Execute(lAddressCode)",
                                "\tIf IsEmpty(lAddressId) Then lAddressId = DTSLookups(\"GetTargetAddressAlt\").Execute(lAddressCode)",
                                "\tIf Not IsEmpty(lAddressId) Then DTSDestination(\"ADDRESSID\") = lAddressId",
                                "\tIf IsNull(lSource(0)) Then",
                                "\t\tDTSDestination(\"COUNTRYCODE\") = \"USA\"",
                                "\tElse",
                                "\t\tDTSDestination(\"COUNTRYCODE\") = LTrim(lSource(0))",
                                "\tEnd If",
                                "\tDTSDestination(\"NAME1\") = lSource(1)",
                                "\tDTSDestination(\"NAME2\") = lSource(2)",
                                "\tDTSDestination(\"STREET1\") = lSource(3)",
                                "\tDTSDestination(\"STREET2\") = lSource(4)",
                                "\tDTSDestination(\"CITY1\") = lSource(5)",
                                "\tDTSDestination(\"CITY2\") = lSource(6)",
                                "\tDTSDestination(\"STATEPROVINCE\") = lSource(7)",
                                "\tIf IsNull(lSource(8)) Then",
                                "\t\tDTSDestination(\"ZIPCODE\") = \"\"",
                                "\tElse",
                                "\t\tDTSDestination(\"ZIPCODE\") = lSource(8)",
                                "\tEnd If",
                                "\tDTSDestination(\"PHONE\") = lSource(9)",
                                "\tDTSDestination(\"FAX\") = lSource(10)",
                                "\tDTSDestination(\"KVQADDRESSCODE\") = lAddressCode",
                                "\tIf IsEmpty(lAddressId) Then",
                                "\t\tDTSDestination(\"SHORTDESCRIPTION\") = Left(lSource(1), 16)",
                                "\t\tMain = DTSTransformstat_InsertQuery",
                                "\tElse",
                                "\t\tMain = DTSTransformstat_UpdateQuery",
                                "\tEnd If",
                                "End Function",
                            },
                    },
            },
        .lookups = address::lookups(2),
    };
}

}  // namespace quarn::jobs::customer
