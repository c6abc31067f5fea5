// Rows an HR service refuses, against the test MariaDB and a loopback service that does
// not know employee E404 (422 until it is mended) and answers 409 to a punch it holds:
// the good rows arrive once, the refused ones are set aside, listed, retried, and
// arrive once; each request carries an idempotency key of its rows.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/json_file.h"
#include "config/sync_status.h"
#include "engine/sync/rejected_rows.h"
#include "engine/sync/status_recorder.h"
#include "support/recording_http_server.h"
#include "support/recording_logger.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;
using test::App;
using test::execute_sql;

constexpr const char* key_header = "Idempotency-Key";

Json punches_of(const std::string& body) {
    const Json parsed = Json::parse(body);
    return parsed.is_array() ? parsed : Json::array({parsed});
}

std::set<int> ids_of(const std::string& body) {
    std::set<int> ids;
    for (const Json& punch : punches_of(body)) ids.insert(punch.at("id").get<int>());
    return ids;
}

class HrService {
public:
    HrService() {
        server_.start([this](std::size_t, const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
    }
    std::string url() const { return server_.url("/punches"); }
    std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }
    void mend() {
        const std::lock_guard lock(mutex_);
        mended_ = true;
    }
    // The next requests are taken but answered 503, as when an answer is lost.
    void lose_answers(int count) {
        const std::lock_guard lock(mutex_);
        lost_answers_ = count;
    }
    std::map<int, int> held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard lock(mutex_);
        const Json punches = punches_of(request.body);
        for (const Json& punch : punches) {
            if (!mended_ && punch.at("emp") == "E404") {
                response.status = 422;
                response.set_content("unknown employee E404\nsee the employee list", "text/plain");
                return;
            }
        }
        if (std::any_of(punches.begin(), punches.end(),
                        [&](const Json& punch) { return held_.contains(punch.at("id").get<int>()); })) {
            response.status = 409;
            response.set_content("duplicate punch", "text/plain");
            return;
        }
        for (const Json& punch : punches) ++held_[punch.at("id").get<int>()];
        response.status = lost_answers_-- > 0 ? 503 : 201;
    }

    mutable std::mutex mutex_;
    bool mended_ = false;
    int lost_answers_ = 0;
    std::map<int, int> held_;
    test::RecordingHttpServer server_;
};

// Each test has a table of its own: ctest runs the cases side by side.
std::string punch_table(const std::string& id) {
    std::string table = id;
    for (char& c : table)
        if (c == '-') c = '_';
    return table;
}

Json api_config(const HrService& service, const std::string& batch_mode, const std::string& id) {
    return Json{{"url", service.url()},
                {"table_name", punch_table(id)},
                {"batch_mode", batch_mode},
                {"field_mapping", {{"id", "Id"}, {"emp", "Emp"}}},
                {"last_run_filters", {{"Id", ""}}},
                {"lookback", 10},
                {"status_handling", {{"409", "delivered"}, {"422", "rejected"}}},
                {"idempotency_header", key_header},
                {"_id", id}};
}

void make_punches(const std::string& id, int count, const std::set<int>& unknown) {
    std::string values;
    for (int id = 1; id <= count; ++id)
        values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(id) + ", '" +
                  (unknown.contains(id) ? "E404" : "E" + std::to_string(id)) + "')";
    const std::string table = punch_table(id);
    execute_sql("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                " (Id INT PRIMARY KEY, Emp VARCHAR(10)); INSERT INTO " + table + " VALUES " + values);
}

class RejectedRowsRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::config_dir(); }
};

TEST_F(RejectedRowsRuns, RefusedRowsAreSetAsideListedRetriedAndArriveOnce) {
    for (const std::string mode : {"single", "array"}) {
        SCOPED_TRACE(mode);
        const std::string id = "rejected-" + mode;
        make_punches(id, 6, {3, 5});
        HrService service;
        App app(test::db_config(), api_config(service, mode, id));
        const auto status_file = test::config_dir() / ("rejected_status_" + mode + ".json");
        StatusRecorder recorder(status_file, {}, [] { return config::Clock::now(); });
        auto engine = app.engine();
        engine->set_run_report(&recorder);

        ASSERT_TRUE(engine->run_once());
        EXPECT_EQ(service.held(), (std::map<int, int>{{1, 1}, {2, 1}, {4, 1}, {6, 1}}));
        EXPECT_EQ(app.config()["last_run_filters"]["Id"], "6");
        const auto lines = app.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Row Id=3 rejected by " + service.url() + " (422): unknown employee E404"),
                  lines.end());
        const auto rejected = list_rejected(app.config());
        ASSERT_EQ(rejected.size(), 2u);
        EXPECT_EQ(rejected[0].cursor, "3");
        EXPECT_EQ(rejected[1].cursor, "5");
        EXPECT_EQ(rejected[0].status, 422);
        EXPECT_EQ(rejected[0].key_columns, "Emp=E404");
        EXPECT_EQ(ids_of(rejected[0].body), std::set<int>{3});
        EXPECT_EQ(
            config::read_sync_status_entry(config::load_json(status_file, Json::object())[id]).rows_rejected, 2);

        // Read again within the look-back window, set-aside rows are neither sent nor kept twice.
        const std::size_t sent = service.requests().size();
        ASSERT_TRUE(engine->run_once());
        EXPECT_EQ(service.requests().size(), sent);
        EXPECT_EQ(list_rejected(app.config()).size(), 2u);

        service.mend();
        test::RecordingLogger log;
        const RetryOutcome outcome = retry_rejected(app.config(), log, {}, std::time(nullptr));
        EXPECT_EQ(outcome.delivered, 2u);
        EXPECT_EQ(outcome.rejected, 0u);
        EXPECT_TRUE(list_rejected(app.config()).empty());
        EXPECT_EQ(service.held(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
        const std::size_t after_retry = service.requests().size();
        ASSERT_TRUE(engine->run_once());
        EXPECT_EQ(service.requests().size(), after_retry);

        // One key per set of rows: the refused row's key is the same in its failed and its
        // successful attempt, and no two sets of rows share one.
        std::map<std::set<int>, std::set<std::string>> keys;
        for (const auto& request : service.requests()) keys[ids_of(request.body)].insert(request.header(key_header));
        std::set<std::string> all;
        for (const auto& [rows, seen] : keys) {
            EXPECT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen.begin()->size(), 64u);
            all.insert(*seen.begin());
        }
        EXPECT_EQ(all.size(), keys.size());
        std::size_t attempts_of_3 = 0;
        for (const auto& request : service.requests()) attempts_of_3 += ids_of(request.body) == std::set<int>{3};
        EXPECT_EQ(attempts_of_3, 2u);
    }
}

// A request the service took but whose answer was lost is sent again after a restart
// with the same key; its 409 counts as delivered.
TEST_F(RejectedRowsRuns, ALostAnswerIsSentAgainWithTheSameKey) {
    make_punches("rejected-lost-answer", 1, {});
    HrService service;
    service.lose_answers(1);
    App app(test::db_config(), api_config(service, "single", "rejected-lost-answer"));
    EXPECT_FALSE(app.engine()->run_once());
    EXPECT_TRUE(app.engine()->run_once());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header(key_header), requests[1].header(key_header));
    EXPECT_EQ(service.held(), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(app.config()["last_run_filters"]["Id"], "1");
}

// Without status_handling a refusal fails the configuration as before and nothing is set aside.
TEST_F(RejectedRowsRuns, WithoutStatusHandlingARefusalFails) {
    make_punches("rejected-unmapped", 3, {2});
    HrService service;
    Json api = api_config(service, "single", "rejected-unmapped");
    api.erase("status_handling");
    App app(test::db_config(), api);
    EXPECT_FALSE(app.engine()->run_once());
    EXPECT_EQ(service.held(), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(app.config()["last_run_filters"]["Id"], "1");
    EXPECT_TRUE(list_rejected(app.config()).empty());
}

}  // namespace
}  // namespace mlv::engine
