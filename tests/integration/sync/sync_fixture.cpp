#include "sync_fixture.h"

#include <chrono>
#include <stdexcept>

#include "config/protection.h"
#include "support/service_env.h"
#include "support/temp_config_folder.h"

namespace mlv::test {

using namespace std::chrono_literals;

std::filesystem::path config_dir() {
    static const TempConfigFolder folder(ConfigFolderOptions{
        .installation = config::Json{
            {"key_passphrase", "SYNCTESTPASSPHRA1"}, {"http_request_deadline", 2}, {"http_retry_after_max", 3}}});
    return folder.path();
}

Receiver::Receiver() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        bodies_.push_back(req.body);
        res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
}

Receiver::~Receiver() {
    server_.stop();
    thread_.join();
}

std::string Receiver::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/punches"; }

std::size_t Receiver::count() {
    std::lock_guard lock(mutex_);
    return bodies_.size();
}

std::vector<std::string> Receiver::bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
}

config::Json db_config() {
    return config::Json{{"db_type", "MySQL"},
                        {"host", service_env("MLV_TEST_MYSQL_HOST")},
                        {"port", std::stoi(service_env("MLV_TEST_MYSQL_PORT"))},
                        {"user", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_USER"))},
                        {"password", mlvutil::encrypt_value(service_env("MLV_TEST_MYSQL_PASSWORD"))},
                        {"database", service_env("MLV_TEST_MYSQL_DATABASE")}};
}

}  // namespace mlv::test
