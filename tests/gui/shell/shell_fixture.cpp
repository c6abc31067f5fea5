#include "shell_fixture.h"

#include <filesystem>

#include "config/config_dir.h"
#include "config/records.h"
#include "shell/status_pane.h"

namespace mlv::test {

shell::PlatformChecks FakePlatform::checks() {
    return {
        [this] { return admin; },
        [this](const std::string& username, const std::string& password, const std::string& domain) {
            logins.push_back({username, password, domain});
            return outcome;
        },
        [this](bool enable) {
            autostart_requests.push_back(enable);
            return autostart_result;
        },
        [this] { return autostart_on; },
        [this] {
            ++tray_queries;
            return tray();
        },
    };
}

void ShellTest::SetUp() {
    // The window's questions are answered No unless a test says otherwise.
    dialogs.answer = false;
    // The folder is shared by the tests of one process; only installation.json and
    // key.dat carry over.
    for (const char* name : {"db_config.json", "api_config.json", "auto_config.json", "sync.log"}) {
        std::filesystem::remove_all(config::config_file(name));
    }
}

void ShellTest::TearDown() { app.reset(); }

shell::App& ShellTest::make_app() {
    // A window holds the folder's sync lock until it goes: the old one first.
    app.reset();
    app = std::make_unique<shell::App>(dialogs, platform.checks());
    return *app;
}

QString ShellTest::pane() {
    shell::AppTestAccess::drain_status(*app);
    return app->status_pane()->toPlainText();
}

void ShellTest::write_config(const std::string& name, const config::Json& value) {
    config::save_json(config::config_file(name), value);
}

config::Json ShellTest::read_config(const std::string& name) {
    return config::load_json(config::config_file(name), nullptr);
}

bool ShellTest::config_exists(const std::string& name) { return std::filesystem::exists(config::config_file(name)); }

config::Json api_config(const std::string& id, const std::string& url) {
    return {{"_id", id}, {"url", url}, {"verify_ssl", true}, {"last_run_filters", config::Json::object()}};
}

}  // namespace mlv::test
