// The master package run for real: it loads the import packages stored on the same
// server and runs them in two chains, each behind its switch.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "model/object.h"
#include "store/run_lock.h"
#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

const std::string kSuffix = "_2.6_web01";

// Runs a program on a terminal of its own, answering each prompt, in order, when it
// appears; returns the exit status and all that the terminal showed.
std::pair<int, std::string> runOnTerminal(const fs::path& program, const std::vector<std::string>& args,
                                          const std::vector<std::pair<std::string, std::string>>& answers) {
    TerminalProgram t(program, args);
    std::size_t seen = 0;
    for (const auto& [prompt, reply] : answers) {
        if (!t.waitForPrompt(prompt, seen, 300)) break;
        seen = t.shown().find(prompt, seen) + prompt.size();
        t.type(reply + "\n");
    }
    const int status = t.wait(300);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, t.shown()};
}

class MasterRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/ADDRESS.sql", "hycommon/tempADDRESS.sql", "hycommon/COUNTRY.sql",
                        "hycommon/TRANSPORTCARRIER.sql", "hycommon/PAYMENTTERM.sql", "hycommon/DELIVERYTERM.sql"});
        runSql(srv, "HYCommon",
               "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) VALUES ('DE', 'Muller', '1', 'A1')");
        writeFile(srv.dir / "exchange" / "tcmcs010", "DE\tGermany\r\n");
        writeFile(srv.dir / "exchange" / "tcmcs080", "UPS\tUnited Parcel Service\r\n");
        writeFile(srv.dir / "exchange" / "tcmcs013", "N30\tNet 30\t30\t1\r\n");
        writeFile(srv.dir / "exchange" / "tcmcs041", "EXW\tEx works\t2\t2\t1\r\n");
        writeFile(srv.dir / "exchange" / "tccom110", "C1\t5\tA1\r\n");
        logFolder = (srv.dir / "logs").string();
        for (const char* program : {QUARN_CUSTOMER_BIN, QUARN_COMMON_BIN, QUARN_TERMS_BIN, QUARN_MASTER_BIN})
            generate(program);
        // Nothing creates the master's own log folder; the user does.
        fs::create_directories(logs("Quarn_2.6_2_Master"));
    }

    fs::path logs(const std::string& job) const { return srv.dir / "logs" / (job + kSuffix); }

    // Runs the master with SaPassword given for the run; returns the failed steps' lines.
    ProgramResult runMaster(const std::string& saPassword, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {srv.folder.string(), "sa", "Quarn_2.6_2_Master" + kSuffix, "--secret-global",
                                         "SaPassword"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(QUARN_RUN_BIN, args, srv.password + "\n" + saPassword + "\n");
    }

    std::string count(const std::string& table) {
        return query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo." + table)[0][0];
    }
};

TEST_F(MasterRun, RunsEveryStoredPackageThatIsSwitchedOnAndTheChainsGoOn) {
    auto r = runMaster(srv.password);
    EXPECT_EQ(r.status, 1);  // the packages that no generator here stores fail their steps
    for (const char* missing : {"Import_Product_Data", "Import_Currency_Data", "Import_Business_Partner_Data",
                                "Import_Commodity_Data", "Import_Supplier_Data", "Import_Address_Data",
                                "Import_Warehouse_Data", "Import_Work_Center_Data", "Import_Employee_Data"})
        EXPECT_NE(r.err.find(std::string("step ") + missing + " failed"), std::string::npos) << missing << r.err;
    for (const char* ran : {"Import_Common_Data", "Import_Customer_Data", "Import_Terms_Data",
                            "Import_Product_Price_Data", "Import_Service_Data"})
        EXPECT_EQ(r.err.find(std::string("step ") + ran + " failed"), std::string::npos) << ran << r.err;
    EXPECT_NE(r.err.find("package 'Quarn_2.6_2_ImportProductData_2.6_web01' does not exist"), std::string::npos);

    // The switched-on packages that exist ran: their tables and their log folders.
    EXPECT_EQ(count("COUNTRY"), "1");
    EXPECT_EQ(count("TRANSPORTCARRIER"), "1");
    EXPECT_EQ(count("PAYMENTTERM"), "1");
    EXPECT_EQ(count("DELIVERYTERM"), "1");
    EXPECT_EQ(count("ADDRESS"), "1");
    for (const char* job : {"Quarn_2.6_2_ImportCommonData", "Quarn_2.6_2_ImportTermsData",
                            "Quarn_2.6_2_ImportCustomerData"}) {
        EXPECT_EQ(readFile(logs(job) / "ExceptionLog.txt"), "Package Version: 2.6.0\r\n\r\n") << job;
        EXPECT_TRUE(fs::exists(logs(job) / "Masterlog.txt")) << job;
    }
    // The master's log tells every step; it writes no ExceptionLog.txt.
    const std::string log = readFile(logs("Quarn_2.6_2_Master") / "Masterlog.txt");
    EXPECT_NE(log.find("Step Import_Terms_Data (Import Terms Data): started"), std::string::npos);
    EXPECT_NE(log.find("Step Import_Service_Data (Import Service Data): started"), std::string::npos);
    EXPECT_FALSE(fs::exists(logs("Quarn_2.6_2_Master") / "ExceptionLog.txt"));
    // The two steps whose switches are off as stored say so in the summary, their progress
    // line and the log; a step that ran its package tells its counts.
    for (const std::string& job : {std::string("Product_Price"), std::string("Service")}) {
        std::string name = job;
        std::erase(name, '_');
        const std::string skipped = "skipped by its switch RunImport" + name + "Data, which is off";
        EXPECT_NE(r.out.find("\nstep Import_" + job + "_Data: " + skipped + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(" step Import_" + job + "_Data finished: " + skipped + "\n"), std::string::npos) << r.err;
        const auto at = log.find("Step Import_" + job + "_Data (");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_TRUE(log.substr(at, log.find('\n', at) - at).ends_with(", " + skipped + "\r")) << log;
    }
    EXPECT_NE(r.out.find("\nstep Import_Common_Data: succeeded, 0 read, 0 written, 0 failed\n"), std::string::npos) << r.out;

    // The two chains ran side by side: each chain, from its head's start to its last
    // step's end, began before the other one ended. (A head alone can fail within a
    // millisecond, too short to show an overlap.)
    std::map<std::string, std::pair<std::string, std::string>> times;  // step: its start and its end
    for (const char* step : {"Import_Common_Data", "Import_Address_Data", "Import_Product_Data", "Import_Terms_Data"}) {
        const auto at = log.find(std::string("Step ") + step + " (");
        ASSERT_NE(at, std::string::npos) << step << " is not in the log:\n" << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        const auto started = line.find(": started "), finished = line.find(", finished ");
        ASSERT_TRUE(started != std::string::npos && finished != std::string::npos) << line;
        times[step] = {line.substr(started + 10, 23), line.substr(finished + 11, 23)};
    }
    const auto chainAStart = times["Import_Common_Data"].first, chainAEnd = times["Import_Address_Data"].second;
    const auto chainBStart = times["Import_Product_Data"].first, chainBEnd = times["Import_Terms_Data"].second;
    EXPECT_LT(chainAStart, chainBEnd) << log;
    EXPECT_LT(chainBStart, chainAEnd) << log;
}

TEST_F(MasterRun, SwitchesDecideAndAMissingPackageFailsOnlyItsStep) {
    // Common switched off, the service member switched on: it finds no package.
    auto r = runMaster(srv.password, {"--global-int", "RunImportCommonData=0", "--global-int", "RunImportServiceData=1"});
    EXPECT_NE(r.err.find("step Import_Service_Data failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("package 'Quarn_2.6_2_ImportServiceData_2.6_web01' does not exist"), std::string::npos);
    EXPECT_EQ(r.err.find("step Import_Common_Data failed"), std::string::npos);
    // A switch set off for the run (the integer 0) skips its step as a stored False does.
    EXPECT_NE(r.out.find("step Import_Common_Data: skipped by its switch RunImportCommonData, which is off\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("step Import_Product_Price_Data: skipped by its switch"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("step Import_Service_Data: skipped"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(logs("Quarn_2.6_2_ImportCommonData")));
    EXPECT_EQ(count("COUNTRY"), "0");
    // The chain after the service step went on to the terms.
    EXPECT_EQ(count("PAYMENTTERM"), "1");
}

TEST_F(MasterRun, AWrongSaPasswordFailsEveryLoad) {
    auto r = runMaster("not-the-password");
    int failed = 0;
    for (std::size_t pos = 0; (pos = r.err.find("login failed for user 'sa'", pos)) != std::string::npos; ++pos) ++failed;
    EXPECT_EQ(failed, 12) << r.err;  // every step whose switch is on
    EXPECT_EQ(count("COUNTRY"), "0");
    EXPECT_EQ(count("PAYMENTTERM"), "0");
}

// The master's scripts load every package with the password that SaPassword holds, which
// the package stores empty: a run not given it does not start and says what to give; a run
// given it empty has each load's failure name the global.
TEST_F(MasterRun, WithoutSaPasswordTheRunNamesTheGlobalAndHowToGiveIt) {
    const std::string master = "Quarn_2.6_2_Master" + kSuffix;
    const auto r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", master}, srv.password + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_run: package '" + master +
                         "' was not run: its scripts need the global variable SaPassword, a password that the package "
                         "stores empty; give it with --secret-global SaPassword\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(logs("Quarn_2.6_2_Master") / "Masterlog.txt"));

    const auto empty = runMaster("");
    EXPECT_EQ(empty.status, 1);
    const std::string cause = "login failed for user 'sa' on server '" + srv.folder.string() +
                              "'; the password was empty: the package's scripts take it from the global variable "
                              "SaPassword; give it with --secret-global SaPassword\n";
    int failed = 0;
    for (std::size_t pos = 0; (pos = empty.err.find(cause, pos)) != std::string::npos; ++pos) ++failed;
    EXPECT_EQ(failed, 12) << empty.err;  // every step whose switch is on
    EXPECT_EQ(count("COUNTRY"), "0");
}

// On a terminal the run asks for the global after the login's password, neither shown.
TEST_F(MasterRun, OnATerminalTheRunAsksForSaPassword) {
    const auto [status, shown] = runOnTerminal(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Quarn_2.6_2_Master" + kSuffix},
                                               {{"Password for sa: ", srv.password}, {"Value of SaPassword: ", srv.password}});
    EXPECT_EQ(status, 1) << shown;  // the packages that no generator here stores fail their steps
    EXPECT_NE(shown.find("Value of SaPassword: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find(srv.password), std::string::npos) << shown;
    EXPECT_EQ(shown.find("login failed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("step Import_Common_Data: succeeded"), std::string::npos) << shown;
    EXPECT_EQ(count("COUNTRY"), "1");
}

// A master step reads no result of the package it runs; the run as a whole still
// tells when those packages failed.
TEST_F(MasterRun, PackagesThatFailInsideFailTheWholeRun) {
    // Import packages whose log folder cannot be created: a file stands where its
    // parent folder should be.
    writeFile(srv.dir / "blocked", "a file");
    logFolder = (srv.dir / "blocked").string() + "\\logs";
    for (const char* program : {QUARN_CUSTOMER_BIN, QUARN_COMMON_BIN, QUARN_TERMS_BIN}) generate(program);
    // Only the packages stored here switched on: every step of the master succeeds.
    std::vector<std::string> switches;
    for (const char* off : {"ProductData", "SupplierData", "BPData", "CurrencyData", "AddressData", "CommodityData",
                            "WarehouseData", "WorkcenterData", "EmployeeData"})
        switches.insert(switches.end(), {"--global-int", std::string("RunImport") + off + "=0"});

    auto r = runMaster(srv.password, switches);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("package Quarn_2.6_2_Master" + kSuffix +
                         ": failed, 14 of 14 steps succeeded, and 3 of the 3 packages that its steps ran failed\n"),
              std::string::npos)
        << r.out;
    // Each package that ran, with its own failed steps: the log folder's first.
    const std::pair<std::string, std::string> jobs[] = {{"ImportCommonData", "CreateLogFile"},
                                                        {"ImportTermsData", "DTSStep_DTSActiveScriptTask_1"},
                                                        {"ImportCustomerData", "CreateLogFile"}};
    for (const auto& [job, firstStep] : jobs) {
        const std::string name = "Quarn_2.6_2_" + job + kSuffix;
        EXPECT_NE(r.out.find("package " + name + ": failed, "), std::string::npos) << job << r.out;
        // Its steps' progress and summary lines under its name.
        EXPECT_NE(r.err.find(" package " + name + ", step " + firstStep + " started\n"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("package " + name + ", step " + firstStep + ": failed, 0 read, 0 written, 0 failed\n"),
                  std::string::npos)
            << r.out;
        // A failed step's line starts a line; a progress line starts with the time.
        auto at = r.err.find("\npackage " + name + ", step ");
        ASSERT_NE(at, std::string::npos) << job << r.err;
        ++at;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        // The path as the host names it, with "/" everywhere.
        EXPECT_NE(line.find(" failed: DTSTask_DTSActiveScriptTask_1(21): run-time error 76: Path not found: '" +
                            (srv.dir / "blocked" / "logs").string() + "'"),
                  std::string::npos)
            << job << r.err;
    }
}

TEST_F(MasterRun, TheWorkCentreMemberFindsItsPackageWithoutRegardToCase) {
    // A package stored as "...WorkCenter..." by other means: one script step that succeeds.
    auto pkg = dts::Object::newPackage();
    pkg->put("Name", dts::Value::Text("Quarn_2.6_2_ImportWorkCenterData" + kSuffix));
    auto& tasks = pkg->collection("Tasks");
    auto task = tasks.New("DTSActiveScriptTask");
    auto custom = task->child("CustomTask");
    custom->put("Name", dts::Value::Text("T"));
    custom->put("ActiveXScript", dts::Value::Text("Function Main()\r\nMain = DTSTaskExecResult_Success\r\nEnd Function"));
    custom->put("FunctionName", dts::Value::Text("Main"));
    tasks.Add(task);
    quarn::store::Server(srv.folder).savePackage(*pkg, "sa", srv.password);

    auto r = runMaster(srv.password);
    EXPECT_EQ(r.err.find("step Import_Work_Center_Data failed"), std::string::npos) << r.err;
}

// A run by hand holds the terms package (named in other letters) while the master runs:
// the master's step for it fails with the line that names that run, the terms tables stay
// as they were, and the other packages run.
TEST_F(MasterRun, APackageRunningElsewhereFailsOnlyItsMasterStepWithTheRunThatHoldsIt) {
    quarn::store::PackageRunLock byHand(srv.folder, "QUARN_2.6_2_IMPORTTERMSDATA" + kSuffix);
    auto r = runMaster(srv.password);
    EXPECT_EQ(r.status, 1);
    const std::string line = "step Import_Terms_Data failed: DTSTask_DTSActiveScriptTask_15(16): run-time error "
                             "-2147467259: package 'Quarn_2.6_2_ImportTermsData" + kSuffix +
                             "' was not run: it is running on server '" + srv.folder.string() + "' in process " +
                             std::to_string(getpid()) + ", started ";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(count("PAYMENTTERM"), "0");
    EXPECT_EQ(count("DELIVERYTERM"), "0");
    EXPECT_FALSE(fs::exists(logs("Quarn_2.6_2_ImportTermsData") / "Masterlog.txt"));
    EXPECT_EQ(count("COUNTRY"), "1");
    EXPECT_EQ(r.err.find("step Import_Common_Data failed"), std::string::npos) << r.err;
}

}  // namespace
