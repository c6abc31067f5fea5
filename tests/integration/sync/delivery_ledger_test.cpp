// Exactly once through what real terminals and services do: late uploads inside and
// outside the look-back window, out-of-order commits, a clock that lost its date, a
// service failing part way (one by one and as arrays), a deleted ledger, and a
// backlog, against the test MariaDB and a loopback service that fails chosen requests.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/sync_status.h"
#include "engine/sync/status_recorder.h"
#include "support/recording_http_server.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using test::App;
using test::execute_sql;

// Answers 500 to the requests numbered in `failing` (from 1), 200 to the others.
class FlakyService {
public:
    // The handler captures this, so the object must stay where it was built. It only reads the set
    // of failing numbers, which does not change after construction.
    explicit FlakyService(std::set<std::size_t> failing) : failing_(std::move(failing)) {
        server_.start([this](std::size_t number, const httplib::Request&, httplib::Response& response) {
            if (failing_.contains(number)) response.status = 500;
            else response.set_content("{}", "application/json");
        });
    }
    std::string url() const { return server_.url("/punches"); }
    std::size_t requests() const { return server_.requests().size(); }

    // How often each punch id arrived in an accepted request.
    std::map<int, int> accepted() const {
        std::map<int, int> seen;
        const auto requests = server_.requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // The list counts from 0 and request numbers from 1, so entry 2 is request 3.
            if (failing_.contains(i + 1)) continue;
            const Json body = Json::parse(requests[i].body);
            // A body holding a single object is wrapped in an array, so both batch modes are
            // counted by the same loop.
            for (const Json& punch : body.is_array() ? body : Json::array({body})) ++seen[punch.at("id").get<int>()];
        }
        return seen;
    }

private:
    // Declared before the server, so the set exists before the handler can run and is destroyed
    // only after the server is.
    std::set<std::size_t> failing_;
    test::RecordingHttpServer server_;
};

// The time is either "HH:MM", meaning 1 May 2024, or a full date with hour and minute; timestamp()
// tells them apart.
struct Punch {
    int id;
    const char* time;
};

// The punches of a wave are inserted together, and the engine then runs until it settles before
// the next wave is written.
struct Wave {
    std::vector<Punch> punches;
    bool delete_ledger = false;  // before the runs of this wave
};

// One scenario for the table-driven test: how the sync is configured, which requests fail, what is
// written when, and what must have arrived by the end.
struct Case {
    const char* name;
    // The column used as the run filter; its stored value is the watermark.
    const char* cursor;
    Json lookback;  // null: none
    const char* batch_mode;
    int limit;
    // Request numbers count through the whole case, not from the start of each run.
    std::set<std::size_t> failing;
    std::vector<Wave> waves;
    std::set<int> arrive;                  // each exactly once; the others never
    std::optional<std::string> watermark;  // at the end
};

const std::vector<Case>& cases() {
    // The window cases use 3600 with a watermark of 08:20: a row at 07:40 is 40 minutes behind and
    // must arrive, one at 06:00 is 140 minutes behind and must not. With the Id cursor the window
    // is 10, so row 4 is still picked up after row 5 has set the watermark. With batches of 2,
    // failing request 2 hits rows 3 and 4, which must be sent again without repeating 1 and 2.
    static const std::vector<Case> table{
        {"late row inside the window",
         "PunchTime",
         3600,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "08:10"}, {3, "08:20"}}}, {{{4, "07:40"}}}},
         {1, 2, 3, 4},
         "2024-05-01T08:20:00"},
        {"late row outside the window",
         "PunchTime",
         3600,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "08:10"}, {3, "08:20"}}}, {{{4, "06:00"}}}},
         {1, 2, 3},
         "2024-05-01T08:20:00"},
        {"out-of-order commits",
         "Id",
         10,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "08:00"}, {3, "08:00"}, {5, "08:00"}}}, {{{4, "08:00"}}}},
         {1, 2, 3, 4, 5},
         "5"},
        {"a row dated in the future",
         "PunchTime",
         nullptr,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "2031-01-01 08:00"}}}, {{{3, "08:30"}}}},
         {1, 2, 3},
         "2024-05-01T08:30:00"},
        {"same time from two terminals, written apart",
         "PunchTime",
         nullptr,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "08:10"}}}, {{{3, "08:10"}}}},
         {1, 2, 3},
         "2024-05-01T08:10:00"},
        {"a failure part way, one by one",
         "PunchTime",
         nullptr,
         "single",
         10,
         {3},
         {{{{1, "08:00"}, {2, "08:01"}, {3, "08:02"}, {4, "08:03"}, {5, "08:04"}}}},
         {1, 2, 3, 4, 5},
         "2024-05-01T08:04:00"},
        {"a failure part way, arrays",
         "PunchTime",
         nullptr,
         "array",
         2,
         {2},
         {{{{1, "08:00"}, {2, "08:01"}, {3, "08:02"}, {4, "08:03"}, {5, "08:04"}}}},
         {1, 2, 3, 4, 5},
         "2024-05-01T08:04:00"},
        {"a deleted ledger",
         "PunchTime",
         3600,
         "single",
         10,
         {},
         {{{{1, "08:00"}, {2, "08:10"}}}, {{{3, "08:20"}}, true}},
         {1, 2, 3},
         "2024-05-01T08:20:00"},
    };
    return table;
}

std::string timestamp(const char* time) {
    const std::string text(time);
    // Five characters are "HH:MM": "07:40" becomes "2024-05-01 07:40:00", while "2031-01-01 08:00"
    // only gains its seconds.
    return text.size() > 5 ? text + ":00" : "2024-05-01 " + text + ":00";
}

void delete_ledger() {
    // SQLite may keep recent changes in the -wal file, so its companions go with the database.
    // Removing a file that does not exist is not an error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(config::get_config_dir() / (std::string("delivery_ledger.db") + suffix));
}

// Runs until a run succeeds without sending anything new; false when that never happens.
bool run_until_settled(SyncEngine& engine, const FlakyService& service) {
    // A wave that sends rows needs at least two runs, one to send and one to show that nothing is
    // left. The bound of 20 turns an engine that keeps resending into a test failure instead of an
    // endless loop.
    for (int run = 0; run < 20; ++run) {
        const std::size_t before = service.requests();
        // The run has to stand first: comparing the counts before it would always find them equal.
        if (engine.run_once() && service.requests() == before) return true;
    }
    return false;
}

class DeliveryLedgerRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::config_dir(); }
};

TEST_F(DeliveryLedgerRuns, EveryRowOnceThroughLateRowsFailuresAndALostLedger) {
    // Numbers the cases for their _id. Punch ids start again from 1 in each case, so each needs an
    // identity of its own to keep its deliveries apart from earlier ones.
    int number = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        execute_sql(
            "DROP TABLE IF EXISTS ledger_punches; CREATE TABLE ledger_punches (Id INT PRIMARY KEY, "
            "PunchTime DATETIME)");
        FlakyService service(c.failing);
        Json api{{"url", service.url()},
                 {"table_name", "ledger_punches"},
                 {"limit", c.limit},
                 {"batch_mode", c.batch_mode},
                 {"field_mapping", {{"id", "Id"}}},
                 {"last_run_filters", {{c.cursor, ""}}},
                 {"_id", "ledger-case-" + std::to_string(++number)}};
        // Without a window the key is left out altogether rather than stored as null.
        if (!c.lookback.is_null()) api["lookback"] = c.lookback;
        App app(test::db_config(), api);
        // One engine serves all waves of a case, so later waves continue from the watermark the
        // earlier ones left.
        auto engine = app.engine();
        // Noon on 1 May 2024 puts the morning punches in the past and the 2031 row in the future,
        // whatever the real date is.
        engine->set_clock([] { return test::local_noon({2024, 5, 1}); });
        for (const Wave& wave : c.waves) {
            for (const Punch& punch : wave.punches)
                execute_sql("INSERT INTO ledger_punches VALUES (" + std::to_string(punch.id) + ", '" +
                            timestamp(punch.time) + "')");
            // Deleted after the new rows are in and before the next run. Rows 1 and 2 lie within
            // the window by then, yet must not be sent a second time.
            if (wave.delete_ledger) delete_ledger();
            // Fatal, so a case that never settles ends the whole test; the checks below let the
            // remaining cases go on.
            ASSERT_TRUE(run_until_settled(*engine, service));
        }
        std::map<int, int> expected;
        for (const int id : c.arrive) expected[id] = 1;
        // Comparing whole maps catches a missing id, an unexpected id and an id that arrived
        // twice.
        EXPECT_EQ(service.accepted(), expected);
        if (c.watermark) {
            EXPECT_EQ(app.config()["last_run_filters"][c.cursor], *c.watermark);
        }
    }
}

// A future-dated row is named once and counted in the run status while it sits ahead
// of the watermark.
TEST_F(DeliveryLedgerRuns, AFutureRowIsNamedOnceAndCounted) {
    execute_sql(
        "DROP TABLE IF EXISTS ledger_future; CREATE TABLE ledger_future (Id INT PRIMARY KEY, PunchTime "
        "DATETIME); INSERT INTO ledger_future VALUES (1, '2024-05-01 08:00:00'), (2, '2031-01-01 08:00:00')");
    FlakyService service({});
    App app(test::db_config(), Json{{"url", service.url()},
                                    {"table_name", "ledger_future"},
                                    {"field_mapping", {{"id", "Id"}}},
                                    {"last_run_filters", {{"PunchTime", ""}}},
                                    {"_id", "ledger-future"}});
    const auto status_file = test::config_dir() / "ledger_future_status.json";
    StatusRecorder recorder(status_file, {}, [] { return config::Clock::now(); });
    auto engine = app.engine();
    engine->set_clock([] { return test::local_noon({2024, 5, 1}); });
    // The engine gets a plain pointer. The recorder is declared before the engine and so outlives
    // it.
    engine->set_run_report(&recorder);
    engine->run_once();
    // The first run delivers both rows. The second meets them again, which is what the count of
    // already delivered rows and the single warning below depend on.
    engine->run_once();

    // The future row is delivered like the other one; only the watermark must not follow it.
    EXPECT_EQ(service.accepted(), (std::map<int, int>{{1, 1}, {2, 1}}));
    const auto lines = app.lines();
    const auto named = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Row dated in the future (PunchTime = '2031-01-01T08:00:00'") &&
               line.ends_with("check the terminal's clock.");
    });
    EXPECT_EQ(named, 1);
    const config::SyncStatusEntry entry = config::read_sync_status_entry(
        config::load_json(status_file, Json::object())["ledger-future"]);
    EXPECT_EQ(entry.rows_future_dated, 1);
    EXPECT_EQ(entry.rows_already_delivered, 2);
    // Had the watermark moved to 2031, punches made after 1 May 2024 would fall below the filter
    // and be missed.
    EXPECT_EQ(app.config()["last_run_filters"]["PunchTime"], "2024-05-01T08:00:00");
}

// After an outage the rows waiting drain in one run, batch after batch. A drain that
// fails part way keeps the watermark of its last delivered batch, and the next run
// sends only the rest.
TEST_F(DeliveryLedgerRuns, ABacklogDrainsWithinOneRun) {
    std::string values;
    // Builds one INSERT list for 120 rows. They share the same time, so only Id can put them in
    // order.
    for (int id = 1; id <= 120; ++id)
        values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(id) + ", '2024-05-01 08:00:00')";
    struct Drain {
        const char* name;
        std::set<std::size_t> failing;
        const char* watermark_after_first_run;
    };
    // The filter includes the watermark row, so after the first batch each read of 10 holds one
    // row already delivered. Batches end at 10, 19, 28 and 37; the fifth, which starts again at
    // 37, fails and leaves "37".
    const Drain drains[] = {{"whole", {}, "120"}, {"failing at the fifth batch", {5}, "37"}};
    int number = 0;
    for (const Drain& drain : drains) {
        SCOPED_TRACE(drain.name);
        execute_sql(
            "DROP TABLE IF EXISTS ledger_backlog; CREATE TABLE ledger_backlog (Id INT PRIMARY KEY, PunchTime "
            "DATETIME); INSERT INTO ledger_backlog VALUES " +
            values);
        FlakyService service(drain.failing);
        App app(test::db_config(), Json{{"url", service.url()},
                                        {"table_name", "ledger_backlog"},
                                        {"limit", 10},
                                        {"batch_mode", "array"},
                                        {"field_mapping", {{"id", "Id"}}},
                                        {"last_run_filters", {{"Id", ""}}},
                                        {"_id", "ledger-backlog-" + std::to_string(++number)}});
        auto engine = app.engine();
        // A run with a failed request must return false, a complete drain true.
        EXPECT_EQ(engine->run_once(), drain.failing.empty());
        EXPECT_EQ(app.config()["last_run_filters"]["Id"], drain.watermark_after_first_run);
        if (!drain.failing.empty()) {
            // Request 5 was the only one set to fail, so this run gets through and sends the rows
            // from 38 on.
            EXPECT_TRUE(engine->run_once());
        }
        const auto accepted = service.accepted();
        // With 120 different ids and a count of 1 for each, no row was lost or repeated, including
        // those of the failed batch.
        EXPECT_EQ(accepted.size(), 120u);
        for (const auto& [id, times] : accepted) EXPECT_EQ(times, 1) << id;
        EXPECT_EQ(app.config()["last_run_filters"]["Id"], "120");
    }
}

}  // namespace
}  // namespace mlv::engine
