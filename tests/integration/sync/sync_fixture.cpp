/*
 * Gives the sync tests one configuration folder, a server that records requests and answers them,
 * and a database record built from the service environment. A Receiver starts its server on
 * construction, and count() and bodies() both read that server's request list. The database user
 * and password are encrypted before they enter the record.
 */
#include "sync_fixture.h"

#include <ctime>
#include <stdexcept>

#include "config/protection.h"
#include "support/service_env.h"
#include "support/temp_config_folder.h"

namespace mlv::test {

std::filesystem::path config_dir() {
    // Being static, the folder is built on the first call and kept until the process exits, so
    // later calls return the same path.
    static const TempConfigFolder folder(ConfigFolderOptions{
        .installation = config::Json{
            {"key_passphrase", "SYNCTESTPASSPHRA1"}, {"http_request_deadline", 2}, {"http_retry_after_max", 3}}});
    return folder.path();
}

Receiver::Receiver() {
    server_.start([](std::size_t, const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
}

std::string Receiver::url() const { return server_.url("/punches"); }

std::size_t Receiver::count() const { return server_.requests().size(); }

std::vector<std::string> Receiver::bodies() const {
    std::vector<std::string> bodies;
    for (const ReceivedRequest& request : server_.requests()) bodies.push_back(request.body);
    return bodies;
}

config::Json db_config() {
    return config::Json{{"db_type", "MySQL"},
                        {"host", service_env("MLV_TEST_MYSQL_HOST")},
                        {"port", std::stoi(service_env("MLV_TEST_MYSQL_PORT"))},
                        {"user", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_USER"))},
                        {"password", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_PASSWORD"))},
                        {"database", service_env("MLV_TEST_MYSQL_DATABASE")}};
}

std::time_t local_noon(engine::Date date) {
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = 12;
    // With -1, mktime decides itself whether summer time applies on that date; 0 would give 13:00
    // local time in summer.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace mlv::test
