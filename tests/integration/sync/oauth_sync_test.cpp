// Runs whose HR service wants OAuth 2.0 client credentials: a loopback token endpoint
// and a receiver that takes only the bearer tokens it issued and that have not expired.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/protection.h"
#include "support/recording_http_server.h"
#include "support/token_endpoint.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using namespace std::chrono_literals;
using test::App;
using test::execute_sql;
using test::TokenEndpoint;
using test::TokenEndpointOptions;

// Answers 401 to a request without a token the endpoint accepts now.
class GuardedService {
public:
    explicit GuardedService(const TokenEndpoint& tokens) {
        server_.start([&tokens](std::size_t, const httplib::Request& request, httplib::Response& response) {
            if (tokens.accepts(request.get_header_value("Authorization")))
                response.set_content("{}", "application/json");
            else response.status = 401;
        });
    }
    std::string url() const { return server_.url("/punches"); }
    std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }

private:
    test::RecordingHttpServer server_;
};

// Each test has a table of its own: ctest runs them side by side.
Json oauth_config(const std::string& table, const std::string& url, const std::string& token_url,
                  const std::string& secret, const std::string& client_auth, const std::string& id) {
    static_cast<void>(test::config_dir());
    return Json{{"url", url},
                {"table_name", table},
                {"batch_mode", "single"},
                {"timeout", 1},
                {"field_mapping", {{"id", "Id"}}},
                {"last_run_filters", {{"Id", ""}}},
                {"auth",
                 {{"type", "oauth2_client_credentials"},
                  {"token_url", token_url},
                  {"client_id", "sync-client"},
                  {"client_secret", mlvutil::encrypt_value(secret)},
                  {"scope", "punches.write"},
                  {"client_auth", client_auth}}},
                {"_id", id}};
}

void new_table(const std::string& table) {
    execute_sql("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (Id INT PRIMARY KEY)");
}

struct ExpiryCase {
    const char* name;
    std::optional<int> expires_in;  // as the endpoint claims it
    std::chrono::milliseconds lifetime;
    const char* client_auth;
};

// Rows keep arriving for longer than a token lives: every run succeeds, every row
// arrives once, and new tokens are fetched on the way, ahead of expiry or on a 401.
TEST(OAuthSync, DeliveriesFlowAcrossTokenExpiry) {
    const ExpiryCase cases[] = {
        {"renewed before expires_in runs out", 2, 2000ms, "basic"},
        {"no expires_in: renewed on a 401", std::nullopt, 900ms, "body"},
        {"revoked early: renewed on a 401", 3600, 900ms, "basic"},
    };
    const std::string table = "oauth_expiry_punches";
    int number = 0;
    for (const ExpiryCase& c : cases) {
        SCOPED_TRACE(c.name);
        new_table(table);
        TokenEndpoint tokens(TokenEndpointOptions{.expires_in = c.expires_in, .lifetime = c.lifetime});
        GuardedService service(tokens);
        App app(test::db_config(), oauth_config(table, service.url(), tokens.url(), "s3cr3t-Value", c.client_auth,
                                                "oauth-expiry-" + std::to_string(++number)));
        auto engine = app.engine();
        const auto started = std::chrono::steady_clock::now();
        int inserted = 0;
        while (std::chrono::steady_clock::now() - started < 4500ms) {
            execute_sql("INSERT INTO " + table + " VALUES (" + std::to_string(++inserted) + ")");
            ASSERT_TRUE(engine->run_once()) << inserted;
            std::this_thread::sleep_for(300ms);
        }
        const auto requests = service.requests();
        std::map<int, int> arrived;
        for (const auto& request : requests) ++arrived[Json::parse(request.body).at("id").get<int>()];
        EXPECT_GE(tokens.issued(), 2u);
        EXPECT_EQ(arrived.size(), static_cast<std::size_t>(inserted));
        EXPECT_EQ(app.config()["last_run_filters"]["Id"], std::to_string(inserted));
        for (const auto& [id, count] : arrived) EXPECT_LE(count, 2) << id;  // a 401 and its retry at most
        // Renewed ahead of expiry, no request meets a 401.
        if (c.expires_in == 2) {
            EXPECT_EQ(requests.size(), arrived.size());
        }
        for (const std::string& line : app.lines()) EXPECT_EQ(line.find("tok-"), std::string::npos) << line;
    }
}

struct RefusalCase {
    const char* name;
    const char* secret;
    std::chrono::milliseconds delay;
    std::vector<std::string> errors;  // any one of them
};

// A token that cannot be had fails the configuration with a line that names the token
// URL and the reason; nothing is delivered and the watermark stays.
TEST(OAuthSync, ATokenNotObtainedFailsTheConfigurationAndDeliversNothing) {
    const RefusalCase cases[] = {
        {"wrong secret", "not-the-secret", 0ms,
         {"failed: HTTP 401 Unauthorized: invalid_client (Client authentication failed)"}},
        // Where libcurl looks at an idle transfer only once a second (Windows), the
        // request deadline of 2 s may come first.
        {"slow answer", "s3cr3t-Value", 3000ms,
         {"failed: Timed out: no data for 1 seconds", "failed: No complete answer within the request deadline"}},
    };
    const std::string table = "oauth_refusal_punches";
    int number = 0;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        new_table(table);
        execute_sql("INSERT INTO " + table + " VALUES (1), (2)");
        TokenEndpoint tokens(TokenEndpointOptions{.delay = c.delay});
        GuardedService service(tokens);
        App app(test::db_config(), oauth_config(table, service.url(), tokens.url(), c.secret, "basic",
                                                "oauth-refusal-" + std::to_string(++number)));
        auto engine = app.engine();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(engine->run_once());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
        EXPECT_TRUE(service.requests().empty());
        EXPECT_EQ(app.config()["last_run_filters"]["Id"], "");
        const auto lines = app.lines();
        std::vector<::testing::Matcher<std::string>> expected;
        for (const std::string& error : c.errors)
            expected.push_back(::testing::HasSubstr("Token request to " + tokens.url() + " " + error));
        EXPECT_THAT(lines, ::testing::Contains(::testing::AnyOfArray(expected)));
        for (const std::string& line : lines) EXPECT_EQ(line.find(c.secret), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace mlv::engine
