// Task_Sub1 and its transformation oCustomTask1_Trans_Sub1: the product price data pump.
// It reads the item sales file and appends a price to PRODUCTPRICE whenever the file's
// price, at the four decimals that the history holds, differs from the latest price
// stored for the product of the row's company in the home currency. The home currency
// is looked up once per run and kept in the global HomeCurrency.
#include "jobs/currency/script_functions.h"
#include "jobs/price/price_package.h"

namespace quarn::jobs::price {

using namespace shell;

namespace {

// RoundToScale(iNumber, iScale): the number at iScale decimals, rounded half away from
// zero as the database rounds a number into a numeric column. The scaled number is first
// taken to the 15 digits that a Double holds for certain (CStr), so that 12.34565, which
// a Double holds as 12.3456499..., is the half that the file writes and becomes 12.3457.
// (VBScript's Round rounds a half to even.)
Lines roundToScaleFunction() {
    return withBanner("RoundToScale",
                      {
                          "Function RoundToScale( iNumber, iScale )",
                          "\tDim lScaled",
                          "\t' The scaled number to the 15 digits that a Double holds, without its binary error",
                          "\tlScaled = CDbl(CStr(iNumber * 10 ^ iScale))",
                          "\tRoundToScale = Sgn(lScaled) * Int(Abs(lScaled) + 0.5) / 10 ^ iScale",
                          "End Function",
                      },
                      {"' A number at the given decimals, rounded half away from zero"});
}

Lines priceMain() {
    const Lines main = {
        "Function Main()",
        "   ' The home currency is looked up on the first row of a run only",
        "   Dim lHomeCurrency",
        "   lHomeCurrency = DTSGlobalVariables(\"HomeCurrency\").Value",
        "   If lHomeCurrency = \"<none>\" Then",
        "      lHomeCurrency = DTSLookups(\"FindHomeCurrency\").Execute(\"\")",
        "      If IsEmpty(lHomeCurrency) Then lHomeCurrency = \"\"",
        "      If lHomeCurrency = \"\" Then",
        "         LogException DTS_STEP, \"No home currency found - cannot import prices\", 1, \"\"",
        "      End If",
        "      DTSGlobalVariables(\"HomeCurrency\").Value = lHomeCurrency",
        "   End If",
        "   If lHomeCurrency = \"\" Then",
        "      Main = DTSTransformStat_SkipRow",
        "      Exit Function",
        "   End If",
        "   ' The part number and the company as the product import writes them; the price untrimmed",
        "   Dim lPartnr, lCompanyNr, lPrice",
        "   lPartnr = LTrim(DTSSource(\"Col001\"))",
        "   lCompanyNr = DTSSource(\"Col005\")",
        "   lPrice = DTSSource(\"Col003\")",
        "   If IsNull(lPrice) Then",
        "      LogException DTS_STEP, \"Price is empty\", 1, \"\"",
        "      Main = DTSTransformStat_SkipRow",
        "      Exit Function",
        "   End If",
        "   ' The price as the history holds it: four decimals, rounded half away from zero",
        "   lPrice = RoundToScale(StrToNum(lPrice), 4)",
        "   ' The product of the row's company, else the product without a company",
        "   Dim lProductId",
        "   lProductId = DTSLookups(\"FindProduct\").Execute(lPartnr, lCompanyNr)",
        "   If IsEmpty(lProductId) Then",
        "      LogException DTS_STEP, \"Product not found\", 1, \"\"",
        "      Main = DTSTransformStat_SkipRow",
        "      Exit Function",
        "   End If",
        "   ' An unchanged price adds nothing to the history; both sides have four decimals",
        "   Dim lCurrentPrice",
        "   lCurrentPrice = DTSLookups(\"FindCurrentPrice\").Execute(lProductId, lHomeCurrency)",
        "   If Not IsEmpty(lCurrentPrice) Then",
        "      If StrToNum(lCurrentPrice) = lPrice Then",
        "         Main = DTSTransformStat_SkipRow",
        "         Exit Function",
        "      End If",
        "   End If",
        "   DTSDestination(\"PRODUCTID\") = lProductId",
        "   DTSDestination(\"EFFECTIVEDATE\") = Date",
        "   DTSDestination(\"CURRENCYCODE\") = lHomeCurrency",
        "   DTSDestination(\"PRICE\") = lPrice",
        "   Main = DTSTransformStat_OK",
        "End Function",
    };
    return join({main, roundToScaleFunction(), currency::strToNumFunction()});
}

}  // namespace

DataTaskDef productPriceTask() {
    return {
        .name = "DTSTask_DTSDataPumpTask_4",
        .description = "Import Product Prices",
        .sourceConnectionId = 31,  // "tdisa001 (Products - Sales)"
        .erpTable = "tdisa001",
        .destinationConnectionId = 30,  // "Quendra (Product Prices)"
        .destinationTable = "PRODUCTPRICE",
        .exceptionFile = "ImportProductPrices.txt",
        .destinationDatabase = Database::Quendra,
        .insertCommitSize = 1,
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                // part number, unit (not read), sales price, company
                .source = {column::erpField("Col001"), column::erpField("Col002"), column::erpField("Col003"),
                           column::erpField("Col005")},
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"PRODUCTID", dbColumnFlags::kFixed, 0, dbType::kNumeric, 18, 0, false},
                        {"EFFECTIVEDATE", dbColumnFlags::kFixed, 0, dbType::kDbTimestamp, 0, 0, false},
                        {"CURRENCYCODE", dbColumnFlags::kFixed, 3, dbType::kStr, 0, 0, false},
                        {"EXPIRYDATE", dbColumnFlags::kFixedNullable, 0, dbType::kDbTimestamp, 0, 0, true},
                        {"PRICE", dbColumnFlags::kFixed, 0, dbType::kNumeric, 18, 4, false},
                        {"DISCOUNTPERC", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 5, 2, true},
                        {"DISCOUNTAMOUNT", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 4, true},
                    },
                .script =
                    {
                        .step = "Import Product Prices",
                        .main = priceMain(),  // Main, then StrToNum
                        .functionBanners = true,
                    },
            },
        .lookups =
            {
                {"FindCurrentPrice", 24,  // "Quendra Lookup"
                 {"SELECT p.PRICE ", "FROM PRODUCTPRICE p ",
                  "WHERE p.PRODUCTID = ? AND p.CURRENCYCODE = ? AND p.EFFECTIVEDATE ",
                  "= (SELECT MAX(pp.EFFECTIVEDATE) ", "FROM PRODUCTPRICE pp ",
                  "WHERE pp.PRODUCTID = p.PRODUCTID AND pp.CURRENCYCODE = p.CURRENCYCODE)"}},
                // "Tavelin Lookup": the product of the part number and the row's company,
                // else the one without a company, as the product import finds it. Where
                // both exist, the company's own sorts first: a code sorts after the empty
                // text and Null.
                {"FindProduct", 12,
                 {"SELECT PRODUCTID ", "FROM dbo.PRODUCT ",
                  "WHERE PARTNUMBER = ? AND (COMPANYNR = ? OR COMPANYNR IS NULL OR COMPANYNR = '') ",
                  "ORDER BY COMPANYNR DESC, PRODUCTID"}},
                {"FindHomeCurrency", 26,  // "HYCommon Lookup"
                 {"SELECT CURRENCYCODE ", "FROM dbo.CURRENCY ", "WHERE HOMECURRENCY = 1"}},
            },
    };
}

}  // namespace quarn::jobs::price
