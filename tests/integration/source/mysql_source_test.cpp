// The row source against the test MariaDB server through Connector/C.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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
using test::mariadb_run;
using test::RecordingLogger;
using Lines = std::vector<std::string>;

// Durations count microseconds, so this is one second.
constexpr std::int64_t kSecond = 1'000'000;

// Tests run in parallel against one server: each uses tables of its own.
// 30 punches: id 1..30, code "c01".."c30", at 08:01..08:30 on 1 May 2024.
void make_punches(const std::string& table) {
    std::vector<std::string> statements{
        "DROP TABLE IF EXISTS " + table,
        "CREATE TABLE " + table + " (id INT PRIMARY KEY, code VARCHAR(20), at DATETIME) CHARACTER SET utf8mb4"};
    // Id 7 becomes code 'c07' at 08:07. The padding to two digits makes the codes sort as text in
    // the same order as the ids, which the filters on `code` rely on.
    for (int id = 1; id <= 30; ++id) {
        statements.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", CONCAT('c', LPAD(" +
                             std::to_string(id) + ", 2, '0')), '2024-05-01 08:00:00' + INTERVAL " + std::to_string(id) +
                             " MINUTE)");
    }
    mariadb_run(statements);
}

// Expected ids are built as signed 64-bit values because that is how a signed INT column arrives.
std::vector<Value> ids(std::initializer_list<int> values) {
    std::vector<Value> out;
    for (int value : values) {
        out.emplace_back(std::int64_t{value});
    }
    return out;
}

// Both ends are included, so id_range(1500, 1509) has ten values.
std::vector<Value> id_range(int first, int last) {
    std::vector<Value> out;
    for (int value = first; value <= last; ++value) {
        out.emplace_back(std::int64_t{value});
    }
    return out;
}

TEST(MySqlSource, EveryValueKindArrivesTyped) {
    // Row 1 fills each column, row 2 sets big_u beside its id, and row 3 has its id alone. `ts` is
    // declared NULL because a TIMESTAMP column may otherwise fill itself in when it is left out.
    mariadb_run({"DROP TABLE IF EXISTS src_kinds",
                 "CREATE TABLE src_kinds (id INT PRIMARY KEY, small TINYINT, big_u BIGINT UNSIGNED, big_s BIGINT, "
                 "int_u INT UNSIGNED, yr YEAR, f FLOAT, d DOUBLE, money DECIMAL(10,2), fine DECIMAL(5,3), "
                 "dt DATETIME(6), dt0 DATETIME, ts TIMESTAMP(3) NULL, day DATE, zero_day DATE, span TIME(6), "
                 "neg_span TIME, long_span TIME, bits BIT(10), bin VARBINARY(8), blob_ BLOB, name VARCHAR(40), "
                 "long_text MEDIUMTEXT, doc JSON, choice ENUM('a','b')) CHARACTER SET utf8mb4",
                 "INSERT INTO src_kinds VALUES (1, -128, 18446744073709551615, -9223372036854775808, 4294967295, "
                 "2024, 1.1, 0.1, 12.5, -0.5, '2024-05-01 08:00:00.123456', '2024-05-01 08:00:00', "
                 "'2024-05-01 08:00:00.250', '2024-02-29', '0000-00-00', '12:00:01.5', '-838:59:59', "
                 "'25:30:00', b'1000000001', x'00ff10', x'000102', 'Zoë 北京 😀', REPEAT('x', 100000), "
                 "'{\"a\": 1}', 'b')",
                 "INSERT INTO src_kinds (id, big_u) VALUES (2, 9223372036854775808)",
                 "INSERT INTO src_kinds (id) VALUES (3)"});
    RecordingLogger log;
    const Rows rows = fetch(test::mysql_db_conf(), {{"custom_sql", "SELECT * FROM src_kinds ORDER BY id"}}, log);
    ASSERT_EQ(rows.size(), 3u);

    // Unsigned columns, YEAR among them, arrive as unsigned values, and FLOAT 1.1 must equal the
    // double 1.1 rather than its widened single-precision neighbour. Decimals take the column's
    // scale, so 12.5 becomes "12.50". The zero date has no calendar day and becomes Null. TIME is
    // a signed Duration here: 12:00:01.5 is 43201 seconds plus 500000 microseconds. The bits
    // 1000000001 are hex 0201 and arrive as two bytes, the high one first.
    const Row expected{
        {"id", std::int64_t{1}},
        {"small", std::int64_t{-128}},
        {"big_u", std::uint64_t{18446744073709551615ULL}},
        {"big_s", std::numeric_limits<std::int64_t>::min()},
        {"int_u", std::uint64_t{4294967295ULL}},
        {"yr", std::uint64_t{2024}},
        {"f", 1.1},
        {"d", 0.1},
        {"money", Decimal{"12.50", 2}},
        {"fine", Decimal{"-0.500", 3}},
        {"dt", DateTime{{2024, 5, 1}, {8, 0, 0, 123456}}},
        {"dt0", DateTime{{2024, 5, 1}, {8, 0, 0, 0}}},
        {"ts", DateTime{{2024, 5, 1}, {8, 0, 0, 250000}}},
        {"day", Date{2024, 2, 29}},
        {"zero_day", Null{}},
        {"span", Duration{(12 * 3600 + 1) * kSecond + 500000}},
        {"neg_span", Duration{-(838 * 3600 + 59 * 60 + 59) * kSecond}},
        {"long_span", Duration{(25 * 3600 + 30 * 60) * kSecond}},
        {"bits", Bytes{std::string("\x02\x01", 2)}},
        {"bin", Bytes{std::string("\x00\xff\x10", 3)}},
        {"blob_", Bytes{std::string("\x00\x01\x02", 3)}},
        {"name", Text{"Zoë 北京 😀"}},
        {"long_text", Text{std::string(100000, 'x')}},
        {"doc", Text{"{\"a\": 1}"}},
        {"choice", Text{"b"}},
    };
    // The sizes must match before the loop indexes both rows, and comparing cell by cell lets a
    // failure name its column.
    ASSERT_EQ(rows[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[0][i].first, expected[i].first);
        EXPECT_EQ(rows[0][i].second, expected[i].second) << expected[i].first;
    }
    // This is 2 to the power 63, one above the largest signed 64-bit value; index 2 is big_u.
    EXPECT_EQ(rows[1][2].second, Value{std::uint64_t{9223372036854775808ULL}});
    // Column 0 is the id; the rest of row 3 was never set.
    for (std::size_t i = 1; i < rows[2].size(); ++i) {
        EXPECT_EQ(rows[2][i].second, Value{Null{}}) << rows[2][i].first;
    }
}

TEST(MySqlSource, WorkedExampleFetchesTheOldestRowsAboveTheWatermark) {
    // Clustered by a key that runs against id, so an unordered limited scan would
    // return the highest ids first.
    std::vector<std::string> statements{
        "DROP TABLE IF EXISTS src_attendance_2024_03",
        "CREATE TABLE src_attendance_2024_03 (pos INT PRIMARY KEY, Id INT, punch DATETIME)"};
    // Id 1490 gets position 1510 and id 1530 gets 1470, so the primary key order is the reverse of
    // the id order.
    for (int id = 1490; id <= 1530; ++id) {
        statements.push_back("INSERT INTO src_attendance_2024_03 VALUES (" + std::to_string(3000 - id) + ", " +
                             std::to_string(id) + ", '2024-03-01 08:00:00')");
    }
    mariadb_run(statements);

    RecordingLogger log;
    // The month 2024-03 fills {YYYY_MM} as 2024_03. The filter says `id` while the column is `Id`,
    // which the server matches without regard to case. A limit of 0 ends up as LIMIT 10 in the
    // statement below.
    const Json api_conf{{"use_dynamic_table", true},
                        {"table_pattern", "src_attendance_{YYYY_MM}"},
                        {"target_month", "2024-03"},
                        {"last_run_filters", {{"id", "1500"}}},
                        {"limit", 0}};
    const Rows rows = fetch(test::mysql_db_conf(), api_conf, log);
    // The comparison is >=, so the row at the watermark itself comes again: ten rows from 1500 are
    // 1500 to 1509.
    EXPECT_EQ(column(rows, "Id"), id_range(1500, 1509));
    // The logged statement keeps the %s marker and the value stands apart in params, which shows
    // that the watermark is bound and not pasted into the text.
    EXPECT_EQ(
        log.lines(),
        (Lines{"🔄 Dynamic Table → Pattern: 'src_attendance_{YYYY_MM}' | Target: 2024-03 | Resolved: "
               "'src_attendance_2024_03'",
               "Using Dynamic Table: src_attendance_2024_03", "Using Table → SELECT * FROM `src_attendance_2024_03`",
               "Applied Last Run Filter: `id` >= %s | params=['1500']",
               "Executing SQL: SELECT * FROM `src_attendance_2024_03` WHERE `id` >= %s ORDER BY `id` LIMIT 10",
               "Fetched 10 rows.", "DEBUG: Sample Id from first row = 1500"}));
}

TEST(MySqlSource, LimitsAndFilters) {
    make_punches("src_punches_limits");
    const Json db_conf = test::mysql_db_conf();
    // Filters compare with >= and rows come in cursor order. Row 20 was punched at 08:20, so that
    // watermark with limit 3 gives 20, 21, 22. With id >= 12 and code >= 'c27' the code decides,
    // leaving 27 to 30. The hostile text sorts after 'c30' and matches nothing; read as SQL, its
    // OR would have let rows through. In the DESC case the inner statement yields ids 1 to 19,
    // those from 08:10 are 10 to 19, and the oldest two are 10 and 11. A trailing comment must not
    // swallow the SQL added behind it.
    const struct {
        const char* name;
        Json api_conf;
        std::vector<Value> ids;
    } cases[] = {
        {"absent limit fetches 10", {{"table_name", "src_punches_limits"}}, id_range(1, 10)},
        {"limit kept", {{"table_name", "src_punches_limits"}, {"limit", 25}}, id_range(1, 25)},
        {"no limit clause", {{"table_name", "src_punches_limits"}, {"limit", "abc"}}, id_range(1, 30)},
        {"date-time watermark includes the equal row",
         {{"table_name", "src_punches_limits"}, {"last_run_filters", {{"at", "2024-05-01T08:20:00"}}}, {"limit", 3}},
         ids({20, 21, 22})},
        {"filters joined with AND",
         {{"table_name", "src_punches_limits"}, {"last_run_filters", {{"id", 12}, {"code", "c27"}}}},
         ids({27, 28, 29, 30})},
        {"hostile watermark is a value, not SQL",
         {{"table_name", "src_punches_limits"}, {"last_run_filters", {{"code", "zzz' OR '1'='1"}}}},
         {}},
        {"custom SQL with its own WHERE",
         {{"custom_sql", "SELECT id FROM src_punches_limits WHERE id < 5;"}, {"last_run_filters", {{"id", "3"}}}},
         ids({3, 4})},
        {"custom SQL with its own WHERE and ORDER BY",
         {{"custom_sql", "SELECT id FROM src_punches_limits WHERE id < 20 ORDER BY id"},
          {"last_run_filters", {{"id", "5"}}},
          {"limit", 3}},
         ids({5, 6, 7})},
        {"custom SQL ordered its own way, date-time cursor",
         {{"custom_sql", "SELECT id, at FROM src_punches_limits WHERE id < 20 ORDER BY code DESC LIMIT 25"},
          {"last_run_filters", {{"at", "2024-05-01T08:10:00"}}},
          {"limit", 2}},
         ids({10, 11})},
        {"custom SQL ending in a comment",
         {{"custom_sql", "SELECT id FROM src_punches_limits WHERE id < 5 -- the first few"},
          {"last_run_filters", {{"id", "3"}}}},
         ids({3, 4})},
    };
    for (const auto& c : cases) {
        RecordingLogger log;
        // The limit cases are checked by ids rather than by count, so rows in a wrong order fail
        // as well.
        EXPECT_EQ(column(fetch(db_conf, c.api_conf, log), "id"), c.ids) << c.name;
    }
    // The filter names a column of the statement's result, as the watermark does.
    RecordingLogger log;
    // `emp_id` exists just as an alias, which a WHERE in the same SELECT could not use; the
    // statement therefore becomes a subquery and the filter applies outside it.
    const Rows aliased = fetch(
        db_conf,
        {{"custom_sql", "SELECT id AS emp_id, code FROM src_punches_limits"}, {"last_run_filters", {{"emp_id", 28}}}},
        log);
    EXPECT_EQ(column(aliased, "emp_id"), ids({28, 29, 30}));
    EXPECT_EQ(log.lines().back(), "Fetched 3 rows.");
    // The line before the closing row count is the statement that ran.
    EXPECT_EQ(log.lines()[log.lines().size() - 2],
              "Executing SQL: SELECT * FROM (SELECT id AS emp_id, code FROM src_punches_limits) AS custom_rows WHERE "
              "`emp_id` >= %s ORDER BY `emp_id` LIMIT 10");
}

// The first filter column is the cursor; the others only filter. A row the cursor
// passes that they keep out is never fetched, so it is named.
TEST(MySqlSource, RowsTheOtherFiltersKeepOutForGoodAreNamed) {
    make_punches("src_punches_excluded");
    // A comparison with NULL is never true, so row 28 fails the filter on `code` although its id
    // is past the cursor.
    mariadb_run({"UPDATE src_punches_excluded SET code = NULL WHERE id = 28"});
    RecordingLogger log;
    // From id 25 on, codes c25 and c26 are below 'c27' and row 28 has no code, so 27, 29 and 30
    // remain, one fewer than the limit of 4.
    const Json api_conf{
        {"table_name", "src_punches_excluded"}, {"last_run_filters", {{"id", "25"}, {"code", "c27"}}}, {"limit", 4}};
    EXPECT_EQ(column(fetch(test::mysql_db_conf(), api_conf, log), "id"), ids({27, 29, 30}));
    const Lines lines = log.lines();
    // The exclusions close the log, one line for each row in id order, and the NULL code is shown
    // as empty text.
    const Lines named(lines.end() - 3, lines.end());
    EXPECT_EQ(named, (Lines{"Row excluded for good by the stored filters: id='25', code='c25'",
                            "Row excluded for good by the stored filters: id='26', code='c26'",
                            "Row excluded for good by the stored filters: id='28', code=''"}));
}

TEST(MySqlSource, QuotedNamesAndLiteralPlaceholders) {
    make_punches("src_punches_quoted");
    // A backtick inside a quoted name is written twice in SQL, so the table is really called
    // src_odd`name and its column we`ird. The settings below use these plain names, and the source
    // has to do the doubling.
    mariadb_run({"DROP TABLE IF EXISTS `src_odd``name`", "CREATE TABLE `src_odd``name` (`we``ird` INT, `v` VARCHAR(5))",
                 "INSERT INTO `src_odd``name` VALUES (1, 'a'), (2, 'b'), (3, 'c')"});
    const Json db_conf = test::mysql_db_conf();
    RecordingLogger log;
    const Rows odd = fetch(db_conf, {{"table_name", "src_odd`name"}, {"last_run_filters", {{"we`ird", "2"}}}}, log);
    EXPECT_EQ(column(odd, "v"), (std::vector<Value>{Text{"b"}, Text{"c"}}));

    // The literal holds both "?" and "%s", the shapes of a parameter marker. It must come back
    // unchanged while the one real parameter, 29, is still bound to the filter.
    const Rows literal = fetch(
        db_conf,
        {{"custom_sql", "SELECT id, 'a?b%s' AS lit FROM src_punches_quoted"}, {"last_run_filters", {{"id", "29"}}}},
        log);
    EXPECT_EQ(column(literal, "id"), ids({29, 30}));
    EXPECT_EQ(column(literal, "lit"), (std::vector<Value>{Text{"a?b%s"}, Text{"a?b%s"}}));

    // A Row is a sequence of name and value pairs, so two columns called "a" both survive, in the
    // order of the SELECT.
    const Rows same_name = fetch(db_conf, {{"custom_sql", "SELECT 1 AS a, 'x' AS a"}}, log);
    ASSERT_EQ(same_name.size(), 1u);
    EXPECT_EQ(same_name[0], (Row{{"a", std::int64_t{1}}, {"a", Text{"x"}}}));
}

// Three failures after a successful connection: one from the server, one for a statement without
// rows and one found when the parameters are counted. Each ends the log with "Database Error: "
// and the same text that the caller gets.
TEST(MySqlSource, FailureOnceConnectedIsLoggedAndNothingIsCommitted) {
    make_punches("src_punches_commit");
    const Json db_conf = test::mysql_db_conf();
    {
        RecordingLogger log;
        const std::string error = fetch_error(db_conf, {{"table_name", "src_no_such_table"}}, log);
        EXPECT_EQ(error, "1146 (42S02): Table 'mlv_test.src_no_such_table' doesn't exist");
        EXPECT_EQ(log.lines().back(), "Database Error: " + error);
    }
    {
        RecordingLogger log;
        // The DELETE runs, with the default limit added, and the failure comes when there is no
        // result to fetch.
        const std::string error = fetch_error(db_conf, {{"custom_sql", "DELETE FROM src_punches_commit"}}, log);
        EXPECT_EQ(error, "No result set to fetch from.");
        EXPECT_EQ(log.lines(), (Lines{"Using Custom SQL: DELETE FROM src_punches_commit...",
                                      "Using Custom SQL → DELETE FROM src_punches_commit",
                                      "Executing SQL: DELETE FROM src_punches_commit LIMIT 10",
                                      "Database Error: No result set to fetch from."}));
        // All 30 rows are still there, so the deletion of up to ten rows was not committed.
        EXPECT_EQ(test::mariadb_count("src_punches_commit"), 30);
    }
    {
        RecordingLogger log;
        // The statement has a "?" of its own but no filter supplies a value, so the count is 1
        // marker against 0 values.
        const std::string error = fetch_error(
            db_conf, {{"custom_sql", "SELECT id FROM src_punches_commit WHERE id = ?"}, {"limit", "all"}}, log);
        EXPECT_EQ(error, "The statement has 1 parameter markers for 0 values.");
        EXPECT_EQ(log.lines().back(), "Database Error: " + error);
    }
}

// Until a connection stands, an error goes to the caller without a "Database Error" line in the
// log; that line is what separates this test from the one above.
TEST(MySqlSource, FailureBeforeConnectingIsNotADatabaseError) {
    const Json api_conf{{"table_name", "punches"}};
    // `changes` is laid over working settings, so each case has one thing wrong. In the
    // unprotected case the password is the right one, and it is refused because it was not stored
    // in encrypted form. The TLS case needs a test server without TLS, and the port case needs
    // nothing to be listening on 3306.
    const struct {
        const char* name;
        Json changes;
        std::string error_start;
        Lines lines;
    } cases[] = {
        {"wrong password",
         {{"password", mlvutil::encrypt_value("wrong")}},
         "1045 (28000): Access denied",
         {"Using Static Table: punches"}},
        {"password stored unprotected",
         {{"password", test::service_env("MLV_TEST_MYSQL_PASSWORD")}},
         "1045 (28000): Access denied",
         {"Using Static Table: punches"}},
        {"unsupported type", {{"db_type", "Oracle"}}, "Unsupported DB type", {"Using Static Table: punches"}},
        {"TLS required of a server without it: no connection in clear",
         {{"mysql_require_tls", true}},
         "2026 (HY000): TLS/SSL error",
         {"Using Static Table: punches"}},
        {"port not a whole number falls back to 3306",
         {{"port", "abc"}},
         "2002 (HY000): Can't connect",
         {"Using Static Table: punches", "Invalid DB port. Falling back to default."}},
    };
    for (const auto& c : cases) {
        Json db_conf = test::mysql_db_conf();
        db_conf.update(c.changes);
        RecordingLogger log;
        // Only the start is compared, because the rest of the message depends on the server, the
        // user and the host.
        EXPECT_TRUE(fetch_error(db_conf, api_conf, log).starts_with(c.error_start)) << c.name;
        EXPECT_EQ(log.lines(), c.lines) << c.name;
    }
    RecordingLogger log;
    // A table name of one blank counts as no name, and the run ends before anything is logged.
    EXPECT_EQ(fetch_error(test::mysql_db_conf(), {{"table_name", " "}}, log),
              "No table name, custom SQL, or dynamic configuration provided.");
    EXPECT_TRUE(log.lines().empty());
}

// A value the server could not return and replaced (NULL, or cut) must never go out
// as if it were the value: the run fails with the server's message.
TEST(MySqlSource, AValueTheServerReplacedFailsTheFetch) {
    const std::string prefix = "The server replaced a value it could not return: ";
    // Each statement makes the server give up a value with no more than a warning. REPEAT asks for
    // one byte above the packet limit. In GROUP_CONCAT the first row already fills the allowed
    // length, so the second is the one cut. One day after 9999-12-31 is past the last date that
    // the type can hold.
    const struct {
        const char* name;
        const char* sql;
        const char* warning;
    } cases[] = {
        {"result larger than max_allowed_packet", "SELECT 7 AS id, REPEAT('x', @@max_allowed_packet + 1) AS big",
         "1301 (Warning): Result of repeat() was larger than max_allowed_packet"},
        {"GROUP_CONCAT cut",
         "SELECT GROUP_CONCAT(v) AS v FROM (SELECT REPEAT('x', @@group_concat_max_len) AS v UNION ALL SELECT 'y') AS t",
         "1260 (Warning): Row 2 was cut by GROUP_CONCAT()"},
        {"date-time overflow", "SELECT DATE_ADD('9999-12-31', INTERVAL 1 DAY) AS d",
         "1441 (Warning): Datetime function: datetime field overflow"},
    };
    for (const auto& c : cases) {
        RecordingLogger log;
        const std::string error = fetch_error(test::mysql_db_conf(), {{"custom_sql", c.sql}}, log);
        EXPECT_TRUE(error.starts_with(prefix + c.warning)) << c.name << ": " << error;
        const Lines lines = log.lines();
        // The next check reads the second line from the end, so the log must have two lines at
        // least.
        ASSERT_GE(lines.size(), 2U) << c.name;
        // The warning is logged first in the server's words, without the prefix; the error that
        // follows carries both.
        EXPECT_EQ(lines[lines.size() - 2], "Database warning: " + error.substr(prefix.size())) << c.name;
        EXPECT_EQ(lines.back(), "Database Error: " + error) << c.name;
    }
}

// Other warnings only inform: the rows arrive, the first few warnings are logged and
// the rest counted, also past the server's list of 64.
TEST(MySqlSource, OtherWarningsAreLoggedAndTheRowsArrive) {
    make_punches("src_punches_warnings");
    RecordingLogger log;
    // The join pairs 30 ids with 3 rows, which makes 90 rows, and the cast of a text such as '12x'
    // raises one warning in each. "all" takes the limit away, so none of the 90 is cut off.
    const Rows rows = fetch(test::mysql_db_conf(),
                            {{"custom_sql",
                              "SELECT a.id, CAST(CONCAT(a.id, 'x') AS SIGNED) AS n FROM src_punches_warnings a "
                              "JOIN src_punches_warnings b ON b.id <= 3"},
                             {"limit", "all"}},
                            log);
    EXPECT_EQ(rows.size(), 90U);
    for (const Row& row : rows) {
        // The cast keeps the leading digits, so '12x' becomes 12 and equals the id beside it.
        EXPECT_EQ(row[0].second, row[1].second);
    }
    const Lines lines = log.lines();
    // Seven lines are read from the end below; asking for eight also makes sure that something was
    // logged before them.
    ASSERT_GE(lines.size(), 8U);
    // The range covers the five warnings that are written out, just before the two closing lines.
    for (auto line = lines.end() - 7; line != lines.end() - 2; ++line) {
        EXPECT_TRUE(line->starts_with("Database warning: 1292 (Warning): Truncated incorrect INTEGER value: '"))
            << *line;
    }
    // Five shown and 85 counted make up the 90 warnings, one per row.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"Database warnings not shown: 85.", "Fetched 90 rows."}));
}

TEST(MySqlSource, QueryTimeOutEndsAStatementThatNeverAnswers) {
    config::InstallationSettings settings;
    // One second is well below the five that the statement sleeps, so the time-out has to be what
    // ends it.
    settings.db_query_timeout = 1;
    RecordingLogger log;
    const std::string error = fetch_error(test::mysql_db_conf(), {{"custom_sql", "SELECT SLEEP(5) AS s"}}, log,
                                          settings);
    EXPECT_TRUE(error.starts_with("2013 (HY000):")) << error;
    // The connection stood when the time ran out, so the failure is logged as a database error.
    EXPECT_EQ(log.lines().back(), "Database Error: " + error);
}

TEST(MySqlSource, ConnectTimeOutEndsAServerThatNeverGreets) {
    // Accepts connections (the kernel completes them) but never says a word.
#ifdef _WIN32
    WSADATA winsock;
    // Winsock must be started before the first socket call; WSACleanup below is its counterpart.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    const SOCKET silent = socket(AF_INET, SOCK_STREAM, 0);
    using socklen_t = int;
#else
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
#endif
    sockaddr_in address{};
    // The port stays 0 from the initialisation above, which makes bind choose a free one.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // There is no accept call: the backlog alone lets the client's connection complete.
    ASSERT_EQ(listen(silent, 4), 0);
    // Reads back the port that bind picked, for the settings below.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    Json db_conf = test::mysql_db_conf();
    // The port is in network byte order in the address and has to be turned round for the
    // settings.
    db_conf["port"] = ntohs(address.sin_port);
    config::InstallationSettings settings;
    settings.db_connect_timeout = 1;
    // With an hour for queries, just the connect time-out of one second can end the wait for the
    // greeting. If that wait fell under the query limit, the test would hang.
    settings.db_query_timeout = 3600;
    RecordingLogger log;
    const std::string error = fetch_error(db_conf, {{"table_name", "punches"}}, log, settings);
#ifdef _WIN32
    closesocket(silent);
    WSACleanup();
#else
    // The socket has to stay open until the fetch has returned, otherwise the client would see a
    // refused or dropped connection instead of silence.
    close(silent);
#endif
    EXPECT_TRUE(error.starts_with("2013 (HY000):")) << error;
    // The error number is the same as for the query time-out, but there is no "Database Error"
    // line, because a server that never greets does not count as connected.
    EXPECT_EQ(log.lines(), Lines{"Using Static Table: punches"});
}

}  // namespace
}  // namespace mlv::engine
