// What a real server reads from our bodies and headers: httpbin echoes form fields,
// JSON, raw data, headers and method.

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/request_bodies.h"
#include "engine/delivery/send_to_api.h"
#include "engine/http/http_session.h"
#include "support/engine_view.h"
#include "support/recording_logger.h"
#include "support/service_env.h"

namespace mlv::engine {
namespace {

using config::Json;
// httpbin answers with its keys sorted: its echoes compare as unordered objects.
using Echo = nlohmann::json;

// One field for each kind of value, with text that is easily damaged: a space, & and = would split
// a form field if they were not escaped, and name holds bytes outside ASCII. The tests below
// expect different text for the same value in form and JSON bodies.
const Payload punch{
    {"biometriccode", Text{"E 100&co=1"}},
    {"logDate", Text{"2024-05-02T08:00:00"}},
    {"name", Text{"Jos\xc3\xa9 \xe2\x82\xac"}},
    {"note", Null{}},
    {"count", std::int64_t{-3}},
    {"rate", 100.0},
    {"tiny", 0.00001},
    {"late", false},
    {"amount", Decimal{"12.50", 2}},
    {"shift", TimeOfDay{10, 30, 0, 0}},
};

std::string httpbin(const std::string& path) { return test::service_env("MLV_TEST_HTTPBIN_URL") + path; }

// Sends one request and returns the server's own account of it. A status other than 200 is
// recorded without stopping here; a body that is not JSON then makes parse() throw, which fails
// the test.
Echo echo(const std::string& method, const std::string& path, const std::string& body, const Headers& headers) {
    HttpSession session({method, httpbin(path), headers, 10, true});
    const auto response = session.send(body);
    EXPECT_EQ(response.status, 200) << response.body;
    return Echo::parse(response.body);
}

TEST(Httpbin, FormFieldsArriveAsTheirTextForms) {
    const Headers headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    const Echo echoed = echo("POST", "/post", record_body(punch, "application/x-www-form-urlencoded"), headers);
    // The whole object is compared, so the missing note shows that a null is left out of a form
    // and not sent as an empty field. Numbers and booleans take the forms 100.0, 1e-05 and False.
    EXPECT_EQ(echoed["form"], (Echo{{"biometriccode", "E 100&co=1"},
                                    {"logDate", "2024-05-02T08:00:00"},
                                    {"name", "Jos\xc3\xa9 \xe2\x82\xac"},
                                    {"count", "-3"},
                                    {"rate", "100.0"},
                                    {"tiny", "1e-05"},
                                    {"late", "False"},
                                    {"amount", "12.50"},
                                    {"shift", "10:30:00"}}));
    EXPECT_EQ(echoed["headers"]["Content-Type"], "application/x-www-form-urlencoded");
}

// GET is among the methods because its body has to be sent as well. Unlike in the form, note
// arrives as null and numbers stay numbers; amount is a string, which keeps both decimals of
// 12.50.
TEST(Httpbin, JsonBodyWithAnyMethod) {
    const Headers headers{{"Content-Type", "application/json"}};
    for (const std::string method : {"PUT", "PATCH", "GET"}) {
        const Echo echoed = echo(method, "/anything", record_body(punch, "application/json"), headers);
        EXPECT_EQ(echoed["method"], method);
        EXPECT_EQ(echoed["json"], (Echo{{"biometriccode", "E 100&co=1"},
                                        {"logDate", "2024-05-02T08:00:00"},
                                        {"name", "Jos\xc3\xa9 \xe2\x82\xac"},
                                        {"note", nullptr},
                                        {"count", -3},
                                        {"rate", 100.0},
                                        {"tiny", 0.00001},
                                        {"late", false},
                                        {"amount", "12.50"},
                                        {"shift", "10:30:00"}}))
            << method;
    }
}

// An answer to HEAD may announce the length of a body that never comes, so a client that waited
// for those bytes would run into its time limit.
TEST(Httpbin, HeadIsAnsweredWithoutWaitingForTheAnnouncedBody) {
    HttpSession session({"HEAD", httpbin("/anything"), {}, 2, true});
    EXPECT_EQ(session.send("{}").status, 200);
}

TEST(Httpbin, FormArrayCarriesSpacedJsonText) {
    const std::vector<Payload> payloads{punch, {{"id", std::int64_t{2}}}};
    const Headers headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    // All the records travel as one JSON array in the single form field data, not as fields of
    // their own.
    const Echo echoed = echo("POST", "/post", batch_body(payloads, "application/x-www-form-urlencoded", ""), headers);
    const std::string data = echoed["form"]["data"];
    // The text itself is compared, because the space after each colon and comma would be lost in
    // parsing. The start and the end are checked separately, leaving out rate, tiny and late
    // between them.
    EXPECT_TRUE(data.starts_with(R"([{"biometriccode": "E 100&co=1", "logDate": "2024-05-02T08:00:00", )"
                                 R"("name": "Jos)"
                                 "\xc3\xa9 \xe2\x82\xac"
                                 R"(", "note": null, "count": -3, )"))
        << data;
    EXPECT_TRUE(data.ends_with(R"("amount": "12.50", "shift": "10:30:00"}, {"id": 2}])")) << data;
    EXPECT_EQ(Json::parse(data)[0]["amount"], "12.50");
}

TEST(Httpbin, ConfiguredHeadersAndContentTypeRule) {
    // Four kinds of line: a type of its own, a value that contains a colon, a line without a colon
    // and a name without a value. Only the first colon separates, so X-Gate keeps gate:7; the
    // broken line is dropped, and X-Empty is sent with an empty value.
    const Json config{{"headers", "content-type: text/plain\nX-Gate: gate:7\nbroken line\nX-Empty:"}};
    Headers headers = _parse_headers(config["headers"].get<std::string>());
    // Leaves the configured text/plain alone, although the name is written in lower case.
    apply_content_type(headers, "application/json");
    const Echo echoed = echo("POST", "/anything", record_body(punch, "application/json"), headers);
    EXPECT_EQ(echoed["headers"]["Content-Type"], "text/plain");
    EXPECT_EQ(echoed["headers"]["X-Gate"], "gate:7");
    EXPECT_EQ(echoed["headers"]["X-Empty"], "");
    // The body is still JSON: the configured header changes the label, not the encoding.
    EXPECT_EQ(Json::parse(echoed["data"].get<std::string>())["count"], -3);
}

TEST(Httpbin, RedirectKeepsMethodAndBody) {
    const Headers headers{{"Content-Type", "application/json"}};
    for (const std::string status : {"301", "302", "307", "308"}) {
        // %2Fanything is the escaped path /anything, which echoes the request that arrives after
        // the redirect.
        const Echo echoed = echo("POST", "/redirect-to?url=%2Fanything&status_code=" + status,
                                 record_body(punch, "application/json"), headers);
        EXPECT_EQ(echoed["method"], "POST") << status;
        EXPECT_EQ(echoed["json"]["count"], -3) << status;
    }
}

// A 303 is the answer itself: following it would fetch another resource.
TEST(Httpbin, SeeOtherIsNotFollowed) {
    HttpSession session({"POST", httpbin("/redirect-to?url=%2Fanything&status_code=303"), {}, 10, true});
    EXPECT_EQ(session.send(record_body(punch, "application/json")).status, 303);
}

TEST(Httpbin, DeliveryAndFailedStatusWithItsReason) {
    const std::atomic<bool> stop{false};
    test::RecordingLogger logger;
    // Without a batch_mode the records go out one by one, as the last line logged confirms; the
    // array mode below sends them together.
    const Json good{{"url", httpbin("/post")}, {"content_type", "application/x-www-form-urlencoded"}};
    EXPECT_TRUE(_send_to_api({punch, punch}, test::engine_view(good), logger, stop));
    EXPECT_EQ(logger.lines().back(), "Successfully sent 2 records (one by one).");

    test::RecordingLogger failing;
    const Json bad{{"url", httpbin("/status/404")}, {"batch_mode", "array"}};
    EXPECT_THROW(_send_to_api({punch}, test::engine_view(bad), failing, stop), std::runtime_error);
    // The reason is taken from the server's status line, hence the capitals.
    EXPECT_EQ(failing.lines().back(), "API Error for " + httpbin("/status/404") + ": HTTP 404 NOT FOUND");
}

}  // namespace
}  // namespace mlv::engine
