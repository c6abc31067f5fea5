// The built program against an HR service that wants OAuth 2.0 client credentials, and
// --check over good and faulty folders.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "background_fixture.h"
#include "support/test_mariadb.h"
#include "support/token_endpoint.h"

namespace mlv::test {
namespace {

using config::Json;

// Writes a good configuration folder, runs the program in it, and judges the run by its exit
// status and output, by what the receiver recorded and by the files left behind. The fixture makes
// a table with Ids 1 and 2, and api_config() points one configuration at that table, the receiver
// and the token endpoint. The delivery test uses these settings as they are, while the --check
// test lets a function per case spoil one value first. Secrets pass through protect() before they
// reach a file, so the clear value can be searched for afterwards.
constexpr const char* client_secret = "s3cr3t-Value";

class OAuthFolder : public BackgroundFixture {
public:
    // For the table of faults, which holds an OAuthFolder.
    using BackgroundFixture::protect;

protected:
    void SetUp() override {
        BackgroundFixture::SetUp();
        // Drops the table first, so that one left by an interrupted run does not make CREATE fail.
        // All three statements go in one call, which execute_sql() allows.
        execute_sql("DROP TABLE IF EXISTS `" + table_ + "`; CREATE TABLE `" + table_ +
                    "` (Id INT PRIMARY KEY, UserId INT); INSERT INTO `" + table_ + "` VALUES (1, 7), (2, 8);");
        write_db_config();
    }

    // The secret comes in clear and is stored only through protect(). In field_mapping the key is
    // the name sent and the value is the column read, so the unknown-column case adds its bad name
    // on the value side.
    Json api_config(const std::string& secret) const {
        return Json{{"url", server_.url("/punches")},
                    {"batch_mode", "array"},
                    {"array_field", "punches_data"},
                    {"timeout", 5},
                    {"table_name", table_},
                    {"field_mapping", {{"id", "Id"}, {"user", "UserId"}}},
                    {"last_run_filters", {{"Id", ""}}},
                    {"auth",
                     {{"type", "oauth2_client_credentials"},
                      {"token_url", tokens_.url()},
                      {"client_id", "sync-client"},
                      {"client_secret", protect(secret)},
                      {"client_auth", "basic"}}},
                    {"_id", "c0000000-0000-4000-8000-000000000001"}};
    }

    // Every file of the folder with its size and modification time.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> snapshot() const {
        // Keyed by path, so an added or removed file makes two snapshots differ just as a changed
        // size or time does.
        std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
            if (entry.is_regular_file())
                files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
        return files;
    }

    const std::string table_ = table_name("oauth");
    TokenEndpoint tokens_;
};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run signs in, delivers with the bearer token, and leaves neither the secret nor the
// token in clear in any file of the folder.
TEST_F(OAuthFolder, OnceDeliversWithABearerTokenAndStoresNoClearSecret) {
    write_api_configs(Json::array({api_config(client_secret)}));
    const auto [status, out] = run_program({"--once"});
    EXPECT_EQ(status, 0) << out;
    const auto requests = server_.requests("/punches");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
    // The rows have Ids 1 and 2, so a delivered batch moves the watermark to 2, kept as text.
    EXPECT_EQ(read_file_json("api_config.json")[0]["last_run_filters"]["Id"], "2");
    // Searched after the run, so the files the program wrote or rewrote are covered along with the
    // test's own.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = file_text(entry.path());
        EXPECT_EQ(text.find(client_secret), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("tok-1"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(out.find("tok-1"), std::string::npos) << out;
}

struct Fault {
    const char* name;
    // Changes the parsed settings in memory, before they are written; the folder is passed for
    // cases that must protect a new value.
    std::function<void(OAuthFolder&, Json& db, Json& api)> make;
    std::string line;  // the start of the failed check's line
};

// --check names each fault on its own line and exits with 1; a good folder passes with 0.
// Neither sends anything to the HR service nor changes a file of the folder.
TEST_F(OAuthFolder, CheckPassesAGoodFolderAndNamesEachFault) {
    const Fault faults[] = {
        {"good folder", [](OAuthFolder&, Json&, Json&) {}, ""},
        {"wrong database password",
         [](OAuthFolder& folder, Json& db, Json&) { db["password"] = folder.protect("not-the-password"); },
         "  Database connection: 1045 (28000): Access denied"},
        {"unknown column in the mapping", [](OAuthFolder&, Json&, Json& api) { api["field_mapping"]["x"] = "Badge"; },
         "  Mapped columns: not in the result: 'Badge' (the result has Id, UserId)"},
        {"unreachable URL", [](OAuthFolder&, Json&, Json& api) { api["url"] = "http://127.0.0.1:1/punches"; },
         "  Connection to http://127.0.0.1:1/punches: Failed to connect"},
        {"wrong client secret",
         [](OAuthFolder& folder, Json&, Json& api) { api["auth"]["client_secret"] = folder.protect("wrong"); },
         "  Token from " + tokens_.url() + ": Token request to " + tokens_.url() +
             " failed: HTTP 401 Unauthorized: invalid_client (Client authentication failed)"},
    };
    // Read once before the loop: each case copies it, so the wrong password of one case does not
    // reach the next.
    const Json good_db = read_file_json("db_config.json");
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Json db = good_db;
        Json api = api_config(client_secret);
        fault.make(*this, db, api);
        // The temporary stream closes at the end of the statement, so the file is written out
        // before the program starts.
        std::ofstream(dir_ / "db_config.json", std::ios::binary) << db.dump(2);
        write_api_configs(Json::array({api}));
        // Taken after the test's own writes, which would otherwise count as changes.
        const auto before = snapshot();

        const auto [status, out] = run_program({"--check"});
        EXPECT_EQ(status, fault.line.empty() ? 0 : 1) << out;
        EXPECT_NE(out.find("[1/1] " + api["url"].get<std::string>() + "\n"), std::string::npos) << out;
        if (fault.line.empty()) {
            for (const char* check : {"Settings", "Database connection", "Statement", "Mapped columns"})
                EXPECT_NE(out.find(std::string("  ") + check + ": OK"), std::string::npos) << check << "\n" << out;
            EXPECT_NE(out.find("  Token from " + tokens_.url() + ": OK\n"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(fault.line), std::string::npos) << out;
        }
        // The recorded requests add up over the cases, so one sent in an earlier case would show
        // here too.
        EXPECT_TRUE(server_.requests("/punches").empty());
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
}  // namespace mlv::test
