// The address-link package generated and run as a user runs it: a HYCommon database
// whose business partners the supplier and customer imports wrote, and some links that
// exist already; then a look at the link table, the exception log and the package log.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runner/runner.h"
#include "store/server.h"
#include "tests/support/package_run.h"
#include "tsql/database.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportAddressData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";
const std::string kPostal = "Step Import_Postal_BusinessPartnerAddresses (Import Postal BusinessPartnerAddresses)";
const std::string kDelivery =
    "Step Import_Delivery_BusinessPartnerAddresses (Import Delivery BusinessPartnerAddresses)";

// The step's line of the package log: its start, end, outcome and row counts.
std::string outcome(const std::string& master, const std::string& step) {
    for (const auto& line : crlfLines(master))
        if (line.starts_with(step)) return line;
    return "(no line of " + step + ")";
}

// The address-link generator takes no exchange folder.
class AddressLinkRun : public PackageRun {
protected:
    AddressLinkRun() { exchangeOption = false; }

    void createTables(bool refusingLinkTable = false) {
        if (!refusingLinkTable) {
            createDatabase(srv, "HYCommon",
                           {"hycommon/ADDRESS.sql", "hycommon/BUSINESSPARTNER.sql", "hycommon/BUSINESSPARTNERADDRESS.sql"});
            return;
        }
        // A link table that holds one address per partner: a second link is refused.
        createDatabase(srv, "HYCommon", {"hycommon/ADDRESS.sql", "hycommon/BUSINESSPARTNER.sql"});
        runSql(srv, "HYCommon",
               "CREATE TABLE dbo.BUSINESSPARTNERADDRESS (BUSINESSPARTNERID numeric(18, 0) NOT NULL, "
               "ADDRESSID numeric(18, 0) NOT NULL)\n"
               "CREATE UNIQUE INDEX IDX_ONE_ADDRESS ON dbo.BUSINESSPARTNERADDRESS (BUSINESSPARTNERID)\n");
    }

    // Business partners in the order of their ids (1, 2, ...): postal and shipping
    // address ids, "NULL" for none; odd ones customers, even ones suppliers.
    void addPartners(const std::vector<std::pair<std::string, std::string>>& partners) {
        std::string sql;
        int n = 0;
        for (const auto& [postal, shipping] : partners) {
            ++n;
            const std::string code = "'BP" + std::to_string(n) + "'";
            sql += "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, KVQSUPPLIERCODE, POSTALADDRESSID, "
                   "SHIPPINGADDRESSID) VALUES ('Partner " +
                   std::to_string(n) + "', " + (n % 2 ? code + ", NULL" : "NULL, " + code) + ", " + postal + ", " +
                   shipping + ")\n";
        }
        runSql(srv, "HYCommon", sql);
    }

    void addLinks(const Rows& links) {
        std::string sql;
        for (const auto& l : links)
            sql += "INSERT INTO dbo.BUSINESSPARTNERADDRESS (BUSINESSPARTNERID, ADDRESSID) "
                   "VALUES (" + l[0] + ", " + l[1] + ")\n";
        runSql(srv, "HYCommon", sql);
    }

    // More partners than the rows read ahead keep in memory (about 2 MB), each with a postal
    // address.
    void addPartnersBeyondMemory() {
        tsql::Database db(srv.folder, "HYCommon");
        tsql::Statement insert(db, "INSERT INTO dbo.BUSINESSPARTNER (NAME, POSTALADDRESSID) VALUES ('Partner', ?)");
        db.begin();
        for (int i = 1; i <= 300000; ++i) {
            insert.reset();
            insert.bind(1, tsql::Value::integer(i));
            while (insert.step()) {
            }
        }
        db.commit();
    }

    void generate() { PackageRun::generate(QUARN_LINKS_BIN); }
    ProgramResult run() { return PackageRun::run(kPackage); }

    Rows links() {
        return query(srv, "HYCommon",
                     "SELECT BUSINESSPARTNERID, ADDRESSID FROM dbo.BUSINESSPARTNERADDRESS "
                     "ORDER BY BUSINESSPARTNERID, ADDRESSID");
    }
    fs::path logs() const { return PackageRun::logs(kPackage); }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    std::vector<std::string> logFiles() const { return PackageRun::logFiles(kPackage); }
};

TEST_F(AddressLinkRun, AddsEachMissingPostalAndShippingLinkOnceAndASecondRunNothing) {
    createTables();
    addPartners({
        {"10", "NULL"},   // 1: a postal address alone
        {"NULL", "NULL"}, // 2: no address: no link, no record
        {"11", "11"},     // 3: one address for both: one link, the delivery task finds it
        {"12", "13"},     // 4: two addresses, two links
        {"14", "NULL"},   // 5: linked already
        {"16", "NULL"},   // 6: postal address changed: the former link stays
        {"NULL", "17"},   // 7: a shipping address alone
        {"999", "NULL"},  // 8: no such ADDRESS row: linked all the same
        {"NULL", "19"},   // 9: shipping address linked already
    });
    addLinks({{"5", "14"}, {"6", "15"}, {"9", "19"}});
    generate();

    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    const Rows expected = {{"1", "10"}, {"3", "11"}, {"4", "12"}, {"4", "13"}, {"5", "14"}, {"6", "15"},
                           {"6", "16"}, {"7", "17"}, {"8", "999"}, {"9", "19"}};
    EXPECT_EQ(links(), expected);
    // The link tasks log nothing and no row fails.
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
    std::string master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(outcome(master, kPostal), "succeeded; rows read 9, written 5, failed 0")) << master;
    EXPECT_TRUE(contains(outcome(master, kDelivery), "succeeded; rows read 9, written 2, failed 0")) << master;
    // The run order: CreateLogFile, postal, delivery, CloseLogFile.
    expectStepsInOrder(master, {"CreateLogFile", "Import_Postal_BusinessPartnerAddresses",
                                "Import_Delivery_BusinessPartnerAddresses", "CloseLogFile"});

    r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(links(), expected);
    master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(outcome(master, kPostal), "succeeded; rows read 9, written 0, failed 0")) << master;
    EXPECT_TRUE(contains(outcome(master, kDelivery), "succeeded; rows read 9, written 0, failed 0")) << master;
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
}

TEST_F(AddressLinkRun, NoBusinessPartnersWriteNothing) {
    createTables();
    addLinks({{"1", "1"}});
    generate();
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(links(), (Rows{{"1", "1"}}));
    const std::string master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(outcome(master, kPostal), "succeeded; rows read 0, written 0, failed 0")) << master;
    EXPECT_TRUE(contains(outcome(master, kDelivery), "succeeded; rows read 0, written 0, failed 0")) << master;
}

// A link that the database refuses is the pump's failed row: the partner's two fields in
// the task's exception file; the other rows are written and the log stays empty.
TEST_F(AddressLinkRun, ARefusedLinkGoesToTheExceptionFileAndTheTaskGoesOn) {
    createTables(true);
    addPartners({{"10", "20"}, {"NULL", "21"}, {"12", "12"}});
    generate();
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(links(), (Rows{{"1", "10"}, {"2", "21"}, {"3", "12"}}));
    const auto failed = crlfLines(logFile("ImportDeliveryBPAddresses.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 1: ")) << failed[0];
    EXPECT_EQ(failed[1], "1|20");
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
    EXPECT_FALSE(fs::exists(logs() / "ImportPostalBPAddresses.txt"));
    EXPECT_TRUE(contains(outcome(logFile("Masterlog.txt"), kDelivery), "succeeded; rows read 3, written 1, failed 1"))
        << logFile("Masterlog.txt");
}

// The postal task fails (its source connection names a database that does not exist):
// the delivery task still runs, and so does CloseLogFile.
TEST_F(AddressLinkRun, AFailedPostalTaskStillRunsTheDeliveryTaskAndClosesTheLog) {
    createTables();
    addPartners({{"10", "20"}, {"11", "NULL"}});
    generate();
    {
        quarn::store::Server server(srv.folder);
        auto pkg = server.loadPackage(kPackage, "sa", srv.password);
        for (const auto& conn : pkg->collection("Connections").items()) {
            if (conn->get("ID").asNumber() != 40) continue;
            conn->put("Catalog", dts::Value::Text("Nowhere"));
            conn->collection("ConnectionProperties").Item("Initial Catalog")->put("Value", dts::Value::Text("Nowhere"));
        }
        quarn::store::SaveToSQLServer(*pkg, srv.folder.string(), "sa", srv.password, 0, "", "", "",
                                      dts::Value::VarText(""), true);
    }
    auto r = run();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.err, "step Import_Postal_BusinessPartnerAddresses failed: ")) << r.err;
    EXPECT_FALSE(contains(r.err, "step Import_Delivery_BusinessPartnerAddresses failed")) << r.err;
    EXPECT_FALSE(contains(r.err, "step CloseLogFile failed")) << r.err;
    EXPECT_EQ(links(), (Rows{{"1", "20"}}));
    const std::string master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(outcome(master, kPostal), "failed")) << master;
    EXPECT_TRUE(contains(outcome(master, kDelivery), "succeeded; rows read 2, written 1, failed 0")) << master;
    EXPECT_TRUE(contains(outcome(master, "Step CloseLogFile"), "succeeded")) << master;
}

// Another connection writes the database while the postal task runs: between the task's
// first and second row it takes the write lock, adds a business partner and the link of
// partner 3, and commits a moment later. The task waits for the lock and goes on: its
// source reads the partners as they stood at its first row (the new partner gets no postal
// link), its lookup finds the link committed meanwhile (no second one), and the delivery
// task, which starts later, reads the new partner.
TEST_F(AddressLinkRun, AnotherConnectionCommittingBetweenTwoRowsOfTheTaskMakesItWaitAndGoOn) {
    createTables();
    addPartners({{"10", "NULL"}, {"20", "NULL"}, {"30", "NULL"}, {"40", "NULL"}, {"50", "NULL"}});
    generate();
    auto pkg = quarn::store::Server(srv.folder).loadPackage(kPackage, "sa", srv.password);
    // The postal task reports every row, which gives the test its moment between two rows.
    for (const auto& task : pkg->collection("Tasks").items()) {
        const auto custom = task->child("CustomTask");
        if (custom->get("Name").asText() == "DTSTask_DTSDataPumpTask_5")
            custom->put("ProgressRowCount", dts::Value::I4(1));
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false;
    std::thread writer;
    quarn::runner::RunOptions options;
    options.localServer = srv.folder;
    options.progressInterval = std::chrono::milliseconds(0);
    options.progress = [&](const std::string& line) {
        if (writer.joinable() || !contains(line, "step Import_Postal_BusinessPartnerAddresses: 1 read")) return;
        writer = std::thread([&] {
            tsql::Database other(srv.folder, "HYCommon");
            other.begin();
            {
                std::lock_guard lock(mutex);
                locked = true;
            }
            changed.notify_all();
            other.execute("INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, SHIPPINGADDRESSID) "
                          "VALUES ('Partner 6', 'BP6', 60, 61)");
            other.execute("INSERT INTO dbo.BUSINESSPARTNERADDRESS (BUSINESSPARTNERID, ADDRESSID) VALUES (3, 30)");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.commit();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return locked; });
    };
    const auto result = quarn::runner::runPackage(*pkg, options);
    ASSERT_TRUE(writer.joinable()) << "the postal task reported no row";
    writer.join();
    EXPECT_TRUE(result.succeeded);

    for (const auto& step : result.steps) EXPECT_TRUE(step.succeeded) << step.name << ": " << step.error;
    EXPECT_EQ(links(), (Rows{{"1", "10"}, {"2", "20"}, {"3", "30"}, {"4", "40"}, {"5", "50"}, {"6", "61"}}));
    const std::string master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(outcome(master, kPostal), "succeeded; rows read 5, written 4, failed 0")) << master;
    EXPECT_TRUE(contains(outcome(master, kDelivery), "succeeded; rows read 6, written 1, failed 0")) << master;
}

// Each link task reads BUSINESSPARTNER and commits a link a row into the same database: the
// log of that database is folded back as the tasks commit, and stays within a few
// megabytes (SQLite folds it back once it holds 1000 pages of 4 KiB) however many rows they
// write. Its size is taken every 100 rows of each task; a read of the source held open from
// row to row would keep every commit in the log, about 4 KiB a row, 24 MiB here.
TEST_F(AddressLinkRun, TheLogIsFoldedBackWhileTheTasksReadAndWriteOneDatabase) {
    createTables();
    constexpr int kPartners = 3000;
    std::vector<std::pair<std::string, std::string>> partners;
    for (int i = 1; i <= kPartners; ++i) partners.emplace_back(std::to_string(i), std::to_string(kPartners + i));
    addPartners(partners);
    generate();
    auto pkg = quarn::store::Server(srv.folder).loadPackage(kPackage, "sa", srv.password);
    for (const auto& task : pkg->collection("Tasks").items()) {
        const auto custom = task->child("CustomTask");
        if (custom->find("ProgressRowCount")) custom->put("ProgressRowCount", dts::Value::I4(100));
    }
    const fs::path log = tsql::databaseFile(srv.folder, "HYCommon").string() + "-wal";
    std::uintmax_t largest = 0;
    int samples = 0;
    quarn::runner::RunOptions options;
    options.localServer = srv.folder;
    options.progressInterval = std::chrono::milliseconds(0);
    options.progress = [&](const std::string&) {
        std::error_code ec;
        const auto size = fs::file_size(log, ec);
        if (ec) return;
        largest = std::max(largest, size);
        ++samples;
    };
    const auto result = quarn::runner::runPackage(*pkg, options);
    ASSERT_TRUE(result.succeeded);
    long written = 0;
    for (const auto& step : result.steps) written += step.rowsWritten;
    EXPECT_EQ(written, 2 * kPartners);
    EXPECT_GE(samples, 2 * kPartners / 100);
    EXPECT_LT(largest, 8u << 20) << "the log of HYCommon reached " << largest << " bytes";
}

// The rows that a link task reads from BUSINESSPARTNER are kept in a temporary file once they
// outgrow a few pages of memory: a temporary folder without space fails the task with one
// line that names the database, the folder and the cause.
TEST_F(AddressLinkRun, ATemporaryFolderWithoutSpaceFailsTheTaskNamingIt) {
    TempDir dir;
    const fs::path tmp = dir / "tmp";
    SmallFileSystem disk(tmp, std::size_t{64} << 10, 16);
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    createTables();
    addPartnersBeyondMemory();
    generate();
    disk.fill();
    EnvironmentVariable temporaryFolder("TMPDIR", tmp.string());
    const auto r = run();
    EXPECT_EQ(r.status, 1);
    const std::string file = tsql::databaseFile(srv.folder, "HYCommon").string();
    EXPECT_TRUE(contains(r.err, "step Import_Postal_BusinessPartnerAddresses failed: Cannot read database 'HYCommon' (" +
                                    file + "): the rows read from it could not be kept in a temporary file in " +
                                    tmp.string() + ": no space left on the device\n"))
        << r.err;
    EXPECT_EQ(links(), Rows{});
}

// The same rows under a file-size limit (`ulimit -f`) below the size of the rows read ahead, and
// below the size of HYCommon.db itself: the temporary file meets the limit, and the line names
// the temporary folder and the limit, never the database file, which the task only read.
TEST_F(AddressLinkRun, AFileSizeLimitThatTheRowsReadAheadMeetNamesTheTemporaryFile) {
    TempDir tmp;
    createTables();
    addPartnersBeyondMemory();
    generate();
    const std::string file = tsql::databaseFile(srv.folder, "HYCommon").string();
    constexpr rlim_t kLimit = rlim_t{1} << 20;
    ASSERT_GT(fs::file_size(file), kLimit);
    EnvironmentVariable temporaryFolder("TMPDIR", tmp.path().string());
    ProgramResourceLimit fileSize(RLIMIT_FSIZE, kLimit);
    const auto r = run();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "step Import_Postal_BusinessPartnerAddresses failed: Cannot read database 'HYCommon' (" +
                                    file + "): the rows read from it could not be kept in a temporary file in " +
                                    tmp.path().string() +
                                    ": the temporary file reached this process's file-size limit of 1048576 bytes "
                                    "(File too large)\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "HYCommon.db has reached")) << r.err;
    EXPECT_EQ(links(), Rows{});
}
}  // namespace
