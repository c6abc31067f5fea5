#include "engine/connectivity/has_internet.h"

#include <chrono>

#include "engine/connectivity/probes.h"

namespace mlvutil {
namespace {

constexpr int resolver_port = 53;
constexpr std::chrono::milliseconds tcp_timeout{2000};
constexpr std::chrono::milliseconds http_timeout{3000};

}  // namespace

bool has_internet(mlv::engine::Logger& appcls, const mlv::config::InstallationSettings& settings) {
    using namespace mlv::engine;
    for (const auto& address : settings.resolver_endpoints) {
        if (tcp_connects(address, resolver_port, tcp_timeout)) {
            appcls.log("\u2705 Internet verified via socket (" + address + ")");
            return true;
        }
    }
    if (resolves_to_ipv4(settings.resolution_host)) {
        appcls.log("\u2705 Internet verified via DNS resolution");
        return true;
    }
    if (http_get_succeeds(settings.probe_url, http_timeout)) {
        appcls.log("\u2705 Internet verified via HTTP request");
        return true;
    }
    appcls.log("\u274C No internet connection detected (all checks failed)");
    return false;
}

}  // namespace mlvutil
