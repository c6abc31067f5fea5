/*
 * Pins the rules by which configured HTTP status codes become delivery verdicts, and the rules for
 * the idempotency header and key. A status_handling value goes through status_handling_error as
 * raw JSON and through read_status_handling by way of an engine view, and the two must agree on
 * whether it is acceptable. status_verdict is then asked about a map read that same way. The
 * header and key tests are plain calls that share no state.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/delivery/idempotency_key.h"
#include "engine/delivery/status_handling.h"
#include "support/engine_view.h"

namespace mlv::engine {
namespace {

using config::Json;

// Codes such as 401, 408, 429 and the 5xx ones tried here cannot be declared rejected, yet 503 may
// be declared delivered: the refusal depends on the pair of code and verdict, not on the code
// alone.
TEST(StatusHandling, WhatValidationAcceptsAndRefuses) {
    struct Case {
        const char* name;
        Json value;
        bool accepted;
    };
    const Case cases[] = {
        {"absent", nullptr, true},
        {"duplicates and unknown employees", {{"409", "delivered"}, {"422", "rejected"}}, true},
        {"a service status may count as delivered", {{"503", "delivered"}}, true},
        {"not an object", Json::array({"422"}), false},
        {"not a status", {{"abc", "rejected"}}, false},
        {"outside 100-599", {{"600", "rejected"}}, false},
        {"four digits", {{"4220", "rejected"}}, false},
        {"an unknown verdict", {{"422", "ignored"}}, false},
        {"a verdict of the wrong type", {{"422", true}}, false},
        {"401 rejected", {{"401", "rejected"}}, false},
        {"403 rejected", {{"403", "rejected"}}, false},
        {"407 rejected", {{"407", "rejected"}}, false},
        {"408 rejected", {{"408", "rejected"}}, false},
        {"429 rejected", {{"429", "rejected"}}, false},
        {"500 rejected", {{"500", "rejected"}}, false},
        {"599 rejected", {{"599", "rejected"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!status_handling_error(c.value).has_value(), c.accepted);
        // A null value stands for a missing key, so the "absent" row reads an empty object and
        // never stores a null under status_handling.
        const Json api_conf = c.value.is_null() ? Json::object() : Json{{"status_handling", c.value}};
        if (c.accepted) EXPECT_NO_THROW(read_status_handling(test::engine_view(api_conf).status_handling));
        else EXPECT_THROW(read_status_handling(test::engine_view(api_conf).status_handling), std::runtime_error);
    }
}

TEST(StatusHandling, Verdicts) {
    const StatusHandling handling = read_status_handling(
        test::engine_view(Json{{"status_handling", {{"409", "delivered"}, {"422", "rejected"}}}}).status_handling);
    EXPECT_EQ(status_verdict(handling, 201), Verdict::delivered);
    EXPECT_EQ(status_verdict(handling, 409), Verdict::delivered);
    EXPECT_EQ(status_verdict(handling, 422), Verdict::rejected);
    // Codes outside the map fall back: 201 counts as delivered, while 400 and 304 count as failed
    // and not as rejected.
    EXPECT_EQ(status_verdict(handling, 400), Verdict::failed);
    EXPECT_EQ(status_verdict(handling, 304), Verdict::failed);
    // With an empty map 409 fails, so the delivered verdict above came from the configuration.
    EXPECT_EQ(status_verdict({}, 409), Verdict::failed);
}

TEST(IdempotencyHeader, ANameThatIsAlsoAHeaderOrNoTokenIsRefused) {
    // An empty name raises no error, even beside a configured header of the usual name.
    EXPECT_FALSE(idempotency_header_error("", "Idempotency-Key: x"));
    EXPECT_FALSE(idempotency_header_error("Idempotency-Key", "X-Api-Key: abc"));
    // The clash is found without regard to case and on a later line of the header text.
    EXPECT_TRUE(idempotency_header_error("Idempotency-Key", "X-Api-Key: abc\nidempotency-key: fixed"));
    EXPECT_TRUE(idempotency_header_error("Idempotency Key", ""));
    EXPECT_TRUE(idempotency_header_error("Key:\r\nX", ""));
}

TEST(IdempotencyKey, SameRowsSameKeyOtherRowsOtherKey) {
    const std::string a = "0123456789abcdef0123456789abcdef";
    const std::string b = "fedcba9876543210fedcba9876543210";
    EXPECT_EQ(idempotency_key({a, b}), idempotency_key({a, b}));
    EXPECT_EQ(idempotency_key({a}).size(), 64u);
    EXPECT_NE(idempotency_key({a}), idempotency_key({b}));
    EXPECT_NE(idempotency_key({a, b}), idempotency_key({a}));
    // A repeated row changes the key, so the list must not be reduced to its distinct rows first.
    EXPECT_NE(idempotency_key({a, a}), idempotency_key({a}));
}

}  // namespace
}  // namespace mlv::engine
