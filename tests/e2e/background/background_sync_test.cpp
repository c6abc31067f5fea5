// The built program in background mode against the test MariaDB and a loopback receiver.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "background_fixture.h"
#include "support/test_mariadb.h"

namespace mlv::test {
namespace {

using config::Json;
using namespace std::chrono_literals;

// Builds one configuration in the form the program reads from api_config.json. Only array mode
// names an array_field, the key under which a bulk body carries its rows. A filter with an empty
// value, such as {"Id": ""}, names the watermark column without a watermark yet, so the first run
// takes the table from its start. The interval of 1 second lets the tests see several runs within
// their time limits.
Json api_config(const std::string& id, const std::string& url, const std::string& table, const std::string& mode,
                const std::string& content_type, Json mapping, Json filters) {
    return Json{{"url", url},
                {"method", "POST"},
                {"content_type", content_type},
                {"timeout", 10},
                {"batch_mode", mode},
                {"array_field", mode == "array" ? "punches_data" : ""},
                {"published", "Yes"},
                {"headers", "Authorization: Bearer e2e"},
                {"table_name", table},
                {"custom_sql", ""},
                {"limit", 500},
                {"field_mapping", std::move(mapping)},
                {"interval_time", 1},
                {"last_run_filters", std::move(filters)},
                {"_id", id}};
}

// Dropping first clears a table of the same name left by an earlier run, whose rows would upset
// the counts and collide with the primary key.
void create_punch_table(const std::string& table) {
    std::string sql = "DROP TABLE IF EXISTS `" + table + "`; CREATE TABLE `" + table +
                      "` (Id INT PRIMARY KEY, UserId VARCHAR(16), LogTime DATETIME, Note VARCHAR(32));";
    execute_sql(sql);
}

// Adds the rows first_id to last_id, both included, in a single INSERT. The id is also the minute
// of LogTime, so it must stay below 60, and both columns rise together and can serve as a
// watermark. Row 3 alone has a Note, with a non-ASCII letter and an ampersand to test the form
// encoding: (3, 'E0003', '2024-05-01 08:03:00', 'Zoë & co'). The range must not be empty, as the
// statement needs at least one row.
void insert_punches(const std::string& table, int first_id, int last_id) {
    std::string sql = "INSERT INTO `" + table + "` VALUES ";
    for (int id = first_id; id <= last_id; ++id) {
        if (id > first_id) sql += ",";
        char row[160];
        std::snprintf(row, sizeof row, "(%d, 'E%04d', '2024-05-01 08:%02d:00', %s)", id, id, id,
                      id == 3 ? "'Zo\xc3\xab & co'" : "NULL");
        sql += row;
    }
    execute_sql(sql);
}

// Maps each id to the number of times it was delivered over all the requests, so a count of 2
// shows a duplicate and an absent id a loss. The mapping under test must send Id as "id", and a
// body without "punches_data" throws.
std::map<long long, int> ids_in_bulk_bodies(const std::vector<ReceivedRequest>& requests) {
    std::map<long long, int> seen;
    for (const auto& r : requests) {
        // Named, so that it outlives the loop over its array.
        const Json body = Json::parse(r.body);
        for (const auto& punch : body.at("punches_data")) ++seen[punch.at("id").get<long long>()];
    }
    return seen;
}

// Two configurations read one table, in array mode with Id as watermark and in single mode with
// LogTime. The test checks the bodies of the first run, adds rows while the program is running,
// and at the end compares what was received with the saved watermarks.
TEST_F(BackgroundFixture, DeliversEveryRowWithItsBodyAndRunsOnFromTheSavedWatermarks) {
    const std::string table = table_name("punches");
    create_punch_table(table);
    insert_punches(table, 1, 20);
    write_db_config();
    write_api_configs(Json::array(
        {api_config("11111111-1111-4111-8111-111111111111", server_.url("/bulk"), table, "array", "application/json",
                    Json{{"code", "UserId"}, {"at", "LogTime"}, {"id", "Id"}, {"src", "'hrms'"}}, Json{{"Id", ""}}),
         api_config("22222222-2222-4222-8222-222222222222", server_.url("/one"), table, "single",
                    "application/x-www-form-urlencoded", Json{{"code", "UserId"}, {"note", "Note"}},
                    Json{{"LogTime", ""}})}));
    write_auto_config("{\"auto_enabled\": true, \"interval_min\": 5.0}");

    auto program = start_program();
    // First run: all 20 rows; later runs skip the row equal to each watermark, delivered already.
    ASSERT_TRUE(server_.wait_for("/bulk", 1, 30s)) << program->output() << log_text();
    // Single mode sends a request for each row, so 20 rows are 20 requests here against one for
    // "/bulk".
    ASSERT_TRUE(server_.wait_for("/one", 20, 30s)) << log_text();
    // The log line comes once for each configuration that skips its watermark row, so two lines
    // cover both.
    ASSERT_TRUE(wait_for_log("Skipped 1 rows already delivered.", 2, 30s)) << log_text();

    const auto bulk = server_.requests("/bulk");
    EXPECT_EQ(bulk[0].header("Content-Type"), "application/json");
    const Json first = Json::parse(bulk[0].body);
    ASSERT_EQ(first.at("punches_data").size(), 20u);
    // The fields keep the order of the mapping, the number stays a number, and the quoted source
    // 'hrms' is sent as a constant instead of being looked up as a column.
    EXPECT_EQ(first.at("punches_data")[0].dump(), R"({"code":"E0001","at":"2024-05-01T08:01:00","id":1,"src":"hrms"})");

    const auto one = server_.requests("/one");
    EXPECT_EQ(one[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The Note of row 1 is NULL and leaves no "note" field in the form body, not even an empty
    // one.
    EXPECT_EQ(one[0].body, "code=E0001");
    // Form encoding works on the UTF-8 bytes: the letter ë becomes %C3%AB, a space + and the
    // ampersand %26, which would otherwise start a new field.
    EXPECT_EQ(one[2].body, "code=E0003&note=Zo%C3%AB+%26+co");
    EXPECT_EQ(one[19].body, "code=E0020");

    insert_punches(table, 21, 23);
    ASSERT_TRUE(server_.wait_for("/one", 23, 30s)) << log_text();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The number of bulk requests does not tell which rows they held, so the wait looks for the
    // highest new id in the bodies. Past the deadline the loop just ends, and the checks below
    // fail.
    while (!ids_in_bulk_bodies(server_.requests("/bulk")).contains(23) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // One more run of each configuration after the last rows: nothing is sent again.
    const std::string skipped = "Skipped 1 rows already delivered.";
    // The log still holds the lines of earlier runs, so the two new ones are counted on top: with
    // 4 lines so far, the wait is for 6.
    ASSERT_TRUE(wait_for_log(skipped, count_of(log_text(), skipped) + 2, 30s)) << log_text();

    // The files are read only after the program has ended, so no later run can change them between
    // the checks.
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);

    // Each row exactly once, also the one equal to a watermark.
    const auto bulk_ids = ids_in_bulk_bodies(server_.requests("/bulk"));
    EXPECT_EQ(bulk_ids.size(), 23u);
    for (const auto& [id, count] : bulk_ids) EXPECT_EQ(count, 1) << "row " << id;
    EXPECT_EQ(server_.requests("/one").size(), 23u);
    const Json saved = read_file_json("api_config.json");
    ASSERT_EQ(saved.size(), 2u);
    // Both watermarks are those of row 23: its Id as text, and its LogTime with a T between date
    // and time.
    EXPECT_EQ(saved[0]["last_run_filters"]["Id"], "23");
    EXPECT_EQ(saved[1]["last_run_filters"]["LogTime"], "2024-05-01T08:23:00");
    EXPECT_EQ(saved[1]["_id"], "22222222-2222-4222-8222-222222222222");
    // The test wrote no verify_ssl, so the value here was filled in by the program when it saved
    // the file.
    EXPECT_EQ(saved[1]["verify_ssl"], true);
    // The comparison is with the whole output: with a log that can be written, no log line reaches
    // the console.
    EXPECT_EQ(program->output(),
              "Marlevo HRMS Attendance Sync started in background mode (Auto Sync).\n"
              "Auto sync is running in background. Press Ctrl+C to stop.\n");
}

// The log is best effort: with a folder where sync.log should be, every run still
// delivers and moves its watermark, the lines go to standard error, and once the log can
// be written again its first line says what it missed.
TEST_F(BackgroundFixture, ALogThatCannotBeWrittenCostsNoDelivery) {
    const std::string table = table_name("unlogged");
    create_punch_table(table);
    insert_punches(table, 1, 5);
    write_db_config();
    const std::string id = "c0000000-0000-4000-8000-000000000001";
    write_api_configs(Json::array({api_config(id, server_.url("/bulk"), table, "array", "application/json",
                                              Json{{"id", "Id"}}, Json{{"Id", ""}})}));
    write_auto_config("{\"auto_enabled\": true}");
    // The folder is given a folder of its own, so a plain removal of sync.log would fail as well
    // and the log stays blocked until the test clears it.
    std::filesystem::create_directories(dir_ / "sync.log" / "in the way");

    auto program = start_program();
    ASSERT_TRUE(server_.wait_for("/bulk", 1, 30s)) << program->output();
    // Added only after the first delivery, so that rows 6 and 7 need a second request and show
    // that the runs go on from row 5.
    insert_punches(table, 6, 7);
    ASSERT_TRUE(server_.wait_for("/bulk", 2, 30s)) << program->output();
    const auto bulk = ids_in_bulk_bodies(server_.requests("/bulk"));
    EXPECT_EQ(bulk.size(), 7u);
    for (const auto& [row, count] : bulk) EXPECT_EQ(count, 1) << "row " << row;
    const std::string output = program->output();
    // The failure is announced once, although several log lines have had to go to standard error
    // by now.
    EXPECT_EQ(count_of(output, "sync.log cannot be written ("), 1u) << output;
    EXPECT_NE(output.find("] Fetched 5 rows from database.\n"), std::string::npos) << output;
    // The receiver has the rows before the program saves the watermark, so the file may lag behind
    // the request and is polled until it shows "7".
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (read_file_json("api_config.json")[0]["last_run_filters"]["Id"] != "7" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"]["Id"], "7");
    EXPECT_EQ(read_file_json("sync_status.json")[id]["outcome"], "success");

    // With the whole folder gone, the program can create sync.log as a file; the wait is for its
    // note on the missed lines.
    std::filesystem::remove_all(dir_ / "sync.log");
    ASSERT_TRUE(wait_for_log(" could not be written to sync.log since ", 1, 30s)) << program->output();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);
    // Checked at the end, over all that reached the log once it could be written: no run ended in
    // an error.
    EXPECT_EQ(log_text().find("] Sync error: "), std::string::npos) << log_text();
}

// Three configurations on one table, of which the second gets status 500. The first must deliver,
// the second keep its empty watermark, and the third not be tried in any run.
TEST_F(BackgroundFixture, AFailingConfigurationHoldsBackTheOnesAfterIt) {
    const std::string table = table_name("failing");
    create_punch_table(table);
    insert_punches(table, 1, 5);
    write_db_config();
    const Json mapping{{"code", "UserId"}};
    write_api_configs(Json::array({api_config("a0000000-0000-4000-8000-000000000001", server_.url("/first"), table,
                                              "single", "application/json", mapping, Json{{"Id", ""}}),
                                   api_config("a0000000-0000-4000-8000-000000000002", server_.url("/second"), table,
                                              "array", "application/json", mapping, Json{{"Id", ""}}),
                                   api_config("a0000000-0000-4000-8000-000000000003", server_.url("/third"), table,
                                              "single", "application/json", mapping, Json{{"Id", ""}})}));
    write_auto_config("{\"auto_enabled\": true}");
    server_.set_status("/second", 500);

    auto program = start_program();
    // The second request to "/second" is taken as the sign of a second run, which has to pass
    // "/first" again on its way. The checks on "/first" rely on that.
    ASSERT_TRUE(server_.wait_for("/second", 2, 30s)) << log_text();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);

    EXPECT_TRUE(server_.requests("/third").empty());
    // The next run starts again with the first configuration, from its handed-back
    // watermark, and sends nothing it has sent.
    EXPECT_EQ(server_.requests("/first").size(), 5u);
    EXPECT_NE(log_text().find("Skipped 1 rows already delivered."), std::string::npos);
    const Json saved = read_file_json("api_config.json");
    EXPECT_EQ(saved[0]["last_run_filters"]["Id"], "5");
    // A refused batch does not move the watermark, so its rows stay due, and the third
    // configuration keeps its empty value because it was never reached.
    EXPECT_EQ(saved[1]["last_run_filters"]["Id"], "");
    EXPECT_EQ(saved[2]["last_run_filters"]["Id"], "");

    const std::string log = log_text();
    EXPECT_NE(log.find("API Error for " + server_.url("/second") + ": "), std::string::npos) << log;
    EXPECT_NE(log.find("] Sync error: "), std::string::npos) << log;
    // The error names the configuration by its place and URL, which tells the failing one from the
    // others on the same table.
    EXPECT_NE(log.find("\n  in configuration [2/3] url=" + server_.url("/second")), std::string::npos) << log;
    EXPECT_EQ(log.find("[3/3] Processing API"), std::string::npos) << log;
}

TEST_F(BackgroundFixture, WithoutConnectivityEachRunLogsOneLineAndReadsNothing) {
    // Replaces the installation that SetUp wrote: without a host to resolve, the check falls to
    // the probe URL, which the next line makes answer 404.
    write_installation(false);
    server_.set_status("/generate_204", 404);
    // The table does not exist, and no database settings are written either. An attempt to read
    // would add an error line to the log, which the loop over its lines would catch.
    write_api_configs(
        Json::array({api_config("b0000000-0000-4000-8000-000000000001", server_.url("/never"), "no_such_table",
                                "single", "application/json", Json::object(), Json::object())}));
    // Switched on by its truth, as the window reads it.
    write_auto_config("{\"auto_enabled\": 1}");

    auto program = start_program();
    const std::string offline = "\xe2\x9d\x8c No internet connection detected (all checks failed)";
    // Two such lines mean two runs, so the program goes on trying after the first failed check.
    ASSERT_TRUE(wait_for_log(offline, 2, 30s)) << log_text();
    program->signal(SIGINT);
    ASSERT_EQ(program->wait_exit(5s), 0);

    std::istringstream lines(log_text());
    // Every line must be one of the two expected messages, compared without the prefix that ends
    // in "] ". A single other line, an error for instance, fails the test.
    for (std::string line; std::getline(lines, line);) {
        const std::string message = line.substr(line.find("] ") + 2);
        EXPECT_TRUE(message == offline ||
                    message == "Next sync scheduled in 1 seconds (using smallest per-config interval)")
            << line;
    }
    EXPECT_TRUE(server_.requests("/never").empty());
}

// The switch counts as off when it is false, when it is absent and when the file cannot be parsed.
// The damaged file has to come last: it is the case that creates sync.log, which would still be
// there when a later case expects none.
TEST_F(BackgroundFixture, StopsAtOnceWhenAutoSyncIsOff) {
    for (const std::string auto_text : {"{\"auto_enabled\": false, \"interval_min\": 5.0}", "{}", "not json"}) {
        write_auto_config(auto_text);
        auto [status, out] = run_program({"--background"});
        EXPECT_EQ(status, 0) << auto_text;
        EXPECT_EQ(out, "Auto sync disabled. Exiting background mode.\n") << auto_text;
        // A damaged file is said in the log, and only then is anything written.
        const bool damaged = auto_text == "not json";
        EXPECT_EQ(std::filesystem::exists(dir_ / "sync.log"), damaged) << auto_text;
        if (damaged) {
            EXPECT_NE(log_text().find("auto_config.json is not valid JSON (line 1, column 2: "), std::string::npos);
        }
    }
}

// The window's libraries are opened only for the window: a process syncing all day
// without one never maps Qt.
TEST_F(BackgroundFixture, ContinuousSyncRunsWithoutTheWindowsLibraries) {
    write_db_config();
    // With no configurations the program has nothing to fetch or send, so the test needs no table
    // and still gets a running sync loop.
    write_api_configs(Json::array());
    write_auto_config("{\"auto_enabled\": true, \"interval_min\": 5.0}");
    auto program = start_program();
    // The schedule line shows that the program has got through to its waiting state, so the
    // libraries needed on the way there have been loaded.
    ASSERT_TRUE(wait_for_log("Next sync scheduled", 1, 30s)) << program->output() << log_text();

    // The system lists a process's mapped files only while it is running, so this is read before
    // the signal.
    std::ifstream maps("/proc/" + std::to_string(program->pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    // An unreadable list would be empty and let both searches below pass without having looked at
    // anything.
    ASSERT_FALSE(mapped.empty());
    EXPECT_EQ(mapped.find("libQt6"), std::string::npos);
    EXPECT_EQ(mapped.find("marlevo-window"), std::string::npos);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait_exit(5s), 0);
}

// Stops the program in the middle of a run of single requests and checks that it ends quickly,
// with its files still readable and the watermark untouched.
TEST_F(BackgroundFixture, TerminationDuringARunLeavesEveryFileWhole) {
    const std::string table = table_name("slow");
    create_punch_table(table);
    insert_punches(table, 1, 30);
    write_db_config();
    write_api_configs(
        Json::array({api_config("c0000000-0000-4000-8000-000000000001", server_.url("/slow"), table, "single",
                                "application/json", Json{{"code", "UserId"}}, Json{{"Id", ""}})}));
    write_auto_config("{\"auto_enabled\": true}");
    // At 100 ms for each reply, 30 rows sent one after another take about 3 seconds. The signal
    // after the third request therefore falls well inside the run, and the exit within 2 seconds
    // cannot come from the run having finished.
    server_.set_delay("/slow", 100ms);

    auto program = start_program();
    ASSERT_TRUE(server_.wait_for("/slow", 3, 30s)) << log_text();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(2s), 0);

    EXPECT_LT(server_.requests("/slow").size(), 30u);
    for (const std::string name : {"api_config.json", "db_config.json", "installation.json"}) {
        EXPECT_NO_THROW(read_file_json(name)) << name;
    }
    // The run was cut off before its hand-back: the file is as it was.
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"], Json({{"Id", ""}}));
}

// Killed after the API took a batch and before the watermark was saved: the next start
// sends that batch again (the only duplicate) and loses nothing.
TEST_F(BackgroundFixture, KilledBetweenDeliveryAndSaveLosesNothing) {
    const std::string table = table_name("killed");
    create_punch_table(table);
    insert_punches(table, 1, 5);
    write_db_config();
    write_api_configs(Json::array({api_config("d0000000-0000-4000-8000-000000000001", server_.url("/kill"), table,
                                              "array", "application/json", Json{{"id", "Id"}}, Json{{"Id", ""}})}));
    write_auto_config("{\"auto_enabled\": true}");
    // The reply is held back for 3 seconds, which leaves time for the kill after the request has
    // come in and before the program can learn that it succeeded.
    server_.set_delay("/kill", 3s);

    auto program = start_program();
    ASSERT_TRUE(server_.wait_for("/kill", 1, 30s)) << log_text();
    // SIGKILL cannot be caught, so the program gets no chance to save or tidy up. Its exit status
    // is not checked, since it does not end by itself.
    program->signal(SIGKILL);
    program->wait_exit(5s);
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"], Json({{"Id", ""}}));

    server_.set_delay("/kill", 0ms);
    // Added before the restart, so the next fetch from the empty watermark finds the old rows and
    // the new ones together.
    insert_punches(table, 6, 7);
    program = start_program();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ids_in_bulk_bodies(server_.requests("/kill")).contains(7) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // The skipped row shows that a further run has started from the new watermark, so the rows had
    // been marked as delivered before the program is stopped.
    ASSERT_TRUE(wait_for_log("Skipped 1 rows already delivered.", 1, 30s)) << log_text();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);

    const auto ids = ids_in_bulk_bodies(server_.requests("/kill"));
    // Rows 1 to 5 came once before the kill and once after it, rows 6 and 7 only after it.
    // Comparing the whole map also rules out a lost row and a third delivery.
    EXPECT_EQ(ids, (std::map<long long, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1}}));
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"]["Id"], "7");
}

}  // namespace
}  // namespace mlv::test
