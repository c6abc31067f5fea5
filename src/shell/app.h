#pragma once
// The main window: login page, the two editor tabs, the bottom bar and the status
// pane; it owns the engine and the threads that run it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QTimer>

#include "background/sync_claim.h"
#include "config/json_file.h"
#include "config/shared_files.h"
#include "editors/api_list.h"
#include "engine/sync/status_recorder.h"
#include "engine/sync/sync_engine.h"
#include "shell/platform_checks.h"
#include "shell/status_queue.h"
#include "shell/sync_threads.h"

class QTabWidget;

namespace mlv::editors {
class ApiTab;
class DatabaseDetailsTab;
class Dialogs;
}  // namespace mlv::editors

namespace mlv::shell {

class BottomBar;
class LoginPage;
class StatusPane;
class Tray;

class App : public QMainWindow {
    Q_OBJECT
public:
    // The interactive start after the administrator gate: the window on its login
    // page, the stored files loaded, continuous sync 300 ms and the tray 1200 ms later.
    App(editors::Dialogs& dialogs, PlatformChecks checks, QWidget* parent = nullptr);
    ~App() override;

    void showHideLogin(bool show_login);

    // The engine's callbacks; callable from any thread.
    config::Json get_db_conf();
    std::vector<config::Json> get_api_conf();
    void enqueue_status(const std::string& message);
    void _update_api_conf(const std::vector<config::Json>& configs, const std::vector<config::Json>& started);

    void handle_login();
    void _drain_status();
    void _run_once_now();
    void _start_auto();
    void _stop_auto();
    // False, with the reason in the status pane, when auto_config.json was not written.
    bool _save_auto_conf();
    void _save_all();
    void _clear_logs();
    void _toggle_autostart();
    // A stall or recovery of a configuration: the log, the status pane and a balloon.
    void _announce_run_status(const std::string& title, const std::string& message);
    // What a configuration as the editor holds it would send, with the database tab's settings.
    std::string _preview(const config::Json& api_conf);

    void _setup_tray_icon();
    void minimize_to_tray();
    void show_window();
    void _restore_and_show_login();
    [[noreturn]] void exit_from_tray();

    const std::atomic<bool>& auto_enabled() const { return auto_enabled_; }
    // Whether this window syncs the configuration folder; otherwise another process
    // does and this one edits settings only.
    bool syncs() const { return sync_claim_.lock != nullptr; }
    // Whether the continuous-sync thread of the last Start is still running.
    bool auto_sync_thread_alive() const { return auto_thread_ && auto_thread_->load(); }
    LoginPage* login_page() const { return login_page_; }
    QTabWidget* notebook() const { return notebook_; }
    editors::DatabaseDetailsTab* db_tab() const { return db_tab_; }
    editors::ApiTab* api_tab() const { return api_tab_; }
    BottomBar* bottom_bar() const { return bottom_bar_; }
    StatusPane* status_pane() const { return status_pane_; }
    Tray* tray() const { return tray_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _load_configs();
    void _warn_about_damaged_files();
    void _show_editor_only();
    void _save_db_conf(const config::Json& record);
    void _save_api_conf(const config::Json& sequence);
    void _try_tray_setup(int attempts_left);
    void refresh_tray_menu();

    editors::Dialogs& dialogs_;
    PlatformChecks checks_;
    background::SyncClaim sync_claim_;
    config::SharedJsonFile db_file_;
    config::SharedApiConfigs api_file_;
    StatusQueue status_queue_;
    std::atomic<bool> auto_enabled_{false};
    SyncThreads sync_threads_;
    SyncThreads::Alive auto_thread_;
    engine::SyncEngine engine_;
    engine::StatusRecorder status_recorder_;
    std::unique_ptr<Tray> tray_;

    QWidget* main_view_ = nullptr;
    QWidget* login_view_ = nullptr;
    LoginPage* login_page_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    editors::DatabaseDetailsTab* db_tab_ = nullptr;
    editors::ApiTab* api_tab_ = nullptr;
    BottomBar* bottom_bar_ = nullptr;
    StatusPane* status_pane_ = nullptr;
    QTimer drain_timer_;
};

}  // namespace mlv::shell
