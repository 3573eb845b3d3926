// Task_Sub3 and Task_Sub5 with their transformations oCustomTask3_Trans_Sub1 and
// oCustomTask5_Trans_Sub1: the postal addresses of the sold-to customers (tccom110) and
// the delivery addresses of the ship-to customers (tccom111), each taken from the staged
// ERP addresses by the address code in Col003. The two tasks are twins: one builder fed
// with the values that set them apart.
#include "jobs/customer/customer_package.h"
#include "shell/address.h"

namespace quarn::jobs::customer {

using namespace shell;

namespace {

// What sets one address task apart from the other.
struct AddressTaskValues {
    // The DTS task name, which a step of the customer package names to run this task.
    std::string_view name;
    std::string_view description;  // also the script's DTS_STEP
    // The flat-file connection of the ERP table; the two tasks use different ones (55 and 61).
    std::int32_t sourceConnectionId;
    std::string_view erpTable;
    std::string_view exceptionFile;
    bool sourceKeyTrailingBlank;  // the last line of GetSourceAddress ends in one blank
};

// Flow: the staged address for the Col003 code must exist, or the row is skipped with a severity-1
// record. The target ADDRESSID is tried through GetTargetAddress, then GetTargetAddressAlt. Fields
// 0 to 10 of the staged row fill country through fax. A Null country becomes "USA" and a Null zip
// code becomes "". If no target id is found, the row is inserted with SHORTDESCRIPTION set to the
// first 16 characters of NAME1; otherwise it is updated.
Lines addressMain() {
    return {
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
    };
}

// Both twins write ADDRESS through connection 27 with the same queries, columns and Main. The
// lookups run on connection 2, and the script's step text is the task description.
DataTaskDef addressTask(const AddressTaskValues& v) {
    std::vector<LookupDef> lookups = address::lookups(2);
    // Only the query of the lookup named GetSourceAddress changes, by a blank appended to its last
    // line; that query needs at least one line, because back() is called on it.
    if (v.sourceKeyTrailingBlank)
        for (auto& l : lookups)
            if (l.name == "GetSourceAddress") l.query.back() += " ";
    return {
        .name = v.name,
        .description = v.description,
        .sourceConnectionId = v.sourceConnectionId,
        .erpTable = v.erpTable,
        .destinationConnectionId = 27,
        .destinationTable = "ADDRESS",
        .exceptionFile = v.exceptionFile,
        .insertQuery = address::insertQuery(),
        .updateQuery = address::updateQuery(),
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = erpFields(3),
                .destination = address::destinationColumns(),
                .insertQueryColumns = address::insertQueryColumns(),
                .updateQueryColumns = address::updateQueryColumns(),
                .script = customerScript(v.description, addressMain()),
            },
        .lookups = std::move(lookups),
    };
}

}  // namespace

// Sold-to postal addresses from tccom110. The GetSourceAddress text is left as address::lookups
// builds it.
DataTaskDef postalAddressTask() {
    return addressTask({
        .name = "DTSTask_DTSDataDrivenQueryTask_1",
        .description = "Import Customer Postal Addresses",
        .sourceConnectionId = 55,
        .erpTable = "tccom110",
        .exceptionFile = "ImportCustomerPostalAddresses.txt",
        .sourceKeyTrailingBlank = false,
    });
}

// Ship-to delivery addresses from tccom111. This is the only task whose GetSourceAddress query
// ends in the extra blank.
DataTaskDef deliveryAddressTask() {
    return addressTask({
        .name = "DTSTask_DTSDataDrivenQueryTask_2",
        .description = "Import Customer Delivery Addresses",
        .sourceConnectionId = 61,
        .erpTable = "tccom111",
        .exceptionFile = "ImportCustomerDeliveryAddresses.txt",
        .sourceKeyTrailingBlank = true,
    });
}

}  // namespace quarn::jobs::customer
