// The program's run status file in background mode, and --preview, which must send
// nothing and leave every stored file as it was.

#include <csignal>
#include <fstream>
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

// Runs the program against a table of three rows, E1 to E3, and compares what it reports with what
// the receiver got. The background test runs a skipped, a good and a failing configuration until
// the failing one has been tried twice, stops the program and then reads sync_status.json. The
// preview test compares the folder's bytes before and after and looks for masked keys in the
// output. punch_config() starts each watermark at 0, so all three rows are due, and its headers
// hold one secret and one plain value.
Json punch_config(const std::string& id, const std::string& url, const std::string& table) {
    return Json{{"_id", id},
                {"url", url},
                {"table_name", table},
                {"content_type", "application/json"},
                {"batch_mode", "array"},
                {"headers", "X-Api-Key: k-123\nX-Site: north"},
                {"field_mapping", {{"code", "UserId"}}},
                {"interval_time", 1},
                {"last_run_filters", {{"Id", "0"}}}};
}

class RunStatusFixture : public BackgroundFixture {
protected:
    void SetUp() override {
        BackgroundFixture::SetUp();
        table = table_name("status");
        execute_sql("DROP TABLE IF EXISTS `" + table + "`; CREATE TABLE `" + table +
                    "` (Id INT PRIMARY KEY, UserId VARCHAR(16)); INSERT INTO `" + table +
                    "` VALUES (1, 'E1'), (2, 'E2'), (3, 'E3');");
        write_db_config();
    }

    // Parses without exceptions: a missing or incomplete file gives a discarded value, which the
    // is_object() check in the test reports.
    Json status() const {
        std::ifstream in(dir_ / "sync_status.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str(), nullptr, false);
    }

    // Compares contents, not times, so a file rewritten with the same bytes counts as unchanged.
    std::map<std::string, std::string> folder_bytes() const {
        std::map<std::string, std::string> files;
        for (const auto& file : std::filesystem::directory_iterator(dir_)) {
            std::ifstream in(file.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[file.path().filename().string()] = bytes.str();
        }
        return files;
    }

    std::string table;
};

TEST_F(RunStatusFixture, BackgroundModeKeepsEachConfigurationsOutcome) {
    Json skipped = punch_config("c-skip", server_.url("/skip"), table);
    skipped["published"] = "No";
    server_.set_status("/bad", 500);
    // The failing one last: its failure ends each run.
    write_api_configs(Json::array({skipped, punch_config("c-good", server_.url("/good"), table),
                                   punch_config("c-bad", server_.url("/bad"), table)}));
    write_auto_config(R"({"auto_enabled": true})");

    auto program = start_program();
    // The failing configuration comes last, so its second request means that the first pass has
    // gone through all three configurations.
    ASSERT_TRUE(server_.wait_for("/bad", 2, 30s)) << log_text();
    program->signal(SIGTERM);
    ASSERT_EQ(program->wait_exit(5s), 0);

    const Json stored = status();
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored["c-skip"]["outcome"], "skipped");
    EXPECT_EQ(stored["c-skip"]["skip_reason"], "Published = No");
    EXPECT_EQ(stored["c-good"]["outcome"], "success");
    // Still 3 after a second pass: the first moved the watermark from 0 to 3, which leaves no row
    // to send.
    EXPECT_EQ(stored["c-good"]["rows_today"], 3);
    EXPECT_EQ(stored["c-good"]["watermark"], "3");
    EXPECT_TRUE(stored["c-good"]["next_run"].is_string());
    EXPECT_EQ(stored["c-bad"]["outcome"], "failure");
    EXPECT_EQ(stored["c-bad"]["last_error"], "HTTP 500 Internal Server Error");
    // A failed batch leaves the watermark at 0, so the same three rows are still waiting.
    EXPECT_EQ(stored["c-bad"]["rows_waiting"], 3);
    EXPECT_TRUE(stored["c-bad"]["last_success"].is_null());
    EXPECT_EQ(server_.requests("/skip").size(), 0u);
}

TEST_F(RunStatusFixture, PreviewPrintsTheRequestsAndChangesNothing) {
    write_api_configs(Json::array({punch_config("c-first", server_.url("/first"), table),
                                   punch_config("c-second", server_.url("/second?api_key=k-456"), table)}));
    const auto before = folder_bytes();

    // Configurations are counted from 1: the masked api_key expected below is in the URL of the
    // second alone.
    const auto [status, out] = run_program({"--preview", "2"});

    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(folder_bytes(), before);
    EXPECT_TRUE(server_.requests().empty());
    for (const char* expected :
         {"Rows waiting: 3", "[1] Id=1, UserId=E1", "Requests: 1 (nothing is sent)", "api_key=***", "X-Api-Key: ***",
          "X-Site: north", R"([{"code":"E1"},{"code":"E2"},{"code":"E3"}])", "Watermark 'Id': '0' -> '3'"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // A masked copy in the output does not rule out a clear one elsewhere, so the keys themselves
    // are searched for too.
    EXPECT_EQ(out.find("k-123"), std::string::npos) << out;
    EXPECT_EQ(out.find("k-456"), std::string::npos) << out;

    // With two configurations, 3 is out of range and ends with status 2.
    const auto [refused, refusal] = run_program({"--preview", "3"});
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(folder_bytes(), before);
}

}  // namespace
}  // namespace mlv::test
