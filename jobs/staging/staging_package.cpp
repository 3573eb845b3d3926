// The staging package: five connections, six steps in one chain that re-creates both
// tables before either is loaded, and the task builders in their fixed order.
#include "jobs/staging/staging_package.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::staging {

using namespace shell;
using CT = ConnectionTemplate;

namespace {
// The connection that both create-table tasks run their SQL on.
constexpr std::int32_t kTempTables = 50;
}  // namespace

// Returns four GO-separated batches. The first drops tempBUSINESSPARTNER if it exists as a user
// table, so each run starts empty and the previous run's rows are lost. The next creates the table
// with an IDENTITY(1,1) key, which is why the load writes 0 into BUSINESSPARTNERID. The last two
// add the clustered primary key and an index on BUSINESSPARTNERCODE, the column by which the
// staged-partner lookups search. The column widths must agree with the ColumnDefs of
// businessPartnerLoad.
Lines tempBusinessPartnerTable() {
    return {
        "if exists (select * from sysobjects where id = object_id(N'[dbo].[tempBUSINESSPARTNER]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1)",
        "drop table [dbo].[tempBUSINESSPARTNER]",
        "GO",
        "CREATE TABLE [dbo].[tempBUSINESSPARTNER] (",
        "   [BUSINESSPARTNERID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,",
        "   [NAME] [nvarchar] (32) NOT NULL ,",
        "   [BUSINESSPARTNERCODE] [nvarchar] (20) NULL ,",
        "   [CURRENCYCODE][nchar](3)NULL",
        ")",
        "GO",
        "ALTER TABLE [dbo].[tempBUSINESSPARTNER] WITH NOCHECK ADD ",
        "   CONSTRAINT [PK_tempBUSINESSPARTNER] PRIMARY KEY  CLUSTERED ",
        "   (",
        "       [BUSINESSPARTNERID]",
        "   )  ON [PRIMARY] ",
        "GO",
        "CREATE  INDEX [IDX_tempBUSINESSPARTNERCODE] ON [dbo].[tempBUSINESSPARTNER]([BUSINESSPARTNERCODE]) ON "
        "[PRIMARY]",
        "GO",
    };
}

// Returns the same four-batch shape for tempADDRESS. ZIPCODE, COUNTRYCODE and ADDRESSCODE are NOT
// NULL here, which is why the address load substitutes "" and "USA" for nulls. A row with a null
// address code is refused by the table. The index on ADDRESSCODE serves the later imports that
// find a staged address by its code.
Lines tempAddressTable() {
    return {
        "if exists (select * from sysobjects where id = object_id(N'[dbo].[tempADDRESS]') and "
        "OBJECTPROPERTY(id, N'IsUserTable') = 1)",
        "drop table [dbo].[tempADDRESS]",
        "GO",
        "CREATE TABLE [dbo].[tempADDRESS] (",
        "   [ADDRESSID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,",
        "   [COUNTRYCODE] [nchar] (3) NOT NULL ,",
        "   [NAME1] [nvarchar] (40) NULL ,",
        "   [NAME2] [nvarchar] (40) NULL ,",
        "   [STREET1] [nvarchar] (40) NULL ,",
        "   [STREET2] [nvarchar] (40) NULL ,",
        "   [CITY1] [nvarchar] (40) NULL ,",
        "   [CITY2] [nvarchar] (40) NULL ,",
        "   [STATEPROVINCE] [nvarchar] (40) NULL ,",
        "   [ZIPCODE] [nvarchar] (11) NOT NULL ,",
        "   [PHONE] [nchar] (20) NULL ,",
        "   [FAX] [nchar] (20) NULL ,",
        "   [ADDRESSCODE] [nvarchar] (9) NOT NULL ",
        ")",
        "GO",
        "ALTER TABLE [dbo].[tempADDRESS] WITH NOCHECK ADD ",
        "   CONSTRAINT [PK_tempADDRESS] PRIMARY KEY  CLUSTERED ",
        "   (",
        "       [ADDRESSID]",
        "   )  ON [PRIMARY] ",
        "GO",
        "CREATE INDEX [IDX_tempADDRESSCODE] ON [dbo].[tempADDRESS]([ADDRESSCODE]) ON [PRIMARY]",
        "GO",
    };
}

// The steps are listed in a different order from the one in which they run; the constraints decide
// the order. They form one chain: CreateLogFile, then create tempBUSINESSPARTNER, then create
// tempADDRESS, then import partners, then import addresses, then CloseLogFile. Both create-table
// tasks run on connection 50, while the loads write through 45 and 55. The task list must stay in
// the Task_Sub1 to Task_Sub6 order that the comments give.
const PackageDefinition& stagingPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportBPData",
        .globalVariables = importGlobalVariables(),
        .connections =
            {
                // ID, name, template, ERP table
                {kTempTables, "HYCommon (Temp Tables)", CT::FullSql},
                {45, "HYCommon (tempBUSINESSPARTNER)", CT::FullSql},
                {55, "HYCommon (tempADDRESS)", CT::FullSql},
                {47, "tccom100 (Business Partners)", CT::FlatFile, "tccom100"},
                {52, "tccom130 (Addresses)", CT::FlatFile, "tccom130"},
            },
        .steps =
            {
                // name, description, task, CloseConnection
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false},
                {"Create_table_tempBUSINESSPARTNER", "Create table tempBUSINESSPARTNER",
                 "DTSTask_DTSExecuteSQLTask_1", false},
                {"Import_tempBusinessPartners", "Import tempBusinessPartners", "DTSTask_DTSDataPumpTask_1", true},
                {"Create_table_tempADDRESS", "Create table tempADDRESS", "DTSTask_DTSExecuteSQLTask_2", false},
                {"Import_tempAddresses", "Import tempAddresses", "DTSTask_DTSDataPumpTask_2", true},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"CloseLogFile", "Import_tempAddresses"},
                {"Create_table_tempBUSINESSPARTNER", "CreateLogFile"},
                {"Import_tempBusinessPartners", "Create_table_tempADDRESS"},
                {"Create_table_tempADDRESS", "Create_table_tempBUSINESSPARTNER"},
                {"Import_tempAddresses", "Import_tempBusinessPartners"},
            },
        .tasks =
            {
                createLogFileTask(1),  // Task_Sub1
                closeLogFileTask(2),   // Task_Sub2
                executeSqlTask(1, "Create table tempBUSINESSPARTNER", kTempTables,
                               tempBusinessPartnerTable()),  // Task_Sub3
                dataPumpTask(businessPartnerLoad()),         // Task_Sub4
                executeSqlTask(2, "Create table tempADDRESS", kTempTables, tempAddressTable()),  // Task_Sub5
                dataPumpTask(addressLoad()),                                                    // Task_Sub6
            },
    };
    // The function-local static is built on the first call only, with C++ guaranteeing a single
    // initialization. Every later call returns the same object.
    return def;
}

}  // namespace quarn::jobs::staging
