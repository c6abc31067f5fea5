// sync_status.json as real runs leave it (the test MariaDB, loopback services), the
// stall warning with a clock the test moves, and the preview, which must send
// nothing and change no stored file.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/sync_status.h"
#include "engine/source/source_choice.h"
#include "engine/sync/preview.h"
#include "engine/sync/status_recorder.h"
#include "engine/sync/sync_engine.h"
#include "support/recording_http_server.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using namespace std::chrono_literals;

// Runs SyncEngine on real tables against loopback services and checks the entries a StatusRecorder
// writes to a status file for each configuration. The recorder stamps entries from `now`, so a
// test sets the clock first, calls run(), and then reads the result back through entry().
// Recorder, clock and announcements live as long as one test, while run() builds a new engine each
// time, so a failure can be followed over several runs. The preview tests leave the recorder
// aside: they call preview_configuration directly and compare its result with the stored files or
// with what a real run sends.
class RunStatusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::config_dir(); }

    // A file left by an earlier run of the same test would bring old counts and failure times into
    // this one. Removing a file that does not exist is no error here.
    void SetUp() override { std::filesystem::remove(status_file); }

    Json status() const { return config::load_json(status_file, Json::object()); }
    // status() returns a fresh copy, so [] with an id that has no entry adds a null to that copy
    // and leaves the file alone.
    config::SyncStatusEntry entry(const std::string& id) const { return config::read_sync_status_entry(status()[id]); }

    // Runs once with the recorder in place at the clock's current time.
    void run(const std::vector<Json>& apis) {
        // Without a save callback the advanced watermark never gets back into the caller's Json,
        // so a test that runs the same `apis` again starts from the same Id.
        SyncEngine engine([] { return test::db_config(); }, [apis] { return apis; }, {});
        engine.set_run_report(&recorder);
        engine.run_once();
    }

    // The test's name is part of the file name, so tests never share a status file. It must stay
    // declared above `recorder`, whose initializer uses it.
    std::filesystem::path status_file = test::config_dir() /
                                        (std::string("status-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    // A fixed start, 20000 whole days after the clock's epoch. It has no fraction of a second to
    // lose in the JSON file, so the tests can compare times with plain equality.
    config::Clock::time_point now = config::Clock::time_point{} + std::chrono::hours(24 * 20000);
    std::vector<std::string> announced;
    // Both callbacks hold `this`: the clock is read anew at each call, which is why changing `now`
    // between runs is enough to move time.
    StatusRecorder recorder{
        status_file,
        [this](const std::string& title, const std::string& message) { announced.push_back(title + ": " + message); },
        [this] { return now; }};
};

// A service that answers 200 or, while `failing`, 500; keeps what it receives.
struct Service {
    // Atomic because the test flips it while the handler reads it on the server's side.
    std::atomic<bool> failing{false};
    // Declared after `failing`, so it is destroyed first and the flag outlives the server whose
    // handler reads it.
    test::RecordingHttpServer server;
    Service() {
        server.start([this](std::size_t, const httplib::Request&, httplib::Response& res) {
            res.status = failing ? 500 : 200;
            res.set_content("{}", "application/json");
        });
    }
};

// Array mode puts the waiting rows into one request, and Id "0" lies below every row the tests
// insert, so a first run reads the whole table. Only UserId is mapped; Id serves as the watermark
// alone.
Json punches_config(const std::string& id, const std::string& url, const std::string& table) {
    return Json{{"_id", id},
                {"url", url},
                {"table_name", table},
                {"batch_mode", "array"},
                {"field_mapping", {{"user", "UserId"}}},
                {"last_run_filters", {{"Id", "0"}}}};
}

TEST_F(RunStatusTest, EachOutcomeLeavesItsEntry) {
    test::execute_sql(
        "DROP TABLE IF EXISTS status_rows; CREATE TABLE status_rows (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO status_rows VALUES (1,'a'),(2,'b');");
    Service good;
    Service bad;
    bad.failing = true;
    Json skipped = punches_config("skipped", good.server.url("/x"), "status_rows");
    skipped["published"] = "No";
    // The failing one last: a failure that is not the service's own ends the run.
    run({skipped, punches_config("sent", good.server.url("/x"), "status_rows"),
         punches_config("failed", bad.server.url("/x"), "status_rows")});

    const auto sent = entry("sent");
    EXPECT_EQ(sent.outcome, "success");
    EXPECT_EQ(sent.last_attempt, now);
    EXPECT_EQ(sent.last_success, now);
    EXPECT_EQ(sent.rows_last_run, 2);
    EXPECT_EQ(sent.rows_today, 2);
    EXPECT_EQ(sent.watermark, "2");
    EXPECT_EQ(sent.rows_waiting, 0);

    const auto failed = entry("failed");
    EXPECT_EQ(failed.outcome, "failure");
    EXPECT_EQ(failed.last_error, "HTTP 500 Internal Server Error");
    EXPECT_EQ(failed.failing_since, now);
    // No success has ever been recorded for this id, so the optional stays empty.
    EXPECT_FALSE(failed.last_success);
    // Both rows count as waiting because the request holding them failed, and the watermark stays
    // at "0" so that a later run reads them again.
    EXPECT_EQ(failed.rows_waiting, 2);
    EXPECT_EQ(failed.watermark, "0");

    const auto skip = entry("skipped");
    EXPECT_EQ(skip.outcome, "skipped");
    EXPECT_EQ(skip.skip_reason, "Published = No");
    EXPECT_EQ(skip.rows_last_run, 0);

    // A second run finds nothing new: success with no rows, today's count kept; the
    // keys a reader does not know stay.
    Json stored = status();
    stored["sent"]["note"] = "kept";
    config::save_json(status_file, stored);
    now += 1min;
    Json advanced = punches_config("sent", good.server.url("/x"), "status_rows");
    // The highest Id is 2 and the filter reads with >=, so "3" matches no row. run() did not store
    // the new watermark, so it is set by hand.
    advanced["last_run_filters"]["Id"] = "3";
    run({advanced});
    EXPECT_EQ(entry("sent").rows_last_run, 0);
    EXPECT_EQ(entry("sent").rows_today, 2);
    EXPECT_EQ(entry("sent").outcome, "success");
    EXPECT_EQ(status()["sent"]["note"], "kept");
    // The one request is the array of two rows from the first run; the skipped configuration
    // points at the same service and added none.
    EXPECT_EQ(good.server.requests().size(), 1u);
}

TEST_F(RunStatusTest, AStallAndItsRecoveryAreAnnouncedOnce) {
    test::execute_sql(
        "DROP TABLE IF EXISTS status_stall; CREATE TABLE status_stall (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO status_stall VALUES (1,'a');");
    Service service;
    service.failing = true;
    const std::vector<Json> apis{punches_config("stalling", service.server.url("/x"), "status_stall")};
    const auto started = now;
    // The limit is 30 minutes after the first failure: 29 is not yet a stall, 30 is, and 45 is
    // still one but must not announce it again.
    for (const auto minutes : {0min, 29min, 30min, 45min}) {
        now = started + minutes;
        run(apis);
        EXPECT_EQ(entry("stalling").stalled, minutes >= 30min) << minutes.count();
    }
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_TRUE(
        announced[0].starts_with("\u26a0\ufe0f Sync stalled: " + service.server.url("/x") + " has failed since "))
        << announced[0];
    EXPECT_TRUE(announced[0].ends_with("with rows waiting: HTTP 500 Internal Server Error")) << announced[0];
    // Later failures keep the time of the first one; were it moved on each run, the 30 minutes
    // would never be reached.
    EXPECT_EQ(entry("stalling").failing_since, started);

    service.failing = false;
    // The first success announces the recovery and the second must stay silent, which makes two
    // announcements in all with the stall.
    for (const auto minutes : {46min, 47min}) {
        now = started + minutes;
        run(apis);
    }
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_TRUE(announced[1].starts_with("\u2705 Sync recovered: ")) << announced[1];
    EXPECT_FALSE(entry("stalling").stalled);
    EXPECT_FALSE(entry("stalling").failing_since);
}

// Failures with nothing waiting are no stall however long they last; rows that could
// not be read are not "nothing".
TEST_F(RunStatusTest, OnlyFailuresWithRowsWaitingStall) {
    struct Case {
        const char* id;
        // 0 means the source was read and held nothing new; nullopt means the number is unknown,
        // which counts as possibly waiting.
        std::optional<std::size_t> waiting;
        bool stalls;
    };
    const Case cases[] = {{"nothing", 0, false}, {"unreadable", std::nullopt, true}, {"waiting", 3, true}};
    const auto started = now;
    for (const Case& c : cases) {
        for (const auto minutes : {0min, 60min}) {
            now = started + minutes;
            // Hands the outcome straight to the recorder, so no engine, table or service is
            // involved and the waiting count can be chosen freely. The clock goes back to
            // `started` for each case, which is harmless as each has its own id.
            recorder.finished(ConfigOutcome{c.id, "http://127.0.0.1:9/x", Outcome::failure, "down", 0, c.waiting, ""},
                              config::read_installation_settings());
        }
        EXPECT_EQ(entry(c.id).stalled, c.stalls) << c.id;
    }
    EXPECT_EQ(announced.size(), 2u);
}

// Every file of the folder, by name.
std::map<std::string, std::string> folder_bytes() {
    // Comparing two of these maps shows an added, removed or altered file. Subfolders are not
    // descended into.
    std::map<std::string, std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(test::config_dir())) {
        std::ifstream in(file.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[file.path().filename().string()] = bytes.str();
    }
    return files;
}

TEST_F(RunStatusTest, APreviewShowsWhatARunWouldSendAndSendsNothing) {
    test::execute_sql(
        "DROP TABLE IF EXISTS preview_rows; CREATE TABLE preview_rows (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO preview_rows VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');");
    Service service;
    Json api = punches_config("preview", service.server.url("/x?token=abc"), "preview_rows");
    api["batch_mode"] = "single";
    api["content_type"] = "application/json";
    api["headers"] = "Authorization: Bearer s3cret\nX-Site: north";
    api["last_run_filters"] = {{"Id", "1"}};
    const Json db = test::db_config();
    // Taken after the set-up and just before the preview, so any difference later comes from the
    // preview itself.
    const auto before = folder_bytes();

    const Preview preview = preview_configuration(db, api, config::read_installation_settings(), local_today());
    const std::string text = preview_text(preview);

    EXPECT_TRUE(service.server.requests().empty());
    EXPECT_EQ(folder_bytes(), before);
    // Reads from the watermark on (>=); the delivery ledger begins with the row at the
    // watermark counted as delivered.
    EXPECT_EQ(preview.rows_waiting, 4u);
    EXPECT_EQ(preview.request_count, 4u);
    ASSERT_EQ(preview.first_requests.size(), preview_request_count);
    EXPECT_EQ(preview.first_requests[0].method, "POST");
    EXPECT_EQ(preview.first_requests[0].url, service.server.url("/x?token=***"));
    EXPECT_EQ(preview.first_requests[0].body, R"({"user":"b"})");
    EXPECT_EQ(preview.watermark_now, "1");
    EXPECT_EQ(preview.watermark_reached, "5");
    for (const char* expected : {"Applied Last Run Filter: ", "Executing SQL: SELECT * FROM `preview_rows`",
                                 "Rows waiting: 4", "[4] Id=5, UserId=e", "Authorization: ***", "X-Site: north",
                                 "Content-Type: application/json", "... and 1 more", "Watermark 'Id': '1' -> '5'"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("abc"), std::string::npos);

    // Then a run sends exactly what the preview showed.
    SyncEngine engine([db] { return db; }, [api] { return std::vector<Json>{api}; }, {});
    // This also shows that the preview marked nothing as delivered: had it done so, fewer than
    // four requests would arrive.
    engine.run_once();
    const auto received = service.server.requests();
    ASSERT_EQ(received.size(), 4u);
    for (std::size_t i = 0; i < preview.first_requests.size(); ++i)
        EXPECT_EQ(received[i].body, preview.first_requests[i].body);
}

// With a look back, the preview reads the window again as a run would, and names it;
// of the rows in it, only the late one the ledger has not seen is waiting.
TEST_F(RunStatusTest, APreviewShowsTheLookBackWindowAndOnlyTheLateRowsInIt) {
    test::execute_sql(
        "DROP TABLE IF EXISTS preview_late; CREATE TABLE preview_late (Id INT PRIMARY KEY, UserId VARCHAR(8));"
        "INSERT INTO preview_late VALUES (1,'a'),(2,'b'),(3,'c'),(5,'e'),(6,'f');");
    Service service;
    Json api = punches_config("late", service.server.url("/x"), "preview_late");
    api["last_run_filters"] = {{"Id", "0"}};
    const Json db = test::db_config();
    // `api` is captured by reference and the save callback writes the advanced configuration back
    // into it, so the preview below starts from the watermark this run reached.
    SyncEngine engine([db] { return db; }, [&api] { return std::vector<Json>{api}; }, {},
                      [&api](const std::vector<Json>& given, const std::vector<Json>&) { api = given.at(0); });
    engine.run_once();
    ASSERT_EQ(api["last_run_filters"]["Id"], "6");
    test::execute_sql("INSERT INTO preview_late VALUES (4,'d');");
    api["lookback"] = 3;

    const Preview preview = preview_configuration(db, api, config::read_installation_settings(), local_today());

    // Watermark 6 less a look back of 3 gives 3. Ids 3, 4, 5 and 6 are read again, and the ledger
    // already holds all but 4, which was inserted after the run.
    EXPECT_EQ(preview.look_back_from, "3");
    EXPECT_EQ(preview.rows_waiting, 1u);
    ASSERT_EQ(preview.first_rows.size(), 1u);
    EXPECT_NE(preview_text(preview).find("Look back: reads again from '3'"), std::string::npos)
        << preview_text(preview);
    api.erase("lookback");
    EXPECT_EQ(preview_configuration(db, api, config::read_installation_settings(), local_today()).look_back_from, "");
}

// Credentials written into the mapping as literals are masked like header values; the
// row's own data is shown even under a secret-sounding name.
TEST_F(RunStatusTest, APreviewMasksSecretLiteralsOfTheMapping) {
    test::execute_sql(
        "DROP TABLE IF EXISTS preview_literals; CREATE TABLE preview_literals (Id INT PRIMARY KEY, UserId "
        "VARCHAR(8)); INSERT INTO preview_literals VALUES (1,'a');");
    Service service;
    Json api = punches_config("literals", service.server.url("/x"), "preview_literals");
    api["content_type"] = "application/json";
    // Quoted values, in single or double quotes, are literals and the others name columns. A
    // literal is masked by the name of its field, so 'north' under "site" stays readable, while
    // "session_code" shows the row's own "a".
    api["field_mapping"] = Json{{"user", "UserId"},
                                {"api_key", "'K-s3cret'"},
                                {"X-Auth-Token", "\"T-s3cret\""},
                                {"site", "'north'"},
                                {"session_code", "UserId"}};
    const Json db = test::db_config();

    const Preview preview = preview_configuration(db, api, config::read_installation_settings(), local_today());

    ASSERT_EQ(preview.first_requests.size(), 1u);
    EXPECT_EQ(preview.first_requests[0].body,
              R"([{"user":"a","api_key":"***","X-Auth-Token":"***","site":"north","session_code":"a"}])");
    EXPECT_EQ(preview_text(preview).find("s3cret"), std::string::npos);
    EXPECT_TRUE(service.server.requests().empty());
}

}  // namespace
}  // namespace mlv::engine
