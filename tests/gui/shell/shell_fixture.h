#pragma once
// Fakes for the window's operating-system checks, and a fixture that
// builds the window over a clean configuration folder.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QString>

#include "config/json_file.h"
#include "shell/app.h"
#include "shell/platform_checks.h"
#include "shell/sync_controller.h"
#include "support/recording_dialogs.h"

namespace mlv::shell {

// The window's operations that no control offers at the moment a test needs them.
struct AppTestAccess {
    static void drain_status(App& app) { app._drain_status(); }
    // Start as pressed while its button is disabled.
    static void start_auto(App& app) { app._start_auto(); }
};

}  // namespace mlv::shell

namespace mlv::test {

struct LoginCall {
    std::string username;
    std::string password;
    std::string domain;
};

// The operating system as the tests want it; the checks record how they were used.
struct FakePlatform {
    bool admin = true;
    mlvutil::LoginOutcome outcome = mlvutil::LoginOutcome::administrator;
    mlvutil::AutostartResult autostart_result{true, "Auto-start enabled."};
    bool autostart_on = false;
    std::function<bool()> tray = [] { return true; };

    std::vector<LoginCall> logins;
    std::vector<bool> autostart_requests;
    std::atomic<int> tray_queries{0};

    shell::PlatformChecks checks();
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    shell::App& make_app();
    // Drains the status queue and gives the whole pane.
    QString pane();
    void write_config(const std::string& name, const config::Json& value);
    config::Json read_config(const std::string& name);
    bool config_exists(const std::string& name);

    RecordingDialogs dialogs;
    FakePlatform platform;
    std::unique_ptr<shell::App> app;
};

// An API configuration with the given id and URL.
config::Json api_config(const std::string& id, const std::string& url);

}  // namespace mlv::test
