// Task_Sub6 (sales products, tdisa001), Task_Sub7 (purchase products, tdipu001) and
// Task_Sub4 (product details, tcibd001): the three data tasks that write PRODUCT.
#include "jobs/product/product_package.h"
#include "jobs/product/script_parts.h"

namespace quarn::jobs::product {

using namespace shell;

namespace {

// The columns of PRODUCT as every transformation declares them.
namespace product_column {
// PRODUCTID is what FindKey returns and what every update query takes last; no insert query lists
// it, and the scripts set it only for a product that was found.
constexpr ColumnDef PRODUCTID = column::numericKey("PRODUCTID");
// Written only when a product is inserted; no update query lists PARTNUMBER, so the part number
// FindKey matched stays as it is.
constexpr ColumnDef PARTNUMBER = column::varWText("PARTNUMBER", 50);
constexpr ColumnDef PRODUCTDESCRIPTION = column::varWText("PRODUCTDESCRIPTION", 50);
// Gets the trimmed unit code that FindUnit has just found in UNIT, so only a known unit is stored.
constexpr ColumnDef UNITCODE = column::fixedWText("UNITCODE", 5);
// Nullable because a row's company may be Null; every FindKey matches on it, and each of the three
// tasks also writes the row's company back on update.
constexpr ColumnDef COMPANYNR = column::fixedWTextNull("COMPANYNR", 3);
// The sales script writes Null here for a tax code that TAXCODES does not hold.
constexpr ColumnDef TAXCODE = column::varWTextNull("TAXCODE", 9);
// Not nullable: both insert queries write DISABLED as a literal 0, and every path that can end in
// an insert sets CONFIGURABLE, through findOrPrepareProduct or the item type.
constexpr ColumnDef CONFIGURABLE = {"CONFIGURABLE", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false};
// Written only by the product details, from the item type.
constexpr ColumnDef SERVICEITEM = {"SERVICEITEM", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false};
constexpr ColumnDef DISABLED = {"DISABLED", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false};
// Null when the details row has no commodity code or COMMODITY does not hold it.
constexpr ColumnDef COMMODITYCODE = column::varWTextNull("COMMODITYCODE", 50);
// Assigned only when the details row's manufacturer, after LTrim, is not empty.
constexpr ColumnDef MANUFACTURERID = column::fixedWTextNull("MANUFACTURERID", 10);
// Filled from FindSupplierBP in the purchase products, and only when that lookup yields an ID.
constexpr ColumnDef BUSINESSPARTNERID = {
    "BUSINESSPARTNERID", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true};
// A count of days; the purchase script always assigns it, 0 when the source has no supply time.
constexpr ColumnDef DELIVERYLEADTIME = {"DELIVERYLEADTIME", dbColumnFlags::kFixedNullable, 0, dbType::kI4, 0, 0, true};
}  // namespace product_column

// The product of a part number whose company is the given one, or none at all.
LookupDef findProductOfCompanyOrNone() {
    // Traced: with company "100" it matches a product of company 100 and also one whose company is
    // Null or empty; with a Null company, COMPANYNR = ? is never true in SQL, so only the Null or
    // empty products match. The purchase products compare with ISNULL instead, so there company
    // "100" does not match a product without one.
    return {"FindKey", 12,
            {"SELECT PRODUCTID ", "FROM dbo.PRODUCT ", "WHERE PARTNUMBER = ? AND (COMPANYNR = ? OR COMPANYNR IS NULL ",
             "OR COMPANYNR = '')"}};
}

// The lines of Main that test the unit of a product row: required, trimmed, and known
// to UNIT; a row that fails is skipped with its record.
Lines unitChecks() {
    // Expects Main to have declared lUnitCode and lResult and read lUnitCode, and the task to
    // define a FindUnit lookup. The trimmed code is both what FindUnit checks and what the caller
    // later writes to UNITCODE, so the stored unit is the one found.
    return {
        "   ' The unit is required",
        "   if not CheckRequiredFields( Array(lUnitCode, \"Unit Code\") ) then",
        "       Main = DTSTransformStat_SkipRow",
        "       exit function",
        "   end if",
        "   ' and must be stored in UNIT",
        "   lUnitCode = Trim(lUnitCode)",
        "   lResult = DTSLookups(\"FindUnit\").Execute(lUnitCode)",
        "   if IsEmpty(lResult) then",
        "       LogException DTS_STEP, \"ERROR - Unit code (\" & lUnitCode & \") not found\", 1, \"\"",
        "       Main = DTSTransformStat_SkipRow",
        "       exit function",
        "   end if",
    };
}

// The lines of Main that find the product by part number and company, and set the
// preliminary values of a product that is not there yet.
Lines findOrPrepareProduct() {
    // Needs lPartNr and lCompanyNr set and a FindKey lookup; it declares lFound, which
    // updateOrInsert reads, so it must come before that. A found product only gets its PRODUCTID,
    // the key of the update queries; part number, the "-" description and CONFIGURABLE 0 reach
    // only the insert query, and the product details replace description and flag later.
    return join({
        {"   ' Find the product by part number and company", "   Dim lFound, lProductID"},
        findKey("lProductID", "lPartNr, lCompanyNr"),
        {"   if lFound then",
        "       DTSDestination(\"PRODUCTID\") = lProductID",
        "   else",
        "       ' A preliminary product, completed by the product details",
        "       DTSDestination(\"PARTNUMBER\") = lPartNr",
        "       DTSDestination(\"PRODUCTDESCRIPTION\") = \"-\"",
        "       DTSDestination(\"CONFIGURABLE\") = 0",
        "   end if"},
    });
}

}  // namespace

// Builds the sales task: each tdisa001 row must have a unit that UNIT holds, its tax code is
// shortened and checked, then the product of its part number and company is updated or inserted.
// The source fields are listed from Col005 down to Col001, while the script reads them by name.
DataTaskDef salesProductsTask() {
    namespace pc = product_column;
    // insertQueryColumns and updateQueryColumns follow the ? placeholders of their queries one for
    // one. An update changes only unit, company and tax code of the product with that PRODUCTID,
    // so a product inserted here keeps its "-" description until the product details replace it.
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_4",
        .description = "Import Sales products",
        .sourceConnectionId = 31,
        .erpTable = "tdisa001",
        .destinationConnectionId = 18,
        .destinationTable = "PRODUCT",
        .exceptionFile = "ImportSalesProducts.txt",
        .destinationDatabase = Database::Tavelin,
        .insertQuery = {"INSERT ", "INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, ",
                        "CONFIGURABLE, COMPANYNR, TAXCODE, DISABLED) ", "VALUES (?, ?, ?, ?, ?, ?, 0)"},
        .updateQuery = {"UPDATE dbo.PRODUCT SET UNITCODE = ?, COMPANYNR = ?,", "TAXCODE = ? ",
                        "WHERE (PRODUCTID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = {column::erpField("Col005"), column::erpField("Col004"), column::erpField("Col003"),
                           column::erpField("Col002"), column::erpField("Col001")},
                .destination = {pc::COMPANYNR, pc::TAXCODE, pc::CONFIGURABLE, pc::PARTNUMBER, pc::PRODUCTDESCRIPTION,
                                pc::UNITCODE, pc::PRODUCTID},
                .insertQueryColumns = {"PARTNUMBER", "PRODUCTDESCRIPTION", "UNITCODE", "CONFIGURABLE", "COMPANYNR",
                                       "TAXCODE"},
                .updateQueryColumns = {"UNITCODE", "COMPANYNR", "TAXCODE", "PRODUCTID"},
                .script =
                    {
                        .step = "Import Sales products",
                        .main = join({
                            {
                                "Function Main()",
                                "   Dim lPartNr, lUnitCode, lTaxCode, lCompanyNr, lResult",
                                "   ' The part number without leading blanks; unit, tax code and company as read",
                                "   lPartNr = LTrim(DTSSource(\"Col001\"))",
                                "   lUnitCode = DTSSource(\"Col002\")",
                                "   lTaxCode = DTSSource(\"Col004\")",
                                "   lCompanyNr = DTSSource(\"Col005\")",
                            },
                            unitChecks(),
                            {
                                "   ' The tax code is the last two characters of the ERP's; one that",
                                "   ' TAXCODES does not hold is left out",
                                "   if not IsNull(lTaxCode) then",
                                "       lTaxCode = Right(Trim(lTaxCode),2)",
                                "       lResult = DTSLookups(\"FindTaxcode\").Execute(lTaxCode)",
                                "       if IsEmpty(lResult) then",
                                "           LogException DTS_STEP, \"Warning: Tax code (\" & lTaxCode & \") not found - tax code set to NULL\", 0, \"\"",
                                "           lTaxCode = Null",
                                "       end if",
                                "   end if",
                            },
                            findOrPrepareProduct(),
                            {
                                "   DTSDestination(\"UNITCODE\") = lUnitCode",
                                "   DTSDestination(\"COMPANYNR\") = lCompanyNr",
                                "   DTSDestination(\"TAXCODE\") = lTaxCode",
                            },
                            updateOrInsert(),
                        }),
                        .functionBanners = true,
                    },
            },
        .lookups =
            {
                findProductOfCompanyOrNone(),
                {"FindUnit", 12, {"SELECT UNITCODE ", "FROM dbo.UNIT ", "WHERE UNITCODE = ?"}},
                {"FindTaxcode", 12, {"SELECT     TAXCODE", "FROM         dbo.TAXCODES", "WHERE     (TAXCODE ", "= ?)"}},
            },
    };
}

// Builds the purchase task: like the sales products, but each tdipu001 row also brings a supplier
// code, turned into a business partner ID through FindSupplierBP, and a supply time with its unit,
// turned into a day count. BUSINESSPARTNERID is assigned only when the supplier code is present
// and the lookup yields an ID.
DataTaskDef purchaseProductsTask() {
    namespace pc = product_column;
    // A copy, so the shared constant keeps its size of 50 for the other two tasks.
    ColumnDef description = pc::PRODUCTDESCRIPTION;
    description.size = 255;  // this transformation declares the description longer
    // Lead time traced: unit 5 with 50 hours gives 50 Mod 24 = 2 and Int(50 / 24) = 2, raised by
    // the remainder to 3 days; unit 15 with 2 gives 60; unit 20 with 1 gives 365; unit 10, or any
    // other unit, keeps the number as days; an empty or Null time gives 0 and its unit is not
    // read. Both column lists follow their placeholders, DISABLED being a literal 0 and
    // DELIVERYLEADTIME the last insert value.
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_5",
        .description = "Import Purchase products",
        .sourceConnectionId = 36,
        .erpTable = "tdipu001",
        .destinationConnectionId = 38,
        .destinationTable = "PRODUCT",
        .exceptionFile = "ImportPurchaseProducts.txt",
        .destinationDatabase = Database::Tavelin,
        .insertQuery = {"INSERT ", "INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, ",
                        "BUSINESSPARTNERID, CONFIGURABLE, COMPANYNR, DISABLED,DELIVERYLEADTIME) ",
                        "VALUES (?, ?, ?, ?, ?, ?, 0,?)"},
        .updateQuery = {"UPDATE dbo.PRODUCT SET UNITCODE = ?, BUSINESSPARTNERID = ?, ",
                        "COMPANYNR = ?, DELIVERYLEADTIME = ?", "WHERE (PRODUCTID = ?)"},
        .transformation =
            {
                .progId = "DTSPump.DataPumpTransformScript",
                .source = {column::erpField("Col001"), column::erpField("Col002"), column::erpField("Col003"),
                           column::erpField("Col004"), column::erpField("Col007"), column::erpField("Col006"),
                           column::erpField("Col005")},
                .destination = {pc::PRODUCTID, pc::BUSINESSPARTNERID, description, pc::PARTNUMBER, pc::DISABLED,
                                pc::CONFIGURABLE, pc::COMPANYNR, pc::DELIVERYLEADTIME, pc::UNITCODE},
                .insertQueryColumns = {"PARTNUMBER", "PRODUCTDESCRIPTION", "UNITCODE", "BUSINESSPARTNERID",
                                       "CONFIGURABLE", "COMPANYNR", "DELIVERYLEADTIME"},
                .updateQueryColumns = {"UNITCODE", "BUSINESSPARTNERID", "COMPANYNR", "DELIVERYLEADTIME", "PRODUCTID"},
                .script =
                    {
                        .step = "Import Purchase products",
                        .main = join({
                            {
                                "Function Main()",
                                "   Dim lPartNr, lSupplierCode, lCompanyNr, lUnitCode, lResult",
                                "   ' Part number and supplier code without leading blanks; company and unit as read",
                                "   lPartNr = LTrim(DTSSource(\"Col001\"))",
                                "   lSupplierCode = LTrim(DTSSource(\"Col002\"))",
                                "   lCompanyNr = DTSSource(\"Col004\")",
                                "   lUnitCode = DTSSource(\"Col005\")",
                            },
                            unitChecks(),
                            {
                                "   ' The supplier: the business partner that carries the supplier code",
                                "   Dim lBpID",
                                "   if not IsEmpty(lSupplierCode) and not IsNull(lSupplierCode) then",
                                "       lBpID = DTSLookups(\"FindSupplierBP\").Execute(lSupplierCode)",
                                "   end if",
                            },
                            findOrPrepareProduct(),
                            {
                                "   if not IsEmpty(lBpID) then",
                                "       DTSDestination(\"BUSINESSPARTNERID\") = lBpID",
                                "   end if",
                                "   DTSDestination(\"UNITCODE\") = lUnitCode",
                                "   DTSDestination(\"COMPANYNR\") = lCompanyNr",
                                "   ' The delivery lead time in days",
                                "   Dim lSupplyTime, lSupplyTimeUnit, lremainder",
                                "   lSupplyTime = Trim(DTSSource(\"Col006\"))",
                                "   if IsNull(lSupplyTime) or lSupplyTime = \"\" then",
                                "       lSupplyTime = 0",
                                "   else",
                                "       lSupplyTime = CInt(lSupplyTime)",
                                "       lSupplyTimeUnit = CInt(Trim(DTSSource(\"Col007\")))",
                                "       ' The ERP's time units: 5 hours, 10 days, 15 months, 20 years.",
                                "       ' The product always counts days: hours rounded up, a month 30, a year 365",
                                "       if lSupplyTimeUnit = 5 then",
                                "           lremainder = lSupplyTime Mod 24",
                                "           lSupplyTime = Int(CDbl(lSupplyTime) / 24)",
                                "           if lremainder > 0 then",
                                "               lSupplyTime = lSupplyTime + 1",
                                "           end if",
                                "       end if",
                                "       if lSupplyTimeUnit = 15 then",
                                "           lSupplyTime = lSupplyTime * 30",
                                "       end if",
                                "       if lSupplyTimeUnit = 20 then",
                                "           lSupplyTime = lSupplyTime * 365",
                                "       end if",
                                "   end if",
                                "   DTSDestination(\"DELIVERYLEADTIME\") = lSupplyTime",
                            },
                            updateOrInsert(),
                        }),
                        .functionBanners = true,
                    },
            },
        .lookups =
            {
                // A row with a company finds the product of that company; a row without one
                // finds the product without one (Null or empty), which the sales import may
                // have created from the same item, instead of inserting it again every run.
                {"FindKey", 12,
                 {"SELECT PRODUCTID ", "FROM dbo.PRODUCT ", "WHERE PARTNUMBER = ? AND ISNULL(COMPANYNR, '') = ISNULL(?, '')"}},
                {"FindSupplierBP", 26,
                 {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", "WHERE (KVQSUPPLIERCODE = ?)"}},
                {"FindUnit", 12, {"SELECT     UNITCODE", "FROM         dbo.UNIT", "WHERE     (UNITCODE ", "= ?)"}},
            },
    };
}

// Builds the details task, which only updates: each tcibd001 row must find a product that the
// sales or purchase products created, or it is recorded and skipped. A Null description becomes
// the part number, and the commodity code is trimmed and checked against COMMODITY. Item type "3"
// sets CONFIGURABLE 1 and SERVICEITEM 0; "1" sets 0 and 1; any other value, Null included, sets
// both to 0, the comparison being on text.
DataTaskDef productDetailsTask() {
    namespace pc = product_column;
    // The update query takes PRODUCTID last, as updateQueryColumns lists it; every row Main does
    // not skip ends with the update query result.
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_2",
        .description = "Import Product details",
        .sourceConnectionId = 29,
        .erpTable = "tcibd001",
        .destinationConnectionId = 33,
        .destinationTable = "PRODUCT",
        .exceptionFile = "ImportProductDetails.txt",
        .destinationDatabase = Database::Tavelin,
        // It only completes products: no insert query.
        .updateQuery = {"UPDATE dbo.PRODUCT SET MANUFACTURERID = ?, PRODUCTDESCRIPTION ",
                        "= ?, CONFIGURABLE = ?, COMPANYNR = ?, COMMODITYCODE = ?, SERVICEITEM = ? ",
                        "WHERE (PRODUCTID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = {column::erpField("Col006"), column::erpField("Col005"), column::erpField("Col004"),
                           column::erpField("Col003"), column::erpField("Col002"), column::erpField("Col001")},
                .destination = {pc::PRODUCTID, pc::COMMODITYCODE, pc::MANUFACTURERID, pc::PRODUCTDESCRIPTION,
                                pc::CONFIGURABLE, pc::COMPANYNR, pc::SERVICEITEM},
                .updateQueryColumns = {"MANUFACTURERID", "PRODUCTDESCRIPTION", "CONFIGURABLE", "COMPANYNR",
                                       "COMMODITYCODE", "SERVICEITEM", "PRODUCTID"},
                .script =
                    {
                        .step = "Import Products",
                        .main =
                            {
                                "Function Main()",
                                "   Dim lPartNr, lDescription, lManufacturer, lItemType, lCompanyNr, lProductID",
                                "   Dim lCommodityCode, lResult",
                                "   lPartNr = LTrim(DTSSource(\"Col001\"))",
                                "   lDescription = DTSSource(\"Col002\")",
                                "   ' Without a description the part number describes the product",
                                "   if IsNull(lDescription) then",
                                "       lDescription = lPartNr",
                                "       LogException DTS_STEP, \"Description is empty\", 0, \"Partnr used for description\"",
                                "   end if",
                                "   lManufacturer = LTrim(DTSSource(\"Col003\"))",
                                "   lItemType = DTSSource(\"Col004\")",
                                "   lCompanyNr = DTSSource(\"Col006\")",
                                "   ' Only a product that the sales or purchase products created is completed",
                                "   lProductID = DTSLookups(\"FindKey\").Execute(lPartNr, lCompanyNr)",
                                "   if IsEmpty(lProductID) then",
                                "       LogException DTS_STEP, \"ERROR - Product not found from previous DTS step - skipping this product because it doesn't exist\", 1, \"\"",
                                "       Main = DTSTransformStat_SkipRow",
                                "       exit function",
                                "   end if",
                                "   ' A commodity code that COMMODITY does not hold is left out",
                                "   lCommodityCode = DTSSource(\"Col005\")",
                                "   if not IsNull(lCommodityCode) and not IsEmpty(lCommodityCode) then",
                                "       lCommodityCode = Trim(lCommodityCode)",
                                "       lResult = DTSLookups(\"FindCommodity\").Execute(lCommodityCode)",
                                "       if IsEmpty(lResult) then",
                                "           LogException DTS_STEP, \"Commodity code \" & lCommodityCode & \" does not exist\", 0, \"CommodityCode set to null\"",
                                "           lCommodityCode = Null",
                                "       end if",
                                "   else",
                                "       lCommodityCode = Null",
                                "   end if",
                                "   DTSDestination(\"PRODUCTID\") = lProductID",
                                "   DTSDestination(\"COMPANYNR\") = lCompanyNr",
                                "   if lManufacturer <> \"\" then",
                                "       DTSDestination(\"MANUFACTURERID\") = lManufacturer",
                                "   end if",
                                "   DTSDestination(\"PRODUCTDESCRIPTION\") = lDescription",
                                "   DTSDestination(\"COMMODITYCODE\") = lCommodityCode",
                                "   ' Item type 3 is configurable; 1, 2, 4 and 5 are service items",
                                "   if lItemType = \"3\" then",
                                "       DTSDestination(\"CONFIGURABLE\") = 1",
                                "   else",
                                "       DTSDestination(\"CONFIGURABLE\") = 0",
                                "   end if",
                                "   if lItemType = \"1\" or lItemType = \"2\" or lItemType = \"4\" or lItemType = \"5\" then",
                                "       DTSDestination(\"SERVICEITEM\") = 1",
                                "   else",
                                "       DTSDestination(\"SERVICEITEM\") = 0",
                                "   end if",
                                "   Main = DTSTransformstat_UpdateQuery",
                                "End Function",
                            },
                        .functionBanners = true,
                    },
            },
        .lookups =
            {
                findProductOfCompanyOrNone(),
                {"FindCommodity", 12, {"SELECT COMMODITYCODE ", "FROM dbo.COMMODITY ", "WHERE COMMODITYCODE = ?"}},
            },
    };
}

}  // namespace quarn::jobs::product
