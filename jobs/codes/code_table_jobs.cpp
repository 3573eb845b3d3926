// The three code-table jobs: work centres (tcmcs065), warehouses (tcmcs003) and
// employees (tccom001). A row whose key the table holds is updated, any other row is
// inserted; the key is taken exactly as the file gives it, blanks included.
#include <string>

#include "jobs/codes/code_tables.h"

namespace quarn::jobs::codes {

using namespace shell;

namespace {

// The code columns and KVQID of WORKCENTER and WAREHOUSE.
constexpr ColumnDef codeColumn(std::string_view name) { return column::varWText(name, 6); }
constexpr ColumnDef kKvqId{"KVQID", dbColumnFlags::kFixedNullable, 0, dbType::kNumeric, 18, 0, true};

const std::string kKvqIdComment = "   ''DTSDestination(\"KVQID\") = DTSSource(\"Col003\")";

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

Lines employeeMain() {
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
                     "   DTSDestination(\"EMPLOYEEID\") = lEmployeeID",
                     "   DTSDestination(\"EMPLOYEENAME\") = lEmployeeName",
                     "   DTSDestination(\"DEPARTMENT\") = DTSSource(\"Col003\")",
                     "   DTSDestination(\"HOURSBYDAY\") = DTSSource(\"Col004\")",
                     "   DTSDestination(\"DAYSBYWEEK\") = DTSSource(\"Col005\")",
                 });
    append(main, chooseQueryLines());
    return main;
}

}  // namespace

const CodeTableJob& workCenterJob() {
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
        .insertQuery = {"INSERT ", "INTO WORKCENTER (WORKCENTERCODE, WORKCENTERDESCRIPTION, ", "COSTCENTER) ",
                        "VALUES (?, ?, ?)"},
        .updateQuery = {"UPDATE WORKCENTER SET WORKCENTERDESCRIPTION = ?, ", "COSTCENTER = ? ",
                        "WHERE WORKCENTERCODE = ?"},
        .findKeyQuery = {"SELECT WORKCENTERDESCRIPTION ", "FROM WORKCENTER ", "WHERE WORKCENTERCODE = ?"},
        .sourceFields = 3,  // code, description, and a third field that only the exception log shows
        .destination = {codeColumn("WORKCENTERCODE"), kKvqId, column::varWTextNull("WORKCENTERDESCRIPTION", 30),
                        {"COSTCENTER", dbColumnFlags::kFixed, 0, dbType::kBool, 0, 0, false}},
        .insertQueryColumns = {"WORKCENTERCODE", "WORKCENTERDESCRIPTION", "COSTCENTER"},
        .updateQueryColumns = {"WORKCENTERDESCRIPTION", "COSTCENTER", "WORKCENTERCODE"},
        // Every work centre written, also on an update, is no cost centre.
        .main = codeAndDescriptionMain("Workcenter", "work center",
                                       {
                                           "   DTSDestination(\"WORKCENTERCODE\") = lWorkcenterCode",
                                           "   DTSDestination(\"WORKCENTERDESCRIPTION\") = lWorkcenterDescription",
                                           "   DTSDestination(\"COSTCENTER\") = 0",
                                           kKvqIdComment,
                                       }),
    };
    return job;
}

const CodeTableJob& warehouseJob() {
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
        .insertQuery = {"INSERT ", "INTO WAREHOUSE (WAREHOUSECODE, WAREHOUSEDESCRIPTION) ", "VALUES (?, ?)"},
        .updateQuery = {"UPDATE WAREHOUSE SET WAREHOUSEDESCRIPTION = ? ", "WHERE WAREHOUSECODE = ?"},
        .findKeyQuery = {"SELECT WAREHOUSEDESCRIPTION ", "FROM WAREHOUSE ", "WHERE WAREHOUSECODE = ?"},
        .sourceFields = 3,
        .destination = {codeColumn("WAREHOUSECODE"), kKvqId, column::varWTextNull("WAREHOUSEDESCRIPTION", 30)},
        .insertQueryColumns = {"WAREHOUSECODE", "WAREHOUSEDESCRIPTION"},
        .updateQueryColumns = {"WAREHOUSEDESCRIPTION", "WAREHOUSECODE"},
        .main = codeAndDescriptionMain("Warehouse", "warehouse",
                                       {
                                           "   DTSDestination(\"WAREHOUSECODE\") = lWarehouseCode",
                                           kKvqIdComment,
                                           "   DTSDestination(\"WAREHOUSEDESCRIPTION\") = lWarehouseDescription",
                                       }),
    };
    return job;
}

const CodeTableJob& employeeJob() {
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
        // The insert names the table and columns in mixed case; identifiers compare
        // without regard to case.
        .insertQuery = {"INSERT ", "INTO Employee (EmployeeID, EmployeeName, Department, HoursbyDay, ", "DaysbyWeek) ",
                        "VALUES (?,?,?,?,?)"},
        .updateQuery = {"UPDATE EMPLOYEE SET EMPLOYEENAME = ?, DEPARTMENT = ?, HOURSBYDAY ", "= ?, DAYSBYWEEK = ? ",
                        "WHERE EMPLOYEEID = ?"},
        .findKeyQuery = {"SELECT EMPLOYEENAME ", "FROM EMPLOYEE ", "WHERE EMPLOYEEID = ?"},
        .sourceFields = 5,  // id, name, department, hours per day, days per week
        .destination = {column::varWText("EMPLOYEEID", 6), column::varWTextNull("EMPLOYEENAME", 32),
                        column::varWTextNull("DEPARTMENT", 32),
                        {"HOURSBYDAY", dbColumnFlags::kFixedNullable, 0, dbType::kR8, 0, 0, true},
                        {"DAYSBYWEEK", dbColumnFlags::kFixedNullable, 0, dbType::kR8, 0, 0, true}},
        .insertQueryColumns = {"EMPLOYEEID", "EMPLOYEENAME", "DEPARTMENT", "HOURSBYDAY", "DAYSBYWEEK"},
        .updateQueryColumns = {"EMPLOYEENAME", "DEPARTMENT", "HOURSBYDAY", "DAYSBYWEEK", "EMPLOYEEID"},
        // Takes every row as it comes: no required field, no conversion, nothing logged.
        .main = employeeMain(),
    };
    return job;
}

}  // namespace quarn::jobs::codes
