// SyncEngine's run and continuous sync, with the real row source and delivery against
// the test MariaDB and a loopback HTTP server.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <mysql.h>

#include "config/protection.h"
#include "engine/sync/sync_engine.h"
#include "support/http_date.h"
#include "support/loopback_http_server.h"
#include "support/service_env.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using namespace std::chrono_literals;

// One folder for the whole process, shared with the other sync tests.
using test::config_dir;

using test::db_config;
using test::execute_sql;
using test::Receiver;

// Collects the engine's messages and hand-backs; can stop the engine on a message.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::vector<Json>> hand_backs;
    std::vector<std::vector<Json>> starts;  // what each hand-back's configurations were when the run read them
    std::atomic<SyncEngine*> stop_on_schedule{nullptr};

    std::unique_ptr<SyncEngine> engine(Json db, std::vector<Json> apis) {
        auto made = std::make_unique<SyncEngine>(
            [db] { return db; }, [apis] { return apis; },
            [this](const std::string& m) {
                {
                    std::lock_guard lock(mutex);
                    messages.push_back(m);
                }
                if (m.starts_with("Next sync scheduled") && stop_on_schedule.load()) stop_on_schedule.load()->stop();
            },
            [this](const std::vector<Json>& given, const std::vector<Json>& started) {
                std::lock_guard lock(mutex);
                hand_backs.push_back(given);
                starts.push_back(started);
            });
        return made;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

class SyncEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { config_dir(); }
};

TEST_F(SyncEngineTest, SkipsUnpublishedAndUrlLessConfigurationsAndHandsBackEveryOne) {
    Recorder recorder;
    const std::vector<Json> apis{Json{{"url", "http://127.0.0.1:9/x"}, {"published", "No"}, {"_id", "1"}},
                                 Json{{"published", "Yes"}, {"_id", "2"}}, Json{{"url", "   "}, {"_id", "3"}},
                                 Json{{"url", nullptr}, {"_id", "4"}}};
    recorder.engine(Json::object(), apis)->run_once();

    const std::vector<std::string> expected{"\xe2\x9c\x85 Internet verified via DNS resolution",
                                            " Skipped (Published = No)",
                                            "[2/4] Processing API: No URL",
                                            "Skipping: URL is empty.",
                                            "[3/4] Processing API:    ",
                                            "Skipping: URL is empty.",
                                            "[4/4] Processing API: null",
                                            "Skipping: URL is empty."};
    EXPECT_EQ(recorder.lines(), expected);
    ASSERT_EQ(recorder.hand_backs.size(), 1u);
    EXPECT_EQ(recorder.hand_backs[0], apis);
}

TEST_F(SyncEngineTest, NoConfigurationsEndsTheRunWithoutAHandBack) {
    Recorder recorder;
    recorder.engine(Json::object(), {})->run_once();
    EXPECT_EQ(recorder.lines().back(), "No API configurations found to sync.");
    EXPECT_TRUE(recorder.hand_backs.empty());
}

// The log lines of a run carry the time of the engine's clock, not the system's.
TEST_F(SyncEngineTest, TheRunsClockStampsItsLogLines) {
    const std::time_t when = test::local_noon({2024, 4, 30});
    Recorder recorder;
    auto engine = recorder.engine(Json::object(), {});
    engine->set_clock([when] { return when; });
    engine->run_once();

    std::ifstream log(config_dir() / "sync.log");
    std::string line, last;
    while (std::getline(log, line)) last = line;
    EXPECT_EQ(last, "[2024-04-30 12:00:00] No API configurations found to sync.");
}

TEST_F(SyncEngineTest, AnErrorEndsTheRunWithItsTrace) {
    Recorder recorder;
    recorder
        .engine(Json{{"db_type", "Oracle"}},
                {Json{{"url", "http://127.0.0.1:9/x"}, {"table_name", "punches"}, {"_id", "x1"}}})
        ->run_once();
    const auto lines = recorder.lines();
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_TRUE(last.starts_with("Sync error: Unsupported DB type")) << last;
    EXPECT_NE(last.find("\nTrace (outermost first):\n  in run_once\n  in configuration [1/1] url=http://127.0.0.1:9/x "
                        "_id=x1\n  in _fetch_rows"),
              std::string::npos)
        << last;
    EXPECT_TRUE(recorder.hand_backs.empty());
}

// The lines of a run that fetches rows and fails to deliver them; the trace names the
// send alone, and nothing is handed back.
TEST_F(SyncEngineTest, ADeliveryErrorEndsTheRunWithTheSendInItsTrace) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_refused; CREATE TABLE sync_refused (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO sync_refused VALUES (1,'a'),(2,'b');");
    Recorder recorder;
    recorder
        .engine(db_config(), {Json{{"url", "http://127.0.0.1:9/x"},
                                   {"table_name", "sync_refused"},
                                   {"last_run_filters", {{"Id", "0"}}},
                                   {"_id", "r1"}}})
        ->run_once();

    const auto lines = recorder.lines();
    for (const char* expected : {"Fetched 2 rows from database.", "DEBUG: Sample row keys \u2192 ['Id', 'UserId']"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("\n  in configuration [1/1] url=http://127.0.0.1:9/x _id=r1\n  in _send_to_api"))
        << lines.back();
    EXPECT_TRUE(recorder.hand_backs.empty());
}

TEST_F(SyncEngineTest, AnEmptyTableEndsTheConfigurationQuietly) {
    execute_sql("DROP TABLE IF EXISTS sync_empty; CREATE TABLE sync_empty (Id INT PRIMARY KEY);");
    Recorder recorder;
    recorder.engine(db_config(), {Json{{"url", "http://127.0.0.1:9/x"}, {"table_name", "sync_empty"}, {"_id", "e"}}})
        ->run_once();
    const auto lines = recorder.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Fetched 0 rows from database.", "DEBUG: Sample row keys \u2192 No rows",
                                        "No records found to sync."}));
    ASSERT_EQ(recorder.hand_backs.size(), 1u);
}

TEST_F(SyncEngineTest, WaitsForTheSmallestPublishedInterval) {
    struct Case {
        std::vector<Json> apis;
        std::string line;
    };
    const std::vector<Case> cases{
        {{Json{{"interval_time", 120}}, Json{{"interval_time", "30"}}},
         "Next sync scheduled in 30 seconds (using smallest per-config interval)"},
        {{Json{{"interval_time", 0}}, Json{{"interval_time", -3}}}, "Next sync scheduled in 5 seconds (default)"},
        {{Json{{"interval_time", 2}, {"published", "no"}}, Json{{"interval_time", 9}, {"published", "No"}}},
         "Next sync scheduled in 5 seconds (default)"},
        {{Json{{"interval_time", 7.9}}, Json{{"interval_time", "abc"}}},
         "Next sync scheduled in 7 seconds (using smallest per-config interval)"},
    };
    for (const auto& c : cases) {
        std::vector<Json> apis;
        for (Json api : c.apis) {
            api["url"] = "";
            apis.push_back(api);
        }
        Recorder recorder;
        auto engine = recorder.engine(Json::object(), apis);
        recorder.stop_on_schedule = engine.get();
        engine->run_forever();
        EXPECT_EQ(recorder.lines().back(), c.line);
    }
}

TEST_F(SyncEngineTest, StopDuringTheWaitEndsContinuousSyncWithoutAnotherRun) {
    Recorder recorder;
    auto engine = recorder.engine(Json::object(), {Json{{"url", ""}, {"interval_time", 60}}});
    const auto started = std::chrono::steady_clock::now();
    std::thread runner([&] { engine->run_forever(); });
    while (recorder.lines().empty() || !recorder.lines().back().starts_with("Next sync"))
        std::this_thread::sleep_for(10ms);
    engine->stop();
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    const auto lines = recorder.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.find("Processing API") != std::string::npos; }),
              1);
}

TEST_F(SyncEngineTest, RunOnceAfterStopSendsNothingOneByOneButDeliversArrays) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_after_stop; CREATE TABLE sync_after_stop (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO sync_after_stop VALUES (1,'a'),(2,'b'),(3,'c');");
    Receiver receiver;
    const Json base{{"url", receiver.url()},
                    {"table_name", "sync_after_stop"},
                    {"field_mapping", {{"u", "UserId"}}},
                    {"last_run_filters", {{"Id", "0"}}}};
    Json single = base;
    single["_id"] = "single";
    Json array = base;
    array["batch_mode"] = "array";
    array["_id"] = "array";

    Recorder recorder;
    auto engine = recorder.engine(db_config(), {single, array});
    engine->stop();
    engine->run_once();

    const auto lines = recorder.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Successfully sent 0 records (one by one)."), lines.end());
    EXPECT_EQ(receiver.count(), 1u);
    ASSERT_EQ(recorder.hand_backs.size(), 2u);  // the array's advance, then the final hand-back
    EXPECT_EQ(recorder.hand_backs[0][0]["_id"], "array");
    EXPECT_EQ(recorder.hand_backs[0][0]["last_run_filters"]["Id"], "3");
    EXPECT_EQ(recorder.hand_backs[1][0]["last_run_filters"]["Id"], "0");
    // Each hand-back comes with the configurations as the run read them.
    EXPECT_EQ(recorder.starts[0], std::vector<Json>{array});
    EXPECT_EQ(recorder.starts[1], (std::vector<Json>{single, array}));
}

// Runs may overlap: continuous sync and three Run Once presses at the same time, each
// on its own copies, all appending to one sync.log. The delivery ledger skips what an
// earlier run delivered; runs that fetched at the same time may each send a row.
TEST_F(SyncEngineTest, OverlappingRunsEachDeliverEveryRowAndKeepTheLogWhole) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_overlap; CREATE TABLE sync_overlap (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO sync_overlap VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h');");
    Receiver receiver;
    const Json api{{"url", receiver.url()},
                   {"table_name", "sync_overlap"},
                   {"interval_time", 60},
                   {"field_mapping", {{"u", "UserId"}}},
                   {"last_run_filters", {{"Id", "0"}}},
                   {"_id", "overlap"}};
    std::filesystem::remove(config_dir() / "sync.log");

    Recorder recorder;
    auto engine = recorder.engine(db_config(), {api});
    std::thread continuous([&] { engine->run_forever(); });
    std::vector<std::thread> presses;
    for (int i = 0; i < 3; ++i) presses.emplace_back([&] { engine->run_once(); });
    for (auto& press : presses) press.join();
    // Stop is shared by every run, so it comes only once the presses are done.
    const auto scheduled = [&] {
        const auto lines = recorder.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& m) { return m.starts_with("Next sync"); });
    };
    while (!scheduled()) std::this_thread::sleep_for(10ms);
    engine->stop();
    continuous.join();

    std::set<std::string> users;
    for (const std::string& body : receiver.bodies()) users.insert(body);
    EXPECT_EQ(users.size(), 8u);
    EXPECT_LE(receiver.count(), 4u * 8u);
    ASSERT_EQ(recorder.hand_backs.size(), 8u)  // the advance and the final hand-back of each run
        << testing::PrintToString(recorder.lines());
    for (const auto& hand_back : recorder.hand_backs) EXPECT_EQ(hand_back.at(0)["last_run_filters"]["Id"], "8");
    std::ifstream log(config_dir() / "sync.log");
    std::size_t run_lines = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("Successfully sent ") != std::string::npos || line.ends_with("No records found to sync."))
            ++run_lines;
    EXPECT_EQ(run_lines, 4u);
}

bool has_line(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& m) { return m.starts_with(start); });
}

// A server that answers every POST by `handler`, counting the requests.
struct ScriptedServer {
    explicit ScriptedServer(httplib::Server::Handler handler) {
        loopback.server().Post(".*", [this, handler](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            handler(req, res);
        });
        loopback.start();
    }
    std::string url(const std::string& path) const { return loopback.url(path); }
    std::atomic<int> requests{0};
    test::LoopbackHttpServer loopback;
};

// An answer that never ends, fast or by the byte, stops at its limit; the run goes on to
// the next configuration, and only that one's watermark moves.
TEST_F(SyncEngineTest, AStrugglingServiceHoldsBackNoOtherConfiguration) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_struggle; CREATE TABLE sync_struggle (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO sync_struggle VALUES (1,'a'),(2,'b');");
    std::atomic<bool> released{false};
    const auto endless = [&](std::string piece, std::chrono::milliseconds pause) {
        return [&released, piece, pause](const httplib::Request&, httplib::Response& res) {
            const auto provider = [&released, piece, pause](std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(pause);
                return !released && sink.write(piece.data(), piece.size());
            };
            res.set_chunked_content_provider("text/plain", provider);
        };
    };
    ScriptedServer flood(endless(std::string(64 * 1024, 'x'), 0ms));
    ScriptedServer trickle(endless("x", 200ms));
    Receiver receiver;
    const Json base{{"table_name", "sync_struggle"},
                    {"timeout", 1},
                    {"field_mapping", {{"u", "UserId"}}},
                    {"last_run_filters", {{"Id", "0"}}}};
    std::vector<Json> apis;
    for (const auto& [id, url] : {std::pair{"flood", flood.url("/api")}, std::pair{"trickle", trickle.url("/api")},
                                  std::pair{"good", receiver.url()}}) {
        Json api = base;
        api["_id"] = id;
        api["url"] = url;
        apis.push_back(api);
    }

    Recorder recorder;
    recorder.engine(db_config(), apis)->run_once();
    released = true;

    const auto lines = recorder.lines();
    EXPECT_TRUE(has_line(lines, "API Error for " + flood.url("/api") +
                                    ": Answer larger than the limit of 1048576 bytes; stopped reading after "));
    EXPECT_TRUE(has_line(lines, "API Error for " + trickle.url("/api") +
                                    ": No complete answer within the request deadline of 2 seconds; gave up after 2."));
    EXPECT_FALSE(has_line(lines, "Sync error"));
    EXPECT_EQ(receiver.count(), 2u);
    ASSERT_FALSE(recorder.hand_backs.empty());
    const auto& final_hand_back = recorder.hand_backs.back();
    ASSERT_EQ(final_hand_back.size(), 3u);
    EXPECT_EQ(final_hand_back[0]["last_run_filters"]["Id"], "0");
    EXPECT_EQ(final_hand_back[1]["last_run_filters"]["Id"], "0");
    EXPECT_EQ(final_hand_back[2]["last_run_filters"]["Id"], "2");
}

// A 429 with Retry-After pauses that configuration for the time asked (at most the
// installation's 3 s here); the other keeps its schedule, and nothing is retried in a run.
TEST_F(SyncEngineTest, ARetryAfterPausesOnlyItsConfiguration) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_pause; CREATE TABLE sync_pause (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO sync_pause VALUES (1,'a');");
    struct Case {
        std::function<std::string()> retry_after;
        std::string asked;  // as the log line shows it
        bool wait_it_out;
    };
    const std::vector<Case> cases{
        {[] { return std::string("1"); }, "asked to wait 1 s;", true},
        {[] { return test::http_date(std::time(nullptr) + 2); }, "asked to wait [12] s;", true},
        {[] { return std::string("3600"); }, "asked to wait 3600 s \\(capped at 3 s\\);", false},
    };
    for (const auto& c : cases) {
        ScriptedServer busy([&](const httplib::Request&, httplib::Response& res) {
            res.status = 429;
            res.set_header("Retry-After", c.retry_after());
        });
        Receiver receiver;
        const Json base{{"table_name", "sync_pause"}, {"batch_mode", "array"}, {"last_run_filters", {{"Id", "0"}}}};
        Json paused = base;
        paused["url"] = busy.url("/api");
        paused["_id"] = "busy-" + c.asked;
        Json other = base;
        other["url"] = receiver.url();
        other["_id"] = "other-" + c.asked;
        Recorder recorder;
        auto engine = recorder.engine(db_config(), {paused, other});

        engine->run_once();
        const auto first = recorder.lines();
        EXPECT_TRUE(has_line(first, "API Error for " + busy.url("/api") + ": HTTP 429 Too Many Requests"));
        const std::regex announced(std::regex_replace(busy.url("/api"), std::regex("[.]"), "\\.") + " " + c.asked +
                                   " next attempt after [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& m) {
            return std::regex_match(m, announced);
        })) << c.asked;
        EXPECT_FALSE(has_line(first, "Sync error"));
        EXPECT_EQ(busy.requests.load(), 1);
        EXPECT_EQ(receiver.count(), 1u);

        engine->run_once();
        EXPECT_EQ(busy.requests.load(), 1) << c.asked;
        EXPECT_TRUE(
            has_line(recorder.lines(), "[1/2] Paused: " + busy.url("/api") + " asked to wait; next attempt after "));
        EXPECT_EQ(receiver.count(), 1u);            // the ledger knows the row delivered
        ASSERT_EQ(recorder.hand_backs.size(), 4u);  // each run: the other's advance, then the final hand-back
        EXPECT_EQ(recorder.hand_backs.back()[0], paused);

        if (!c.wait_it_out) continue;
        std::this_thread::sleep_for(2100ms);
        engine->run_once();
        EXPECT_EQ(busy.requests.load(), 2) << c.asked;
    }
}

TEST_F(SyncEngineTest, SecretsOfAUrlReachNoLogLine) {
    execute_sql(
        "DROP TABLE IF EXISTS sync_secret; CREATE TABLE sync_secret (Id INT PRIMARY KEY);"
        "INSERT INTO sync_secret VALUES (1);");
    Recorder recorder;
    recorder
        .engine(db_config(), {Json{{"url", "http://u:PW5ecret@127.0.0.1:9/x?Api_Key=K3y5ecret&gate=7"},
                                   {"table_name", "sync_secret"},
                                   {"_id", "s"}}})
        ->run_once();

    std::ifstream log(config_dir() / "sync.log");
    std::stringstream written;
    written << log.rdbuf();
    const std::string masked = "http://***@127.0.0.1:9/x?Api_Key=***&gate=7";
    for (const auto& text : recorder.lines()) {
        EXPECT_EQ(text.find("5ecret"), std::string::npos) << text;
    }
    EXPECT_TRUE(has_line(recorder.lines(), "[1/1] Processing API: " + masked));
    EXPECT_NE(recorder.lines().back().find("in configuration [1/1] url=" + masked + " _id=s"), std::string::npos);
    EXPECT_EQ(written.str().find("5ecret"), std::string::npos);
    EXPECT_NE(written.str().find(masked), std::string::npos);
}

}  // namespace
}  // namespace mlv::engine
