// The SQL Server path (ODBC) through the MariaDB ODBC driver on the test server;
// the record's driver value picks the driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/protection.h"
#include "source_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using test::fetch;
using test::fetch_error;
using test::RecordingLogger;
using Lines = std::vector<std::string>;

// Durations count microseconds, so this is one second.
constexpr std::int64_t kSecond = 1'000'000;

// The test user's password holds ";", braces and a blank: signing in proves the
// connection string quotes it.
TEST(MariaDbOdbc, SignsInAndDeliversTypedValues) {
    // The values sit at the edges of their types: big_u is the largest unsigned 64-bit number, dt
    // has a single microsecond and long_span lies outside one day. Row 8 has nothing but its id.
    test::mariadb_run({"DROP TABLE IF EXISTS src_odbc_kinds",
                       "CREATE TABLE src_odbc_kinds (id INT, big_u BIGINT UNSIGNED, f FLOAT, money DECIMAL(10,2), "
                       "dt DATETIME(6), day DATE, clock TIME(6), long_span TIME, name VARCHAR(40), "
                       "bin VARBINARY(8)) CHARACTER SET utf8mb4",
                       "INSERT INTO src_odbc_kinds VALUES (7, 18446744073709551615, 1.1, -0.5, "
                       "'2024-05-01 08:00:00.000001', '2024-05-01', '08:30:00.25', '-30:00:00', 'Zoë 😀', x'00ff'), "
                       "(8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
    RecordingLogger log;
    // The limit of 1 does not show in the result: the logged statement has no limit clause and
    // both rows arrive.
    const Rows rows = fetch(test::mariadb_odbc_db_conf(),
                            {{"custom_sql", "select * from src_odbc_kinds order by id"}, {"limit", 1}}, log);
    ASSERT_EQ(rows.size(), 2u);
    // The column's scale shapes the decimal, so -0.5 in DECIMAL(10,2) comes back as "-0.50". A
    // TIME within the day arrives as a TimeOfDay, but -30:00:00 has to be a Duration of -108000
    // seconds.
    const Row expected{
        {"id", std::int64_t{7}},
        {"big_u", std::uint64_t{18446744073709551615ULL}},
        {"f", 1.1},
        {"money", Decimal{"-0.50", 2}},
        {"dt", DateTime{{2024, 5, 1}, {8, 0, 0, 1}}},
        {"day", Date{2024, 5, 1}},
        {"clock", TimeOfDay{8, 30, 0, 250000}},
        {"long_span", Duration{-30 * 3600 * kSecond}},
        {"name", Text{"Zoë 😀"}},
        {"bin", Bytes{std::string("\x00\xff", 2)}},
    };
    EXPECT_EQ(rows[0], expected);
    // Starts at 1 because the id in column 0 is the one value that is set.
    for (std::size_t i = 1; i < rows[1].size(); ++i) {
        EXPECT_EQ(rows[1][i].second, Value{Null{}}) << rows[1][i].first;
    }
    EXPECT_EQ(log.lines(), (Lines{"Using Custom SQL: select * from src_odbc_kinds order by id...",
                                  "Using Custom SQL → select * from src_odbc_kinds order by id",
                                  "Executing SQL: select * from src_odbc_kinds order by id", "Fetched 2 rows."}));
}

TEST(MariaDbOdbc, WrongPasswordIsAConnectionFailure) {
    Json record = test::mariadb_odbc_db_conf();
    // The password is stored in encrypted form, as the record expects, so that the refusal comes
    // from the server and not from reading the record.
    record["password"] = mlvutil::encrypt_value("p;w{d}x 2");
    RecordingLogger log;
    const std::string error = fetch_error(record, {{"custom_sql", "select 1"}}, log);
    EXPECT_NE(error.find("Access denied"), std::string::npos) << error;
    // The log stops before any "Executing SQL" or "Database Error" line, because the connection
    // was never made.
    EXPECT_EQ(log.lines(), Lines{"Using Custom SQL: select 1..."});
}

}  // namespace
}  // namespace mlv::engine
