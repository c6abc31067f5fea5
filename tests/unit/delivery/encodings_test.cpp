#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/form_encoding.h"
#include "engine/delivery/json_encoding.h"
#include "engine/delivery/request_bodies.h"

namespace mlv::engine {
namespace {

const Payload every_kind{
    {"null", Null{}},
    {"text", Text{"Gate 7, \"north\": caf\xc3\xa9 & more"}},
    {"int", std::int64_t{-15}},
    {"big", std::uint64_t{18446744073709551615ULL}},
    {"float", 100.0},
    {"tiny", 0.00001},
    {"nan", std::nan("")},
    {"inf", -HUGE_VAL},
    {"flag", true},
    {"amount", Decimal{"12.50", 2}},
    {"shift", TimeOfDay{10, 30, 0, 0}},
};

TEST(FormEncoding, EscapingOfBytes) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases{
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a+b"},
        {"&=+%/?#", "%26%3D%2B%25%2F%3F%23"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {std::string("\0\n\x7f\xff", 4), "%00%0A%7F%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_form_escaped(out, c.text);
        EXPECT_EQ(out, c.escaped) << c.text;
    }
}

TEST(FormEncoding, FieldsInOrderWithNullsLeftOut) {
    EXPECT_EQ(form_body(every_kind),
              "text=Gate+7%2C+%22north%22%3A+caf%C3%A9+%26+more&int=-15&big=18446744073709551615&float=100.0"
              "&tiny=1e-05&nan=nan&inf=-inf&flag=True&amount=12.50&shift=10%3A30%3A00");
    EXPECT_EQ(form_body({{"a", Null{}}, {"b", Null{}}}), "");
    EXPECT_EQ(form_body({{"first name", Text{""}}, {"x", Null{}}, {"y", Text{"1"}}}), "first+name=&y=1");
}

TEST(JsonEncoding, RecordBodyKeepsOrderAndUtf8) {
    EXPECT_EQ(record_body(every_kind, "application/json"),
              "{\"null\":null,\"text\":\"Gate 7, \\\"north\\\": caf\xc3\xa9 & more\",\"int\":-15,"
              "\"big\":18446744073709551615,\"float\":100.0,\"tiny\":1e-05,\"nan\":null,\"inf\":null,"
              "\"flag\":true,\"amount\":\"12.50\",\"shift\":\"10:30:00\"}");
    // Any other content type, a charset parameter included, gives form fields.
    EXPECT_EQ(record_body({{"a", std::int64_t{1}}}, "application/json; charset=utf-8"), "a=1");
    EXPECT_EQ(record_body({}, "application/json"), "{}");
}

TEST(JsonEncoding, BatchBodies) {
    const std::vector<Payload> payloads{{{"id", std::int64_t{1}}, {"name", Text{"a, b: c\n\xc3\xa9"}}},
                                        {{"id", std::int64_t{2}}, {"amount", Decimal{"12.50", 2}}},
                                        {}};
    EXPECT_EQ(batch_body(payloads, "application/json", ""),
              "[{\"id\":1,\"name\":\"a, b: c\\n\xc3\xa9\"},{\"id\":2,\"amount\":\"12.50\"},{}]");
    EXPECT_EQ(batch_body(payloads, "application/json", "punches_data"),
              "{\"punches_data\":[{\"id\":1,\"name\":\"a, b: c\\n\xc3\xa9\"},{\"id\":2,\"amount\":\"12.50\"},{}]}");

    const std::string spaced = R"([{"id": 1, "name": "a, b: c\n)"
                               "\xc3\xa9"
                               R"("}, {"id": 2, "amount": "12.50"}, {}])";
    EXPECT_EQ(spaced_json_array_text(payloads), spaced);
    std::string field;
    append_form_escaped(field, spaced);
    EXPECT_EQ(batch_body(payloads, "application/x-www-form-urlencoded", ""), "data=" + field);
    EXPECT_EQ(batch_body(payloads, "text/plain", "punches data"), "punches+data=" + field);
}

}  // namespace
}  // namespace mlv::engine
