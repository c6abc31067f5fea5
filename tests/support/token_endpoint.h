#pragma once
// A loopback OAuth 2.0 token endpoint (client credentials grant) and the check an HR
// service makes of the bearer tokens it issued. Link mlv_config and PkgConfig::HTTPLIB.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/base64url.h"
#include "config/json_file.h"
#include "loopback_http_server.h"

namespace mlv::test {

struct TokenEndpointOptions {
    std::string client_id = "sync-client";
    std::string client_secret = "s3cr3t-Value";
    std::optional<int> expires_in = 3600;             // as the answer claims it; nullopt: left out
    std::chrono::milliseconds lifetime{3'600'000};    // how long a token really passes
    std::chrono::milliseconds delay{0};               // before each answer
};

class TokenEndpoint {
public:
    explicit TokenEndpoint(TokenEndpointOptions options = {}) : options_(std::move(options)) {
        loopback_.server().Post("/oauth/token", [this](const httplib::Request& request, httplib::Response& response) {
            std::this_thread::sleep_for(options_.delay);
            answer(request, response);
        });
        loopback_.start();
    }

    std::string url() const { return loopback_.url("/oauth/token"); }

    // Whether an Authorization header carries a token issued here that has not expired.
    bool accepts(const std::string& authorization) const {
        const std::lock_guard lock(mutex_);
        const auto found = expiry_.find(authorization);
        return found != expiry_.end() && std::chrono::steady_clock::now() < found->second;
    }

    std::size_t issued() const {
        const std::lock_guard lock(mutex_);
        return expiry_.size();
    }
    std::size_t refused() const {
        const std::lock_guard lock(mutex_);
        return refused_;
    }
    // The form of the last token request.
    std::string last_form() const {
        const std::lock_guard lock(mutex_);
        return last_form_;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        const std::string basic =
            "Basic " + config::base64_encode(options_.client_id + ":" + options_.client_secret);
        const bool by_basic = request.get_header_value("Authorization") == basic;
        const bool by_body = request.get_param_value("client_id") == options_.client_id &&
                             request.get_param_value("client_secret") == options_.client_secret;
        const std::lock_guard lock(mutex_);
        last_form_ = request.body;
        if (request.get_param_value("grant_type") != "client_credentials" || !(by_basic || by_body)) {
            ++refused_;
            response.status = 401;
            response.set_content(R"({"error":"invalid_client","error_description":"Client authentication failed"})",
                                 "application/json");
            return;
        }
        const std::string token = "tok-" + std::to_string(expiry_.size() + 1);
        expiry_["Bearer " + token] = std::chrono::steady_clock::now() + options_.lifetime;
        config::Json body = {{"access_token", token}, {"token_type", "bearer"}};
        if (options_.expires_in) body["expires_in"] = *options_.expires_in;
        response.set_content(body.dump(), "application/json");
    }

    const TokenEndpointOptions options_;
    mutable std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> expiry_;
    std::size_t refused_ = 0;
    std::string last_form_;
    LoopbackHttpServer loopback_;  // last: stops serving before the members above go
};

}  // namespace mlv::test
