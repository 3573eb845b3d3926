// The three data tasks of the currency package with their transformations:
// Task_Sub4 (company settings into the global variables), Task_Sub5 (the currencies)
// and Task_Sub3 (the sales rates of the home currency). Each script carries its
// library functions after `Main`, each under its comment lines.
#include "jobs/currency/currency_package.h"
#include "jobs/currency/script_functions.h"
#include "shell/import_columns.h"

namespace quarn::jobs::currency {

using namespace shell;

namespace {

// Every transformation in this file uses the DTS ActiveX script transform, so what happens to each
// row depends on the DTSTransformStat value its script's Main returns. SkipRow writes nothing. The
// two data driven query tasks return UpdateQuery or InsertQuery to pick which of their two queries
// runs for the row. The company settings task returns SkipRow on every row and works only through
// global variables.
constexpr std::string_view kProgId = "DTS.DataPumpTransformScript.1";
// All three lookups in this file run on this connection, not on the task's destination connection:
// FindKey for the currencies, and FindKey and FindCurrency for the sales rates. FindCurrency reads
// the EPC and HOMECURRENCY flags that the currency task writes into dbo.CURRENCY. A rate therefore
// sees those flags only after the currency task has run, and the package's constraints make the
// rate step wait for the currency step.
constexpr std::int32_t kLookupConnection = 2;  // "HYCommon Lookup"

// Boolean and numeric destination columns: fixed length, written always.
constexpr ColumnDef fixedColumn(std::string_view name, std::int32_t dataType, std::int32_t size = 0) {
    // Gives a column that is fixed length and not nullable, with precision and scale 0. Size
    // defaults to 0, which the boolean and numeric columns keep, while the currency codes pass 3.
    // For example, fixedColumn("DECIMALS", dbType::kI2) yields {"DECIMALS", kFixed, 0, kI2, 0, 0,
    // false}. Being constexpr, it can fill the constant column arrays below. Nullable columns such
    // as LOCALEID and the two sales rates are written out in full instead.
    return {name, dbColumnFlags::kFixed, size, dataType, 0, 0, false};
}

// The currencies: the code (the key) and name read as they come, the flags and the decimals
// worked out by the script from the rounding factor (the fourth field) and the EMU flag (the
// fifth); LOCALEID is left to the table. The queries' texts are kept as stored: their
// placeholders without blanks, the update's WHERE without them either.
const ImportColumn kCurrencyColumns[] = {
    {.column = fixedColumn("CURRENCYCODE", dbType::kStr, 3), .field = 1, .key = true},
    {.column = {"CURRENCYNAME", dbColumnFlags::kVariable, 30, dbType::kStr, 0, 0, false}, .field = 2},
    {.column = fixedColumn("HOMECURRENCY", dbType::kBool)},
    {.column = fixedColumn("EURO", dbType::kBool)},
    {.column = fixedColumn("EPC", dbType::kBool), .field = 5},
    {.column = fixedColumn("DECIMALS", dbType::kI2), .field = 4},
    {.column = {"LOCALEID", dbColumnFlags::kFixedNullable, 0, dbType::kI4, 0, 0, true}, .assigned = false},
};

// The sales rates, by currency and effective date; EXPIRYDATE is left to the table. The
// queries' texts are kept as stored (compact placeholders, the update running on to its next
// line inside an assignment).
const ImportColumn kRateColumns[] = {
    {.column = fixedColumn("CURRENCYCODE", dbType::kStr, 3), .key = true},
    {.column = fixedColumn("EFFECTIVEDATE", dbType::kDbTimestamp), .key = true},
    {.column = {"EXPIRYDATE", dbColumnFlags::kFixedNullable, 0, dbType::kDbTimestamp, 0, 0, true}, .assigned = false},
    {.column = {"HOMESALESRATE", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 4, true}},
    {.column = {"EUROSALESRATE", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 12, 6, true}},
    {.column = fixedColumn("RATEFACTOR", dbType::kI4)},
};

}  // namespace

DataTaskDef companySettingsTask() {
    // Ten source fields are declared even though the script reads only Col001, Col005, Col007,
    // Col009 and Col010, because the count must reach Col010 for DTSSource("Col010") to exist. The
    // script strips line feeds from Col009 before the empty test. A value that is only a line feed
    // therefore falls back to XEU, and any other value reaches the currency task without trailing
    // line feeds, which its LTrim-only comparison would keep. Because every row returns SkipRow,
    // the single CURRENCYCODE destination column never receives a value.
    return {
        .name = "DTSTask_DTSDataPumpTask_4",
        .description = "Import Company data",
        .sourceConnectionId = 20,       // "tcemm170 (Companies)"
        .erpTable = "tcemm170",
        .destinationConnectionId = 23,  // the dummy connection: the script skips every row
        .destinationTable = "CURRENCY",
        .exceptionFile = "ImportCompanyData.txt",
        .transformation =
            {
                .progId = kProgId,
                .source = erpFields(10),
                .destination = {fixedColumn("CURRENCYCODE", dbType::kStr, 3)},
                .script =
                    {
                        .step = "Import Company Data",
                        .main =
                            {
                                "Const CURRCODE_EURO = \"XEU\"",
                                "Function Main()",
                                "\tDim lHomeCurrency, lSalesRateType, lEuroCurrency, lCompany, lExportCompany",
                                "\tlHomeCurrency = DTSSource(\"Col005\")",
                                "\tlSalesRateType = DTSSource(\"Col007\")",
                                "\tlEuroCurrency = DTSSource(\"Col009\")",
                                "\tlCompany = Trim(DTSSource(\"Col001\"))",
                                "\tlExportCompany = Trim(DTSSource(\"Col010\"))",
                                "\t' No exporting company: the row is the exporting company's own.",
                                "\tIf IsNull(lExportCompany) Then lExportCompany = lCompany",
                                "\tIf lCompany <> lExportCompany Then",
                                "\t\tLogMessage DTS_STEP, \"NOTE: \", \"Skipped company: comp.nr. different from exported company\", 0, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tLogMessage DTS_STEP, \"NOTE: \", \"Importing company data (home currency, euro currency, sales rate type)\", 0, \"\"",
                                "\tIf Not IsNull(lHomeCurrency) Then",
                                "\t\tIf lHomeCurrency <> \"\" Then",
                                "\t\t\tDTSGlobalVariables(\"HomeCurrency\").Value = lHomeCurrency",
                                "\t\t\tLogMessage DTS_STEP, \"NOTE: \", \"Home currency set to \" & lHomeCurrency, 0, \"\"",
                                "\t\tEnd If",
                                "\tEnd If",
                                "\tIf Not IsNull(lSalesRateType) Then",
                                "\t\tIf lSalesRateType <> \"\" Then",
                                "\t\t\tDTSGlobalVariables(\"SalesRateType\").Value = lSalesRateType",
                                "\t\t\tLogMessage DTS_STEP, \"NOTE: \", \"Sales rate type set to \" & lSalesRateType, 0, \"\"",
                                "\t\tEnd If",
                                "\tEnd If",
                                "\t' The last field of the file's last row may bring the row's line feed along.",
                                "\tIf IsNull(lEuroCurrency) Then",
                                "\t\tlEuroCurrency = \"\"",
                                "\tElse",
                                "\t\tlEuroCurrency = Replace(lEuroCurrency, Chr(10), \"\")",
                                "\tEnd If",
                                "\tIf lEuroCurrency = \"\" Then",
                                "\t\tlEuroCurrency = CURRCODE_EURO",
                                "\t\tLogMessage DTS_STEP, \"NOTE: \", \"Euro currency set to default value - \" & lEuroCurrency, 0, \"\"",
                                "\tElse",
                                "\t\tLogMessage DTS_STEP, \"NOTE: \", \"Euro currency set to \" & lEuroCurrency, 0, \"\"",
                                "\tEnd If",
                                "\tDTSGlobalVariables(\"EuroCurrency\").Value = lEuroCurrency",
                                "\tMain = DTSTransformStat_SkipRow",
                                "End Function",
                            },
                        .functionBanners = true,
                        .after = logMessageFunction(),
                    },
            },
    };
}

// Builds the data driven query that inserts a currency unknown to dbo.CURRENCY and updates a known
// one, as decided by the FindKey lookup on the trimmed code. CheckRequiredFields skips rows
// without a name. DECIMALS is -Log10 of the rounding factor in Col004: 0.01 gives 2 and 1 gives 0,
// while 0.001 gives 3 and 10 gives -1, and both of those are logged and skipped. Log10 returns 0
// for a factor of 0 or below, so such a row passes with 0 decimals. Round then turns a result that
// floating point leaves just off a whole number into that whole number.
DataTaskDef currencyTableTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_2",
        .description = "Import Currencies",
        .sourceConnectionId = 4,       // "tcmcs002 (Currencies)"
        .erpTable = "tcmcs002",
        .destinationConnectionId = 6,  // "HYCommon (Currencies)"
        .destinationTable = "CURRENCY",
        .exceptionFile = "ImportCurrencies.txt",
        .insertQuery = {"INSERT ", "INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, ",
                        "EURO, EPC, DECIMALS) ", "VALUES (?,?,?,?,?,?)"},
        .updateQuery = {"UPDATE dbo.CURRENCY SET CURRENCYNAME = ?, HOMECURRENCY = ?, ",
                        "EURO = ?, EPC = ?, DECIMALS = ? ", "WHERE CURRENCYCODE=?"},
        .transformation =
            {
                .progId = kProgId,
                .source = erpFields(importColumns::sourceFields(kCurrencyColumns)),
                .destination = importColumns::destination(kCurrencyColumns),
                .insertQueryColumns = importColumns::insertColumns(kCurrencyColumns),
                .updateQueryColumns = importColumns::updateColumns(kCurrencyColumns),
                .script =
                    {
                        .step = "Import Currencies",
                        .main = join({
                            {
                                "Function Main()",
                                "\tDim lCurrencyCode, lCurrencyName, lRounding, lEMU, lResult, lFound, lDecimals",
                                "\tlCurrencyCode = Trim(DTSSource(\"Col001\"))",
                                "\tlCurrencyName = DTSSource(\"Col002\")",
                                "\tlRounding = DTSSource(\"Col004\")",
                                "\tlRounding = StrToNum(lRounding)",
                                "\tlEMU = DTSSource(\"Col005\")",
                                "\tIf Not CheckRequiredFields(Array(lCurrencyName, \"Currency Name\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lCurrencyCode)",
                                "\tlFound = Not IsEmpty(lResult)",
                                "\tlDecimals = -Log10(lRounding)",
                                "\tIf lDecimals < 0 Or lDecimals > 2 Then",
                                "\t\tLogException DTS_STEP, \"Invalid 'decimals' setting (\" & lDecimals & \"): decimals must be between 0 and 2\", 1, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tDTSDestination(\"CURRENCYCODE\") = lCurrencyCode",
                                "\tDTSDestination(\"CURRENCYNAME\") = lCurrencyName",
                                "\t' The company file may write the home currency with leading blanks",
                                "\tIf lCurrencyCode = LTrim(DTSGlobalVariables(\"HomeCurrency\").Value) Then",
                                "\t\tDTSDestination(\"HOMECURRENCY\") = 1",
                                "\tElse",
                                "\t\tDTSDestination(\"HOMECURRENCY\") = 0",
                                "\tEnd If",
                                "\t' and the Euro currency too (its line feeds already removed)",
                                "\tIf lCurrencyCode = LTrim(DTSGlobalVariables(\"EuroCurrency\").Value) Then",
                                "\t\tDTSDestination(\"EURO\") = 1",
                                "\t\tDTSDestination(\"EPC\") = 1",
                                "\tElse",
                                "\t\tDTSDestination(\"EURO\") = 0",
                                "\t\tIf lEMU = \"1\" Then",
                                "\t\t\tDTSDestination(\"EPC\") = 1",
                                "\t\tElse",
                                "\t\t\tDTSDestination(\"EPC\") = 0",
                                "\t\tEnd If",
                                "\tEnd If",
                                "\t' DECIMALS is a whole number: the nearest one, so 0.01 gives 2 decimals.",
                                "\tDTSDestination(\"DECIMALS\") = Round(lDecimals)",
                                "\tIf lFound Then",
                                "\t\tMain = DTSTransformstat_UpdateQuery",
                                "\tElse",
                                "\t\tMain = DTSTransformstat_InsertQuery",
                                "\tEnd If",
                                "End Function",
                            },
                            functionBanner("Log10"),
                            {
                                "Function Log10(X)",
                                "\tIf X <= 0 Then",
                                "\t\tLog10 = 0",
                                "\tElse",
                                "\t\tLog10 = Log(X) / Log(10)",
                                "\tEnd If",
                                "End Function",
                            },
                            strToNumFunction(),
                        }),
                        .functionBanners = true,
                    },
            },
        .lookups = {{"FindKey", kLookupConnection,
                     {"SELECT CURRENCYCODE ", "FROM dbo.CURRENCY ", "WHERE CURRENCYCODE = ?"}}},
    };
}

// Builds the data driven query for the sales rates of the home currency. A row is skipped without
// logging when its rate type (Col003) is Null or differs from SalesRateType. It is also skipped
// when its base currency (Col001) is Null or, left-trimmed, differs from HomeCurrency. A date
// StrToDate cannot read, or a currency FindCurrency cannot find, is logged as an exception and the
// row is skipped. The FindKey lookup on the code and the converted date chooses update over
// insert, so running the same file again updates the same rows rather than adding new ones.
DataTaskDef salesRateTask() {
    // The currency flags pick the rate columns: the home currency gets HOMESALESRATE 1 and
    // EUROSALESRATE 0 with a logged warning, an EPC currency gets only EUROSALESRATE, and any
    // other currency gets only HOMESALESRATE. A Null flag counts as not set. When Col007 is "1"
    // the rate is stored as its inverse, so 4 becomes 0.25; a rate of 0 or below stays as read.
    // The insert binds the code, date, home rate, euro rate and factor, while the update sets the
    // three values and keys on the code and date. EXPIRYDATE is left for the package's expiry date
    // step, which runs after this one.
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_1",
        .description = "Import Currency Rates",
        .sourceConnectionId = 10,      // "tcmcs008 (Currency Rates)"
        .erpTable = "tcmcs008",
        .destinationConnectionId = 9,  // "HYCommon (Currency Rates)"
        .destinationTable = "CURRENCYRATE",
        .exceptionFile = "ImportCurrencyRates.txt",
        .insertQuery = {"INSERT ", "INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, HOMESALESRATE, ",
                        "EUROSALESRATE, RATEFACTOR) ", "VALUES (?,?,?,?,?)"},
        .updateQuery = {"UPDATE dbo.CURRENCYRATE SET HOMESALESRATE = ?, EUROSALESRATE ", "= ?, RATEFACTOR = ? ",
                        "WHERE CURRENCYCODE = ? AND EFFECTIVEDATE = ?"},
        .transformation =
            {
                .progId = kProgId,
                // base currency, currency, rate type, effective date, rate, rate factor,
                // rate expressed in the base currency
                .source = erpFields(7),
                .destination = importColumns::destination(kRateColumns),
                .insertQueryColumns = importColumns::insertColumns(kRateColumns),
                .updateQueryColumns = importColumns::updateColumns(kRateColumns),
                .script =
                    {
                        .step = "Import Currency Rates",
                        .main = join({
                            {
                                "Function Main()",
                                "\tDim lCurrencyBase, lCurrencyCode, lEffDate, lSalesRate, lRateFactor, lExprInBase",
                                "\tDim lResult, lFound, lCurrency, lIsEPC, lIsHome",
                                "\t' Only sales rates whose base is the home currency.",
                                "\tIf IsNull(DTSSource(\"Col003\")) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tIf DTSSource(\"Col003\") <> DTSGlobalVariables(\"SalesRateType\").Value Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlCurrencyBase = DTSSource(\"Col001\")",
                                "\tIf IsNull(lCurrencyBase) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\t' Both codes without their leading blanks, as the currencies are stored",
                                "\tIf LTrim(lCurrencyBase) <> LTrim(DTSGlobalVariables(\"HomeCurrency\").Value) Then",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\tlCurrencyCode = DTSSource(\"Col002\")",
                                "\tlEffDate = DTSSource(\"Col004\")",
                                "\tlExprInBase = DTSSource(\"Col007\")",
                                "\tlSalesRate = DTSSource(\"Col005\")",
                                "\tlSalesRate = StrToNum(lSalesRate)",
                                "\tlRateFactor = DTSSource(\"Col006\")",
                                "\tlRateFactor = StrToNum(lRateFactor)",
                                "\ton error resume next",
                                "\tlEffDate = StrToDate(lEffDate)",
                                "\tIf Err.Number <> 0 Then",
                                "\t\ton error goto 0",
                                "\t\tLogException DTS_STEP, \"Invalid effective date\", 1, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\ton error goto 0",
                                "\tlResult = DTSLookups(\"FindKey\").Execute(lCurrencyCode, lEffDate)",
                                "\tlFound = IsArray(lResult)",
                                "\tlCurrency = DTSLookups(\"FindCurrency\").Execute(lCurrencyCode)",
                                "\tIf Not IsArray(lCurrency) Then",
                                "\t\tLogException DTS_STEP, \"Currency was not found\", 1, \"\"",
                                "\t\tMain = DTSTransformStat_SkipRow",
                                "\t\tExit Function",
                                "\tEnd If",
                                "\t' A Null flag counts as not set.",
                                "\tlIsEPC = False",
                                "\tIf Not IsNull(lCurrency(0)) Then",
                                "\t\tIf lCurrency(0) Then lIsEPC = True",
                                "\tEnd If",
                                "\tlIsHome = False",
                                "\tIf Not IsNull(lCurrency(1)) Then",
                                "\t\tIf lCurrency(1) Then lIsHome = True",
                                "\tEnd If",
                                "\tDTSDestination(\"CURRENCYCODE\") = lCurrencyCode",
                                "\tDTSDestination(\"EFFECTIVEDATE\") = lEffDate",
                                "\t' A rate expressed in the home currency is inverted.",
                                "\tIf lExprInBase = \"1\" Then",
                                "\t\tIf lSalesRate > 0 Then lSalesRate = 1 / lSalesRate",
                                "\tEnd If",
                                "\tIf lIsHome Then",
                                "\t\tDTSDestination(\"EUROSALESRATE\") = 0",
                                "\t\tDTSDestination(\"HOMESALESRATE\") = 1",
                                "\t\tLogMessage DTS_STEP, \"Warning: \", \"Home currency -- Home Sales Rate set to 1 and Euro Sales Rate set to 0\", 0, \"\"",
                                "\tElseIf lIsEPC Then",
                                "\t\tDTSDestination(\"EUROSALESRATE\") = lSalesRate",
                                "\t\tDTSDestination(\"HOMESALESRATE\") = Null",
                                "\tElse",
                                "\t\tDTSDestination(\"HOMESALESRATE\") = lSalesRate",
                                "\t\tDTSDestination(\"EUROSALESRATE\") = Null",
                                "\tEnd If",
                                "\tDTSDestination(\"RATEFACTOR\") = lRateFactor",
                                "\tIf lFound Then",
                                "\t\tMain = DTSTransformstat_UpdateQuery",
                                "\tElse",
                                "\t\tMain = DTSTransformstat_InsertQuery",
                                "\tEnd If",
                                "End Function",
                            },
                            strToDateFunction(),
                            getLocalTimeBiasFunction(),
                            strToNumFunction(),
                        }),
                        .functionBanners = true,
                        .after = logMessageFunction(),
                    },
            },
        .lookups =
            {
                {"FindKey", kLookupConnection,
                 {"SELECT CURRENCYCODE, EFFECTIVEDATE ", "FROM dbo.CURRENCYRATE ",
                  "WHERE CURRENCYCODE = ? AND EFFECTIVEDATE = ?"}},
                {"FindCurrency", kLookupConnection,
                 {"SELECT EPC, HOMECURRENCY ", "FROM dbo.CURRENCY ", "WHERE (CURRENCYCODE = ?)"}},
            },
    };
}

}  // namespace quarn::jobs::currency
