/*
 * Runs the main window: a login page and the working view share one frame, and a successful login
 * swaps the first for the second. Buttons and tray entries lead to the same methods, which pass
 * the work to the sync controller and show its outcome. Status lines are queued in the controller
 * and a timer moves them into the pane. Closing the window hides it, and showing it again asks for
 * a new login; the tray's exit ends the process.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/alert_settings.h"
#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/installation.h"
#include "config/protection.h"
#include "config/stored_file_damage.h"
#include "editors/alerts_tab.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "editors/dialogs.h"
#include "editors/form_text.h"
#include "editors/work_off_ui.h"
#include "engine/source/source_choice.h"
#include "engine/sync/configuration_check.h"
#include "shell/bottom_bar.h"
#include "shell/interval_field.h"
#include "shell/login_name.h"
#include "shell/login_page.h"
#include "shell/status_pane.h"
#include "shell/sync_controller.h"
#include "shell/tray.h"

namespace mlv::shell {
namespace {

// A queued status line can take up to this long to appear in the pane.
constexpr int drain_interval_ms = 500;
constexpr int auto_start_delay_ms = 300;
constexpr int tray_setup_delay_ms = 1200;

}  // namespace

// The order matters: the controller takes references to the two tabs, so the widgets are built
// first, and what the controller reports is then put into the bottom bar. The tray comes last, by
// timer, so code that runs earlier finds it null.
App::App(editors::Dialogs& dialogs, PlatformChecks checks, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), checks_(std::move(checks)) {
    setWindowTitle(QString::fromUtf8(config::app_title));
    resize(1050, 700);
    _build_ui();
    sync_ = std::make_unique<SyncController>(*db_tab_, *api_tab_);
    // A queued connection runs the lambda in the window's thread, whichever thread announces the
    // status. Before the tray is set up the notice is dropped.
    connect(
        sync_.get(), &SyncController::run_status_announced, this,
        [this](const QString& title, const QString& message) {
            if (tray_) tray_->notify(title, message);
        },
        Qt::QueuedConnection);
    bottom_bar_->interval()->setText(interval_field_text(sync_->stored_interval_min()));
    // Setting the box in code emits no clicked signal, so this does not switch autostart by
    // itself.
    bottom_bar_->autostart()->setChecked(checks_.autostart_enabled());
    drain_timer_.setInterval(drain_interval_ms);
    connect(&drain_timer_, &QTimer::timeout, this, &App::_drain_status);
    drain_timer_.start();
    _warn_about_damaged_files();
    // When the controller does not sync, a stored automatic mode is not started either.
    if (!sync_->syncs()) {
        _show_editor_only();
    } else if (sync_->auto_enabled()) {
        // The window is the timer's context, so the call is dropped if the window goes first.
        QTimer::singleShot(auto_start_delay_ms, this, &App::_start_auto);
    }
    QTimer::singleShot(tray_setup_delay_ms, this, &App::_setup_tray_icon);
}

// Reached only when the window goes without the process ending (tests): the runs
// use the tabs and call back into the window, so they end while it is whole.
App::~App() { sync_->end_runs(); }

// Both views are built once and sit in the same layout; showHideLogin decides which of them is
// visible. Widgets get a parent here, which deletes them with the window.
void App::_build_ui() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    main_view_ = new QWidget(central);
    auto* main_layout = new QVBoxLayout(main_view_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    notebook_ = new QTabWidget(main_view_);
    main_layout->addWidget(notebook_, 1);

    login_view_ = new QWidget(central);
    auto* login_layout = new QVBoxLayout(login_view_);
    login_layout->setContentsMargins(10, 10, 10, 10);
    login_page_ = new LoginPage(running_login_name(), login_view_);
    login_layout->addWidget(login_page_);
    connect(login_page_, &LoginPage::submitted, this, &App::handle_login);

    // The save callbacks reach the controller through the window when they are called. It does not
    // exist yet at this point, so they must not run during construction.
    db_tab_ = new editors::DatabaseDetailsTab(
        dialogs_, [this](const config::Json& record) { sync_->_save_db_conf(record); }, notebook_);
    api_tab_ = new editors::ApiTab(
        dialogs_, [this](const config::Json& sequence) { sync_->_save_api_conf(sequence); }, notebook_);
    notebook_->addTab(db_tab_, QStringLiteral("Database"));
    notebook_->addTab(api_tab_, QStringLiteral("API Configuration"));
    auto* alerts_tab = new editors::AlertsTab(dialogs_, notebook_);
    alerts_tab->load(config::read_alert_settings());
    notebook_->addTab(alerts_tab, QStringLiteral("Alerts"));

    bottom_bar_ = new BottomBar(running_as_name(), main_view_);
    main_layout->addWidget(bottom_bar_);
    connect(bottom_bar_->run_once(), &QPushButton::clicked, this, [this] { _run_once_now(); });
    connect(bottom_bar_->check_all(), &QPushButton::clicked, this, &App::_check_all);
    connect(bottom_bar_->start(), &QPushButton::clicked, this, &App::_start_auto);
    connect(bottom_bar_->stop(), &QPushButton::clicked, this, &App::_stop_auto);
    connect(bottom_bar_->save_all(), &QPushButton::clicked, this, &App::_save_all);
    connect(bottom_bar_->clear_logs(), &QPushButton::clicked, this, &App::_clear_logs);
    // Connected to clicked and not to toggled, so that changes made in code do not come back as a
    // user's choice.
    connect(bottom_bar_->autostart(), &QCheckBox::clicked, this, &App::_toggle_autostart);

    auto* status_frame = new QWidget(main_view_);
    auto* status_layout = new QVBoxLayout(status_frame);
    status_layout->setContentsMargins(8, 0, 8, 8);
    status_pane_ = new StatusPane(status_frame);
    status_layout->addWidget(status_pane_);
    main_layout->addWidget(status_frame);

    layout->addWidget(login_view_);
    layout->addWidget(main_view_);

    showHideLogin(true);
}

// The login view has a fixed size of 350 by 320, the main view is free to grow. Used both for the
// login and for the way back to it from the tray.
void App::showHideLogin(bool show_login) {
    if (show_login) {
        setFixedSize(350, 320);
        main_view_->hide();
        login_view_->show();
        return;
    }
    login_view_->hide();
    main_view_->show();
    // setFixedSize set the minimum and the maximum alike. Both have to be lifted first, or the
    // window would stay at the login's size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(1050, 700);
    showMaximized();
}

// Once the window is up, so that the warning does not stand in for it.
void App::_warn_about_damaged_files() {
    // The messages for all damaged files are gathered into one dialog. With none, no dialog
    // appears.
    QString text;
    for (const char* name : {"db_config.json", "api_config.json", "auto_config.json"}) {
        if (const auto message = config::known_damage(config::config_file(name)))
            text += QString::fromStdString(*message) + QStringLiteral("\n");
    }
    if (text.isEmpty()) return;
    text += QStringLiteral("\nA copy of each is kept beside it before it is next saved.");
    // The text is captured by value because this function has returned by the time the dialog
    // opens.
    QTimer::singleShot(0, this,
                       [this, text] { dialogs_.warning(this, QStringLiteral("Damaged settings files"), text); });
}

// Another process syncs this folder: this window edits settings, which that process
// reads at its next run.
void App::_show_editor_only() {
    // Saving and checking stay available; the buttons that would start or stop runs here do not.
    for (QPushButton* button : {bottom_bar_->run_once(), bottom_bar_->start(), bottom_bar_->stop()}) {
        button->setEnabled(false);
    }
    sync_->enqueue_status(sync_->refusal() +
                          " This window edits settings only; that process uses them from its next run.");
}

// Takes the login from the page to the main view. Each outcome but administrator leaves the page
// up with its reason, ready for another attempt.
void App::handle_login() {
    const QString username = login_page_->username()->text().trimmed();
    const QString password = login_page_->password()->text().trimmed();
    // The fields were trimmed, so one holding spaces alone counts as empty and no check is made.
    if (username.isEmpty() || password.isEmpty()) {
        login_page_->set_message(QStringLiteral("Username and password required"));
        return;
    }
    login_page_->set_message(QStringLiteral("Checking..."));
    // The check blocks the UI thread; show the message before it starts.
    login_page_->message()->repaint();
    switch (checks_.verify_login(editors::to_std(username), editors::to_std(password), std::string())) {
    case mlvutil::LoginOutcome::invalid_credentials:
        login_page_->set_message(QStringLiteral("Invalid credentials"));
        return;
    case mlvutil::LoginOutcome::not_administrator:
        login_page_->set_message(QStringLiteral("Admin privileges required"));
        return;
    case mlvutil::LoginOutcome::administrator:
        // The secret does not stay behind in the hidden page.
        login_page_->password()->setText(QString());
        showHideLogin(false);
        return;
    }
}

// Runs in the window's thread on each timer tick, so sync code can report without touching the
// pane.
void App::_drain_status() { status_pane_->append_messages(sync_->take_status()); }

void App::_run_once_now() { sync_->run_once(); }

// Checks what the tabs hold now, saved or not. The settings are read from the widgets here, in the
// window's thread; the check works on its own copies in the background, and the result comes back
// to the window for the dialog.
void App::_check_all() {
    config::Json db_conf;
    try {
        // Exporting can throw, in which case the check ends before the button is changed.
        db_conf = db_tab_->export_config();
    } catch (const std::exception& e) {
        dialogs_.error(this, QStringLiteral("Check all"), QString::fromUtf8(e.what()));
        return;
    }
    const config::Json& configs = api_tab_->export_config();
    // Copied, because the tab can be edited while the check runs.
    std::vector<config::Json> api_confs(configs.begin(), configs.end());
    QPushButton& button = *bottom_bar_->check_all();
    // Kept so that the button can get its caption back when the check is done.
    const QString idle_text = button.text();
    editors::show_working(button, true, idle_text);
    // On a sync thread, which the window waits for before it goes.
    const editors::StartWork on_sync_thread = [this](std::function<void()> work) {
        sync_->start_work(std::move(work));
    };
    editors::hand_back_off_ui(
        on_sync_thread, *this,
        [db_conf = std::move(db_conf), api_confs = std::move(api_confs)] {
            // With nothing to check the result counts as failed, so it is shown as an error.
            if (api_confs.empty()) return engine::ConfigurationsCheck{"No API configurations found to check.", false};
            // An exception becomes a failed result, so the last step still runs and gives the
            // button back.
            try {
                return engine::check_configurations(db_conf, api_confs, config::read_installation_settings(),
                                                    engine::local_today());
            } catch (const std::exception& e) {
                return engine::ConfigurationsCheck{e.what(), false};
            }
        },
        [idle_text](App& app, const engine::ConfigurationsCheck& check) {
            editors::show_working(*app.bottom_bar_->check_all(), false, idle_text);
            const QString text = QString::fromStdString(check.text);
            if (check.passed) app.dialogs_.info(&app, QStringLiteral("Check all"), text);
            else app.dialogs_.error(&app, QStringLiteral("Check all"), text);
        });
}

// The tray offers Start and Stop too.

void App::_start_auto() {
    const SyncController::Switch outcome = sync_->start_auto(interval_min_from_field(bottom_bar_->interval()->text()));
    // Already running gets a dialog. Other outcomes short of done leave the buttons as they are
    // and show nothing from here.
    if (outcome == SyncController::Switch::already_running)
        dialogs_.info(this, QString::fromUtf8(config::app_title), QStringLiteral("Sync already running."));
    if (outcome != SyncController::Switch::done) return;
    _show_auto_sync(true);
    sync_->enqueue_status("Auto sync started (using per-API intervals).");
}

// Stop stays offered when the switch could not be stored, so that it can be once
// the file can be written.
void App::_stop_auto() {
    if (sync_->stop_auto(interval_min_from_field(bottom_bar_->interval()->text())) != SyncController::Switch::done)
        return;
    _show_auto_sync(false);
    sync_->enqueue_status("Stopped auto sync...");
}

// Keeps the bottom bar and the tray menu in step after a start or a stop.
void App::_show_auto_sync(bool running) {
    bottom_bar_->show_auto_sync(running);
    // Tray hosts that do not announce the menu's opening would otherwise show stale states.
    if (tray_) tray_->refresh_menu();
}

// The database part is handed over before the API tab is exported, so an exception from the second
// leaves the first already passed on. The success dialog needs both.
void App::_save_all() {
    try {
        sync_->_save_db_conf(db_tab_->export_config());
        sync_->_save_api_conf(api_tab_->export_config());
    } catch (const std::exception& e) {
        std::cerr << "Save All failed: " << e.what() << '\n';
        return;
    }
    dialogs_.info(this, QString::fromUtf8(config::app_title), QStringLiteral("All configurations saved successfully!"));
}

void App::_clear_logs() {
    if (!dialogs_.question(this, QStringLiteral("Clear Logs"),
                           QStringLiteral("Are you sure you want to clear all logs?"))) {
        return;
    }
    status_pane_->clear();
    // Queued after the pane is emptied, so the next timer tick shows it there.
    sync_->enqueue_status("Status logs cleared by user.");
}

void App::_toggle_autostart() {
    QCheckBox* box = bottom_bar_->autostart();
    // The clicked signal comes after the box has changed, so its state is already the one wanted.
    const mlvutil::AutostartResult result = checks_.set_autostart(box->isChecked());
    if (!result.success) {
        dialogs_.warning(this, QString::fromUtf8(config::app_title), QString::fromStdString(result.message));
        // Emits no clicked signal, so this slot is not entered again.
        box->setChecked(false);
        return;
    }
    sync_->enqueue_status(result.message);
}

void App::_setup_tray_icon() {
    // The tray entries call the same methods as the buttons, so both ways behave alike.
    TrayActions actions{
        [this] { show_window(); }, [this] { _run_once_now(); },  [this] { _start_auto(); },
        [this] { _stop_auto(); },  [this] { exit_from_tray(); },
    };
    // The tray arrives through a callback. Until it does, tray_ stays null, which is why each use
    // tests it first.
    set_up_tray(this, {checks_.tray_available, sync_->auto_enabled(), std::move(actions),
                       [this](std::unique_ptr<Tray> tray) { tray_ = std::move(tray); },
                       [this](const std::string& message) { sync_->enqueue_status(message); }});
}

void App::closeEvent(QCloseEvent* event) {
    // An accepted close could end the application and the runs with it; ignoring it leaves the
    // window merely hidden.
    event->ignore();
    minimize_to_tray();
}

void App::minimize_to_tray() {
    hide();
    if (tray_) tray_->notify(QStringLiteral("Marlevo Sync is running in system tray."), QStringLiteral("Minimized"));
    sync_->enqueue_status("App minimized to system tray.");
}

// Returns at once; the window is restored from its own event loop, which also makes the call
// usable from another thread.
void App::show_window() { QMetaObject::invokeMethod(this, &App::_restore_and_show_login, Qt::QueuedConnection); }

// The size is made normal before showHideLogin fixes it, as the main view leaves the window
// maximized. The login page is reset and the old status lines are cleared before the login is
// shown.
void App::_restore_and_show_login() {
    showNormal();
    raise();
    activateWindow();
    login_page_->reset(running_login_name());
    status_pane_->clear();
    showHideLogin(true);
}

// Ends the process without unwinding: _Exit runs no destructors and no exit handlers, so ~App does
// not get to end the runs. What has to happen before the end is done by hand here, from removing
// the tray icon to flushing the C streams, which _Exit need not do.
void App::exit_from_tray() {
    if (tray_) tray_->hide();
    hide();
    // Runs still going are cut off where they stand; every file write is atomic.
    std::fflush(nullptr);
    // Called explicitly, since no cleanup runs after the next line.
    mlvutil::forget_key();
    std::_Exit(0);
}

}  // namespace mlv::shell
