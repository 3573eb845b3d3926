// Task_Sub4 and its transformation oCustomTask4_Trans_Sub1: the supplier business
// partners. Name and currency come from the staged partner, the postal address from the
// ADDRESS row that the address task has just written; the row is found by its
// KVQSUPPLIERCODE and updated, or inserted.
#include "jobs/supplier/business_partner.h"
#include "jobs/supplier/supplier_package.h"

namespace quarn::jobs::supplier {

using namespace shell;
namespace bp = business_partner;

namespace {

// Builds the per-row VBScript of the transformation, one string per script line. Each DTSLookups
// name it calls must match a name in the task's lookups list. A row whose trimmed Col001 has no
// staged partner is logged with severity 1 and skipped. A missing address or unknown currency is
// logged with 0 and written as NULL. The script reads element 0 of the staged row as the name and
// element 1 as the currency, so that lookup must return them in that order. Example: Col001 "
// S100" becomes "S100", and with no row holding that code it is inserted.
Lines businessPartnerScript() {
    // The two adjacent literals in the first LogException line are joined by the compiler into one
    // element, so that call stays on a single script line.
    return {
        "Function Main()",
        "   ' The supplier's code and its address code, without leading blanks",
        "   Dim lBPCode",
        "   lBPCode = LTrim(DTSSource(\"Col001\"))",
        "   Dim lAddrCode",
        "   lAddrCode = LTrim(DTSSource(\"Col002\"))",
        "   ' The staged partner; without one the row is skipped",
        "   Dim lSourceBPData",
        "   lSourceBPData = DTSLookups(\"GetSourceBP\").Execute(lBPCode)",
        "   If IsEmpty(lSourceBPData) Then",
        "       LogException DTS_STEP, \"ERROR - BusinessPartner code \" & lBPCode & \" not found in source "
        "businesspartner table tempBUSINESSPARTNER\", 1, \"\"",
        "       Main = DTSTransformstat_SkipRow",
        "       Exit Function",
        "   End If",
        "   ' The supplier's row, if one holds the code",
        "   Dim lTargetBPID",
        "   lTargetBPID = DTSLookups(\"GetTargetBP\").Execute(lBPCode)",
        "   Dim lFound",
        "   lFound = Not IsEmpty(lTargetBPID)",
        "   ' The postal address; an unknown one is written as NULL",
        "   Dim lAddrID",
        "   lAddrID = DTSLookups(\"FindAddress\").Execute(lAddrCode)",
        "   If IsEmpty(lAddrID) Then",
        "       LogException DTS_STEP, \"Address not found for supplier\", 0, \"\"",
        "       lAddrID = Null",
        "   End If",
        "   ' Name and currency of the staged partner",
        "   Dim lName",
        "   lName = lSourceBPData(0)",
        "   Dim lCurrCode",
        "   lCurrCode = lSourceBPData(1)",
        "   ' A currency that CURRENCY does not hold is written as NULL",
        "   If Not IsNull(lCurrCode) Then",
        "       Dim lResult",
        "       lResult = DTSLookups(\"FindCurrency\").Execute(lCurrCode)",
        "       If IsEmpty(lResult) Then",
        "           LogException DTS_STEP, \"Currency code \" & lCurrCode & \" does not exist\", 0, \"\"",
        "           lCurrCode = Null",
        "       End If",
        "   End If",
        "   ' An update finds its row by the id",
        "   If lFound Then",
        "       DTSDestination(\"BUSINESSPARTNERID\") = lTargetBPID",
        "   End If",
        "   DTSDestination(\"NAME\") = lName",
        "   DTSDestination(\"POSTALADDRESSID\") = lAddrID",
        "   DTSDestination(\"CURRENCYCODE\") = lCurrCode",
        "   DTSDestination(\"KVQSUPPLIERCODE\") = lBPCode",
        "   If lFound Then",
        "       Main = DTSTransformstat_UpdateQuery",
        "   Else",
        "       Main = DTSTransformstat_InsertQuery",
        "   End If",
        "End Function",
    };
}

}  // namespace

// Defines the data-driven query task for the business partners. Rows come from connection 52 and
// are written through connection 54, and all four lookups run on connection 2. For each row, the
// script's return value picks either the insert statement or the update statement.
DataTaskDef supplierBusinessPartnerTask() {
    // The query column lists bind to the ? placeholders by position. The four insert columns fill
    // VALUES in order. BUSINESSPARTNERID comes last in the update list because its ? is the last
    // one, in the WHERE clause. Reordering a list without its query sends values into the wrong
    // columns.
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_3",
        .description = "Import Supplier BusinessPartners",
        .sourceConnectionId = 52,
        .erpTable = "tccom120",
        .destinationConnectionId = 54,
        .destinationTable = bp::kTable,
        .exceptionFile = "ImportSupplierBusinessPartners.txt",
        .insertQuery =
            {
                "INSERT ",
                "INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE, POSTALADDRESSID, ",
                "CURRENCYCODE) ",
                "VALUES (?, ?, ?, ?)",
            },
        .updateQuery =
            {
                "UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQSUPPLIERCODE = ?, ",
                "POSTALADDRESSID = ?, CURRENCYCODE = ? ",
                "WHERE (BUSINESSPARTNERID = ?)",
            },
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(2),
                .destination = bp::destinationColumns(bp::Writer::Supplier),
                .insertQueryColumns = {"NAME", "KVQSUPPLIERCODE", "POSTALADDRESSID", "CURRENCYCODE"},
                .updateQueryColumns = {"NAME", "KVQSUPPLIERCODE", "POSTALADDRESSID", "CURRENCYCODE",
                                       "BUSINESSPARTNERID"},
                .script = {.step = "Import Supplier BusinessPartners",
                           .main = businessPartnerScript(),
                           .functionBanners = true},
            },
        .lookups =
            {
                {"GetTargetBP", 2, bp::idQuery(bp::kBySupplierCode)},
                {"GetSourceBP", 2, bp::stagedPartnerQuery()},
                {"FindAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
                {"FindCurrency", 2, {"SELECT CURRENCYCODE ", "FROM CURRENCY ", "WHERE CURRENCYCODE = ?"}},
            },
    };
}

}  // namespace quarn::jobs::supplier
