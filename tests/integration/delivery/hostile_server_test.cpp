// Servers that misbehave: endless, trickling and oversized answers, pauses they ask for,
// redirects to other origins, and settings that would split a request.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/send_to_api.h"
#include "engine/http/delivery_failures.h"
#include "support/engine_view.h"
#include "support/http_date.h"
#include "support/recording_http_server.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;
using namespace std::chrono_literals;

// One record with one integer field; sent singly its JSON body is {"id":7}, which several tests
// compare byte for byte.
const std::vector<Payload> one_record{{{"id", std::int64_t{7}}}};
const std::atomic<bool> go_on{false};

// The timeout of 1 is short on purpose: tests that need a longer wait raise it or set a deadline
// of their own.
Json json_config(const std::string& url) {
    return Json{{"url", url}, {"method", "POST"}, {"content_type", "application/json"}, {"timeout", 1}};
}

// The line and type of the failure a delivery ends with.
template <class Failure>
std::string failure_line(const Json& config, const DeliveryLimits& limits) {
    // Turns each outcome into text, so that a test compares one string: the last logged line for
    // the expected type, "unexpected failure: ..." for another exception and "delivered" for none.
    // A wrong outcome then shows up readably in the failed comparison.
    test::RecordingLogger logger;
    try {
        _send_to_api(one_record, test::engine_view(config), logger, go_on, limits);
    } catch (const Failure&) {
        // An expected failure that logged nothing must not reach back() on an empty vector, which
        // would be undefined.
        return logger.lines().empty() ? "(no line)" : logger.lines().back();
    } catch (const std::exception& other) {
        return std::string("unexpected failure: ") + other.what();
    }
    return "delivered";
}

// Serves `piece` after each pause until the client goes away or `released` is set.
void serve_endlessly(test::RecordingHttpServer& server, std::string piece, std::chrono::milliseconds pause,
                     std::atomic<bool>& released, std::atomic<std::size_t>& written) {
    // The script outlives this call, so it copies piece and pause. The two atomics are held by
    // reference and must outlive the server: the tests declare them before it, so that they are
    // destroyed after it.
    server.start([piece, pause, &released, &written](std::size_t, const httplib::Request&, httplib::Response& res) {
        // Leaves the chunked provider as the only source of the answer's body.
        res.body.clear();
        // httplib calls this again and again for the next chunk; returning false ends the answer,
        // whether because released is set or because the client is gone and the write fails.
        const auto provider = [=, &released, &written](std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(pause);
            if (released) return false;
            // Counted before the write, so the total can be higher than what the client has read.
            written += piece.size();
            return sink.write(piece.data(), piece.size());
        };
        res.set_chunked_content_provider("text/plain", provider);
    });
}

// The pieces come without a pause and the deadline is 60 s away, so the size limit is what ends
// the reading. Four pieces of 65536 bytes make exactly 262144, which is not yet larger than the
// limit; the fifth brings 327680 and goes over it.
TEST(AnswerLimits, EndlessBodyStopsAtTheSizeLimit) {
    std::atomic<bool> released{false};
    std::atomic<std::size_t> written{0};
    test::RecordingHttpServer server;
    serve_endlessly(server, std::string(64 * 1024, 'x'), 0ms, released, written);
    const DeliveryLimits limits{.answer_max_bytes = 256 * 1024, .request_deadline_seconds = 60};

    const std::string line = failure_line<DeliveryAbandoned>(json_config(server.url("/endless")), limits);
    // Stops the provider before the server is torn down, in case it is still producing.
    released = true;

    EXPECT_TRUE(line.starts_with("API Error for " + server.url("/endless") +
                                 ": Answer larger than the limit of 262144 bytes; stopped reading after "))
        << line;
    // Only a lower bound can be checked: socket buffers let the server write more than the client
    // reads before it stops.
    EXPECT_GT(written.load(), 256u * 1024u);
}

// One byte arrives every 200 ms, well within the timeout of 1 s, so the connection never looks
// idle and only the deadline for the whole request can end it. In 2 s about 10 bytes are written;
// the bound of 100 leaves room for slow machines and still rules out a flood.
TEST(AnswerLimits, TricklingBodyEndsAtTheDeadline) {
    std::atomic<bool> released{false};
    std::atomic<std::size_t> written{0};
    test::RecordingHttpServer server;
    serve_endlessly(server, "x", 200ms, released, written);
    const DeliveryLimits limits{.request_deadline_seconds = 2};

    const auto started = std::chrono::steady_clock::now();
    const std::string line = failure_line<DeliveryAbandoned>(json_config(server.url("/trickle")), limits);
    const auto took = std::chrono::steady_clock::now() - started;
    released = true;

    EXPECT_TRUE(line.starts_with("API Error for " + server.url("/trickle") +
                                 ": No complete answer within the request deadline of 2 seconds; gave up after 2."))
        << line;
    EXPECT_GE(took, 2s);
    EXPECT_LT(written.load(), 100u);
}

// A deadline below the configured timeout gives way to it: a silent 1.5 s wait is
// allowed by a timeout of 3 s although the installation's deadline is 1 s.
TEST(AnswerLimits, DeadlineIsNeverShorterThanTheTimeout) {
    test::RecordingHttpServer server;
    server.start([](std::size_t, const httplib::Request&, httplib::Response&) { std::this_thread::sleep_for(1500ms); });
    Json config = json_config(server.url("/slow"));
    // The wait of 1.5 s lies between the deadline of 1 s and this timeout, so a delivery that
    // obeyed the deadline would fail.
    config["timeout"] = 3;
    EXPECT_EQ(failure_line<DeliveryAbandoned>(config, DeliveryLimits{.request_deadline_seconds = 1}), "delivered");
}

TEST(RetryAfterAnswers, PauseAskedWithSecondsOrADateCappedByTheInstallation) {
    struct Case {
        int status;
        std::string retry_after;
        std::int64_t asked_at_least;  // 0: a failure like any other, without a pause
        std::int64_t asked_at_most;
    };
    // Limits the pause that is taken, not the one reported: for "7200" asked_seconds stays 7200
    // while wait_seconds becomes 3600, and for "120" both are 120.
    const std::int64_t cap = 3600;
    // Further than a 32-bit count of seconds reaches.
    const std::int64_t far_away = 3'000'000'000;
    // The header counts with 429 and 503 but not with 500, and a value of "0" or none at all gives
    // an ordinary failure. Dates are made when this table is built and read a moment later, so the
    // seconds left may have shrunk: 600 is accepted down to 598.
    const std::vector<Case> cases{
        {429, "120", 120, 120},
        {503, "5", 5, 5},
        {429, test::http_date(std::time(nullptr) + 600), 598, 600},
        {429, "7200", 7200, 7200},
        {429, "0", 0, 0},
        {429, "", 0, 0},
        {500, "120", 0, 0},
        {503, test::http_date(std::time(nullptr) + far_away), far_away - 2, far_away},
    };
    // A fresh server for each case keeps the count of requests at the end of the loop at one.
    for (const auto& c : cases) {
        test::RecordingHttpServer server;
        server.start([&](std::size_t, const httplib::Request&, httplib::Response& response) {
            response.status = c.status;
            if (!c.retry_after.empty()) response.set_header("Retry-After", c.retry_after);
        });
        test::RecordingLogger logger;
        Json config = json_config(server.url("/api"));
        config["batch_mode"] = "array";
        // Exactly one outcome fits each case: RetryLater where a pause was asked for, a plain
        // std::runtime_error where none was. The specific types are caught first, so that the last
        // handler sees only what is neither of them.
        try {
            _send_to_api(one_record, test::engine_view(config), logger, go_on,
                         DeliveryLimits{.retry_after_max_seconds = cap});
            ADD_FAILURE() << c.retry_after;
        } catch (const RetryLater& pause) {
            EXPECT_GE(pause.asked_seconds, c.asked_at_least) << c.retry_after;
            EXPECT_LE(pause.asked_seconds, c.asked_at_most) << c.retry_after;
            EXPECT_EQ(pause.wait_seconds, std::min(pause.asked_seconds, cap)) << c.retry_after;
            // Fails the cases that expect no pause but were given one.
            EXPECT_GT(c.asked_at_least, 0) << c.retry_after;
        } catch (const DeliveryAbandoned&) {
            ADD_FAILURE() << "abandoned without a pause: " << c.retry_after;
        } catch (const std::runtime_error&) {
            EXPECT_EQ(c.asked_at_least, 0) << c.status << " " << c.retry_after;
        }
        // The status is logged in every case, whether or not a pause follows.
        EXPECT_TRUE(logger.lines().back().starts_with("API Error for " + server.url("/api") + ": HTTP " +
                                                      std::to_string(c.status)))
            << logger.lines().back();
        EXPECT_EQ(server.requests().size(), 1u) << "nothing is retried within a delivery";
    }
}

// Every configured header goes along on the same origin; another origin gets only what
// the body needs.
TEST(Redirects, ConfiguredHeadersStayWithTheirOrigin) {
    const std::vector<std::string> names{"Authorization", "Cookie",       "X-API-Key",
                                         "apikey",        "X-Auth-Token", "Content-Type"};
    // content-type is written in lower case here and looked up as Content-Type below, which works
    // because httplib compares header names without regard to case.
    const Json headers_text =
        "Authorization: Bearer t0ken\nCookie: session=1\nX-API-Key: k1\napikey: k2\n"
        "X-Auth-Token: k3\ncontent-type: application/vnd.punch+json";
    for (const bool same_origin : {true, false}) {
        for (const int status : {301, 302, 307, 308}) {
            // Declared before origin, whose script refers to it, so it is still there when origin
            // is destroyed.
            test::RecordingHttpServer other;
            other.start();
            test::RecordingHttpServer origin;
            origin.start([&](std::size_t, const httplib::Request& request, httplib::Response& response) {
                // Only /api redirects; /moved gets the default answer, without which the
                // same-origin case would redirect to itself until it failed.
                if (request.path == "/api") response.set_redirect(same_origin ? "/moved" : other.url("/moved"), status);
            });
            Json config = json_config(origin.url("/api"));
            config["headers"] = headers_text;
            test::RecordingLogger logger;

            EXPECT_TRUE(_send_to_api(one_record, test::engine_view(config), logger, go_on));

            // On the same origin the redirected request is the second one, after /api; on the
            // other server it is the first.
            const auto moved = same_origin ? origin.requests().at(1) : other.requests().at(0);
            EXPECT_EQ(moved.path, "/moved");
            for (const auto& name : names) {
                const bool expected = same_origin || name == "Content-Type";
                // Counting the values, instead of asking whether there is one, also catches a
                // header sent twice.
                EXPECT_EQ(moved.headers.count(name), expected ? 1u : 0u)
                    << name << (same_origin ? " same origin " : " other origin ") << status;
            }
            // The configured type replaces the application/json of json_config and must survive
            // the move, since it describes the body that goes along.
            EXPECT_EQ(moved.headers.find("Content-Type")->second, "application/vnd.punch+json");
            EXPECT_EQ(moved.body, R"({"id":7})");
        }
    }
}

// A line break in the method or the content type would end its line and let the rest of the value
// pass for further headers or a second request. Both CRLF and a lone LF are tried.
TEST(RequestSplitting, ControlCharactersFailBeforeAnyByteIsSent) {
    test::RecordingHttpServer server;
    server.start();
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"method", "POST /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET"},
             {"content_type", "application/json\r\nX-Injected: 1"},
             {"content_type", "application/json\nX-Injected: 1"}}) {
        Json config = json_config(server.url("/api"));
        config[key] = value;
        const std::string line = failure_line<std::runtime_error>(config, {});
        // Only the start and the end of the message are compared, which leaves open how the
        // control characters themselves are shown.
        EXPECT_TRUE(line.starts_with("API Error for " + server.url("/api") + ": Invalid " + key + " \"")) << line;
        EXPECT_TRUE(line.ends_with("\": control characters are not allowed")) << line;
    }
    // The one server is shared by all three cases, so an empty list here covers each of them.
    EXPECT_TRUE(server.requests().empty());
}

// Nothing tells whether the value of a nameless line is a credential.
TEST(HeaderLines, OneWithoutANameFailsWithoutShowingItsValue) {
    test::RecordingHttpServer server;
    server.start();
    Json config = json_config(server.url("/api"));
    // The first line is valid, which shows that one bad line fails the whole delivery. A line
    // without any colon is treated differently: the httpbin tests have one that is passed over.
    config["headers"] = "X-Site: north\n: Bearer s3cret";
    test::RecordingLogger logger;

    try {
        _send_to_api(one_record, test::engine_view(config), logger, go_on);
        ADD_FAILURE() << "delivered";
    } catch (const std::runtime_error& error) {
        // The secret could leak through the exception as well as through the log, so both are
        // checked.
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
    EXPECT_EQ(logger.lines(), std::vector<std::string>{"API Error for " + server.url("/api") +
                                                       ": Invalid header line ': ***': the name is empty"});
    EXPECT_TRUE(server.requests().empty());
}

// Three values compete: the content_type setting and two header lines that differ only in case.
// The last line wins, and a single header goes out.
TEST(ContentType, OneGoesOutWhateverTheCaseOfTheConfiguredNames) {
    test::RecordingHttpServer server;
    server.start();
    Json config = json_config(server.url("/api"));
    config["headers"] = "Content-Type: text/plain\nCONTENT-TYPE: application/vnd.punch+json";
    test::RecordingLogger logger;

    EXPECT_TRUE(_send_to_api(one_record, test::engine_view(config), logger, go_on));

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.headers.count("Content-Type"), 1u);
    EXPECT_EQ(request.headers.find("Content-Type")->second, "application/vnd.punch+json");
    EXPECT_EQ(request.body, R"({"id":7})");
}

TEST(QuerySecrets, UsedOnTheWireButMaskedInEveryLine) {
    test::RecordingHttpServer server;
    server.start([](std::size_t number, const httplib::Request&, httplib::Response& response) {
        // Requests are numbered from 1, so the first record is delivered and the second fails;
        // that gives lines for success and for failure to check in one run.
        if (number == 2) response.status = 500;
    });
    Json config = json_config("http://user:pw@127.0.0.1:" + std::to_string(server.port()) +
                              "/api?api_key=K1&gate=7&Token=T9");
    config["batch_mode"] = "single";
    test::RecordingLogger logger;

    EXPECT_THROW(_send_to_api({one_record[0], one_record[0]}, test::engine_view(config), logger, go_on),
                 std::runtime_error);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Params is a multimap sorted by key, so this holds whatever the order of the fields in the
    // URL.
    EXPECT_EQ(requests[0].params, (httplib::Params{{"Token", "T9"}, {"api_key", "K1"}, {"gate", "7"}}));
    // The user and password become one ***, and Token is masked although it is capitalised, while
    // gate keeps its value because it is no secret.
    const std::string masked = "http://***@127.0.0.1:" + std::to_string(server.port()) +
                               "/api?api_key=***&gate=7&Token=***";
    EXPECT_EQ(logger.lines(), (std::vector<std::string>{
                                  "[1/2] POST " + masked + " \u2192 200",
                                  "[2/2] POST " + masked + " \u2192 500",
                                  "API Error for " + masked + ": HTTP 500 Internal Server Error",
                              }));
}

}  // namespace
}  // namespace mlv::engine
