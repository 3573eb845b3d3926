// Task_Sub2 (payment terms) and Task_Sub4 (delivery terms) of the terms package, with
// their transformations oCustomTask2_Trans_Sub1 and oCustomTask4_Trans_Sub1. Each adds
// the terms of its ERP export file whose trimmed code the table lacks; a term whose code
// exists is skipped with a warning in the exception log. The scripts set no error trap:
// a field that cannot be converted fails the row, which the pump records in the task's
// exception file.
#include "jobs/reference/reference_packages.h"

namespace quarn::jobs::reference {

using namespace shell;

// Builds the payment-term data pump, which reads the tcmcs013 file on connection 2 and writes
// PAYMENTTERM on connection 3. The script trims Col001 and writes it as the code before running
// FindKey with that same trimmed value. A non-empty result logs a warning with 1 and skips the
// row. Otherwise Col003 becomes PAYMENTPERIOD, multiplied by 30 only when the CInt of Col004 is 2:
// Col003 "2" with Col004 "2" gives 60. Type 3 keeps the value unchanged and logs a warning with 0.
// Type 1, or any other type, keeps the value with no warning.
DataTaskDef paymentTermTask() {
    // Four source fields feed only three destination columns: the period type steers the script
    // and is stored nowhere. The FindKey query runs on connection 3, the same connection as the
    // destination, so the lookup sees the table that the pump fills. The "?" receives the trimmed
    // code, so a code with blanks around it in the file still matches the stored code. Non-numeric
    // text in Col004 makes CInt raise. Because the script sets no trap, that fails the row.
    return {
        .name = "DTSTask_DTSDataPumpTask_1",
        .description = "Import Payment Terms",
        .sourceConnectionId = 2,       // "Text File (Source)", tcmcs013
        .erpTable = "tcmcs013",
        .destinationConnectionId = 3,  // "HYCommon"
        .destinationTable = "PAYMENTTERM",
        .exceptionFile = "ImportPaymentTerms.txt",
        .maximumErrorCount = 0,
        .insertCommitSize = 0,
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = erpFields(4),  // code, description, period, period type
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"PAYMENTTERMCODE", dbColumnFlags::kVariable, 10, dbType::kWStr, 0, 0, false},
                        {"DESCRIPTION", dbColumnFlags::kVariableNullable, 100, dbType::kWStr, 0, 0, true},
                        {"PAYMENTPERIOD", dbColumnFlags::kFixedNullable, 0, dbType::kI2, 0, 0, true},
                    },
                .script =
                    {
                        .shortHeader = true,
                        .step = "Import Payment Terms",
                        .stepInMain = true,
                        .main =
                            {
                                "Function Main()",
                                "\tDim lPaymentTermCode, lResult, lFound, lPayPeriod, lPeriodType",
                                "\tlPaymentTermCode = Trim(DTSSource(\"Col001\"))",
                                "\tDTSDestination(\"PAYMENTTERMCODE\") = lPaymentTermCode",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lPaymentTermCode)",
                                "\tlFound = Not IsEmpty(lResult)",
                                "\tIf lFound Then",
                                "\t\tLogException DTS_STEP, \"WARNING - Payment Term  (\" & lPaymentTermCode & \") already present. Hence skipped\", 1, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tDTSDestination(\"DESCRIPTION\") = DTSSource(\"Col002\")",
                                "\t' Period type 1: days, 2: months of 30 days, 3: fiscal periods, kept as days.",
                                "\tlPayPeriod = Trim(DTSSource(\"Col003\"))",
                                "\tlPeriodType = CInt(Trim(DTSSource(\"Col004\")))",
                                "\tIf lPeriodType = 2 Then",
                                "\t\tlPayPeriod = lPayPeriod * 30",
                                "\tEnd If",
                                "\tDTSDestination(\"PAYMENTPERIOD\") = lPayPeriod",
                                "\tIf lPeriodType = 3 Then",
                                "\t\tLogException DTS_STEP, \"WARNING - Unknown Payment Period Type for Payment Term  (\" & lPaymentTermCode & \").  Assumed as days.\", 0, \"\"",
                                "\tEnd If",
                                "\tMain = DTSTransformStat_OK",
                                "End Function",
                            },
                        .checkRequiredFields = false,
                    },
            },
        .lookups = {{"FindKey", 3,
                     {"SELECT     PAYMENTTERMCODE", "FROM         dbo.PAYMENTTERM", "WHERE ",
                      "    (PAYMENTTERMCODE = ?)"}}},
    };
}

// Builds the delivery-term data pump, which reads tcmcs041 on connection 4 into DELIVERYTERM on
// connection 3. Unlike the payment-term script, this one runs FindKey before it writes any
// destination column, so a skipped row has nothing assigned. Col003 and Col004 each pass through
// CInt and become 1 only when they equal 1: a "2" in either gives 0. Col005 goes through CInt
// unchanged into POINTOFTITLEPASSAGE, which is declared as an unsigned one-byte column.
DataTaskDef deliveryTermTask() {
    // All five destination columns are declared non-nullable except DESCRIPTION, and the script
    // assigns every one of them on each row it keeps. Both flag columns receive 0 or 1 only,
    // whatever the file holds. Empty or non-numeric text in Col003, Col004 or Col005 makes CInt
    // raise, which fails the row.
    return {
        .name = "DTSTask_DTSDataPumpTask_2",
        .description = "Import Delivery Terms",
        .sourceConnectionId = 4,       // "tcmcs041"
        .erpTable = "tcmcs041",
        .destinationConnectionId = 3,  // "HYCommon"
        .destinationTable = "DELIVERYTERM",
        .exceptionFile = "ImportDeliveryTerms.txt",
        .maximumErrorCount = 0,
        .insertCommitSize = 0,
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = erpFields(5),  // code, description, cash on delivery, carriage paid, title passage
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"DELIVERYTERMCODE", dbColumnFlags::kVariable, 10, dbType::kWStr, 0, 0, false},
                        {"DESCRIPTION", dbColumnFlags::kVariableNullable, 100, dbType::kWStr, 0, 0, true},
                        {"CASHONDELIVERY", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false},
                        {"CARRIAGEPAID", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false},
                        {"POINTOFTITLEPASSAGE", dbColumnFlags::kFixed, 0, dbType::kUi1, 0, 0, false},
                    },
                .script =
                    {
                        .shortHeader = true,
                        .step = "Import Delivery Terms",
                        .stepInMain = true,
                        .main =
                            {
                                "Function Main()",
                                "\tDim lDeliveryTermCode, lResult, lFound, lCash, lCarriage",
                                "\tlDeliveryTermCode = Trim(DTSSource(\"Col001\"))",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lDeliveryTermCode)",
                                "\tlFound = Not IsEmpty(lResult)",
                                "\tIf lFound Then",
                                "\t\tLogException DTS_STEP, \"WARNING - Delivery Term  (\" & lDeliveryTermCode & \") already present. Hence skipped\", 1, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tDTSDestination(\"DELIVERYTERMCODE\") = lDeliveryTermCode",
                                "\tDTSDestination(\"DESCRIPTION\") = DTSSource(\"Col002\")",
                                "\t' The ERP's 1 means yes; every other code means no.",
                                "\tlCash = CInt(Trim(DTSSource(\"Col003\")))",
                                "\tIf lCash = 1 Then",
                                "\t\tDTSDestination(\"CASHONDELIVERY\") = 1",
                                "\tElse",
                                "\t\tDTSDestination(\"CASHONDELIVERY\") = 0",
                                "\tEnd If",
                                "\tlCarriage = CInt(Trim(DTSSource(\"Col004\")))",
                                "\tIf lCarriage = 1 Then",
                                "\t\tDTSDestination(\"CARRIAGEPAID\") = 1",
                                "\tElse",
                                "\t\tDTSDestination(\"CARRIAGEPAID\") = 0",
                                "\tEnd If",
                                "\tDTSDestination(\"POINTOFTITLEPASSAGE\") = CInt(Trim(DTSSource(\"Col005\")))",
                                "\tMain = DTSTransformStat_OK",
                                "End Function",
                            },
                        .checkRequiredFields = false,
                    },
            },
        .lookups = {{"FindKey", 3,
                     {"SELECT     DELIVERYTERMCODE", "FROM         dbo.DELIVERYTERM",
                      "WHERE     (DELIVERYTERMCODE = ?)"}}},
    };
}

}  // namespace quarn::jobs::reference
