// Every row reaches the API exactly once, whatever the cursor column's kind, the ties
// in it and the row limit: runs repeat until idle against the test MariaDB and,
// through ODBC, a SQLite file standing in for SQL Server. Then month tables across
// midnight on the 1st, with late punches in last month's table.

#ifndef _WIN32
#include <sqlite3.h>
#endif

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/filter_merge.h"
#include "config/protection.h"
#include "engine/sync/sync_engine.h"
#include "support/service_env.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using test::App;
using test::execute_sql;
using test::local_noon;
using test::Receiver;

// Runs until a run sends nothing more; false when that never happens.
bool run_until_idle(SyncEngine& engine, Receiver& receiver) {
    for (int run = 0; run < 60; ++run) {
        const std::size_t before = receiver.count();
        engine.run_once();
        if (receiver.count() == before) return true;
    }
    return false;
}

// How often each value of one body field arrived.
std::map<std::string, int> received(Receiver& receiver, const char* field) {
    std::map<std::string, int> seen;
    for (const std::string& body : receiver.bodies()) ++seen[Json::parse(body).at(field).dump()];
    return seen;
}

std::string format(const char* pattern, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A cursor column kind: its column types, the literal of the k-th value (rows of one
// value may differ where the database calls them equal) and the stored watermark.
struct Kind {
    const char* name;
    const char* mysql_type;
    const char* sqlite_type;
    std::function<std::string(int k, int row)> literal;
    std::function<std::string(int k)> watermark;
};

std::string word(int k, int row) {
    std::string text = format("w%c%c", 'a' + k / 26, 'a' + k % 26);
    if (row % 2 == 1)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `tick`: the finest fraction of a second the database keeps, in microseconds (1 or 1000).
std::vector<Kind> kinds(int tick) {
    const auto micro = [tick](int k) { return (k % 2 + 1) * tick; };
    const char* stored = tick == 1 ? "'2024-05-01 08:00:%02d.%06d'" : "'2024-05-01 08:00:%02d.%03d'";
    return {
        {"integer", "INT", "INTEGER", [](int k, int) { return std::to_string(k * 10 - 20); },
         [](int k) { return std::to_string(k * 10 - 20); }},
        {"date-time with fractions", "DATETIME(6)", "TIMESTAMP",
         [=](int k, int) { return format(stored, k / 2, micro(k) / tick); },
         [=](int k) { return format("2024-05-01T08:00:%02d.%06d", k / 2, micro(k)); }},
        {"date", "DATE", "DATE", [](int k, int) { return format("'2024-05-%02d'", k + 1); },
         [](int k) { return format("2024-05-%02d", k + 1); }},
        {"case-insensitive text", "VARCHAR(8) COLLATE utf8mb4_general_ci", "TEXT COLLATE NOCASE",
         [](int k, int row) { return "'" + word(k, row) + "'"; }, [](int k) { return lower(word(k, 0)); }},
        {"bytes", "VARBINARY(4)", "BLOB", [](int k, int) { return format("X'%02X%02X'", 0x80 | (k >> 8), k & 0xFF); },
         [](int k) { return format("0x%02X%02X", 0x80 | (k >> 8), k & 0xFF); }},
    };
}

// The cursor values of the rows of two waves, the second after the first is idle, and
// the limits that cut them where it matters.
struct Ties {
    const char* name;
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> limits;
};

const std::vector<Ties>& tie_patterns() {
    static const std::vector<Ties> table{
        {"none", {0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11}, {3}},
        {"groups at the batch edge", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {3, 3, 3, 4}, {3, 4}},
        {"a group larger than the limit", {0, 1, 2, 2, 2, 2, 2, 2, 2, 3}, {4, 4, 4, 4, 4, 5}, {3}},
    };
    return table;
}

// Inserted newest first, so that the table's own order is not the cursor's.
std::vector<std::string> inserts(const Kind& kind, const std::vector<int>& values, int& next_row,
                                 const std::string& table) {
    std::vector<std::string> statements;
    for (auto k = values.rbegin(); k != values.rend(); ++k) {
        const int row = next_row++;
        statements.push_back("INSERT INTO " + table + " (RowId, c) VALUES (" + std::to_string(row) + ", " +
                             kind.literal(*k, row) + ")");
    }
    return statements;
}

// Each case is a new configuration, with its own history in the delivery ledger.
Json api_conf(const Receiver& receiver, const std::string& table, const Json& limit) {
    static int cases = 0;
    return Json{{"url", receiver.url()},
                {"table_name", table},
                {"limit", limit},
                {"field_mapping", {{"row", "RowId"}}},
                {"last_run_filters", {{"c", ""}}},
                {"_id", "complete-" + std::to_string(++cases)}};
}

class WatermarkCompleteness : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::config_dir(); }

    // Waves of rows, each run until idle; every row must arrive exactly once and the
    // watermark end on the last value.
    static void check(App& app, Receiver& receiver, const std::function<void(const std::vector<int>&)>& insert,
                      const Kind& kind, std::vector<int> first, std::vector<int> second, const std::string& what) {
        auto engine = app.engine();
        insert(first);
        ASSERT_TRUE(run_until_idle(*engine, receiver)) << what << ": stalled";
        insert(second);
        ASSERT_TRUE(run_until_idle(*engine, receiver)) << what << ": stalled";

        const auto seen = received(receiver, "row");
        const int rows = static_cast<int>(first.size() + second.size());
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(rows)) << what;
        for (const auto& [row, times] : seen) EXPECT_EQ(times, 1) << what << ": row " << row;
        const int last = std::max(*std::max_element(first.begin(), first.end()),
                                  *std::max_element(second.begin(), second.end()));
        const std::string watermark = app.config()["last_run_filters"]["c"].get<std::string>();
        EXPECT_EQ(lower(watermark), lower(kind.watermark(last))) << what;
    }
};

TEST_F(WatermarkCompleteness, MariaDbEveryKindTiePatternAndLimit) {
    for (const Kind& kind : kinds(1)) {
        for (const Ties& ties : tie_patterns()) {
            for (const int limit : ties.limits) {
                const std::string what = std::string(kind.name) + ", ties " + ties.name + ", limit " +
                                         std::to_string(limit);
                SCOPED_TRACE(what);
                const std::string table = "complete_rows";
                execute_sql("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                            " (RowId INT PRIMARY KEY, c " + kind.mysql_type + ")");
                // On MySQL a late row equal to the watermark still arrives, once.
                std::vector<int> second = ties.second;
                second.push_back(ties.first.back());
                int next_row = 1;
                Receiver receiver;
                App app(test::db_config(), api_conf(receiver, table, limit));
                check(
                    app, receiver,
                    [&](const std::vector<int>& values) {
                        for (const std::string& statement : inserts(kind, values, next_row, table))
                            execute_sql(statement);
                    },
                    kind, ties.first, second, what);
            }
        }
    }
}

// The Windows build has no SQLite library to write the stand-in's file with.
#ifndef _WIN32
TEST_F(WatermarkCompleteness, OdbcEveryKindAndTiePattern) {
    const auto file = std::filesystem::temp_directory_path() / ("mlv-complete-" + std::to_string(::getpid()) + ".db");
    // The stand-in keeps date-times as text with milliseconds.
    for (const Kind& kind : kinds(1000)) {
        for (const Ties& ties : tie_patterns()) {
            const std::string what = std::string(kind.name) + ", ties " + ties.name;
            SCOPED_TRACE(what);
            std::filesystem::remove(file);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            const auto run = [&](const std::string& sql) {
                char* error = nullptr;
                ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
            };
            run(std::string("CREATE TABLE complete_rows (RowId INTEGER PRIMARY KEY, c ") + kind.sqlite_type + ")");
            int next_row = 1;
            Receiver receiver;
            const Json db_conf{{"db_type", "SQL Server"},
                               {"host", "127.0.0.1"},
                               {"port", 0},
                               {"database", file.string()},
                               {"user", mlvutil::encrypt_value("")},
                               {"password", mlvutil::encrypt_value("")},
                               {"driver", test::service_env("MLV_TEST_ODBC_SQLITE_DRIVER")}};
            // The stand-in has no TOP: the statements run without a limit.
            // A late row equal to the watermark still arrives, once.
            std::vector<int> second = ties.second;
            second.push_back(ties.first.back());
            App app(db_conf, api_conf(receiver, "complete_rows", "none"));
            check(
                app, receiver,
                [&](const std::vector<int>& values) {
                    for (const std::string& statement : inserts(kind, values, next_row, "complete_rows"))
                        run(statement);
                },
                kind, ties.first, second, what);
            sqlite3_close(db);
        }
    }
    std::filesystem::remove(file);
}
#endif

// A month's table restarts its ids at 1; punches written late into last month's table
// still arrive during the first days of the new month.
TEST_F(WatermarkCompleteness, MonthTablesAcrossTheFirstOfTheMonth) {
    const auto table = [](const char* month) { return std::string("punch_") + month; };
    for (const char* month : {"2024_04", "2024_05"}) {
        execute_sql("DROP TABLE IF EXISTS " + table(month) + "; CREATE TABLE " + table(month) +
                    " (Id INT PRIMARY KEY, Src VARCHAR(8))");
    }
    const auto add = [&](const char* month, int first, int last) {
        for (int id = first; id <= last; ++id)
            execute_sql("INSERT INTO " + table(month) + " VALUES (" + std::to_string(id) + ", '" + month + "')");
    };
    Receiver receiver;
    App app(test::db_config(), Json{{"url", receiver.url()},
                                    {"use_dynamic_table", true},
                                    {"table_pattern", "punch_{YYYY_MM}"},
                                    {"target_month", "Current"},
                                    {"limit", 3},
                                    {"field_mapping", {{"src", "Src"}, {"row", "Id"}}},
                                    {"last_run_filters", {{"Id", ""}}},
                                    {"_id", "months"}});
    auto engine = app.engine();
    Date today{2024, 4, 30};
    engine->set_clock([&] { return local_noon(today); });
    const auto arrived = [&] {
        std::map<std::string, int> seen;
        for (const std::string& body : receiver.bodies()) {
            const Json punch = Json::parse(body);
            ++seen[punch.at("src").get<std::string>() + "#" + punch.at("row").dump()];
        }
        return seen;
    };

    add("2024_04", 1, 5);
    ASSERT_TRUE(run_until_idle(*engine, receiver));  // 30 April, 23:59
    add("2024_04", 6, 6);                            // written late, after midnight
    add("2024_05", 1, 4);
    today = {2024, 5, 1};
    ASSERT_TRUE(run_until_idle(*engine, receiver));
    add("2024_04", 7, 7);
    add("2024_05", 5, 5);
    today = {2024, 5, 3};
    ASSERT_TRUE(run_until_idle(*engine, receiver));

    std::map<std::string, int> expected;
    for (int id = 1; id <= 7; ++id) expected["2024_04#" + std::to_string(id)] = 1;
    for (int id = 1; id <= 5; ++id) expected["2024_05#" + std::to_string(id)] = 1;
    EXPECT_EQ(arrived(), expected);
    const Json stored = app.config();
    EXPECT_EQ(stored["last_run_table"], table("2024_05"));
    EXPECT_EQ(stored["last_run_filters"], (Json{{"Id", "5"}}));
    EXPECT_EQ(stored["table_filters"][table("2024_04")]["last_run_filters"], (Json{{"Id", "7"}}));

    // After the drain days (3 by default) last month's table is left alone.
    add("2024_04", 8, 8);
    today = {2024, 5, 4};
    engine->run_once();
    EXPECT_EQ(arrived(), expected);
    const auto lines = app.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Draining last month's table 'punch_2024_04' for late punches."),
              lines.end());
}

}  // namespace
}  // namespace mlv::engine
