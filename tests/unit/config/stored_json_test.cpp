#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/float_text.h"
#include "config/json_file.h"
#include "platform/file_writes.h"

namespace {

using mlv::config::Json;

// The expected text with "\n" standing for the platform's line ending.
std::string lines(std::string text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string(mlv::platform::line_ending()) : std::string(1, c);
    }
    return out;
}

struct StoredCase {
    const char* name;
    Json value;
    std::string expected;
};

TEST(StoredJson, WritesTheExactStoredText) {
    const StoredCase cases[] = {
        {"empty object", Json::object(), "{}"},
        {"empty array", Json::array(), "[]"},
        {"keys in record order, nested containers, no final line break",
         Json{{"z", 1}, {"a", Json::array({1, Json::object(), Json::array()})}, {"m", {{"k", nullptr}}}},
         "{\n  \"z\": 1,\n  \"a\": [\n    1,\n    {},\n    []\n  ],\n  \"m\": {\n    \"k\": null\n  }\n}"},
        {"scalars", Json{{"t", true}, {"f", false}, {"n", -42}, {"u", std::numeric_limits<std::uint64_t>::max()}},
         "{\n  \"t\": true,\n  \"f\": false,\n  \"n\": -42,\n  \"u\": 18446744073709551615\n}"},
        {"non-ASCII as lower-case escapes, surrogate pair beyond the BMP",
         Json{{"h\xc3\xa9", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}},
         "{\n  \"h\\u00e9\": \"caf\\u00e9 \\u20ac \\ud83d\\ude00\"\n}"},
        {"standard escapes", Json::array({"q\"b\\s/", "\b\f\n\r\t", std::string("\x01\x1f\x7f", 3)}),
         "[\n  \"q\\\"b\\\\s/\",\n  \"\\b\\f\\n\\r\\t\",\n  \"\\u0001\\u001f\\u007f\"\n]"},
        {"interval_min with a fraction part", Json{{"auto_enabled", true}, {"interval_min", 5.0}},
         "{\n  \"auto_enabled\": true,\n  \"interval_min\": 5.0\n}"},
        {"floating numbers",
         Json::array({7.5, 1e-05, 1e16, 1e15, 0.0001, -0.0, 0.1 + 0.2, 1234567890123456.7, 1.5e-10, 1e100, 5e-324,
                      1.7976931348623157e308}),
         "[\n  7.5,\n  1e-05,\n  1e+16,\n  1000000000000000.0,\n  0.0001,\n  -0.0,\n  0.30000000000000004,\n"
         "  1234567890123456.8,\n  1.5e-10,\n  1e+100,\n  5e-324,\n  1.7976931348623157e+308\n]"},
    };
    for (const StoredCase& c : cases) {
        EXPECT_EQ(mlv::config::dump_stored_json(c.value), lines(c.expected)) << c.name;
    }
}

TEST(StoredJson, RefusesValuesThatHaveNoStoredText) {
    EXPECT_THROW(mlv::config::dump_stored_json(Json{{"x", std::numeric_limits<double>::infinity()}}),
                 std::runtime_error);
    EXPECT_THROW(mlv::config::dump_stored_json(Json{{"x", std::numeric_limits<double>::quiet_NaN()}}),
                 std::runtime_error);
    EXPECT_THROW(mlv::config::dump_stored_json(Json{{"x", "\xff\xfe"}}), std::runtime_error);
}

TEST(FloatText, ReadsBackToTheSameNumber) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = mlv::config::float_text(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

}  // namespace
