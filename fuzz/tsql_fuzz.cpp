// Fuzz target: the SQL layer. One in-memory database with two tables of every column type
// the layer knows serves all inputs; each input runs in a transaction that is rolled back.
// The first byte chooses how the rest runs: odd, as a script (batches, GO lines); even, as
// one statement whose parameters are bound to values of several kinds, its rows read (ahead,
// as a data task reads its source, where the byte's second bit is set) and every column's
// value turned into text and rounded to a scale, as a task writes a value into a numeric
// column (the byte's upper bits, 0 to 63). SQLite's work per input is bounded, so that a join
// of many tables ends.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "tsql/database.h"

namespace {

constexpr const char* kTables =
    "CREATE TABLE dbo.T (ID int IDENTITY(1, 1) NOT NULL, CODE nchar(3) NOT NULL, NAME nvarchar(20) NULL,\n"
    "  NOTE varchar(10) NULL, QTY int NULL, SMALL smallint NULL, TINY tinyint NULL, BIG bigint NULL, FLAG bit NULL,\n"
    "  PRICE numeric(18, 4) NULL, AMOUNT money NULL, RATE float NULL, R real NULL, AT datetime NULL,\n"
    "  SD smalldatetime NULL, MEMO text NULL, CH char(5) NULL, CONSTRAINT PK_T PRIMARY KEY (ID))\n"
    "CREATE UNIQUE INDEX UX_T_CODE ON dbo.T (CODE)\n"
    "CREATE TABLE [dbo].[U] ([CODE] [nchar] (3) NOT NULL, [N] [numeric](12, 6) NULL, [KEY] [numeric](18, 0) NULL,\n"
    "  CONSTRAINT [PK_U] PRIMARY KEY CLUSTERED ([CODE]) ON [PRIMARY]) ON [PRIMARY]\n"
    "GO\n"
    "INSERT INTO dbo.T (CODE, NAME, NOTE, QTY, SMALL, TINY, BIG, FLAG, PRICE, AMOUNT, RATE, R, AT, SD, MEMO, CH)\n"
    "  VALUES ('A', 'Alpha', 'x', 1, 2, 3, 4, 1, 1.5, 2.25, 0.5, 0.25, '20030131', '2003-01-31 10:00', 'memo', 'ab')\n"
    "INSERT INTO dbo.T (CODE, QTY, BIG) VALUES ('b', 2147483647, 9223372036854775807)\n"
    "INSERT INTO dbo.T (CODE, SMALL, TINY) VALUES ('C ', -32768, 0)\n"
    "INSERT INTO dbo.U (CODE, N, [KEY]) VALUES ('A', 123456.123456, 1)\n"
    "INSERT INTO dbo.U (CODE, N) VALUES ('Z', NULL)\n";

tsql::Database& database() {
    static tsql::Database db = [] {
        auto d = tsql::Database::openFile(":memory:", "Fuzz", tsql::Database::Mode::CreateIfMissing);
        d.executeScript(kTables);
        return d;
    }();
    return db;
}

// SQLite's virtual-machine steps an input may still take, in thousands.
int g_budget = 0;
int spend(void*) { return --g_budget < 0 ? 1 : 0; }

tsql::Value parameter(int index) {
    switch (index % 8) {
    case 0: return tsql::Value::text("12");
    case 1: return tsql::Value::integer(7);
    case 2: return tsql::Value::real(2.5);
    case 3: return tsql::Value::null();
    case 4: return tsql::Value::text("20030131");
    case 5: return tsql::Value::text("abc");
    case 6: return tsql::Value::integer(2147483647);
    default: return tsql::Value::decimal(-12345, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    tsql::Database& db = database();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    g_budget = 200;
    sqlite3_progress_handler(db.handle(), 1000, spend, nullptr);
    db.begin();
    try {
        if (data[0] & 1) {
            db.executeScript(text);
        } else {
            tsql::Statement st(db, text);
            for (int i = 1; i <= st.parameterCount(); ++i) st.bind(i, parameter(i + data[0] / 2));
            if (data[0] & 2) {
                try {
                    st.readAhead();
                } catch (const tsql::Error&) {
                    // not a query without parameters: it runs as it stands
                }
            }
            const int scale = data[0] >> 2;
            for (int row = 0; row < 100 && st.step(); ++row)
                for (int c = 0; c < st.columnCount(); ++c) {
                    const tsql::Value v = st.column(c);
                    (void)v.toString();
                    (void)tsql::roundDecimal(v, scale);
                }
        }
    } catch (const tsql::Error&) {
    }
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    db.rollback();
    db.catalogInfo().invalidate();  // tables created or dropped by the input are gone again
    return 0;
}
