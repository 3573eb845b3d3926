// Task_Sub5 (units, from tcmcs001) and Task_Sub3 (manufacturers, from tcibd001): the
// two code tables of the Tavelin database that the products refer to.
#include "jobs/product/product_package.h"
#include "jobs/product/script_parts.h"
#include "shell/import_columns.h"

namespace quarn::jobs::product {

using namespace shell;

namespace {

// Character columns of the code tables (DBTYPE_STR), neither admitting Null.
constexpr ColumnDef fixedText(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kFixed, size, dbType::kStr, 0, 0, false};
}
constexpr ColumnDef varText(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kVariable, size, dbType::kStr, 0, 0, false};
}

// The queries' texts of both tasks are kept as stored: their placeholders without blanks,
// the one table named with its schema, the other's key in parentheses.
const ImportColumn kUnitColumns[] = {
    {.column = fixedText("UNITCODE", 5), .field = 1, .key = true},
    {.column = varText("UNITDESCRIPTION", 30), .field = 2},
};
// The manufacturer's code is the item file's third field (the task declares that one field
// alone); its name is looked up among the staged business partners.
const ImportColumn kManufacturerColumns[] = {
    {.column = fixedText("MANUFACTURERID", 10), .field = 3, .key = true},
    {.column = varText("MANUFACTURERNAME", 30)},
};

}  // namespace

DataTaskDef unitsTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_3",
        .description = "Import Units",
        .sourceConnectionId = 9,
        .erpTable = "tcmcs001",
        .destinationConnectionId = 13,
        .destinationTable = "UNIT",
        .exceptionFile = "ImportUnits.txt",
        .destinationDatabase = Database::Tavelin,
        .insertQuery = {"INSERT ", "INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) ", "VALUES (?,?)"},
        .updateQuery = {"UPDATE dbo.UNIT SET UNITDESCRIPTION = ? ", "WHERE UNITCODE = ?"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(importColumns::sourceFields(kUnitColumns)),
                .destination = importColumns::destination(kUnitColumns),
                .insertQueryColumns = importColumns::insertColumns(kUnitColumns),
                .updateQueryColumns = importColumns::updateColumns(kUnitColumns),
                .script =
                    {
                        .step = "Import Units",
                        .main = join({
                            {
                                "Function Main()",
                                "   Dim lUnitCode, lUnitDesc, lFound, lResult",
                                "   ' The unit code and its description, as read",
                                "   lUnitCode = DTSSource(\"Col001\")",
                                "   lUnitDesc = DTSSource(\"Col002\")",
                                "   ' Both are required",
                                "   if not CheckRequiredFields( Array(lUnitCode, \"Code\", lUnitDesc, \"Description\") ) then",
                                "       Main = DTSTransformStat_SkipRow",
                                "       exit function",
                                "   end if",
                                "   ' Is the unit stored already?",
                            },
                            findKey("lResult", "lUnitCode"),
                            {
                                "   DTSDestination(\"UNITCODE\") = lUnitCode",
                                "   DTSDestination(\"UNITDESCRIPTION\") = lUnitDesc",
                                "   ' A known unit gets its description rewritten, a new one is added",
                            },
                            updateOrInsert(),
                        }),
                        .functionBanners = true,
                    },
            },
        .lookups = {{"FindKey", 12, {"SELECT UNITCODE ", "FROM dbo.UNIT ", "WHERE UNITCODE = ?"}}},
    };
}

DataTaskDef manufacturersTask() {
    return {
        .name = "DTSTask_DTSDataDrivenQueryTask_1",
        .description = "Import Manufacturers",
        .sourceConnectionId = 27,
        .erpTable = "tcibd001",
        .destinationConnectionId = 14,
        .destinationTable = "MANUFACTURER",
        .exceptionFile = "ImportManufacturers.txt",
        .destinationDatabase = Database::Tavelin,
        .insertQuery = {"INSERT ", "INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) ", "VALUES (?,?)"},
        .updateQuery = {"UPDATE MANUFACTURER SET MANUFACTURERNAME = ? ", "WHERE (MANUFACTURERID = ?)"},
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = {column::erpField("Col003")},
                .destination = importColumns::destination(kManufacturerColumns),
                .insertQueryColumns = importColumns::insertColumns(kManufacturerColumns),
                .updateQueryColumns = importColumns::updateColumns(kManufacturerColumns),
                .script =
                    {
                        .step = "Import Manufacturers",
                        .main = join({
                            {
                                "Function Main()",
                                "   ' The manufacturer code of the item, without leading blanks",
                                "   Dim lManuCode",
                                "   lManuCode = LTrim(DTSSource(\"Col003\"))",
                                "   ' An item without manufacturer names none",
                                "   if IsNull(lManuCode) or IsEmpty(lManuCode) or lManuCode = \"\" then",
                                "       Main = DTSTransformStat_SkipRow",
                                "       exit function",
                                "   end if",
                                "   ' Is the manufacturer stored already?",
                                "   Dim lFound, lResult",
                            },
                            findKey("lResult", "lManuCode"),
                            {
                                "   ' The name of the staged business partner with that code, else the code",
                                "   Dim lManuName",
                                "   lManuName = DTSLookups(\"FindManuBP\").Execute(lManuCode)",
                                "   if IsEmpty(lManuName) then",
                                "       lManuName = lManuCode",
                                "       LogException DTS_STEP, \"Corresponding supplier not found\", 0, \"Manufacturer name set equal to ID\"",
                                "   end if",
                                "   DTSDestination(\"MANUFACTURERID\") = lManuCode",
                                "   DTSDestination(\"MANUFACTURERNAME\") = lManuName",
                                "   ' A known manufacturer gets its name rewritten, a new one is added",
                            },
                            updateOrInsert(),
                        }),
                        .functionBanners = true,
                    },
            },
        .lookups =
            {
                {"FindKey", 12, {"SELECT MANUFACTURERID ", "FROM MANUFACTURER ", "WHERE MANUFACTURERID=?"}},
                {"FindManuBP", 26,
                 {"SELECT     NAME", "FROM         tempBUSINESSPARTNER", "WHERE    ", " BUSINESSPARTNERCODE = ?"}},
            },
    };
}

}  // namespace quarn::jobs::product
