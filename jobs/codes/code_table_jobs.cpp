// The three code-table jobs: work centres (tcmcs065), warehouses (tcmcs003) and
// employees (tccom001). A row whose key the table holds is updated, any other row is
// inserted; the key is taken exactly as the file gives it, blanks included.
#include <string>
#include <string_view>
#include <vector>

#include "jobs/codes/code_tables.h"

namespace quarn::jobs::codes {

using namespace shell;

namespace {

// The code columns and KVQID of WORKCENTER and WAREHOUSE. KVQID would be read from the third
// field; its assignment stands commented out in the script, and no query writes it.
constexpr ColumnDef codeColumn(std::string_view name) { return column::varWText(name, 6); }
constexpr ImportColumn kKvqId{.column = {"KVQID", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true},
                              .field = 3,
                              .assigned = false};

// The lookup FindKey, then the choice between the update and the insert query: a stored
// row counts as found whatever its column holds, Null included.
Lines findKeyLines(const std::string& comment, const std::string& key) {
    return {
        "   ' Search for the " + comment,
        "   Dim lResult, lFound",
        "   lResult = DTSLookups(\"FindKey\").Execute(" + key + ")",
        "   if IsEmpty(lResult) then",
        "      lFound = false",
        "   else",
        "      lFound = true",
        "   end if",
    };
}

Lines chooseQueryLines() {
    return {
        "   if lFound then",
        "      Main = DTSTransformstat_UpdateQuery",
        "   else",
        "      Main = DTSTransformstat_InsertQuery",
        "   end if",
        "End Function",
    };
}

void append(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

// Main of the work-centre and warehouse scripts: code and description are required,
// then the row goes to the update query when its code is stored, else to the insert.
// `stem` names the locals and the labels ("Workcenter": lWorkcenterCode, "Workcenter Code").
Lines codeAndDescriptionMain(const std::string& stem, const std::string& searched, const Lines& destinationLines) {
    const std::string code = "l" + stem + "Code";
    const std::string description = "l" + stem + "Description";
    Lines main = {
        "Function Main()",
        "   Dim " + code + ", " + description,
        "   " + code + " = DTSSource(\"Col001\")",
        "   " + description + " = DTSSource(\"Col002\")",
        "   if not CheckRequiredFields( Array( " + code + ", \"" + stem + " Code\", " + description + ", \"" + stem +
            " Description\" ) ) then",
        "      Main = DTSTransformStat_SkipRow",
        "      exit function",
        "   end if",
    };
    append(main, findKeyLines(searched, code));
    append(main, destinationLines);
    append(main, chooseQueryLines());
    return main;
}

Lines employeeMain(const Lines& destinationLines) {
    Lines main = {
        "Function Main()",
        "   Dim lEmployeeID, lEmployeeName",
        "   lEmployeeID = DTSSource(\"Col001\")",
    };
    append(main, findKeyLines("employee", "lEmployeeID"));
    append(main, {
                     "   lEmployeeName = DTSSource(\"Col002\")",
                     "   if IsNull(lEmployeeName) or IsEmpty(lEmployeeName) then",
                     "      lEmployeeName = lEmployeeID",
                     "   end if",
                 });
    append(main, destinationLines);
    append(main, chooseQueryLines());
    return main;
}

}  // namespace

const CodeTableJob& workCenterJob() {
    static const std::vector<ImportColumn> columns = {
        {.column = codeColumn("WORKCENTERCODE"), .field = 1, .key = true, .value = "lWorkcenterCode"},
        kKvqId,
        {.column = column::varWTextNull("WORKCENTERDESCRIPTION", 30), .field = 2, .value = "lWorkcenterDescription"},
        // Every work centre written, also on an update, is no cost centre.
        {.column = {"COSTCENTER", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false}, .value = "0"},
    };
    // The script assigns KVQID (commented out) last.
    static constexpr std::string_view kAssigned[] = {"WORKCENTERCODE", "WORKCENTERDESCRIPTION", "COSTCENTER", "KVQID"};
    static const CodeTableJob job = {
        .jobLiteral = "Quarn_2.6_2_ImportWorkCenterData",
        .erpTable = "tcmcs065",
        .connectionName = "Workcenter",
        .connectionId = 4,
        .stepName = "Import_Workcenter_codes",
        .description = "Import Workcenter codes",
        .logObjInitial = "<not displayable",  // stored without its closing bracket
        .table = "WORKCENTER",
        .exceptionFile = "ImportWorkcenterCodes.txt",
        .columns = columns,
        .main =
            codeAndDescriptionMain("Workcenter", "work center", importColumns::destinationLines(columns, kAssigned)),
    };
    return job;
}

const CodeTableJob& warehouseJob() {
    static const std::vector<ImportColumn> columns = {
        {.column = codeColumn("WAREHOUSECODE"), .field = 1, .key = true, .value = "lWarehouseCode"},
        kKvqId,
        {.column = column::varWTextNull("WAREHOUSEDESCRIPTION", 30), .field = 2, .value = "lWarehouseDescription"},
    };
    static const CodeTableJob job = {
        .jobLiteral = "Quarn_2.6_2_ImportWarehouseData",
        .erpTable = "tcmcs003",
        .connectionName = "Warehouse",
        .connectionId = 3,
        .stepName = "Import_Warehouse_codes",
        .description = "Import Warehouse codes",
        .logObjInitial = "<not displayable>",
        .table = "WAREHOUSE",
        .exceptionFile = "ImportWarehouseCodes.txt",
        .columns = columns,
        .main = codeAndDescriptionMain("Warehouse", "warehouse", importColumns::destinationLines(columns)),
    };
    return job;
}

const CodeTableJob& employeeJob() {
    static const std::vector<ImportColumn> columns = {
        {.column = column::varWText("EMPLOYEEID", 6), .field = 1, .key = true, .value = "lEmployeeID"},
        {.column = column::varWTextNull("EMPLOYEENAME", 32), .field = 2, .value = "lEmployeeName"},
        {.column = column::varWTextNull("DEPARTMENT", 32), .field = 3},
        {.column = {"HOURSBYDAY", dbColumnFlags::kFixedNullable, 0, dbType::kR8, 0, 0, true}, .field = 4},
        {.column = {"DAYSBYWEEK", dbColumnFlags::kFixedNullable, 0, dbType::kR8, 0, 0, true}, .field = 5},
    };
    static const CodeTableJob job = {
        .jobLiteral = "Quarn_2.6_2_ImportEmployeeData",
        .erpTable = "tccom001",
        .connectionName = "Employee",
        .connectionId = 1,
        .stepName = "Import_Employees",
        .description = "Import Employees",
        .logObjInitial = "<not displayable",  // stored without its closing bracket
        .table = "EMPLOYEE",
        .exceptionFile = "ImportEmployees.txt",
        .columns = columns,
        // The queries' texts are kept as stored: the insert names the table and columns in
        // mixed case (identifiers compare without regard to case) and writes its placeholders
        // without blanks, and the update runs on to its next line inside an assignment.
        .insertQuery = {"INSERT ", "INTO Employee (EmployeeID, EmployeeName, Department, HoursbyDay, ", "DaysbyWeek) ",
                        "VALUES (?,?,?,?,?)"},
        .updateQuery = {"UPDATE EMPLOYEE SET EMPLOYEENAME = ?, DEPARTMENT = ?, HOURSBYDAY ", "= ?, DAYSBYWEEK = ? ",
                        "WHERE EMPLOYEEID = ?"},
        // Takes every row as it comes: no required field, no conversion, nothing logged.
        .main = employeeMain(importColumns::destinationLines(columns)),
    };
    return job;
}

}  // namespace quarn::jobs::codes
