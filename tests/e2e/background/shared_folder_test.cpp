// Background mode sharing its configuration folder: a second start, and the
// administrator editing api_config.json by hand while runs go on.

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "background_fixture.h"
#include "test_database.h"

namespace mlv::test {
namespace {

using config::Json;
using namespace std::chrono_literals;

Json bulk_config(const std::string& id, const std::string& url, const std::string& table) {
    return Json{{"url", url},        {"content_type", "application/json"}, {"batch_mode", "array"},
                {"array_field", "punches_data"}, {"table_name", table},    {"field_mapping", {{"id", "Id"}}},
                {"interval_time", 1}, {"last_run_filters", {{"Id", ""}}},  {"_id", id}};
}

std::map<long long, int> sent_ids(const std::vector<RecordedRequest>& requests) {
    std::map<long long, int> seen;
    for (const auto& r : requests) {
        for (const auto& punch : Json::parse(r.body).at("punches_data")) ++seen[punch.at("id").get<long long>()];
    }
    return seen;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST_F(BackgroundFixture, ASecondStartOnTheSameFolderNamesTheRunningOneAndEnds) {
    write_installation(false);
    write_api_configs(Json::array());
    write_auto_config("{\"auto_enabled\": true}");
    auto first = start_program();
    ASSERT_TRUE(wait_until([&] { return first->output().find("Auto sync is running") != std::string::npos; }, 10s));

    std::ifstream lock(dir_ / "sync.lock");
    std::string holder;
    lock >> holder;
    ASSERT_FALSE(holder.empty());
    auto [status, out] = run_program(MLV_PROGRAM, {"--background"}, {{"MARLEVO_CONFIG_DIR", dir_.string()}});
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "Sync is running in another process (pid " + holder + ").\n");

    // The lock goes with the process, however it ends.
    first->signal(SIGKILL);
    first->wait_exit(5s);
    auto second = start_program();
    EXPECT_TRUE(wait_until([&] { return second->output().find("Auto sync is running") != std::string::npos; }, 10s))
        << second->output();
    second->signal(SIGTERM);
    EXPECT_EQ(second->wait_exit(5s), 0);
}

TEST_F(BackgroundFixture, HandEditsDuringRunsAreKeptUsedAndNeverSendARowTwice) {
    const std::string table = table_name("shared");
    execute_sql("DROP TABLE IF EXISTS `" + table + "`; CREATE TABLE `" + table +
                "` (Id INT PRIMARY KEY); INSERT INTO `" + table + "` VALUES (1),(2),(3),(4),(5);");
    write_db_config();
    write_api_configs(Json::array({bulk_config("e0000000-0000-4000-8000-000000000001", server_.url("/a"), table)}));
    write_auto_config("{\"auto_enabled\": true}");
    auto program = start_program();
    ASSERT_TRUE(wait_until([&] { return sent_ids(server_.requests("/a")).contains(5); }, 30s)) << log_text();
    ASSERT_TRUE(wait_until([&] { return read_file_json("api_config.json")[0]["last_run_filters"]["Id"] == "5"; }, 10s));

    // The administrator edits the file as it is now: a new URL for the first
    // configuration, an added filter column, and a second configuration without an _id.
    Json edited = read_file_json("api_config.json");
    edited[0]["url"] = server_.url("/a2");
    edited[0]["last_run_filters"]["Note"] = "";
    Json added = bulk_config("", server_.url("/b"), table);
    added.erase("_id");
    edited.push_back(added);
    write_api_configs(edited);
    execute_sql("INSERT INTO `" + table + "` VALUES (6),(7),(8);");

    ASSERT_TRUE(wait_until(
        [&] {
            return sent_ids(server_.requests("/a2")).contains(8) && sent_ids(server_.requests("/b")).contains(8);
        },
        30s))
        << log_text();
    ASSERT_TRUE(wait_until(
        [&] {
            const Json saved = read_file_json("api_config.json");
            return saved.size() == 2 && saved[0]["last_run_filters"]["Id"] == "8" &&
                   saved[1]["last_run_filters"]["Id"] == "8";
        },
        10s));
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);

    const Json saved = read_file_json("api_config.json");
    EXPECT_EQ(saved[0]["url"], server_.url("/a2"));
    EXPECT_EQ(saved[0]["last_run_filters"], Json({{"Id", "8"}, {"Note", ""}}));
    EXPECT_TRUE(saved[1]["_id"].is_string()) << "the added configuration got a lasting id";
    // Rows go once to each receiver, except a watermark's own row, which the >= condition sends again.
    std::map<long long, int> to_a = sent_ids(server_.requests("/a"));
    for (const auto& [id, count] : sent_ids(server_.requests("/a2"))) to_a[id] += count;
    for (const auto& sent : {to_a, sent_ids(server_.requests("/b"))}) {
        for (const auto& [id, count] : sent) {
            if (id != 5 && id != 8) {
                EXPECT_EQ(count, 1) << "row " << id;
            }
        }
    }
}

}  // namespace
}  // namespace mlv::test
