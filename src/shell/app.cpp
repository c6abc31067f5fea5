#include "shell/app.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/records.h"
#include "config/stored_file_damage.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "editors/dialogs.h"
#include "shell/bottom_bar.h"
#include "shell/interval_field.h"
#include "shell/login_name.h"
#include "shell/login_page.h"
#include "shell/status_pane.h"
#include "shell/tray.h"

namespace mlv::shell {
namespace {

constexpr int drain_interval_ms = 500;
constexpr int auto_start_delay_ms = 300;
constexpr int tray_setup_delay_ms = 1200;

}  // namespace

App::App(editors::Dialogs& dialogs, PlatformChecks checks, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      checks_(std::move(checks)),
      sync_claim_(background::claim_sync()),
      db_file_(config::config_file("db_config.json")),
      api_file_(config::config_file("api_config.json")),
      engine_([this] { return get_db_conf(); }, [this] { return get_api_conf(); },
              [this](const std::string& message) { enqueue_status(message); },
              [this](const std::vector<config::Json>& configs, const std::vector<config::Json>& started) {
                  _update_api_conf(configs, started);
              }),
      status_recorder_(
          config::config_file(config::sync_status_file),
          [this](const std::string& title, const std::string& message) { _announce_run_status(title, message); }) {
    setWindowTitle(QString::fromUtf8(config::app_title));
    resize(1050, 700);
    _build_ui();
    engine_.set_run_report(&status_recorder_);
    api_tab_->set_preview([this](const config::Json& api_conf) { return _preview(api_conf); });
    // Stored files found damaged from now on are also said in the status pane.
    config::set_damage_listener([this](const std::string& message) { enqueue_status(message); });
    _load_configs();
    _warn_about_damaged_files();
    if (!syncs()) {
        _show_editor_only();
    } else if (auto_enabled_) {
        QTimer::singleShot(auto_start_delay_ms, this, &App::_start_auto);
    }
    QTimer::singleShot(tray_setup_delay_ms, this, &App::_setup_tray_icon);
}

// Reached only when the window goes without the process ending (tests): the runs
// use the engine and the tabs, so they must end first; waiting runs the UI thread's
// events so that a run handing work to it can finish.
App::~App() {
    config::set_damage_listener({});
    engine_.stop();
    sync_threads_.wait_all([] { QCoreApplication::processEvents(); });
}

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

    db_tab_ = new editors::DatabaseDetailsTab(
        dialogs_, [this](const config::Json& record) { _save_db_conf(record); }, notebook_);
    api_tab_ = new editors::ApiTab(
        dialogs_, [this](const config::Json& sequence) { _save_api_conf(sequence); }, notebook_);
    notebook_->addTab(db_tab_, QStringLiteral("Database"));
    notebook_->addTab(api_tab_, QStringLiteral("API Configuration"));

    bottom_bar_ = new BottomBar(running_as_name(), main_view_);
    main_layout->addWidget(bottom_bar_);
    connect(bottom_bar_->run_once(), &QPushButton::clicked, this, &App::_run_once_now);
    connect(bottom_bar_->start(), &QPushButton::clicked, this, &App::_start_auto);
    connect(bottom_bar_->stop(), &QPushButton::clicked, this, &App::_stop_auto);
    connect(bottom_bar_->save_all(), &QPushButton::clicked, this, &App::_save_all);
    connect(bottom_bar_->clear_logs(), &QPushButton::clicked, this, &App::_clear_logs);
    connect(bottom_bar_->autostart(), &QCheckBox::clicked, this, &App::_toggle_autostart);

    auto* status_frame = new QWidget(main_view_);
    auto* status_layout = new QVBoxLayout(status_frame);
    status_layout->setContentsMargins(8, 0, 8, 8);
    status_pane_ = new StatusPane(status_frame);
    status_layout->addWidget(status_pane_);
    main_layout->addWidget(status_frame);

    layout->addWidget(login_view_);
    layout->addWidget(main_view_);

    drain_timer_.setInterval(drain_interval_ms);
    connect(&drain_timer_, &QTimer::timeout, this, &App::_drain_status);
    drain_timer_.start();

    showHideLogin(true);
}

void App::showHideLogin(bool show_login) {
    if (show_login) {
        setFixedSize(350, 320);
        main_view_->hide();
        login_view_->show();
        return;
    }
    login_view_->hide();
    main_view_->show();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(1050, 700);
    showMaximized();
}

void App::_load_configs() {
    db_tab_->load(db_file_.load_if_changed(config::Json::object()).value_or(config::Json::object()));
    api_tab_->load(config::Json(api_file_.load()));
    const config::AutoConfig auto_config = config::read_auto_config(
        config::load_json(config::config_file("auto_config.json"), config::Json::object()));
    auto_enabled_ = auto_config.auto_enabled;
    bottom_bar_->interval()->setText(interval_field_text(auto_config.interval_min));
    bottom_bar_->autostart()->setChecked(checks_.autostart_enabled());
}

// Once the window is up, so that the warning does not stand in for it.
void App::_warn_about_damaged_files() {
    QString text;
    for (const char* name : {"db_config.json", "api_config.json", "auto_config.json"}) {
        if (const auto message = config::known_damage(config::config_file(name)))
            text += QString::fromStdString(*message) + QStringLiteral("\n");
    }
    if (text.isEmpty()) return;
    text += QStringLiteral("\nA copy of each is kept beside it before it is next saved.");
    QTimer::singleShot(0, this,
                       [this, text] { dialogs_.warning(this, QStringLiteral("Damaged settings files"), text); });
}

// Another process syncs this folder: this window edits settings, which that process
// reads at its next run.
void App::_show_editor_only() {
    for (QPushButton* button : {bottom_bar_->run_once(), bottom_bar_->start(), bottom_bar_->stop()}) {
        button->setEnabled(false);
    }
    enqueue_status(sync_claim_.refusal + " This window edits settings only; that process uses them from its next run.");
}

void App::closeEvent(QCloseEvent* event) {
    event->ignore();
    minimize_to_tray();
}

}  // namespace mlv::shell
