// Statement assembly: source choice, quoting, filter condition, order and limit,
// with every log line in its order.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/source/source_choice.h"
#include "engine/source/statement.h"
#include "engine/values/text_form.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;
using Lines = std::vector<std::string>;

// Stands in for the clock. A month table without a target resolves to 2024-05 because of it, and
// "Last Month" to 2024-04.
constexpr Date kToday{2024, 5, 17};

// One configuration and everything that assembling it must produce. The rows of cases() are filled
// by position, so a member added in the middle shifts the values of every row.
struct Case {
    const char* name;
    Dialect dialect;
    Json api_conf;
    // The statement with the same markers as the log lines: %s for MySQL and ? for SQL Server.
    std::string shown;
    // Set in the MySQL rows that bind a value, where this text has ? in place of %s. SQL Server
    // uses ? in both texts, and without a bound value there is no marker to differ.
    std::optional<std::string> run;  // when it differs from the shown text
    // The bound values in marker order and in their text form. This hides whether a value was
    // bound as text, bytes or a date; CursorIsBoundAsTheKindItWasReadAs compares the kinds.
    Lines params;
    // The complete log of one build(), not a selection, so an extra line or a changed order fails
    // the row.
    Lines lines;
};

// What build() hands back: the statement together with the lines of a logger that lives only as
// long as the call.
struct Built {
    Statement statement;
    Lines lines;
};

// Takes a configuration through the steps of one run: read it, choose the source, work out the
// limit, finish the statement. The three later steps write to one log, so their order is part of
// what is tested: for the limit "abc" the "Invalid limit value" line falls between the "Using
// Custom SQL:" line of choose_source and the "Using Custom SQL →" line of finish_statement.
Built build(Dialect dialect, const Json& api_conf, Date today = kToday) {
    test::RecordingLogger log;
    const config::ApiConfig stored = config::read_api_config(api_conf, config::Defaults::engine);
    const Source source = choose_source(stored, dialect, today, log);
    // An empty result means no TOP or LIMIT at all. That is different from a missing limit, which
    // ends as 10.
    const auto limit = row_limit(stored, log);
    // Takes the raw JSON next to the chosen source. No cursor bounds are passed, so the stored
    // filter values apply; FurtherStatementsOfARunBoundTheCursor covers the other form.
    Statement statement = finish_statement(source, dialect, api_conf, limit, log);
    return {statement, log.lines()};
}

// Keeps the order of the parameters, which matters because markers are matched to values by
// position.
Lines texts(const std::vector<Value>& params) {
    Lines out;
    for (const Value& param : params) out.push_back(text_form(param));
    return out;
}

const Dialect mysql = Dialect::mysql;
const Dialect sql_server = Dialect::sql_server;

// With filters configured, custom SQL becomes a derived table named custom_rows, and the
// condition, order and limit go outside it. Appended to the text itself, a WHERE would land after
// the statement's own ORDER BY or LIMIT, or inside a trailing comment. Trailing semicolons and
// comments are therefore dropped before wrapping. Without filters the custom text gets at most a
// limit: a statement that has its own TOP or LIMIT stays as it is, and so does the lower-case
// select on SQL Server.
const std::vector<Case>& cases() {
    // SQL Server refuses ORDER BY in a derived table unless TOP or OFFSET comes with it, hence the
    // added OFFSET 0 ROWS; the row with TOP 50 does not need it, nor does an ORDER BY that stands
    // only in parentheses, a literal or a comment. Names differ by dialect too: MySQL quotes a
    // dotted table name as one identifier, while SQL Server splits it at the first dot, so
    // dbo.Att]Logs.2024 becomes [dbo].[Att]]Logs.2024]. A filter column is not split.
    static const std::vector<Case> table{
        {"sql server worked statement",
         sql_server,
         {{"table_name", "dbo.AttLogs"}, {"last_run_filters", {{"LogTime", "2024-05-01T08:00:00"}}}, {"limit", 500}},
         "SELECT TOP 500 * FROM [dbo].[AttLogs] WHERE [LogTime] >= ? ORDER BY [LogTime]",
         std::nullopt,
         {"2024-05-01T08:00:00"},
         {"Using Static Table: dbo.AttLogs", "Using Table → SELECT * FROM [dbo].[AttLogs]",
          "Applied Last Run Filter: [LogTime] >= ? | params=['2024-05-01T08:00:00']"}},
        {"mysql worked statement",
         mysql,
         {{"use_dynamic_table", true},
          {"table_pattern", " attendance_{YYYY_MM} "},
          {"target_month", "2024-03"},
          {"last_run_filters", {{"id", 1500}}},
          {"limit", 0}},
         "SELECT * FROM `attendance_2024_03` WHERE `id` >= %s ORDER BY `id` LIMIT 10",
         "SELECT * FROM `attendance_2024_03` WHERE `id` >= ? ORDER BY `id` LIMIT 10",
         {"1500"},
         {"🔄 Dynamic Table → Pattern: 'attendance_{YYYY_MM}' | Target: 2024-03 | Resolved: 'attendance_2024_03'",
          "Using Dynamic Table: attendance_2024_03", "Using Table → SELECT * FROM `attendance_2024_03`",
          "Applied Last Run Filter: `id` >= %s | params=['1500']"}},
        {"hostile watermark travels only as a parameter",
         mysql,
         {{"table_name", "punches"}, {"last_run_filters", {{"id", " 1' OR '1'='1 "}}}, {"limit", 5}},
         "SELECT * FROM `punches` WHERE `id` >= %s ORDER BY `id` LIMIT 5",
         "SELECT * FROM `punches` WHERE `id` >= ? ORDER BY `id` LIMIT 5",
         {"1' OR '1'='1"},
         {"Using Static Table: punches", "Using Table → SELECT * FROM `punches`",
          "Applied Last Run Filter: `id` >= %s | params=['1' OR '1'='1']"}},
        {"backticks in mysql names are doubled, dots kept",
         mysql,
         {{"table_name", "db.att`logs"}, {"last_run_filters", {{"we`ird", "7"}}}, {"limit", 3}},
         "SELECT * FROM `db.att``logs` WHERE `we``ird` >= %s ORDER BY `we``ird` LIMIT 3",
         "SELECT * FROM `db.att``logs` WHERE `we``ird` >= ? ORDER BY `we``ird` LIMIT 3",
         {"7"},
         {"Using Static Table: db.att`logs", "Using Table → SELECT * FROM `db.att``logs`",
          "Applied Last Run Filter: `we``ird` >= %s | params=['7']"}},
        {"brackets in sql server names are doubled, schema split at the first dot",
         sql_server,
         {{"table_name", "dbo.Att]Logs.2024"}, {"last_run_filters", {{"a]b.c", "x"}}}, {"limit", 2}},
         "SELECT TOP 2 * FROM [dbo].[Att]]Logs.2024] WHERE [a]]b.c] >= ? ORDER BY [a]]b.c]",
         std::nullopt,
         {"x"},
         {"Using Static Table: dbo.Att]Logs.2024", "Using Table → SELECT * FROM [dbo].[Att]]Logs.2024]",
          "Applied Last Run Filter: [a]]b.c] >= ? | params=['x']"}},
        {"sql server name already in brackets is one identifier",
         sql_server,
         {{"table_name", "[dbo].[x]"}, {"limit", 1}},
         "SELECT TOP 1 * FROM [[dbo]].[x]]]",
         std::nullopt,
         {},
         {"Using Static Table: [dbo].[x]", "Using Table → SELECT * FROM [[dbo]].[x]]]"}},
        {"placeholders inside a custom string literal stay literal",
         mysql,
         {{"custom_sql", "SELECT id, 'a?b%s' AS lit FROM t"}, {"last_run_filters", {{"id", "3"}}}},
         "SELECT * FROM (SELECT id, 'a?b%s' AS lit FROM t) AS custom_rows WHERE `id` >= %s ORDER BY `id` LIMIT 10",
         "SELECT * FROM (SELECT id, 'a?b%s' AS lit FROM t) AS custom_rows WHERE `id` >= ? ORDER BY `id` LIMIT 10",
         {"3"},
         {"Using Custom SQL: SELECT id, 'a?b%s' AS lit FROM t...",
          "Using Custom SQL → SELECT id, 'a?b%s' AS lit FROM t", "Applied Last Run Filter: `id` >= %s | params=['3']"}},
        {"sql server custom statement keeps its question mark literal",
         sql_server,
         {{"custom_sql", "SELECT 'why?' AS q, id FROM t"}, {"last_run_filters", {{"id", "3"}}}, {"limit", 4}},
         "SELECT TOP 4 * FROM (SELECT 'why?' AS q, id FROM t) AS custom_rows WHERE [id] >= ? ORDER BY [id]",
         std::nullopt,
         {"3"},
         {"Using Custom SQL: SELECT 'why?' AS q, id FROM t...", "Using Custom SQL → SELECT 'why?' AS q, id FROM t",
          "Applied Last Run Filter: [id] >= ? | params=['3']"}},
        {"where inside a custom column name changes nothing",
         mysql,
         {{"custom_sql", "SELECT nowhere_flag FROM t"}, {"last_run_filters", {{"id", "1"}}}, {"limit", 9998}},
         "SELECT * FROM (SELECT nowhere_flag FROM t) AS custom_rows WHERE `id` >= %s ORDER BY `id` LIMIT 9998",
         "SELECT * FROM (SELECT nowhere_flag FROM t) AS custom_rows WHERE `id` >= ? ORDER BY `id` LIMIT 9998",
         {"1"},
         {"Using Custom SQL: SELECT nowhere_flag FROM t...", "Using Custom SQL → SELECT nowhere_flag FROM t",
          "Applied Last Run Filter: `id` >= %s | params=['1']"}},
        {"custom WHERE and ORDER BY stay inside, the condition, order and limit apply outside",
         mysql,
         {{"custom_sql", "SELECT * FROM t WHERE a = 1 ORDER BY id ; ;"},
          {"last_run_filters", {{"id", "1"}, {"ts", "2024-01-01"}}},
          {"limit", 9999}},
         "SELECT * FROM (SELECT * FROM t WHERE a = 1 ORDER BY id) AS custom_rows WHERE `id` >= %s AND `ts` >= %s "
         "ORDER BY `id`, `ts` LIMIT 1000",
         "SELECT * FROM (SELECT * FROM t WHERE a = 1 ORDER BY id) AS custom_rows WHERE `id` >= ? AND `ts` >= ? "
         "ORDER BY `id`, `ts` LIMIT 1000",
         {"1", "2024-01-01"},
         {"Using Custom SQL: SELECT * FROM t WHERE a = 1 ORDER BY id ; ;...",
          "Using Custom SQL → SELECT * FROM t WHERE a = 1 ORDER BY id ; ;",
          "Applied Last Run Filter: `id` >= %s AND `ts` >= %s | params=['1', '2024-01-01']"}},
        {"custom statement ending in a semicolon gets a working WHERE",
         sql_server,
         {{"custom_sql", "SELECT * FROM t;"}, {"last_run_filters", {{"id", "1"}}}, {"limit", "abc"}},
         "SELECT * FROM (SELECT * FROM t) AS custom_rows WHERE [id] >= ? ORDER BY [id]",
         std::nullopt,
         {"1"},
         {"Using Custom SQL: SELECT * FROM t;...", "Invalid limit value. Using no limit.",
          "Using Custom SQL → SELECT * FROM t;", "Applied Last Run Filter: [id] >= ? | params=['1']"}},
        {"sql server custom ORDER BY is kept with OFFSET 0 ROWS, the cursor orders outside",
         sql_server,
         {{"custom_sql", "SELECT id, [order by] FROM t WHERE dev = 3 ORDER BY id DESC"},
          {"last_run_filters", {{"id", "7"}}},
          {"limit", 5}},
         "SELECT TOP 5 * FROM (SELECT id, [order by] FROM t WHERE dev = 3 ORDER BY id DESC OFFSET 0 ROWS) AS "
         "custom_rows WHERE [id] >= ? ORDER BY [id]",
         std::nullopt,
         {"7"},
         {"Using Custom SQL: SELECT id, [order by] FROM t WHERE dev = 3 ORDER BY id DESC...",
          "Using Custom SQL → SELECT id, [order by] FROM t WHERE dev = 3 ORDER BY id DESC",
          "Applied Last Run Filter: [id] >= ? | params=['7']"}},
        {"sql server custom statement with TOP keeps it inside, the limit applies outside",
         sql_server,
         {{"custom_sql", "SELECT TOP 50 * FROM t ORDER BY id -- newest last"},
          {"last_run_filters", {{"id", "7"}}},
          {"limit", 5}},
         "SELECT TOP 5 * FROM (SELECT TOP 50 * FROM t ORDER BY id) AS custom_rows WHERE [id] >= ? ORDER BY [id]",
         std::nullopt,
         {"7"},
         {"Using Custom SQL: SELECT TOP 50 * FROM t ORDER BY id -- newest last...",
          "Using Custom SQL → SELECT TOP 50 * FROM t ORDER BY id -- newest last",
          "Applied Last Run Filter: [id] >= ? | params=['7']"}},
        {"sql server ORDER BY only inside parentheses or a literal needs no OFFSET",
         sql_server,
         {{"custom_sql", "SELECT ROW_NUMBER() OVER (ORDER BY at) AS n, 'ORDER BY' AS s FROM t /* ORDER BY x */"},
          {"last_run_filters", {{"n", ""}}},
          {"limit", "-"}},
         "SELECT * FROM (SELECT ROW_NUMBER() OVER (ORDER BY at) AS n, 'ORDER BY' AS s FROM t) AS custom_rows "
         "ORDER BY [n]",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT ROW_NUMBER() OVER (ORDER BY at) AS n, 'ORDER BY' AS s FROM t /* ORDER BY x */...",
          "Invalid limit value. Using no limit.",
          "Using Custom SQL → SELECT ROW_NUMBER() OVER (ORDER BY at) AS n, 'ORDER BY' AS s FROM t /* ORDER BY x */",
          "Warning: Empty filter value for column 'n'. Skipping.", "No valid filters found."}},
        {"mysql custom statement ending in a comment keeps the condition out of it",
         mysql,
         {{"custom_sql", "SELECT * FROM t WHERE note <> 'it''s -- \\\\' # a \"quoted\" remark\n;"},
          {"last_run_filters", {{"id", "1"}}},
          {"limit", 3}},
         "SELECT * FROM (SELECT * FROM t WHERE note <> 'it''s -- \\\\') AS custom_rows WHERE `id` >= %s ORDER BY `id` "
         "LIMIT 3",
         "SELECT * FROM (SELECT * FROM t WHERE note <> 'it''s -- \\\\') AS custom_rows WHERE `id` >= ? ORDER BY `id` "
         "LIMIT 3",
         {"1"},
         {"Using Custom SQL: SELECT * FROM t WHERE note <> 'it''s -- \\\\' # a \"quoted\" remark\n;...",
          "Using Custom SQL → SELECT * FROM t WHERE note <> 'it''s -- \\\\' # a \"quoted\" remark\n;",
          "Applied Last Run Filter: `id` >= %s | params=['1']"}},
        {"mysql custom LIMIT stays inside, the configured one applies outside",
         mysql,
         {{"custom_sql", "SELECT * FROM t LIMIT 500"}, {"last_run_filters", {{"id", "1"}}}, {"limit", 3}},
         "SELECT * FROM (SELECT * FROM t LIMIT 500) AS custom_rows WHERE `id` >= %s ORDER BY `id` LIMIT 3",
         "SELECT * FROM (SELECT * FROM t LIMIT 500) AS custom_rows WHERE `id` >= ? ORDER BY `id` LIMIT 3",
         {"1"},
         {"Using Custom SQL: SELECT * FROM t LIMIT 500...", "Using Custom SQL → SELECT * FROM t LIMIT 500",
          "Applied Last Run Filter: `id` >= %s | params=['1']"}},
        {"mysql custom statement without filters: the limit goes before a trailing comment",
         mysql,
         {{"custom_sql", "SELECT 5--3 AS n FROM t -- all"}, {"limit", 3}},
         "SELECT 5--3 AS n FROM t LIMIT 3",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT 5--3 AS n FROM t -- all...", "Using Custom SQL → SELECT 5--3 AS n FROM t -- all"}},
        {"table whose name holds WHERE, TOP or LIMIT still gets its clauses",
         sql_server,
         {{"table_name", "Nowhere Laptop Limit Logs"}, {"last_run_filters", {{"id", "1"}}}, {"limit", 20}},
         "SELECT TOP 20 * FROM [Nowhere Laptop Limit Logs] WHERE [id] >= ? ORDER BY [id]",
         std::nullopt,
         {"1"},
         {"Using Static Table: Nowhere Laptop Limit Logs", "Using Table → SELECT * FROM [Nowhere Laptop Limit Logs]",
          "Applied Last Run Filter: [id] >= ? | params=['1']"}},
        {"mysql table whose name holds LIMIT still gets its limit",
         mysql,
         {{"table_name", "limit log"}, {"limit", 20}},
         "SELECT * FROM `limit log` LIMIT 20",
         std::nullopt,
         {},
         {"Using Static Table: limit log", "Using Table → SELECT * FROM `limit log`"}},
        {"lower-case select gets no TOP",
         sql_server,
         {{"custom_sql", "select * from t"}, {"limit", 5}},
         "select * from t",
         std::nullopt,
         {},
         {"Using Custom SQL: select * from t...", "Using Custom SQL → select * from t"}},
        {"custom statement with TOP keeps it",
         sql_server,
         {{"custom_sql", "SELECT TOP 3 * FROM t"}, {"limit", 5}},
         "SELECT TOP 3 * FROM t",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT TOP 3 * FROM t...", "Using Custom SQL → SELECT TOP 3 * FROM t"}},
        {"custom statement with LIMIT gets no second one",
         mysql,
         {{"custom_sql", "SELECT * FROM t limit 3;"}, {"limit", 5}},
         "SELECT * FROM t limit 3;",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT * FROM t limit 3;...", "Using Custom SQL → SELECT * FROM t limit 3;"}},
        {"semicolon removed before LIMIT",
         mysql,
         {{"custom_sql", "SELECT * FROM t ;  "}, {"limit", -4}},
         "SELECT * FROM t LIMIT 10",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT * FROM t ;...", "Using Custom SQL → SELECT * FROM t ;"}},
        {"blank filters add no WHERE but still order a first run",
         mysql,
         {{"table_name", "t"}, {"last_run_filters", {{"a", "   "}, {"b", nullptr}, {"c", ""}}}, {"limit", " 7 "}},
         "SELECT * FROM `t` ORDER BY `a`, `b`, `c` LIMIT 7",
         std::nullopt,
         {},
         {"Using Static Table: t", "Using Table → SELECT * FROM `t`",
          "Warning: Empty filter value for column 'a'. Skipping.",
          "Warning: Empty filter value for column 'b'. Skipping.",
          "Warning: Empty filter value for column 'c'. Skipping.", "No valid filters found."}},
        {"filters keep their stored order, blank ones stay in the order",
         sql_server,
         {{"table_name", "t"}, {"last_run_filters", {{"LogTime", "2024-05-01T08:00:00"}, {"x", " "}, {"id", 15}}}},
         "SELECT TOP 10 * FROM [t] WHERE [LogTime] >= ? AND [id] > ? ORDER BY [LogTime], [x], [id]",
         std::nullopt,
         {"2024-05-01T08:00:00", "15"},
         {"Using Static Table: t", "Using Table → SELECT * FROM [t]",
          "Warning: Empty filter value for column 'x'. Skipping.",
          "Applied Last Run Filter: [LogTime] >= ? AND [id] > ? | params=['2024-05-01T08:00:00', '15']"}},
        {"hand-stored numbers are read through their text form",
         mysql,
         {{"table_name", "t"}, {"last_run_filters", {{"f", 1500.0}, {"b", true}}}, {"limit", 7.9}},
         "SELECT * FROM `t` WHERE `f` >= %s AND `b` >= %s ORDER BY `f`, `b` LIMIT 7",
         "SELECT * FROM `t` WHERE `f` >= ? AND `b` >= ? ORDER BY `f`, `b` LIMIT 7",
         {"1500.0", "True"},
         {"Using Static Table: t", "Using Table → SELECT * FROM `t`",
          "Applied Last Run Filter: `f` >= %s AND `b` >= %s | params=['1500.0', 'True']"}},
        {"empty filters log nothing",
         mysql,
         {{"table_name", "t"}, {"last_run_filters", Json::object()}},
         "SELECT * FROM `t` LIMIT 10",
         std::nullopt,
         {},
         {"Using Static Table: t", "Using Table → SELECT * FROM `t`"}},
        {"month table with custom SQL fills month and table placeholders",
         mysql,
         {{"use_dynamic_table", true},
          {"table_pattern", "punch_{YYYYMM}"},
          {"target_month", "Last Month"},
          {"table_name", "ignored"},
          {"custom_sql", " SELECT * FROM {table} p JOIN {table_name}_x q ON p.id = q.id WHERE p.m = '{YYYY-MM}' "}},
         "SELECT * FROM punch_202404 p JOIN punch_202404_x q ON p.id = q.id WHERE p.m = '2024-04' LIMIT 10",
         std::nullopt,
         {},
         {"🔄 Dynamic Table → Pattern: 'punch_{YYYYMM}' | Target: 2024-04 | Resolved: 'punch_202404'",
          "Using Resolved Custom SQL: SELECT * FROM punch_202404 p JOIN punch_202404_x q ON p.id = q.id WHERE "
          "p.m = '2024-04'...",
          "Using Custom SQL → SELECT * FROM punch_202404 p JOIN punch_202404_x q ON p.id = q.id WHERE p.m = "
          "'2024-04'"}},
        {"custom SQL of a fixed configuration keeps its braces",
         mysql,
         {{"table_name", "t"}, {"custom_sql", "SELECT '{table}' AS x, '{YYYY}' AS y"}},
         "SELECT '{table}' AS x, '{YYYY}' AS y LIMIT 10",
         std::nullopt,
         {},
         {"Using Custom SQL: SELECT '{table}' AS x, '{YYYY}' AS y...",
          "Using Custom SQL → SELECT '{table}' AS x, '{YYYY}' AS y"}},
        {"month table resolving to nothing falls back to the fixed table",
         mysql,
         {{"use_dynamic_table", true}, {"table_pattern", "  "}, {"table_name", "fixed"}, {"limit", 1}},
         "SELECT * FROM `fixed` LIMIT 1",
         std::nullopt,
         {},
         {"🔄 Dynamic Table → Pattern: '' | Target: 2024-05 | Resolved: ''", "Using Static Table: fixed",
          "Using Table → SELECT * FROM `fixed`"}},
    };
    return table;
}

// Runs every row through build() and compares both statement texts, the values and the log. On SQL
// Server the second of two filters with a value is compared with > and the first with >=, while
// MySQL uses >= for both. A blank filter adds no condition but keeps its place in ORDER BY, so a
// first run without a watermark still reads in cursor order.
TEST(Statement, AssembledAndLoggedAsConfigured) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Built built = build(c.dialect, c.api_conf);
        EXPECT_EQ(built.statement.shown, c.shown);
        EXPECT_EQ(built.statement.run, c.run.value_or(c.shown));
        EXPECT_EQ(texts(built.statement.params), c.params);
        EXPECT_EQ(built.lines, c.lines);
    }
}

// last_run_delivered records the column, text and kind of a delivered watermark. The filter is
// bound as that kind only while column and text both still match: "0x00FF" for Ver becomes the two
// bytes 00 FF, whereas Gate has no record and stays Text.
TEST(Statement, CursorIsBoundAsTheKindItWasReadAs) {
    // Used by two rows. In the second the filter holds "0x0A", which differs from the "0x00FF"
    // recorded here, so the kind is ignored. The expected bytes need their explicit length of 2
    // because the first one is zero and would end a C string.
    const Json delivered_bytes{{"column", "Ver"}, {"value", "0x00FF"}, {"kind", "bytes"}};
    // The fraction is in microseconds: .000250 has to come back as 250.
    const Json delivered_time{{"column", "At"}, {"value", "2024-05-01T08:00:00.000250"}, {"kind", "date-time"}};
    const struct {
        Json api_conf;
        // Compared as typed values, without texts(): a Text and a Bytes that print alike must not
        // pass for each other.
        std::vector<Value> params;
    } cases[] = {
        {{{"table_name", "t"},
          {"last_run_filters", {{"Ver", "0x00FF"}, {"Gate", "0x01"}}},
          {"last_run_delivered", delivered_bytes}},
         {Bytes{std::string("\0\xff", 2)}, Text{"0x01"}}},
        {{{"table_name", "t"},
          {"last_run_filters", {{"At", "2024-05-01T08:00:00.000250"}}},
          {"last_run_delivered", delivered_time}},
         {DateTime{{2024, 5, 1}, {8, 0, 0, 250}}}},
        // An administrator's edit of the watermark: the stored kind belonged to another value.
        {{{"table_name", "t"}, {"last_run_filters", {{"Ver", "0x0A"}}}, {"last_run_delivered", delivered_bytes}},
         {Text{"0x0A"}}},
        {{{"table_name", "t"},
          {"last_run_filters", {{"At", "2024-05-01"}}},
          {"last_run_delivered", {{"column", "At"}, {"value", "2024-05-01"}, {"kind", "date"}}}},
         {Date{2024, 5, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(sql_server, c.api_conf).statement.params, c.params) << c.api_conf.dump();
    }
}

// After its first statement a run can ask for more rows around a cursor value. The first filter,
// id, is the cursor, and the bounds act on it while gate keeps its stored value or has its
// condition reversed.
TEST(Statement, FurtherStatementsOfARunBoundTheCursor) {
    // x is blank, so it appears in ORDER BY but has no condition and no parameter.
    const Json api_conf{{"table_name", "t"}, {"last_run_filters", {{"id", "5"}, {"gate", "2"}, {"x", ""}}}};
    const struct {
        Dialect dialect;
        // past(9) and equal_to("wB") replace the stored "5" by id > 9 and id = 'wB', and put the
        // condition on gate first, which is why the parameters begin with "2". excluded_through(9)
        // selects what the gate condition left out for id from 5 to 9. It reverses that condition,
        // >= into < on MySQL and > into <= on SQL Server, and adds IS NULL, because a comparison
        // with NULL is never true and such rows would be missed by both statements.
        CursorBounds bounds;
        // Goes to finish_statement directly, without row_limit, so an empty value here means no
        // clause and not the default of 10.
        std::optional<long long> limit;
        std::string shown;
        Lines params;
    } cases[] = {
        {sql_server,
         CursorBounds::past(std::int64_t{9}),
         4,
         "SELECT TOP 4 * FROM [t] WHERE [gate] > ? AND [id] > ? ORDER BY [id], [gate], [x]",
         {"2", "9"}},
        {mysql,
         CursorBounds::equal_to(Text{"wB"}),
         std::nullopt,
         "SELECT * FROM `t` WHERE `gate` >= %s AND `id` = %s ORDER BY `id`, `gate`, `x`",
         {"2", "wB"}},
        {mysql,
         CursorBounds::excluded_through(std::int64_t{9}),
         std::nullopt,
         "SELECT * FROM `t` WHERE `id` >= %s AND `id` <= %s AND (`gate` IS NULL OR `gate` < %s) ORDER BY `id`, "
         "`gate`, `x`",
         {"5", "9", "2"}},
        {sql_server,
         CursorBounds::excluded_through(std::int64_t{9}),
         std::nullopt,
         "SELECT * FROM [t] WHERE [id] >= ? AND [id] <= ? AND ([gate] IS NULL OR [gate] <= ?) ORDER BY [id], "
         "[gate], [x]",
         {"5", "9", "2"}},
    };
    for (const auto& c : cases) {
        test::RecordingLogger log;
        const Source source = choose_source(config::read_api_config(api_conf, config::Defaults::engine), c.dialect,
                                            kToday, log);
        // The source is chosen without knowledge of the bounds; they come in only here, so one
        // source can serve statements with different bounds.
        const Statement statement = finish_statement(source, c.dialect, api_conf, c.limit, log, c.bounds);
        EXPECT_EQ(statement.shown, c.shown);
        EXPECT_EQ(texts(statement.params), c.params) << c.shown;
        // The flag tells whether this statement was given a limit, so only the row with TOP 4
        // expects it to be true.
        EXPECT_EQ(statement.limited, c.limit.has_value()) << c.shown;
    }
}

// Limits below 1 become 10, 1 to 9998 are kept, and from 9999 upwards the result is 1000, so
// asking for 9999 rows yields fewer than asking for 9998. Text holding a number is read as one.
// Text without a number, null and true give no clause.
TEST(Statement, LimitRules) {
    // The outer optional separates a key that is left out, which gives LIMIT 10, from a key stored
    // as null, which gives no limit.
    const std::pair<std::optional<Json>, std::string> limits[] = {
        {std::nullopt, " LIMIT 10"},
        {Json(0), " LIMIT 10"},
        {Json(-1), " LIMIT 10"},
        {Json(1), " LIMIT 1"},
        {Json(9998), " LIMIT 9998"},
        {Json(9999), " LIMIT 1000"},
        {Json(1e12), " LIMIT 1000"},
        {Json("12"), " LIMIT 12"},
        {Json("abc"), ""},
        {Json(nullptr), ""},
        {Json(true), ""},
    };
    for (const auto& [limit, clause] : limits) {
        Json api_conf{{"table_name", "t"}};
        // Storing a null for the missing key would turn the first row into the null row, with the
        // opposite outcome.
        if (limit) {
            api_conf["limit"] = *limit;
        }
        // MySQL puts the limit at the very end, so the expected text is the fixed statement with
        // the clause appended.
        EXPECT_EQ(build(Dialect::mysql, api_conf).statement.shown, "SELECT * FROM `t`" + clause) << api_conf.dump();
    }
}

// One pattern holds all the placeholders, parted by bars, so each month is checked in every form
// at once. {yyyy} is not a placeholder and comes through unchanged.
TEST(Statement, MonthPlaceholders) {
    const Json every{{"use_dynamic_table", true},
                     {"table_pattern", "{YYYY-MM}|{YYYY_MM}|{YYYYMM}|{yyyy-mm}|{yyyy_mm}|{MM}|{YYYY}|{yyyy}"}};
    const struct {
        // Null leaves target_month out; an empty string and "Current" also mean the month of
        // today.
        Json target;
        // "Last Month" goes by the calendar month, not by a number of days: 15 January 2024 gives
        // 2023-12, and 31 March gives 2024-02 although February has no 31st.
        Date today;
        // A target that is no month is still filled in: "Q3-X" loses its dash in {YYYYMM}, turns
        // to lower case in the lower-case forms and leaves {MM} empty. In "2023-1é" the month part
        // is two characters but three bytes, so a cut after two bytes would split the é.
        std::string table;
    } months[] = {
        {Json(), {2024, 5, 1}, "2024-05|2024_05|202405|2024-05|2024_05|05|2024|{yyyy}"},
        {Json("Current"), {2024, 12, 31}, "2024-12|2024_12|202412|2024-12|2024_12|12|2024|{yyyy}"},
        {Json(""), {2024, 5, 1}, "2024-05|2024_05|202405|2024-05|2024_05|05|2024|{yyyy}"},
        {Json("Last Month"), {2024, 1, 15}, "2023-12|2023_12|202312|2023-12|2023_12|12|2023|{yyyy}"},
        {Json("Last Month"), {2024, 3, 31}, "2024-02|2024_02|202402|2024-02|2024_02|02|2024|{yyyy}"},
        {Json("2023-11"), {2024, 5, 1}, "2023-11|2023_11|202311|2023-11|2023_11|11|2023|{yyyy}"},
        {Json("Q3-X"), {2024, 5, 1}, "Q3-X|Q3_X|Q3X|q3-x|q3_x||Q3-X|{yyyy}"},
        {Json("2023-1é"), {2024, 5, 1}, "2023-1é|2023_1é|20231é|2023-1é|2023_1é|1é|2023|{yyyy}"},
    };
    for (const auto& month : months) {
        // Works on a copy, so one row's target_month cannot carry over to the next row.
        Json api_conf = every;
        if (!month.target.is_null()) {
            api_conf["target_month"] = month.target;
        }
        test::RecordingLogger log;
        const Source source = choose_source(config::read_api_config(api_conf, config::Defaults::engine), Dialect::mysql,
                                            month.today, log);
        // choose_source yields the bare SELECT; limit and order belong to finish_statement, which
        // is not called here.
        EXPECT_EQ(source.statement, "SELECT * FROM `" + month.table + "`") << month.target.dump();
    }
    test::RecordingLogger log;
    // A pattern without placeholders is taken as the table name as it stands.
    const Source plain = choose_source(
        config::read_api_config({{"use_dynamic_table", true}, {"table_pattern", "punches"}}, config::Defaults::engine),
        Dialect::mysql, kToday, log);
    EXPECT_EQ(plain.statement, "SELECT * FROM `punches`");
}

// The log shows only the start of a long statement, counted in characters. This one has 8 + 400 +
// 1 = 409 of them, and é takes two bytes, so a cut at 300 bytes would keep only 146 of the é
// instead of 292.
TEST(Statement, SqlHeadIsCutAtThreeHundredCharacters) {
    std::string sql = "SELECT '";
    for (int i = 0; i < 400; ++i) {
        sql += "é";
    }
    sql += "'";
    test::RecordingLogger log;
    // The returned source is dropped because only the log line matters here.
    choose_source(config::read_api_config({{"custom_sql", sql}}, config::Defaults::engine), Dialect::mysql, kToday,
                  log);
    std::string head = "SELECT '";
    // The 8 characters before them and 292 é make the 300 that are kept.
    for (int i = 0; i < 292; ++i) {
        head += "é";
    }
    // The dots do not show that something was cut: the short statements in cases() end with them
    // as well.
    EXPECT_EQ(log.lines(), Lines{"Using Custom SQL: " + head + "..."});
}

// Covers nothing configured, names made only of spaces, and a month table whose pattern is empty.
// Each must end in the same error, before any statement exists.
TEST(Statement, NoSourceFailsWithoutLogging) {
    const Json configurations[] = {
        Json::object(),
        {{"table_name", "   "}, {"custom_sql", "  "}},
        {{"use_dynamic_table", true}, {"table_pattern", ""}},
    };
    for (const Json& api_conf : configurations) {
        test::RecordingLogger log;
        try {
            choose_source(config::read_api_config(api_conf, config::Defaults::engine), Dialect::sql_server, kToday,
                          log);
            // Reached only if nothing was thrown. ADD_FAILURE records that without leaving the
            // test, so the remaining configurations are still tried.
            ADD_FAILURE() << "no error for " << api_conf.dump();
        } catch (const std::runtime_error& error) {
            // The wording is compared in full, so a change to the message has to be made here as
            // well.
            EXPECT_STREQ(error.what(), "No table name, custom SQL, or dynamic configuration provided.");
        }
        // The month table is left out of this check because resolving its pattern writes a
        // "Dynamic Table" line before the error, as the fallback row in cases() shows.
        if (!api_conf.contains("use_dynamic_table")) {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

}  // namespace
}  // namespace mlv::engine
