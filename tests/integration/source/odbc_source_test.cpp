// The SQL Server path (ODBC) through unixODBC's SQLite3 driver on a file database
// made here; the record's driver value picks the driver.

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/protection.h"
#include "source_fixture.h"
#include "support/service_env.h"

namespace mlv::engine {
namespace {

using config::Json;
using test::column;
using test::fetch;
using test::fetch_error;
using test::RecordingLogger;
using Lines = std::vector<std::string>;

// Each test gets its own SQLite file, named after the process id and the test, so test processes
// running side by side do not share one. SetUp fills it, the test body reads it through the ODBC
// row source, and TearDown deletes it.
class SqliteOdbc : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::filesystem::temp_directory_path() /
                ("mlv-source-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // A file left under the same name by a stopped run would make CREATE TABLE fail.
        std::filesystem::remove(file_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        // The rows go in as 1, 3, 2, 4, so a result in Id order shows that the sort ran. Row 4
        // sets Id alone and leaves the other columns NULL; Big in rows 3 and 2 holds the two ends
        // of the signed 64-bit range.
        const char* schema =
            "CREATE TABLE AttLogs (Id INTEGER, LogTime TIMESTAMP, Day DATE, Clock TIME, Name TEXT, "
            "Photo BLOB, Present BIT, Ratio DOUBLE, Big BIGINT);"
            "INSERT INTO AttLogs VALUES (1, '2024-05-01 07:00:00', '2024-05-01', '07:00:00', 'early', "
            "NULL, 0, 0.5, 1);"
            "INSERT INTO AttLogs VALUES (3, '2024-05-01 09:00:00.250000', '2024-05-02', '12:01:02.5', "
            "'Zoë 北京 😀', x'00ff10', 1, 2.25, 9223372036854775807);"
            "INSERT INTO AttLogs VALUES (2, '2024-05-01 08:00:00', '2024-05-01', '08:00:00', 'c''est', "
            "x'', 1, -1.0, -9223372036854775808);"
            "INSERT INTO AttLogs (Id) VALUES (4);";
        char* error = nullptr;
        const int status = sqlite3_exec(db, schema, nullptr, nullptr, &error);
        // Closed before the assertion, which returns from SetUp on failure. The message has its
        // own allocation and can still be read afterwards.
        sqlite3_close(db);
        ASSERT_EQ(status, SQLITE_OK) << (error != nullptr ? error : "");
    }

    void TearDown() override { std::filesystem::remove(file_); }

    // The password holds a semicolon, braces and a space, which have a meaning in ODBC connection
    // strings, so a test that connects with this record also covers their quoting.
    Json db_conf() const {
        // The driver value is written into the connection string as stored; the
        // SQLite driver's LoadExt key gives it the "dbo" schema.
        return {{"db_type", "SQL Server"},
                {"host", "127.0.0.1"},
                {"port", 1433},
                {"database", file_.string()},
                {"user", mlvutil::encrypt_value("")},
                {"password", mlvutil::encrypt_value("p;w{d}x 1")},
                {"driver", test::service_env("MLV_TEST_ODBC_SQLITE_DRIVER") + ";LoadExt=" MLV_SQLITE_DBO_EXTENSION}};
    }

    std::filesystem::path file_;
};

TEST_F(SqliteOdbc, SchemaQualifiedTableWithFilterAndOrder) {
    RecordingLogger log;
    // The filter compares with >=, so the value 1 lets all four rows through.
    const Json api_conf{{"table_name", "dbo.AttLogs"}, {"last_run_filters", {{"Id", "1"}}}, {"limit", "none"}};
    const Rows rows = fetch(db_conf(), api_conf, log);
    EXPECT_EQ(column(rows, "Id"),
              (std::vector<Value>{std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}}));
    // The whole log is compared, so an added, missing or reordered line fails the test.
    EXPECT_EQ(log.lines(),
              (Lines{"Using Static Table: dbo.AttLogs", "Invalid limit value. Using no limit.",
                     "Using Table → SELECT * FROM [dbo].[AttLogs]", "Applied Last Run Filter: [Id] >= ? | params=['1']",
                     "Executing SQL: SELECT * FROM [dbo].[AttLogs] WHERE [Id] >= ? ORDER BY [Id]", "Fetched 4 rows.",
                     "DEBUG: Sample Id from first row = 1"}));
}

TEST_F(SqliteOdbc, ValuesArriveTypedWithWideText) {
    RecordingLogger log;
    const Rows rows = fetch(db_conf(), {{"custom_sql", "select * from AttLogs where Id = 3"}}, log);
    ASSERT_EQ(rows.size(), 1u);
    // Fractions of a second are expected in microseconds: .250000 gives 250000 and .5 gives
    // 500000. The Photo string needs its explicit length of 3, because its first byte is zero and
    // would end a plain literal at once.
    const Row expected{
        {"Id", std::int64_t{3}},
        {"LogTime", DateTime{{2024, 5, 1}, {9, 0, 0, 250000}}},
        {"Day", Date{2024, 5, 2}},
        {"Clock", TimeOfDay{12, 1, 2, 500000}},
        {"Name", Text{"Zoë 北京 😀"}},
        {"Photo", Bytes{std::string("\x00\xff\x10", 3)}},
        {"Present", true},
        {"Ratio", 2.25},
        {"Big", std::int64_t{9223372036854775807LL}},
    };
    EXPECT_EQ(rows[0], expected);

    const Rows nulls = fetch(db_conf(), {{"custom_sql", "select * from AttLogs where Id = 4"}}, log);
    ASSERT_EQ(nulls.size(), 1u);
    // Starts at 1 to skip Id, the one column that row 4 has a value for.
    for (std::size_t i = 1; i < nulls[0].size(); ++i) {
        EXPECT_EQ(nulls[0][i].second, Value{Null{}}) << nulls[0][i].first;
    }
}

TEST_F(SqliteOdbc, HostileValuesStayValues) {
    RecordingLogger log;
    const Json hostile{{"table_name", "AttLogs"}, {"last_run_filters", {{"Name", "zzz' OR '1'='1"}}}, {"limit", "-"}};
    const Rows by_name = fetch(db_conf(), hostile, log);
    // Spliced into the statement, the value would add OR '1'='1' and return the whole table. Bound
    // as a parameter it is only text, and the three names sort before "zzz" while the NULL name of
    // row 4 matches nothing.
    EXPECT_TRUE(by_name.empty());

    // The exact copy of the name reads from its own row on (>=).
    const Rows unicode = fetch(
        db_conf(), {{"table_name", "AttLogs"}, {"last_run_filters", {{"Name", "Zoë 北京 😀"}}}, {"limit", "-"}}, log);
    // The order is by Name in byte order: "Z" (0x5A), then "c" (0x63), then "e" (0x65), which
    // gives rows 3, 2, 1.
    EXPECT_EQ(column(unicode, "Id"), (std::vector<Value>{std::int64_t{3}, std::int64_t{2}, std::int64_t{1}}));

    // The question mark inside the literal must not be counted as a parameter marker beside the
    // one the filter adds. Id >= 2 leaves rows 2, 3 and 4, hence three values.
    const Rows literal = fetch(
        db_conf(),
        {{"custom_sql", "select Id, 'why?' as q from AttLogs"}, {"last_run_filters", {{"Id", "2"}}}, {"limit", "-"}},
        log);
    EXPECT_EQ(column(literal, "q"), (std::vector<Value>{Text{"why?"}, Text{"why?"}, Text{"why?"}}));
}

// Its own WHERE and a trailing comment stay inside; the condition and order follow.
TEST_F(SqliteOdbc, CustomStatementIsFilteredAsADerivedTable) {
    RecordingLogger log;
    const Json api_conf{{"custom_sql", "select Id, Name from AttLogs where Id <> 3 -- not the photo row"},
                        {"last_run_filters", {{"Id", "1"}}},
                        {"limit", "-"}};
    EXPECT_EQ(column(fetch(db_conf(), api_conf, log), "Id"),
              (std::vector<Value>{std::int64_t{1}, std::int64_t{2}, std::int64_t{4}}));
    // The logged subquery ends at "<> 3". A "--" comment kept on this single line would swallow
    // the closing parenthesis and the outer condition.
    EXPECT_THAT(log.lines(), ::testing::Contains("Executing SQL: SELECT * FROM (select Id, Name from AttLogs where Id "
                                                 "<> 3) AS custom_rows WHERE [Id] >= ? ORDER BY [Id]"));
}

TEST_F(SqliteOdbc, FailureOnceConnectedIsLoggedAndNothingIsCommitted) {
    RecordingLogger log;
    const std::string error = fetch_error(db_conf(), {{"custom_sql", "delete from AttLogs"}}, log);
    EXPECT_EQ(error, "No result set to fetch from.");
    EXPECT_EQ(log.lines().back(), "Database Error: No result set to fetch from.");
    RecordingLogger again;
    // A second fetch still finds the four rows, so the DELETE that ran before the error did not
    // last.
    EXPECT_EQ(fetch(db_conf(), {{"custom_sql", "select Id from AttLogs"}}, again).size(), 4u);

    RecordingLogger missing;
    const std::string no_table = fetch_error(db_conf(), {{"custom_sql", "select * from Nowhere"}}, missing);
    EXPECT_NE(no_table.find("no such table: Nowhere"), std::string::npos) << no_table;
    EXPECT_EQ(missing.lines().back(), "Database Error: " + no_table);
}

TEST_F(SqliteOdbc, MissingDriverIsAConnectionFailure) {
    Json record = db_conf();
    record["driver"] = "{No Such Driver}";
    RecordingLogger log;
    const std::string error = fetch_error(record, {{"table_name", "AttLogs"}}, log);
    EXPECT_NE(error.find("Can't open lib 'No Such Driver'"), std::string::npos) << error;
    // The table line is logged before connecting. Unlike the failures after a connection, this one
    // adds no "Database Error" line.
    EXPECT_EQ(log.lines(), Lines{"Using Static Table: AttLogs"});
}

}  // namespace
}  // namespace mlv::engine
