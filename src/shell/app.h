#pragma once
// The main window: login page, the two editor tabs, the bottom bar and the status
// pane. The runs behind it are its SyncController's; the tray is a Tray.

#include <memory>

#include <QMainWindow>
#include <QTimer>

#include "shell/platform_checks.h"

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
class SyncController;
class Tray;

class App : public QMainWindow {
    Q_OBJECT
public:
    // The interactive start after the administrator gate: the window on its login
    // page, the stored files loaded, continuous sync 300 ms and the tray 1200 ms later.
    App(editors::Dialogs& dialogs, PlatformChecks checks, QWidget* parent = nullptr);
    ~App() override;

    void showHideLogin(bool show_login);
    // The tray's "Show Window": the login page again, once the menu has returned.
    void show_window();

    SyncController& sync_controller() const { return *sync_; }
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
    // Tests reach through it what no control offers at the moment they need it.
    friend struct AppTestAccess;

    void _build_ui();
    void _warn_about_damaged_files();
    void _show_editor_only();
    void handle_login();
    void _drain_status();
    void _run_once_now();
    // Checks every configuration as the tabs hold them, off the UI thread; the result in a dialog.
    void _check_all();
    void _start_auto();
    void _stop_auto();
    // Start and Stop in the bottom bar and the tray menu as the switch now stands.
    void _show_auto_sync(bool running);
    void _save_all();
    void _clear_logs();
    void _toggle_autostart();
    void _setup_tray_icon();
    void minimize_to_tray();
    void _restore_and_show_login();
    [[noreturn]] void exit_from_tray();

    editors::Dialogs& dialogs_;
    PlatformChecks checks_;
    // Made once the tabs it reads are there; the tray reads its switch.
    std::unique_ptr<SyncController> sync_;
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
