// Task_Sub3 and its transformation oCustomTask3_Trans_Sub1: the supplier addresses. The
// address code in tccom120 names a staged ERP address; the task brings the ADDRESS row
// that holds the code up to date, or inserts it.
#include "jobs/supplier/supplier_package.h"
#include "shell/address.h"

namespace quarn::jobs::supplier {

using namespace shell;

namespace {

// Each row is driven by the LTrimmed code in Col002; Col001 is never read. GetSourceAddress must
// return the eleven staged fields in the order that the indexes 0 to 10 assume, from country to
// fax. An empty result logs an ERROR and skips the row. The target lookups run in order:
// GetTargetAddress first, then GetTargetAddressAlt only when the first finds nothing. A found id
// is written into ADDRESSID and the script returns UpdateQuery. Otherwise ADDRESSID stays unset,
// SHORTDESCRIPTION takes NAME1, and the script returns InsertQuery.
Lines addressScript() {
    return {
        "Function Main()",
        "   ' The address code for this supplier, without leading blanks",
        "   Dim lAddressCode",
        "   lAddressCode = LTrim(DTSSource(\"Col002\"))",
        "   ' The staged ERP address of that code; without one the row is skipped",
        "   Dim lSourceAddressData",
        "   lSourceAddressData = DTSLookups(\"GetSourceAddress\").Execute(lAddressCode)",
        "   If IsEmpty(lSourceAddressData) Then",
        "       LogException DTS_STEP, \"ERROR - Address code \" & lAddressCode & \" not found in source address "
        "table tempADDRESS\", 1, \"\"",
        "       Main = DTSTransformstat_SkipRow",
        "       Exit Function",
        "   End If",
        "   ' The address row that holds the code, else a row of an earlier version",
        "   Dim lTargetAddressID, lFound",
        "   lTargetAddressID = DTSLookups(\"GetTargetAddress\").Execute(lAddressCode)",
        "   If IsEmpty(lTargetAddressID) Then",
        "       lTargetAddressID = DTSLookups(\"GetTargetAddressAlt\").Execute(lAddressCode)",
        "   End If",
        "   lFound = Not IsEmpty(lTargetAddressID)",
        "   ' The staged fields, in the column order of GetSourceAddress",
        "   Dim lCountryCode, lName1, lName2, lAddr1, lAddr2, lCity1, lCity2, lState, lZip, lPhone, lFax",
        "   lCountryCode = lSourceAddressData(0)",
        "   lName1 = lSourceAddressData(1)",
        "   lName2 = lSourceAddressData(2)",
        "   lAddr1 = lSourceAddressData(3)",
        "   lAddr2 = lSourceAddressData(4)",
        "   lCity1 = lSourceAddressData(5)",
        "   lCity2 = lSourceAddressData(6)",
        "   lState = lSourceAddressData(7)",
        "   lZip = lSourceAddressData(8)",
        "   lPhone = lSourceAddressData(9)",
        "   lFax = lSourceAddressData(10)",
        "   ' An update finds its row by the id",
        "   If lFound Then",
        "       DTSDestination(\"ADDRESSID\") = lTargetAddressID",
        "   End If",
        "   ' The country, USA where the ERP gives none",
        "   If IsNull(lCountryCode) Then",
        "       DTSDestination(\"COUNTRYCODE\") = \"USA\"",
        "   Else",
        "       DTSDestination(\"COUNTRYCODE\") = LTrim(lCountryCode)",
        "   End If",
        "   ' Names, streets, cities and state as staged",
        "   DTSDestination(\"NAME1\") = lName1",
        "   DTSDestination(\"NAME2\") = lName2",
        "   DTSDestination(\"STREET1\") = lAddr1",
        "   DTSDestination(\"STREET2\") = lAddr2",
        "   DTSDestination(\"CITY1\") = lCity1",
        "   DTSDestination(\"CITY2\") = lCity2",
        "   DTSDestination(\"STATEPROVINCE\") = lState",
        "   ' The zip code is required: empty where the ERP gives none",
        "   If IsNull(lZip) Then",
        "       DTSDestination(\"ZIPCODE\") = \"\"",
        "   Else",
        "       DTSDestination(\"ZIPCODE\") = lZip",
        "   End If",
        "   DTSDestination(\"PHONE\") = lPhone",
        "   DTSDestination(\"FAX\") = lFax",
        "   ' The ERP code by which later runs find the address",
        "   DTSDestination(\"KVQADDRESSCODE\") = lAddressCode",
        "   ' A new address is described by its name: the destination column is 16",
        "   ' characters wide and the transformation cuts a longer name to them",
        "   If Not lFound Then",
        "       DTSDestination(\"SHORTDESCRIPTION\") = lName1",
        "   End If",
        "   If lFound Then",
        "       Main = DTSTransformstat_UpdateQuery",
        "   Else",
        "       Main = DTSTransformstat_InsertQuery",
        "   End If",
        "End Function",
    };
}

}  // namespace

// Builds the data-driven query task from tccom120 on connection 50 into ADDRESS on connection 27.
// The status that the script returns chooses which of the two queries runs for a row: insertQuery
// for a new address, updateQuery for one that was found. Both queries, their column lists, the
// destination columns and the lookups come from the shared address helpers. The script's field
// names and lookup names must therefore match what those helpers declare.
DataTaskDef supplierAddressTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_1",
        .description = "Import Supplier Addresses",
        .sourceConnectionId = 50,
        .erpTable = "tccom120",
        .destinationConnectionId = 27,
        .destinationTable = "ADDRESS",
        .exceptionFile = "ImportSupplierAddresses.txt",
        .insertQuery = address::insertQuery(),
        .updateQuery = address::updateQuery(),
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = erpFields(2),
                .destination = address::destinationColumns(),
                .insertQueryColumns = address::insertQueryColumns(),
                .updateQueryColumns = address::updateQueryColumns(),
                .script = {.step = "Import Supplier Addresses", .main = addressScript(), .functionBanners = true},
            },
        .lookups = address::lookups(2),
    };
}

}  // namespace quarn::jobs::supplier
