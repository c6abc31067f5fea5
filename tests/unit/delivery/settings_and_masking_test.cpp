#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/delivery_settings.h"
#include "engine/http/url_mask.h"
#include "support/engine_view.h"

namespace mlv::engine {
namespace {

using config::Json;

TEST(UrlMask, TheWholeUserPart) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://user:secret@api.example.test/punches?a=b", "https://***@api.example.test/punches?a=b"},
        {"  http://u:p%40ss@127.0.0.1:8080/x  ", "  http://***@127.0.0.1:8080/x  "},
        {"https://APIKEY:x@host/x", "https://***@host/x"},
        {"https://TOKEN@host/x", "https://***@host/x"},
        {"https://user:@host/x", "https://***@host/x"},
        {"https://@host/x", "https://@host/x"},
        {"https://host/path@x:y", "https://host/path@x:y"},
        {"https://host:8443/x", "https://host:8443/x"},
        {"https://a:b:c@d@host/", "https://***@host/"},
        {"user:secret@host/x", "***@host/x"},
        {"TOKEN@host/x", "***@host/x"},
        {"https://user:pa/ss@host/x", "https://***@host/x"},
        {"https://user:p?w#d@host/x?q=1", "https://***@host/x?q=1"},
        {"https://host:8443/x/a@b", "https://host:8443/x/a@b"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) EXPECT_EQ(masked_url(url), masked) << url;
}

TEST(UrlMask, QueryValuesWhoseDecodedNamesHoldASecretWord) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://host/x?api_key=K1&gate=7", "https://host/x?api_key=***&gate=7"},
        {"https://host/x?gate=7&Token=T&ACCESS_TOKEN=A#frag", "https://host/x?gate=7&Token=***&ACCESS_TOKEN=***#frag"},
        {"https://host/x?auth_token=a&api-key=b&access_key=c&X-Amz-Signature=d&X-Amz-Credential=e&X-Amz-Date=f",
         "https://host/x?auth_token=***&api-key=***&access_key=***&X-Amz-Signature=***&X-Amz-Credential=***"
         "&X-Amz-Date=f"},
        {"https://host/x?%74oken=t&%54OKEN=u&to%6Ben=v&pa%73%73=w&a%6=1&%=2",
         "https://host/x?%74oken=***&%54OKEN=***&to%6Ben=***&pa%73%73=***&a%6=1&%=2"},
        {"https://u:pw@host/x?session_id=s&code=c&password=p&pwd=q&client_secret=r&sig=g",
         "https://***@host/x?session_id=***&code=***&password=***&pwd=***&client_secret=***&sig=***"},
        {"https://host/x?gate=7&page=2&q=north", "https://host/x?gate=7&page=2&q=north"},
        {" https://host/x?token=abc  ", " https://host/x?token=***  "},
        {"https://host/x?token=&token&tokens=1", "https://host/x?token=&token&tokens=***"},
        {"https://host/x?a=1&&token=t=u&b", "https://host/x?a=1&&token=***&b"},
        {"https://host/x#token=in-fragment", "https://host/x#token=in-fragment"},
        {"https://host/x?", "https://host/x?"},
    };
    for (const auto& [url, masked] : cases) EXPECT_EQ(masked_url(url), masked) << url;
}

// Header names follow the same rule as query names.
TEST(UrlMask, HeaderValuesWhoseNamesHoldASecretWord) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"Authorization", true},
        {"X-Api-Key", true},
        {"Set-Cookie", true},
        {"X-Session-Id", true},
        {"X-Amz-Security-Token", true},
        {"x-client-credential", true},
        {"X-Signature", true},
        {"X-Passphrase", true},
        {"Content-Type", false},
        {"Accept", false},
        {"X-Site", false},
        {"X-Request-Id", false},
        {"", true},
    };
    for (const auto& [name, secret] : cases) EXPECT_EQ(masked_header_value(name, "v1"), secret ? "***" : "v1") << name;
}

TEST(DeliverySettings, DefaultsOfTheEngine) {
    const auto settings = read_delivery_settings(test::engine_view(Json{{"url", " http://127.0.0.1/x "}}));
    EXPECT_EQ(settings.url, "http://127.0.0.1/x");
    EXPECT_EQ(settings.method, "POST");
    EXPECT_EQ(settings.content_type, "application/json");
    EXPECT_EQ(settings.timeout_seconds, 30);
    EXPECT_EQ(settings.batch_mode, "single");
    EXPECT_EQ(settings.array_field, "");
    EXPECT_EQ(settings.headers, (Headers{{"Content-Type", "application/json"}}));
    EXPECT_TRUE(settings.verify_ssl);
}

TEST(DeliverySettings, StoredValuesAreReadAsTheEngineUsesThem) {
    const auto settings = read_delivery_settings(
        test::engine_view(Json{{"method", "patch"},
                               {"content_type", "application/x-www-form-urlencoded"},
                               {"timeout", " 45 "},
                               {"batch_mode", "array"},
                               {"array_field", "  punches_data "},
                               {"headers", "content-type: text/plain\nX-A: 1"},
                               {"verify_ssl", false}}));
    EXPECT_EQ(settings.method, "PATCH");
    EXPECT_EQ(settings.timeout_seconds, 45);
    EXPECT_EQ(settings.array_field, "punches_data");
    EXPECT_EQ(settings.headers, (Headers{{"content-type", "text/plain"}, {"X-A", "1"}}));
    EXPECT_FALSE(settings.verify_ssl);
    EXPECT_EQ(read_delivery_settings(test::engine_view(Json{{"timeout", 12.9}})).timeout_seconds, 12);
}

TEST(DeliverySettings, ControlCharactersInMethodOrContentTypeFail) {
    struct Case {
        Json conf;
        std::string message;
    };
    const std::vector<Case> cases{
        {Json{{"method", "POST\r\nX-Injected: 1"}},
         R"(Invalid method "POST\r\nX-INJECTED: 1": control characters are not allowed)"},
        {Json{{"method", "GE\tT"}}, R"(Invalid method "GE\tT": control characters are not allowed)"},
        {Json{{"content_type", "application/json\nX-Injected: 1"}},
         R"(Invalid content_type "application/json\nX-Injected: 1": control characters are not allowed)"},
        {Json{{"content_type", std::string("text/plain\0x", 12)}},
         R"(Invalid content_type "text/plain\u0000x": control characters are not allowed)"},
        {Json{{"content_type", "text/plain\x7f"}},
         "Invalid content_type \"text/plain\x7f\": control characters are not allowed"},
    };
    for (const auto& c : cases) {
        try {
            read_delivery_settings(test::engine_view(c.conf));
            ADD_FAILURE() << c.conf.dump();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(
        read_delivery_settings(test::engine_view(Json{{"content_type", "text/plain; charset=\"utf-8\""}})).content_type,
        "text/plain; charset=\"utf-8\"");
}

TEST(DeliveryLimits, InstallationSettingsOfZeroOrLessTakeTheDefaults) {
    config::InstallationSettings settings;
    settings.http_answer_max_bytes = 4096;
    settings.http_request_deadline = 0;
    settings.http_retry_after_max = -5;
    const auto limits = delivery_limits(settings);
    EXPECT_EQ(limits.answer_max_bytes, 4096u);
    EXPECT_EQ(limits.request_deadline_seconds, 300);
    EXPECT_EQ(limits.retry_after_max_seconds, 3600);
    EXPECT_EQ(delivery_limits(config::InstallationSettings{}).answer_max_bytes, std::size_t{1} << 20);
}

TEST(DeliverySettings, TimeoutThatIsNoPositiveWholeNumberFails) {
    for (const Json& timeout : {Json("abc"), Json("1.5"), Json(nullptr), Json(true), Json(0), Json("-3")})
        EXPECT_THROW(read_delivery_settings(test::engine_view(Json{{"timeout", timeout}})), std::runtime_error)
            << timeout.dump();
}

}  // namespace
}  // namespace mlv::engine
