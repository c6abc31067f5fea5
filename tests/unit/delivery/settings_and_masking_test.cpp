#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/url_mask.h"

namespace mlv::engine {
namespace {

using config::Json;

TEST(UrlMask, OnlyThePasswordChanges) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://user:secret@api.example.test/punches?a=b", "https://user:***@api.example.test/punches?a=b"},
        {"  http://u:p%40ss@127.0.0.1:8080/x  ", "  http://u:***@127.0.0.1:8080/x  "},
        {"https://user@host/x", "https://user@host/x"},
        {"https://user:@host/x", "https://user:@host/x"},
        {"https://host/path@x:y", "https://host/path@x:y"},
        {"https://host:8443/x", "https://host:8443/x"},
        {"https://a:b:c@d@host/", "https://a:***@host/"},
        {"user:secret@host/x", "user:***@host/x"},
        {"https://user:pa/ss@host/x", "https://user:***@host/x"},
        {"https://user:p?w#d@host/x?q=1", "https://user:***@host/x?q=1"},
        {"https://host:8443/x/a@b", "https://host:8443/x/a@b"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) EXPECT_EQ(masked_url(url), masked) << url;
}

TEST(DeliverySettings, DefaultsOfTheEngine) {
    const auto settings = read_delivery_settings(Json{{"url", " http://127.0.0.1/x "}});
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
    const auto settings = read_delivery_settings(Json{{"method", "patch"},
                                                      {"content_type", "application/x-www-form-urlencoded"},
                                                      {"timeout", " 45 "},
                                                      {"batch_mode", "array"},
                                                      {"array_field", "  punches_data "},
                                                      {"headers", "content-type: text/plain\nX-A: 1"},
                                                      {"verify_ssl", false}});
    EXPECT_EQ(settings.method, "PATCH");
    EXPECT_EQ(settings.timeout_seconds, 45);
    EXPECT_EQ(settings.array_field, "punches_data");
    EXPECT_EQ(settings.headers, (Headers{{"content-type", "text/plain"}, {"X-A", "1"}}));
    EXPECT_FALSE(settings.verify_ssl);
    EXPECT_EQ(read_delivery_settings(Json{{"timeout", 12.9}}).timeout_seconds, 12);
}

TEST(DeliverySettings, TimeoutThatIsNoPositiveWholeNumberFails) {
    for (const Json& timeout : {Json("abc"), Json("1.5"), Json(nullptr), Json(true), Json(0), Json("-3")})
        EXPECT_THROW(read_delivery_settings(Json{{"timeout", timeout}}), std::runtime_error) << timeout.dump();
}

}  // namespace
}  // namespace mlv::engine
