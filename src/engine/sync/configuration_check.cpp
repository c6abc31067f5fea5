/*
 * Runs the checks of a configuration in order and gathers each outcome as a named result, with a
 * thrown error's text kept as the detail. The settings come first and fill locals that the
 * connection and token checks read later. The database checks build on one another: the statement
 * needs a connection, and the mapped columns need a statement that ran. A failure there does not
 * stop the network checks, so a database that is down still leaves the service's host tested. The
 * batch form repeats this per configuration and joins the texts and verdicts.
 */
#include "engine/sync/configuration_check.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/oauth_token.h"
#include "engine/delivery/payloads.h"
#include "engine/http/curl_easy.h"
#include "engine/http/url_mask.h"
#include "engine/http/url_origin.h"
#include "engine/logger.h"
#include "engine/source/fetch_rows.h"
#include "engine/sync/preview.h"
#include "engine/values/value.h"

namespace mlv::engine {
namespace {

using config::Json;

// Resolves the host and connects, with the TLS handshake for https under the configured
// verification; no request is sent.
void open_connection(const std::string& url, bool verify_tls, long timeout_seconds) {
    const UrlOrigin origin = url_origin(url);
    // Refused here so that the error names the scheme; CURLOPT_PROTOCOLS_STR below holds libcurl
    // itself to the same two.
    if (origin.scheme != "http" && origin.scheme != "https")
        throw std::runtime_error("Unsupported URL scheme '" + origin.scheme + "': only http and https are used");
    const CurlEasy handle = make_curl_easy();
    // Zeroed so that an empty buffer after a failure means libcurl wrote no detail, and the
    // general text for the code is used instead.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    // Makes curl_easy_perform return once connected, before any HTTP request is written.
    curl_easy_setopt(handle.get(), CURLOPT_CONNECT_ONLY, 1L);
    // Without this libcurl may use SIGALRM to time out name resolution, which does not suit a
    // program with several threads.
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Bounds name lookup, connection and handshake together; libcurl reads 0 as its own default,
    // not as no wait.
    curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, timeout_seconds);
    set_tls_verification(handle.get(), verify_tls);
    const CURLcode code = curl_easy_perform(handle.get());
    if (code != CURLE_OK) throw std::runtime_error(error[0] != '\0' ? error : curl_easy_strerror(code));
}

// The first row the statement returns, its watermark filters left out, for the names of
// its columns; nullopt when it returns none.
std::optional<Row> first_row(const Json& db_conf, Json api_conf, const config::InstallationSettings& settings,
                             Date today) {
    // api_conf is a copy, so the caller keeps its filters. They go before the typed reading is
    // made, so that both forms given to the fetch come from the same stripped record.
    api_conf.erase("last_run_filters");
    config::ApiConfig stored = config::read_api_config(api_conf, config::Defaults::engine);
    stored.limit = 1;
    SilentLogger silent;
    Rows rows = _fetch_rows(db_conf, stored, api_conf, silent, settings, today);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// A column counts as missing only when the row has no such name; one that holds a database null is
// present. With Id and Mail mapped and a row of Id and Name, the detail reads: not in the result:
// 'Mail' (the result has Id, Name).
CheckResult mapped_columns_check(const Row& row, const Json& field_mapping) {
    std::string missing;
    for (const std::string& column : mapped_columns(field_mapping))
        if (column_value(row, column) == nullptr) missing += (missing.empty() ? "'" : ", '") + column + "'";
    if (missing.empty()) return {"Mapped columns", true, ""};
    std::string present;
    for (const auto& [column, value] : row) present += (present.empty() ? "" : ", ") + column;
    return {"Mapped columns", false, "not in the result: " + missing + " (the result has " + present + ")"};
}

// The check's result: passed, or failed with the error it threw.
CheckResult run_check(const std::string& name, const std::function<std::string()>& check) {
    // The text a check returns becomes the detail of a pass, and an empty one means there is
    // nothing to add.
    try {
        return {name, true, check()};
    } catch (const std::exception& error) {
        return {name, false, error.what()};
    }
}

}  // namespace

std::vector<CheckResult> check_configuration(const Json& db_conf, const Json& api_conf, const config::ApiConfig& stored,
                                             const config::InstallationSettings& settings, Date today) {
    std::vector<CheckResult> results;
    // Declared outside the checks because the first one fills them and the last two use them.
    DeliverySettings delivery;
    std::optional<OAuthSettings> oauth;
    // Must stay the first result: results.front() below decides whether the network checks run.
    results.push_back(run_check("Settings", [&] {
        delivery = read_delivery_settings(stored);
        oauth = read_oauth_settings(stored);
        if (delivery.url.empty()) throw std::runtime_error("url is empty");
        return std::string();
    }));
    results.push_back(run_check("Database connection", [&] {
        SilentLogger silent;
        _connect(db_conf, silent, settings);
        return std::string();
    }));
    // back() is the database result here, and the statement's result at the next test, so a check
    // added in between would change what is tested.
    if (results.back().passed) {
        Preview preview;
        results.push_back(run_check("Statement", [&] {
            preview = preview_configuration(db_conf, api_conf, settings, today);
            return std::to_string(preview.rows_waiting) + " rows waiting";
        }));
        if (results.back().passed) {
            try {
                // A waiting row already shows the column names and saves a second query. With none
                // waiting, the statement runs again without the watermark filters, since rows from
                // before the watermark have the same columns.
                const auto row = preview.first_rows.empty() ? first_row(db_conf, api_conf, settings, today)
                                                            : std::optional<Row>(preview.first_rows.front());
                // Column names are known only from a row, so an empty result passes with a note
                // instead of failing.
                results.push_back(
                    row ? mapped_columns_check(*row, stored.field_mapping)
                        : CheckResult{"Mapped columns", true, "not compared: the statement returns no rows"});
            } catch (const std::exception& error) {
                results.push_back({"Mapped columns", false, error.what()});
            }
        }
    }
    // After a failed first check the delivery settings may be unfilled or have an empty url, so
    // there is nothing to connect to.
    if (!results.front().passed) return results;
    results.push_back(run_check("Connection to " + masked_url(delivery.url), [&] {
        open_connection(delivery.url, delivery.verify_ssl, delivery.timeout_seconds);
        return std::string();
    }));
    if (oauth) {
        // Really asks the token service for a token and drops the answer; only an exception fails
        // the check. It runs even when the connection above failed.
        results.push_back(run_check("Token from " + masked_url(oauth->token_url), [&] {
            request_access_token(*oauth, session_options(delivery, delivery_limits(settings)));
            return std::string();
        }));
    }
    return results;
}

// A failed check shows its reason alone, a passed one OK with any detail in brackets, as in "
// Statement: OK (12 rows waiting)".
std::string check_text(const std::vector<CheckResult>& results) {
    std::string text;
    for (const CheckResult& result : results) {
        text += "  " + result.check + ": ";
        if (!result.passed) text += result.detail;
        else text += result.detail.empty() ? "OK" : "OK (" + result.detail + ")";
        text += "\n";
    }
    return text;
}

// True for an empty list as well.
bool all_passed(const std::vector<CheckResult>& results) {
    return std::all_of(results.begin(), results.end(), [](const CheckResult& result) { return result.passed; });
}

ConfigurationsCheck check_configurations(const Json& db_conf, const std::vector<Json>& api_confs,
                                         const config::InstallationSettings& settings, Date today) {
    ConfigurationsCheck check;
    const std::string count = std::to_string(api_confs.size());
    for (std::size_t i = 0; i < api_confs.size(); ++i) {
        const config::ApiConfig stored = config::read_api_config(api_confs[i], config::Defaults::engine);
        const std::vector<CheckResult> results = check_configuration(db_conf, api_confs[i], stored, settings, today);
        check.text += "[" + std::to_string(i + 1) + "/" + count + "] " + masked_url(stored.url) + "\n" +
                      check_text(results);
        // One failure keeps the verdict false, yet the loop goes on so that the text covers each
        // configuration.
        check.passed = check.passed && all_passed(results);
    }
    return check;
}

}  // namespace mlv::engine
