// The built program's scripted start (--once) against the test MariaDB and a loopback receiver.

#include <gtest/gtest.h>

#include "background_fixture.h"
#include "support/test_mariadb.h"

namespace mlv::test {
namespace {

using config::Json;

// Runs the program with --once and compares its exit status with what reached the receiver and
// which watermarks were saved. create_rows() fills a table with Ids from 1 up to the count, so the
// expected number of rows and the expected watermark are the same figure. once_config() gives a
// configuration that sends the whole table as one array to a given URL, well under its limit of
// 500 rows. Several configurations can share a table, since each keeps its own watermark under
// last_run_filters.
Json once_config(const std::string& id, const std::string& url, const std::string& table) {
    return Json{{"url", url},
                {"method", "POST"},
                {"content_type", "application/json"},
                {"timeout", 10},
                {"batch_mode", "array"},
                {"array_field", "punches_data"},
                {"published", "Yes"},
                {"table_name", table},
                {"limit", 500},
                {"field_mapping", Json{{"id", "Id"}}},
                {"last_run_filters", Json{{"Id", ""}}},
                {"_id", id}};
}

void create_rows(const std::string& table, int count) {
    // Builds one string of statements for a single execute_sql() call; a count of 0 leaves the
    // table empty.
    std::string sql = "DROP TABLE IF EXISTS `" + table + "`; CREATE TABLE `" + table + "` (Id INT PRIMARY KEY);";
    for (int id = 1; id <= count; ++id) sql += "INSERT INTO `" + table + "` VALUES (" + std::to_string(id) + ");";
    execute_sql(sql);
}

// One pass whatever the continuous-sync switch says; the watermarks it advances are saved.
TEST_F(BackgroundFixture, OnceSyncsOnePassAndExitsWithZero) {
    const std::string table = table_name("once");
    create_rows(table, 5);
    write_db_config();
    write_api_configs(Json::array({once_config("d0000000-0000-4000-8000-000000000001", server_.url("/a"), table),
                                   once_config("d0000000-0000-4000-8000-000000000002", server_.url("/b"), table)}));
    // Switched off here, so the pass can only come from --once.
    write_auto_config("{\"auto_enabled\": false}");

    const auto [status, out] = run_program({"--once"});
    EXPECT_EQ(status, 0) << out;
    ASSERT_EQ(server_.requests("/a").size(), 1u);
    ASSERT_EQ(server_.requests("/b").size(), 1u);
    // The second configuration gets all 5 rows too, although the first reads the same table: the
    // watermark belongs to the configuration, not to the table.
    EXPECT_EQ(Json::parse(server_.requests("/b")[0].body).at("punches_data").size(), 5u);
    const Json saved = read_file_json("api_config.json");
    EXPECT_EQ(saved[0]["last_run_filters"]["Id"], "5");
    EXPECT_EQ(saved[1]["last_run_filters"]["Id"], "5");
    // The run's messages go to standard output as well as to the log.
    EXPECT_NE(out.find("Fetched 5 rows from database.\n"), std::string::npos) << out;
    EXPECT_NE(log_text().find("Fetched 5 rows from database."), std::string::npos);
    // A run from a script leaves its status for the window as continuous sync does.
    const Json run_status = read_file_json("sync_status.json");
    EXPECT_EQ(run_status["d0000000-0000-4000-8000-000000000002"]["outcome"], "success");
    EXPECT_EQ(run_status["d0000000-0000-4000-8000-000000000002"]["rows_last_run"], 5);
}

TEST_F(BackgroundFixture, OnceExitsWithOneWhenAConfigurationFailsOrTheRunIsSkipped) {
    struct Case {
        const char* what;
        bool online;
        int second_status;
    };
    const Case cases[] = {
        {"the second configuration's receiver fails", true, 500},
        {"no connectivity", false, 200},
    };
    const std::string table = table_name("once_failing");
    create_rows(table, 3);
    write_db_config();
    for (const Case& c : cases) {
        // One flag sets both the installation file and the answer on /generate_204, so the two
        // agree within a case.
        write_installation(c.online);
        server_.set_status("/generate_204", c.online ? 204 : 404);
        server_.set_status("/second", c.second_status);
        write_api_configs(
            Json::array({once_config("e0000000-0000-4000-8000-000000000001", server_.url("/first"), table),
                         once_config("e0000000-0000-4000-8000-000000000002", server_.url("/second"), table)}));

        const auto [status, out] = run_program({"--once"});
        EXPECT_EQ(status, 1) << c.what << "\n" << out;
    }
    // Counted over both cases: the first delivers once despite the other configuration's failure,
    // and the run without connectivity adds nothing.
    EXPECT_EQ(server_.requests("/first").size(), 1u);
    // Each case writes the file anew, so this shows what the skipped run left: the watermark as it
    // was written.
    EXPECT_EQ(read_file_json("api_config.json")[1]["last_run_filters"]["Id"], "");

    // An answer past the size limit fails only its own configuration, and the status says so.
    write_installation(true, Json{{"http_answer_max_bytes", 4}});
    write_api_configs(Json::array({once_config("e0000000-0000-4000-8000-000000000003", server_.url("/third"), table)}));
    const auto [status, out] = run_program({"--once"});
    EXPECT_EQ(status, 1) << out;
    // The request does arrive. The receiver's JSON answer is 16 bytes long, over the limit of 4,
    // so the batch counts as failed and the watermark stays.
    EXPECT_EQ(server_.requests("/third").size(), 1u);
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"]["Id"], "");
}

}  // namespace
}  // namespace mlv::test
