// One-by-one and array delivery against an in-process server that scripts its answers.

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/send_to_api.h"
#include "support/engine_view.h"
#include "support/recording_http_server.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;

std::vector<Payload> numbered_payloads(int count) {
    std::vector<Payload> payloads;
    for (int i = 1; i <= count; ++i)
        payloads.push_back(
            {{"id", std::int64_t{i}}, {"name", Text{"Gate " + std::to_string(i) + " \xc3\xa9"}}, {"note", Null{}}});
    return payloads;
}

Json form_config(const std::string& url) {
    return Json{{"url", url},
                {"method", "POST"},
                {"content_type", "application/x-www-form-urlencoded"},
                {"batch_mode", "single"},
                {"timeout", 5}};
}

bool deliver(const std::vector<Payload>& payloads, const Json& config, test::RecordingLogger& logger,
             const std::atomic<bool>& stop) {
    return _send_to_api(payloads, test::engine_view(config), logger, stop);
}

TEST(OneByOne, EveryRecordOnOneKeptAliveConnection) {
    test::RecordingHttpServer server;
    server.start();
    test::RecordingLogger logger;
    const std::atomic<bool> stop{false};
    Json config = form_config(" " + server.url("/api") + " ");
    config["headers"] = "Authorization: Bearer t0ken\nX-Gate: gate:7";

    EXPECT_TRUE(deliver(numbered_payloads(5), config, logger, stop));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, "/api");
        EXPECT_EQ(requests[i].body, "id=" + std::to_string(i + 1) + "&name=Gate+" + std::to_string(i + 1) + "+%C3%A9");
        EXPECT_EQ(requests[i].headers.count("Content-Type"), 1u);
        EXPECT_EQ(requests[i].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
        EXPECT_EQ(requests[i].headers.find("Authorization")->second, "Bearer t0ken");
        EXPECT_EQ(requests[i].headers.find("X-Gate")->second, "gate:7");
        EXPECT_EQ(requests[i].remote_port, requests[0].remote_port) << "request " << i + 1 << " used a new connection";
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 5; ++i)
        expected.push_back("[" + std::to_string(i) + "/5] POST " + server.url("/api") + " \u2192 200");
    expected.push_back("Successfully sent 5 records (one by one).");
    EXPECT_EQ(logger.lines(), expected);
}

TEST(OneByOne, FailedStatusOnRecordThreeOfFiveStopsThere) {
    test::RecordingHttpServer server;
    server.start([](std::size_t number, const httplib::Request&, httplib::Response& response) {
        if (number == 3) response.status = 404;
    });
    test::RecordingLogger logger;
    const std::atomic<bool> stop{false};
    const std::string url = server.url("/api");

    EXPECT_THROW(deliver(numbered_payloads(5), form_config(url), logger, stop), std::runtime_error);

    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(logger.lines(), (std::vector<std::string>{
                                  "[1/5] POST " + url + " \u2192 200",
                                  "[2/5] POST " + url + " \u2192 200",
                                  "[3/5] POST " + url + " \u2192 404",
                                  "API Error for " + url + ": HTTP 404 Not Found",
                              }));
}

TEST(OneByOne, StopFlagIsTestedBeforeEachRequest) {
    test::RecordingLogger logger;
    test::RecordingHttpServer stopped_before;
    stopped_before.start();
    const std::atomic<bool> already{true};
    EXPECT_FALSE(deliver(numbered_payloads(3), form_config(stopped_before.url("/api")), logger, already));
    EXPECT_TRUE(stopped_before.requests().empty());
    EXPECT_EQ(logger.lines(), std::vector<std::string>{"Successfully sent 0 records (one by one)."});

    std::atomic<bool> stop{false};
    test::RecordingHttpServer stopped_during;
    stopped_during.start([&](std::size_t number, const httplib::Request&, httplib::Response&) {
        if (number == 2) stop = true;
    });
    test::RecordingLogger during_logger;
    EXPECT_FALSE(deliver(numbered_payloads(5), form_config(stopped_during.url("/api")), during_logger, stop));
    EXPECT_EQ(stopped_during.requests().size(), 2u);
    EXPECT_EQ(during_logger.lines().back(), "Successfully sent 2 records (one by one).");

    // Array mode delivers in full whatever the flag says.
    test::RecordingHttpServer array_server;
    array_server.start();
    Json array_config = form_config(array_server.url("/api"));
    array_config["batch_mode"] = "array";
    test::RecordingLogger array_logger;
    EXPECT_TRUE(deliver(numbered_payloads(5), array_config, array_logger, already));
    EXPECT_EQ(array_server.requests().size(), 1u);
}

// A final answer outside 200-299 delivers nothing, in both modes: a 3xx left without a
// Location, a 303 (never followed: it would fetch another resource, not deliver), a 304.
TEST(Delivery, OnlyATwoHundredStatusDelivers) {
    struct Case {
        int status;
        bool with_location;
        std::string failure;  // empty when delivered
    };
    const std::vector<Case> cases{
        {200, false, ""},
        {201, false, ""},
        {204, false, ""},
        {299, false, ""},
        {300, true, "HTTP 300 "},
        {301, false, "HTTP 301 Moved Permanently"},
        {302, false, "HTTP 302 Found"},
        {303, true, "HTTP 303 See Other"},
        {304, false, "HTTP 304 Not Modified"},
        {399, false, "HTTP 399"},
        {600, false, "HTTP 600"},
    };
    for (const std::string mode : {"single", "array"}) {
        for (const Case& c : cases) {
            test::RecordingHttpServer server;
            server.start([&](std::size_t, const httplib::Request& request, httplib::Response& response) {
                if (request.path != "/api") return;
                response.status = c.status;
                if (c.status == 204 || c.status == 304) response.set_content("", "text/plain");
                if (c.with_location) response.set_header("Location", "/login");
            });
            Json config = form_config(server.url("/api"));
            config["batch_mode"] = mode;
            test::RecordingLogger logger;
            const std::atomic<bool> stop{false};
            const std::string label = mode + " " + std::to_string(c.status);
            try {
                EXPECT_TRUE(deliver(numbered_payloads(2), config, logger, stop)) << label;
                EXPECT_TRUE(c.failure.empty()) << label << " counted as delivered";
            } catch (const std::runtime_error&) {
                EXPECT_FALSE(c.failure.empty()) << label;
                EXPECT_TRUE(logger.lines().back().starts_with("API Error for " + server.url("/api") + ": " + c.failure))
                    << label << ": " << logger.lines().back();
                EXPECT_EQ(server.requests().size(), 1u) << label;
            }
        }
    }
}

TEST(Delivery, ServerThatStopsAnsweringTimesOut) {
    std::atomic<bool> released{false};
    test::RecordingHttpServer server;
    server.start([&](std::size_t, const httplib::Request&, httplib::Response&) {
        for (int i = 0; i < 100 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    test::RecordingLogger logger;
    const std::atomic<bool> stop{false};
    Json config = form_config(server.url("/slow"));
    config["timeout"] = "1";

    EXPECT_THROW(deliver(numbered_payloads(2), config, logger, stop), std::runtime_error);
    released = true;

    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(logger.lines().size(), 1u);
    EXPECT_EQ(logger.lines()[0], "API Error for " + server.url("/slow") + ": Timed out: no data for 1 seconds");
}

// The time-out bounds each wait for data, not the whole exchange: headers after 1.2 s,
// then body parts 1.2 s apart, 3.6 s in all against a 2 s time-out.
TEST(Delivery, SlowButSteadyAnswerIsNotTimedOut) {
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    test::RecordingHttpServer server;
    server.start([&](std::size_t, const httplib::Request&, httplib::Response& response) {
        pause();
        response.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
            pause();
            if (offset == 0) return sink.write("part one", 8);
            sink.done();
            return true;
        });
    });
    test::RecordingLogger logger;
    const std::atomic<bool> stop{false};
    Json config = form_config(server.url("/steady"));
    config["timeout"] = 2;

    EXPECT_TRUE(deliver(numbered_payloads(1), config, logger, stop));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Delivery, TimeoutBeyondWhatLibcurlTakesStillWaits) {
    test::RecordingHttpServer server;
    server.start([](std::size_t, const httplib::Request&, httplib::Response&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    test::RecordingLogger logger;
    const std::atomic<bool> stop{false};
    Json config = form_config(server.url("/api"));
    config["timeout"] = 100'000'000'000;

    EXPECT_TRUE(deliver(numbered_payloads(2), config, logger, stop));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Delivery, FailuresBeforeAnyRequest) {
    test::RecordingHttpServer server;
    server.start();
    const std::atomic<bool> stop{false};
    struct Case {
        Json config;
        std::string line_start;
    };
    const std::vector<Case> cases{
        {Json{{"url", server.url("/api")}, {"timeout", "abc"}},
         "API Error for " + server.url("/api") + ": Invalid timeout"},
        {Json{{"url", "not a url"}}, "API Error for not a url: Invalid URL"},
        {Json{{"url", "ftp://u:pw@127.0.0.1/x"}},
         "API Error for ftp://***@127.0.0.1/x: Unsupported URL scheme 'ftp'"},
        {Json{{"url", "http://127.0.0.1:1/x"}}, "API Error for http://127.0.0.1:1/x: Failed to connect"},
    };
    for (const auto& c : cases) {
        test::RecordingLogger logger;
        EXPECT_THROW(deliver(numbered_payloads(2), c.config, logger, stop), std::runtime_error);
        ASSERT_EQ(logger.lines().size(), 1u) << c.config.dump();
        EXPECT_TRUE(logger.lines()[0].starts_with(c.line_start)) << logger.lines()[0];
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(Delivery, PasswordInTheUrlIsUsedButNeverLogged) {
    test::RecordingHttpServer server;
    server.start([](std::size_t number, const httplib::Request&, httplib::Response& response) {
        if (number == 2) response.status = 500;
    });
    const std::atomic<bool> stop{false};
    test::RecordingLogger logger;
    const std::string url = "http://user:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/api";

    EXPECT_THROW(deliver(numbered_payloads(2), form_config(url), logger, stop), std::runtime_error);

    EXPECT_EQ(server.requests().at(0).headers.find("Authorization")->second, "Basic dXNlcjpzM2NyZXQ=");
    const std::string masked = "http://***@127.0.0.1:" + std::to_string(server.port()) + "/api";
    EXPECT_EQ(logger.lines(), (std::vector<std::string>{
                                  "[1/2] POST " + masked + " \u2192 200",
                                  "[2/2] POST " + masked + " \u2192 500",
                                  "API Error for " + masked + ": HTTP 500 Internal Server Error",
                              }));
}

TEST(Array, JsonBodyUnderArrayFieldAndHeaderRule) {
    test::RecordingHttpServer server;
    server.start();
    const std::atomic<bool> stop{false};
    test::RecordingLogger logger;
    const Json config{{"url", server.url("/batch")},
                      {"method", "put"},
                      {"content_type", "application/json"},
                      {"batch_mode", "array"},
                      {"array_field", " punches_data "},
                      {"headers", "content-type: text/plain"},
                      {"verify_ssl", false}};

    EXPECT_TRUE(deliver(numbered_payloads(2), config, logger, stop));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body,
              "{\"punches_data\":[{\"id\":1,\"name\":\"Gate 1 \xc3\xa9\",\"note\":null},"
              "{\"id\":2,\"name\":\"Gate 2 \xc3\xa9\",\"note\":null}]}");
    EXPECT_EQ(requests[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "text/plain");
    EXPECT_EQ(logger.lines(), std::vector<std::string>{"Batch API PUT " + server.url("/batch") +
                                                       " \u2192 Status: 200 (SSL verify=False)"});
}

TEST(Array, LargeBodyGoesWithoutWaitingForContinue) {
    test::RecordingHttpServer server;
    server.start();
    const std::atomic<bool> stop{false};
    test::RecordingLogger logger;
    Json config = form_config(server.url("/batch"));
    config["batch_mode"] = "array";
    // Form content under another label (the test server refuses large form bodies).
    config["content_type"] = "text/plain";

    EXPECT_TRUE(deliver(numbered_payloads(20'000), config, logger, stop));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GT(requests[0].body.size(), 1u << 20);
    EXPECT_TRUE(requests[0].body.starts_with("data=%5B%7B%22id%22%3A+1%2C+%22name%22%3A+%22Gate+1+%C3%A9%22%2C+"));
    EXPECT_EQ(requests[0].headers.count("Expect"), 0u);
}

TEST(Array, FailedStatusDeliversNothing) {
    test::RecordingHttpServer server;
    server.start([](std::size_t, const httplib::Request&, httplib::Response& response) { response.status = 503; });
    const std::atomic<bool> stop{false};
    test::RecordingLogger logger;
    Json config = form_config(server.url("/batch"));
    config["batch_mode"] = "array";

    EXPECT_THROW(deliver(numbered_payloads(3), config, logger, stop), std::runtime_error);
    EXPECT_EQ(logger.lines(), (std::vector<std::string>{
                                  "Batch API POST " + server.url("/batch") + " \u2192 Status: 503 (SSL verify=True)",
                                  "API Error for " + server.url("/batch") + ": HTTP 503 Service Unavailable",
                              }));
}

}  // namespace
}  // namespace mlv::engine
