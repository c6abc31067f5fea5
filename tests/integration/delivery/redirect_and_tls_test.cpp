// Redirects are followed with method and body kept, a 303 is a failure; TLS verification
// follows verify_ssl.

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/send_to_api.h"
#include "self_signed_certificate.h"
#include "support/engine_view.h"
#include "support/recording_http_server.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;

// The body keeps the order of the fields, so the tests can compare it as text.
const std::vector<Payload> one_record{{{"id", std::int64_t{7}}, {"gate", Text{"north"}}}};
const std::atomic<bool> go_on{false};

// No batch_mode is set, so each record is sent in a request of its own. The two headers carry
// credentials, whose fate on a redirect the tests follow.
Json one_by_one(const std::string& url, const std::string& method = "PUT") {
    return Json{{"url", url},
                {"method", method},
                {"content_type", "application/json"},
                {"timeout", 5},
                {"headers", "Authorization: Bearer t0ken\nCookie: session=1"}};
}

// Every path "/hop/N" redirects to "/hop/N-1" with the given status; "/hop/0" answers 200.
void redirect_chain(test::RecordingHttpServer& server, int status) {
    server.start([status](std::size_t, const httplib::Request& request, httplib::Response& response) {
        // Other paths keep the server's default answer.
        if (!request.path.starts_with("/hop/")) return;
        // "/hop/" is five characters long, so "/hop/2" gives 2 and redirects to /hop/1.
        const int hop = std::stoi(request.path.substr(5));
        if (hop > 0) response.set_redirect("/hop/" + std::to_string(hop - 1), status);
    });
}

TEST(Redirects, MethodBodyAndCredentialsKeptOnTheSameOrigin) {
    for (const int status : {301, 302, 307, 308}) {
        test::RecordingHttpServer server;
        redirect_chain(server, status);
        test::RecordingLogger logger;

        EXPECT_TRUE(_send_to_api(one_record, test::engine_view(one_by_one(server.url("/hop/2"))), logger, go_on))
            << status;

        const auto requests = server.requests();
        // /hop/2, /hop/1 and /hop/0 make three requests, each of which must carry the full data.
        ASSERT_EQ(requests.size(), 3u) << status;
        for (const auto& request : requests) {
            EXPECT_EQ(request.method, "PUT") << status;
            EXPECT_EQ(request.body, R"({"id":7,"gate":"north"})") << status;
            EXPECT_EQ(request.headers.count("Authorization"), 1u) << status;
        }
        EXPECT_EQ(requests.back().path, "/hop/0");
        // The line names the configured URL, not the one reached in the end, together with the
        // final status.
        EXPECT_EQ(logger.lines().front(), "[1/1] PUT " + server.url("/hop/2") + " \u2192 200");
    }
}

// A 303 would have the rows' POST become a GET of another page, whose 200 says nothing
// about them; a login page that answers a GET only shows why neither counts.
TEST(Redirects, NoneTurnsTheDataIntoADeliveredGet) {
    // Builds the script for one status. /login answers 200 to a GET and 405 to anything else, so a
    // client that switched to GET would seem to have delivered the record.
    const auto login_page = [](int status) {
        return [status](std::size_t, const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/api") response.set_redirect("/login", status);
            else if (request.method != "GET") response.status = 405;
        };
    };
    struct Case {
        int status;
        std::size_t requests;
        std::string failure;
    };
    // A 303 ends the delivery after one request. A 301 or 302 is followed as a POST, so the second
    // request meets the 405.
    const std::vector<Case> cases{
        {303, 1, "HTTP 303 See Other"},
        {301, 2, "HTTP 405 Method Not Allowed"},
        {302, 2, "HTTP 405 Method Not Allowed"},
    };
    for (const Case& c : cases) {
        test::RecordingHttpServer server;
        server.start(login_page(c.status));
        test::RecordingLogger logger;

        EXPECT_THROW(_send_to_api(one_record, test::engine_view(one_by_one(server.url("/api"), "POST")), logger, go_on),
                     std::runtime_error)
            << c.status;

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.requests) << c.status;
        for (const auto& request : requests) EXPECT_EQ(request.method, "POST") << c.status;
        // The failure is reported under the configured URL even where /login gave the answer.
        EXPECT_EQ(logger.lines().back(), "API Error for " + server.url("/api") + ": " + c.failure) << c.status;
    }
}

// /hop/5 needs five redirects and so six requests, which is just allowed. /hop/6 also gets six
// requests out, but the answer to the last asks for a sixth redirect and is refused.
TEST(Redirects, AtMostFive) {
    test::RecordingHttpServer server;
    redirect_chain(server, 302);
    test::RecordingLogger logger;
    EXPECT_TRUE(_send_to_api(one_record, test::engine_view(one_by_one(server.url("/hop/5"))), logger, go_on));
    EXPECT_EQ(server.requests().size(), 6u);

    test::RecordingLogger too_many;
    EXPECT_THROW(_send_to_api(one_record, test::engine_view(one_by_one(server.url("/hop/6"))), too_many, go_on),
                 std::runtime_error);
    // The server has been counting since the first delivery, hence the sum.
    EXPECT_EQ(server.requests().size(), 6u + 6u);
    EXPECT_EQ(too_many.lines(),
              std::vector<std::string>{"API Error for " + server.url("/hop/6") + ": Too many redirects (more than 5)"});
}

TEST(Redirects, CredentialsStayWithTheConfiguredOrigin) {
    test::RecordingHttpServer target;
    target.start();
    test::RecordingHttpServer origin;
    origin.start([&](std::size_t, const httplib::Request&, httplib::Response& response) {
        // An absolute URL to another server, which makes this a change of origin; 307 is one of
        // the statuses that are followed.
        response.set_redirect(target.url("/moved"), 307);
    });
    test::RecordingLogger logger;

    EXPECT_TRUE(_send_to_api(one_record, test::engine_view(one_by_one(origin.url("/api"), "POST")), logger, go_on));

    ASSERT_EQ(target.requests().size(), 1u);
    const auto moved = target.requests()[0];
    EXPECT_EQ(moved.method, "POST");
    EXPECT_EQ(moved.body, R"({"id":7,"gate":"north"})");
    EXPECT_EQ(moved.headers.count("Authorization"), 0u);
    EXPECT_EQ(moved.headers.count("Cookie"), 0u);
    // Shows that the credentials were sent to the configured server, so their absence above is due
    // to the redirect.
    EXPECT_EQ(origin.requests().at(0).headers.count("Authorization"), 1u);
}

TEST(Redirects, OnlyToWebSchemes) {
    test::RecordingHttpServer server;
    server.start([](std::size_t, const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/file", 302);
    });
    test::RecordingLogger logger;
    EXPECT_THROW(_send_to_api(one_record, test::engine_view(one_by_one(server.url("/api"))), logger, go_on),
                 std::runtime_error);
    EXPECT_EQ(logger.lines().back(),
              "API Error for " + server.url("/api") +
                  ": Refused redirect to ftp://127.0.0.1/file: only http and https are followed");
}

// Gives each test a new HTTPS server with a certificate that no authority has signed. It is left
// unstarted, because the tests choose their own scripts.
class TlsServer : public ::testing::Test {
protected:
    void SetUp() override {
        const auto made = test::make_self_signed_certificate();
        // OpenSSL takes its own references to the certificate and the key, so made may go at the
        // end of this function.
        server_ = std::make_unique<test::RecordingHttpServer>(
            std::make_unique<httplib::SSLServer>(made.certificate.get(), made.key.get()), "https");
    }
    std::unique_ptr<test::RecordingHttpServer> server_;
};

TEST_F(TlsServer, SelfSignedCertificateFailsWithVerificationAndWorksWithout) {
    server_->start();
    // Without a method the delivery is a POST, as the line logged below shows.
    Json config{{"url", server_->url("/api")}, {"batch_mode", "array"}, {"timeout", 5}};

    test::RecordingLogger verifying;
    EXPECT_THROW(_send_to_api(one_record, test::engine_view(config), verifying, go_on), std::runtime_error);
    ASSERT_EQ(verifying.lines().size(), 1u);
    EXPECT_TRUE(verifying.lines()[0].starts_with("API Error for " + server_->url("/api") + ": SSL certificate problem"))
        << verifying.lines()[0];
    // The handshake fails before HTTP begins, so the record never leaves the client.
    EXPECT_TRUE(server_->requests().empty());

    // The only change between the two deliveries, so it alone explains the different outcome.
    config["verify_ssl"] = false;
    test::RecordingLogger trusting;
    EXPECT_TRUE(_send_to_api(one_record, test::engine_view(config), trusting, go_on));
    EXPECT_EQ(trusting.lines(), std::vector<std::string>{"Batch API POST " + server_->url("/api") +
                                                         " \u2192 Status: 200 (SSL verify=False)"});
    ASSERT_EQ(server_->requests().size(), 1u);
    // The array mode wraps even a single record in brackets.
    EXPECT_EQ(server_->requests()[0].body, R"([{"id":7,"gate":"north"}])");
}

TEST_F(TlsServer, NeverFromHttpsToHttp) {
    test::RecordingHttpServer plain;
    plain.start();
    server_->start([&](std::size_t, const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/api"), 301);
    });
    Json config = one_by_one(server_->url("/api"));
    // With verification on, the certificate would end the delivery first and the redirect would
    // never be seen.
    config["verify_ssl"] = false;
    test::RecordingLogger logger;

    EXPECT_THROW(_send_to_api(one_record, test::engine_view(config), logger, go_on), std::runtime_error);
    // The refusal comes before anything is sent in plain text, and not after a failed attempt.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(logger.lines().back(),
              "API Error for " + server_->url("/api") + ": Refused redirect from https to http: " + plain.url("/api"));
}

}  // namespace
}  // namespace mlv::engine
