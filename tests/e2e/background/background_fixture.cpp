/*
 * Prepares a configuration folder and drives the built program on it for the background tests.
 * SetUp writes an installation that counts as online; a test then adds the database, API and
 * auto-sync files it needs, starts the program and reads back its log and JSON files. The
 * installation has to be there before credentials are protected, because the protecting tool works
 * with that folder's key. Child processes get the folder through their environment.
 */
#include "background_fixture.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "support/service_env.h"

namespace mlv::test {
namespace {

// Passes the secret on standard input and returns the tool's output without its line break. A
// non-zero exit throws, so that no test goes on with an error text as its credential.
std::string protect_in(const std::filesystem::path& dir, const std::string& secret) {
    auto [status, out] = run_child({MLV_PROTECT_TOOL},
                                   {.environment = {{"MARLEVO_CONFIG_DIR", dir.string()}}, .input = secret + "\n"});
    if (status != 0) throw std::runtime_error("mlv-protect failed: " + out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

// Counts matches that do not overlap, as the search goes on behind each one: "aa" is in "aaaa"
// twice. The needle must not be empty, or the search would stay in one place.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) ++count;
    return count;
}

void BackgroundFixture::SetUp() { write_installation(true); }

void BackgroundFixture::write_installation(bool online, const config::Json& extra) {
    // Offline: no host to resolve and a probe that gets 404.
    config::Json settings = {
        {"key_passphrase", "E2ETESTPASSPHRASE"},
        {"resolution_host", online ? "localhost" : ""},
        {"probe_url", server_.url("/generate_204")},
        {"db_connect_timeout", 5},
    };
    // Keys in `extra` replace the defaults above.
    settings.update(extra);
    folder_.write_installation(settings);
}

void BackgroundFixture::write_db_config() {
    config::Json db = {
        {"db_type", "MySQL"},
        {"host", service_env("MLV_TEST_MYSQL_HOST")},
        {"port", std::stoi(service_env("MLV_TEST_MYSQL_PORT"))},
        {"user", protect_in(dir_, service_env("MLV_TEST_MYSQL_USER"))},
        {"password", protect_in(dir_, service_env("MLV_TEST_MYSQL_PASSWORD"))},
        {"database", service_env("MLV_TEST_MYSQL_DATABASE")},
        {"driver", "{ODBC Driver 17 for SQL Server}"},
    };
    write_text(dir_ / "db_config.json", db.dump(2));
}

std::string BackgroundFixture::protect(const std::string& secret) const { return protect_in(dir_, secret); }

void BackgroundFixture::write_api_configs(const config::Json& configs) {
    write_text(dir_ / "api_config.json", configs.dump(2));
}

void BackgroundFixture::write_auto_config(const std::string& text) { write_text(dir_ / "auto_config.json", text); }

std::unique_ptr<ChildProcess> BackgroundFixture::start_program() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{MLV_PROGRAM, "--background"},
                                          ChildOptions{.environment = {{"MARLEVO_CONFIG_DIR", dir_.string()}}});
}

ChildResult BackgroundFixture::run_program(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{MLV_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, {.environment = {{"MARLEVO_CONFIG_DIR", dir_.string()}}});
}

// A missing file reads as empty text, which the parser refuses with an exception.
config::Json BackgroundFixture::read_file_json(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return config::Json::parse(text.str());
}

// A log not yet written reads as empty, so waiting can begin before the program's first line.
std::string BackgroundFixture::log_text() const {
    std::ifstream in(dir_ / "sync.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool BackgroundFixture::wait_for_log(const std::string& needle, std::size_t count,
                                     std::chrono::milliseconds timeout) const {
    // The whole log is counted each time, lines from before the call included. To wait for new
    // lines, a caller adds to the present count.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (count_of(log_text(), needle) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The hash of the folder's path, cut to at most six digits, gives one test the same name for a
// stem each time and keeps tests in other folders apart in all likelihood.
std::string BackgroundFixture::table_name(const std::string& stem) const {
    return "e2e_" + stem + "_" + std::to_string(std::hash<std::string>{}(dir_.string()) % 1000000);
}

}  // namespace mlv::test
