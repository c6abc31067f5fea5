#include "engine/connectivity/has_internet.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "resolver_stand_in.h"
#include "support/loopback_http_server.h"
#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using test::ResolverStandIn;

const std::string socket_line = "\u2705 Internet verified via socket (";
const std::string dns_line = "\u2705 Internet verified via DNS resolution";
const std::string http_line = "\u2705 Internet verified via HTTP request";
const std::string none_line = "\u274C No internet connection detected (all checks failed)";

// An empty host name fails resolution without asking any DNS server.
const std::string unresolvable_host;

// Answers /status/N with N, /captive with a redirect to /status/204, and /silent with
// nothing until released; counts requests.
class ProbeServer {
public:
    ProbeServer() {
        auto& server = loopback_.server();
        server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests_;
            response.status = std::stoi(request.matches[1]);
        });
        // A client that followed this redirect would reach /status/204, look online and count two
        // requests instead of one.
        server.Get("/captive", [this](const httplib::Request&, httplib::Response& response) {
            ++requests_;
            response.set_redirect("/status/204", 302);
        });
        server.Get("/silent", [this](const httplib::Request&, httplib::Response&) {
            ++requests_;
            // Holds the answer for up to 200 x 50 ms = 10 s; the short sleeps let released_ end
            // the wait within about 50 ms.
            for (int i = 0; i < 200 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        loopback_.start();
    }
    // Lets a waiting /silent handler go before loopback_ is destroyed.
    ~ProbeServer() { released_ = true; }

    std::string url(const std::string& path) const { return loopback_.url(path); }
    int requests() const { return requests_; }

private:
    std::atomic<int> requests_{0};
    std::atomic<bool> released_{false};
    // Declared last and so destroyed first, while the counter and the flag its handlers use still
    // exist.
    test::LoopbackHttpServer loopback_;
};

struct Check {
    bool online;
    std::vector<std::string> lines;
};

// Each call has its own logger, so the lines returned belong to this check alone.
Check check(std::vector<std::string> endpoints, std::string host, std::string probe_url) {
    config::InstallationSettings settings;
    settings.resolver_endpoints = std::move(endpoints);
    settings.resolution_host = std::move(host);
    settings.probe_url = std::move(probe_url);
    test::RecordingLogger logger;
    const bool online = mlvutil::has_internet(logger, settings);
    return {online, logger.lines()};
}

TEST(HasInternet, FirstReachableResolverAnswersAndNothingElseIsProbed) {
    ProbeServer probe;
    ResolverStandIn second(ResolverStandIn::Mode::accepting);
    ResolverStandIn third(ResolverStandIn::Mode::accepting);

    // The name and the probe URL would both succeed if they were reached, so the zero counts below
    // prove that the order was kept.
    const auto result = check({test::unused_loopback_address(), second.address(), third.address()}, "localhost",
                              probe.url("/status/204"));

    EXPECT_TRUE(result.online);
    EXPECT_EQ(result.lines, std::vector<std::string>{socket_line + second.address() + ")"});
    EXPECT_EQ(second.connections_made(), 1);
    EXPECT_EQ(third.connections_made(), 0);
    EXPECT_EQ(probe.requests(), 0);
}

TEST(HasInternet, ResolverThatNeverAnswersIsLeftAfterItsTimeOut) {
    ResolverStandIn silent(ResolverStandIn::Mode::silent);
    ResolverStandIn second(ResolverStandIn::Mode::accepting);

    // Neither the name nor port 1 can succeed here, so only moving on to the second resolver gives
    // an online result.
    const auto result = check({silent.address(), second.address()}, unresolvable_host, "http://127.0.0.1:1/");

    EXPECT_TRUE(result.online);
    EXPECT_EQ(result.lines, std::vector<std::string>{socket_line + second.address() + ")"});
}

TEST(HasInternet, NameResolutionWhenResolversAreBlocked) {
    ProbeServer probe;
    const auto result = check({test::unused_loopback_address(), test::unused_loopback_address()}, "localhost",
                              probe.url("/status/204"));
    EXPECT_TRUE(result.online);
    EXPECT_EQ(result.lines, std::vector<std::string>{dns_line});
    EXPECT_EQ(probe.requests(), 0);
}

TEST(HasInternet, HttpProbeJudgedByItsOwnStatus) {
    struct Case {
        std::string path;
        bool online;
    };
    const std::vector<Case> cases{
        {"/status/204", true},  {"/status/200", true}, {"/status/404", false},
        {"/status/500", false}, {"/captive", false},   {"/silent", false},
    };
    ProbeServer probe;
    int expected_requests = 0;
    for (const auto& c : cases) {
        // The resolver and the name fail in each case, which leaves the verdict to the HTTP probe.
        const auto result = check({test::unused_loopback_address()}, unresolvable_host, probe.url(c.path));
        EXPECT_EQ(result.online, c.online) << c.path;
        EXPECT_EQ(result.lines, std::vector<std::string>{c.online ? http_line : none_line}) << c.path;
        // The server is shared, so the count grows by one per case: after /captive, the fifth, it
        // is 5, and a followed redirect would make it 6. /silent is counted before it starts to
        // wait.
        EXPECT_EQ(probe.requests(), ++expected_requests) << c.path << ": redirects are not followed";
    }
}

TEST(HasInternet, NothingReachable) {
    const auto result = check(
        {test::unused_loopback_address(), test::unused_loopback_address(), test::unused_loopback_address()},
        unresolvable_host, "http://127.0.0.1:1/generate_204");
    EXPECT_FALSE(result.online);
    EXPECT_EQ(result.lines, std::vector<std::string>{none_line});

    // With no endpoints and a URL that cannot be parsed, the result is still the one ordinary line
    // and no exception.
    const auto empty = check({}, unresolvable_host, "not a url");
    EXPECT_FALSE(empty.online);
    EXPECT_EQ(empty.lines, std::vector<std::string>{none_line});
}

}  // namespace
}  // namespace mlv::engine
