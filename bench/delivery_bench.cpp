// Delivery side by side with bare libcurl against one loopback HTTP/1.1 keep-alive
// server, and the mapping and encoding throughput of array mode.
//
// Targets: one-by-one delivery of 2,000 form payloads at >= 0.9x the request rate of
// the bare loop; array mapping + encoding of 9,998 rows at >= 100 MB/s of body text.

#include <atomic>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "engine/delivery/form_encoding.h"
#include "engine/delivery/payloads.h"
#include "engine/delivery/request_bodies.h"
#include "engine/delivery/send_to_api.h"
#include "support/loopback_http_server.h"

namespace {

using namespace mlv::engine;
using mlv::config::Json;

// Both one-by-one benchmarks build this many payloads and multiply their iteration count by it, so
// their items per second are requests per second.
constexpr int one_by_one_records = 2000;
constexpr int array_rows = 9998;
const std::string form_type = "application/x-www-form-urlencoded";
// cpp-httplib refuses form-labelled bodies above 8 KiB; the large form body travels
// under another label, which changes nothing on the client side.
const std::string large_form_type = "text/plain";

class NullLogger : public Logger {
public:
    void log(const std::string&) override {}
};

// The first call creates and starts the server, and later calls return the same one, so the
// delivery and bare sides talk to one instance. It is never deleted, so no destructor stops it
// while static objects are torn down at exit.
mlv::test::LoopbackHttpServer& server() {
    static mlv::test::LoopbackHttpServer* instance = [] {
        auto* created = new mlv::test::LoopbackHttpServer();
        // The handler ignores the request and gives a fixed answer, so server work does not depend
        // on which client sent the body.
        created->server().Post("/api", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        created->start();
        return created;
    }();
    return *instance;
}

// Each row depends on its index alone, with no clock or random source, so two benchmarks asking
// for the same count get identical rows and their rates can be compared.
Rows punch_rows(int count) {
    Rows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Row 700 gets Id 1000700, UserId EMP-10000 again (700 % 700 is 0), and the time
        // 2024-05-01 04:40:40. Days stay within 1 to 28, valid in any month. In DeviceName the
        // last letter of the accented word is written \x65 because a plain e is a hex digit and
        // would be read as part of the \xa9 escape before it.
        rows.push_back({
            {"Id", std::int64_t{1'000'000 + i}},
            {"UserId", Text{"EMP-" + std::to_string(10'000 + i % 700)}},
            {"logDate", DateTime{{2024, 5, 1 + i % 28}, {i % 24, i % 60, (i * 7) % 60, 0}}},
            {"DeviceName", Text{"Main Gate \xc3\xa9ntr\xc3\xa9\x65 " + std::to_string(i % 4)}},
            {"Amount", Decimal{std::to_string(i % 100) + ".50", 2}},
            {"Temperature", 36.5 + (i % 10) / 10.0},
        });
    }
    return rows;
}

// Each column is mapped from a target name with f_ in front, such as f_Id from Id. Asking for the
// server's URL here starts the server, even for the encoding benchmarks that send nothing. The
// Authorization header is the one bare_curl_posts sends, which keeps the requests alike.
mlv::config::ApiConfig mapping_config(const std::string& content_type, const std::string& batch_mode) {
    Json mapping = Json::object();
    for (const char* column : {"Id", "UserId", "logDate", "DeviceName", "Amount", "Temperature"})
        mapping[std::string("f_") + column] = column;
    mapping["source"] = "'HRMS'";
    return mlv::config::read_api_config(Json{{"url", server().url("/api")},
                                             {"method", "POST"},
                                             {"content_type", content_type},
                                             {"batch_mode", batch_mode},
                                             {"timeout", 30},
                                             {"field_mapping", mapping},
                                             {"headers", "Authorization: Bearer bench-token"}},
                                        mlv::config::Defaults::engine);
}

// Returning the full size tells libcurl that the data was taken; any smaller count would fail the
// transfer. Without a callback libcurl would print each response to standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The reference: one easy handle, the same pre-built bodies, nothing else.
void bare_curl_posts(const std::vector<std::string>& bodies, const std::string& content_type) {
    // The handle lives for one call, so its connection is reused between the bodies of that call
    // but opened anew on the next. With a single array body, each iteration therefore pays for a
    // connection.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Authorization: Bearer bench-token");
    // curl_slist_append copies the text, so the temporary string may die at the end of this
    // statement.
    headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
    // A header name with nothing after the colon removes libcurl's own Expect header, which would
    // otherwise make large posts wait for a 100 Continue answer.
    headers = curl_slist_append(headers, "Expect:");
    const std::string url = server().url("/api");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    for (const auto& body : bodies) {
        // The explicit size spares libcurl a strlen for each body. POSTFIELDS below keeps the
        // pointer without copying, so the body must stay alive and unchanged until the transfer
        // ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // Just transport failures stop the run: an HTTP error status still gives CURLE_OK, since
        // CURLOPT_FAILONERROR is not set.
        if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("bare POST failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

void BM_OneByOne_Delivery(benchmark::State& state) {
    NullLogger logger;
    const auto config = mapping_config(form_type, "single");
    // Rows and payloads are built before the timed loop, so the figure covers _send_to_api without
    // the mapping.
    const auto payloads = _build_payloads(punch_rows(one_by_one_records), config.field_mapping, logger);
    // Nothing sets this flag, so no delivery is asked to stop early.
    const std::atomic<bool> stop{false};
    for (auto _ : state) benchmark::DoNotOptimize(_send_to_api(payloads, config, logger, stop));
    state.SetItemsProcessed(state.iterations() * one_by_one_records);
}

void BM_OneByOne_BareCurl(benchmark::State& state) {
    NullLogger logger;
    const auto payloads = _build_payloads(punch_rows(one_by_one_records),
                                          mapping_config(form_type, "single").field_mapping, logger);
    std::vector<std::string> bodies;
    // Encoding happens ahead of the timed loop, so this side measures HTTP alone, while the
    // delivery side is handed payloads and not finished bodies.
    for (const auto& payload : payloads) bodies.push_back(form_body(payload));
    for (auto _ : state) bare_curl_posts(bodies, form_type);
    state.SetItemsProcessed(state.iterations() * one_by_one_records);
}

void array_encoding(benchmark::State& state, const std::string& content_type) {
    NullLogger logger;
    const Rows rows = punch_rows(array_rows);
    const auto config = mapping_config(content_type, "array");
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Mapping and encoding both run inside the timed loop; the source rows are made once
        // outside it.
        const auto body = batch_body(_build_payloads(rows, config.field_mapping, logger), content_type, "punches_data");
        // Summing the size of each body makes the reported throughput count output text, not the
        // size of the rows.
        bytes += body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Array_MapEncode_Json(benchmark::State& state) { array_encoding(state, "application/json"); }
void BM_Array_MapEncode_Form(benchmark::State& state) { array_encoding(state, form_type); }

void array_delivery(benchmark::State& state, const std::string& content_type) {
    NullLogger logger;
    const auto config = mapping_config(content_type, "array");
    const auto payloads = _build_payloads(punch_rows(array_rows), config.field_mapping, logger);
    const std::atomic<bool> stop{false};
    for (auto _ : state) benchmark::DoNotOptimize(_send_to_api(payloads, config, logger, stop));
    state.SetItemsProcessed(state.iterations() * array_rows);
}

void array_bare(benchmark::State& state, const std::string& content_type) {
    NullLogger logger;
    const auto config = mapping_config(content_type, "array");
    const auto payloads = _build_payloads(punch_rows(array_rows), config.field_mapping, logger);
    // A list of one body makes bare_curl_posts send a single request per iteration.
    const std::vector<std::string> body{batch_body(payloads, content_type, "")};
    for (auto _ : state) bare_curl_posts(body, content_type);
    // Items are rows here, not requests: three iterations report 29,994 items from three posts.
    state.SetItemsProcessed(state.iterations() * array_rows);
}

void BM_Array_Delivery_Json(benchmark::State& state) { array_delivery(state, "application/json"); }
void BM_Array_BareCurl_Json(benchmark::State& state) { array_bare(state, "application/json"); }
void BM_Array_Delivery_Form(benchmark::State& state) { array_delivery(state, large_form_type); }
void BM_Array_BareCurl_Form(benchmark::State& state) { array_bare(state, large_form_type); }

// Delivery mostly waits on a socket served by other threads, so wall-clock time is used; CPU time
// of this thread would leave the waiting out.
BENCHMARK(BM_OneByOne_Delivery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneByOne_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Array_MapEncode_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Array_MapEncode_Form)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Array_Delivery_Json)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Array_BareCurl_Json)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Array_Delivery_Form)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Array_BareCurl_Form)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
