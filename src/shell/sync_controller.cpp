/*
 * Connects the two settings tabs, their stored files and the sync engine. A run on a sync thread
 * asks for its settings through get_db_conf and get_api_conf, which switch to the UI thread to
 * read the forms, and hands its new filters back through _update_api_conf, which saves them.
 * Messages from any thread gather in the status queue until the window takes them. Starting and
 * stopping runs depends on holding the claim on the folder, whereas previews and other window work
 * run without it. The UI thread must keep handling events while threads are running, because they
 * wait for it.
 */
#include "shell/sync_controller.h"

#include <ctime>
#include <exception>
#include <iostream>

#include <QCoreApplication>

#include "config/config_dir.h"
#include "config/installation.h"
#include "config/protection.h"
#include "config/record_fields.h"
#include "config/records.h"
#include "config/stored_file_damage.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "engine/source/source_choice.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/sync/preview.h"
#include "engine/sync/rejected_rows.h"
#include "shell/rejected_rows_dialog.h"
#include "shell/ui_thread.h"

namespace mlv::shell {

// Members are initialised in the order of their declaration, not of this list. The alerts log
// through the engine, and the engine writes to the status queue, so the queue is declared before
// the engine and the engine before the alerts.
SyncController::SyncController(editors::DatabaseDetailsTab& db_tab, editors::ApiTab& api_tab)
    : db_tab_(db_tab),
      api_tab_(api_tab),
      sync_claim_(config::claim_sync()),
      db_file_(config::config_file("db_config.json")),
      api_file_(config::config_file("api_config.json")),
      engine_([this] { return get_db_conf(); }, [this] { return get_api_conf(); },
              [this](const std::string& message) { enqueue_status(message); },
              [this](const std::vector<config::Json>& configs, const std::vector<config::Json>& started) {
                  _update_api_conf(configs, started);
              }),
      alerts_([this](const std::string& message) { engine_.log(message); },
              std::make_unique<platform::SystemLog>(engine::system_log_ident)),
      status_recorder_(
          config::config_file(config::sync_status_file),
          [this](const std::string& title, const std::string& message) { _announce_run_status(title, message); }) {
    engine_.set_run_report(&status_recorder_);
    // Only the program that syncs the folder speaks for it.
    if (syncs()) {
        status_recorder_.set_alerts(&alerts_);
        alerts_.listen_to_admin_notices();
    }
    // The window never waits on the network: what its buttons start runs on the sync threads.
    const editors::StartWork on_sync_thread = [this](std::function<void()> work) { start_work(std::move(work)); };
    api_tab_.set_preview([this](const config::Json& api_conf) { return _preview(api_conf); }, on_sync_thread);
    db_tab_.set_start_work(on_sync_thread);
    api_tab_.set_rejected_rows([this](const config::Json& api_conf) { _show_rejected_rows(api_conf); });
    // Stored files found damaged from now on are also said in the status pane.
    config::set_damage_listener([this](const std::string& message) { enqueue_status(message); });
    // Comes after the listener is set, so that damage found while reading these files reaches the
    // status pane too.
    _load_configs();
}

void SyncController::_load_configs() {
    db_tab_.load(db_file_.load_if_changed(config::Json::object()).value_or(config::Json::object()));
    api_tab_.load(config::Json(api_file_.load()));
    const config::AutoConfig auto_config = config::read_auto_config(
        config::load_json(config::config_file("auto_config.json"), config::Json::object()));
    // Only the stored switch is taken over here; no run begins until start_auto or run_once is
    // called.
    auto_enabled_ = auto_config.auto_enabled;
    stored_interval_min_ = auto_config.interval_min;
}

SyncController::~SyncController() {
    // The listener captures this object and is removed first. The threads are detached and use the
    // engine, the queue and the tabs, so they must have ended before the members are destroyed.
    config::set_damage_listener({});
    end_runs();
}

// A run starts from the forms, which first take what another process saved since.

config::Json SyncController::get_db_conf() {
    // The form is read on the UI thread; the key derivations of the protection run
    // here, so that a run does not hold up the window.
    config::Json record = call_on_ui_thread(this, [this] {
        // The form is refilled only when load_if_changed returns a record; otherwise it is read as
        // it stands.
        if (auto saved = db_file_.load_if_changed(config::Json::object())) db_tab_.load(*saved);
        return db_tab_.plain_record();
    });
    mlvutil::encrypt_dict(record);
    return record;
}

std::vector<config::Json> SyncController::get_api_conf() {
    return call_on_ui_thread(this, [this] {
        const config::Json& configs = api_tab_.export_config();
        // The tab's configurations go in to be merged with the file's, and the tab is loaded again
        // only when a result comes back.
        if (auto merged = api_file_.refresh(std::vector<config::Json>(configs.begin(), configs.end())))
            api_tab_.load(config::Json(*merged));
        return std::vector<config::Json>(configs.begin(), configs.end());
    });
}

void SyncController::enqueue_status(const std::string& message) { status_queue_.put(message); }

void SyncController::_update_api_conf(const std::vector<config::Json>& configs,
                                      const std::vector<config::Json>& started) {
    // The lambda refers to the caller's vectors, so this call must not return before the lambda
    // has run.
    call_on_ui_thread(this, [this, &configs, &started] {
        api_tab_.update_last_run_filters(configs, started);
        // Saves what the tab holds after the line above, so the new filters must be in the tab
        // first. If the save throws, neither the tree refresh nor the message follows.
        _save_api_conf(api_tab_.export_config());
        api_tab_.refresh_tree();
        enqueue_status("✅ API configs updated with new Last Run Filters.");
    });
}

void SyncController::_save_db_conf(const config::Json& record) {
    db_file_.save(record);
    enqueue_status("Database config saved.");
}

void SyncController::_save_api_conf(const config::Json& sequence) {
    const config::Json saved(api_file_.save(std::vector<config::Json>(sequence.begin(), sequence.end())));
    // The saved sequence differs from the tab's when changes by others were merged in. Only then
    // is the tab loaded again.
    if (saved != sequence) api_tab_.load(saved);
    enqueue_status("API config saved.");
}

void SyncController::run_once() {
    if (!syncs()) return;
    // The returned flag is dropped, so a single run does not count in auto_sync_thread_alive and
    // does not block start_auto.
    sync_threads_.start([this] { engine_.run_once(); });
}

SyncController::Switch SyncController::start_auto(double interval_min) {
    if (!syncs()) return Switch::not_syncing;
    // After a Stop the old loop may still be finishing its work, and a Start in that time gets
    // already_running. Clearing the stop request while that loop lives could let it miss the
    // request and go on beside a new one.
    if (auto_sync_thread_alive()) return Switch::already_running;
    // Set before saving because _save_auto_conf writes the current value of the flag; a failed
    // save takes it back and no thread is started.
    auto_enabled_ = true;
    if (!_save_auto_conf(interval_min)) {
        auto_enabled_ = false;
        return Switch::not_stored;
    }
    // Withdraws the request left by an earlier stop_auto, and has to come before the new loop
    // starts to look for it.
    engine_.clear_stop();
    auto_thread_ = sync_threads_.start([this] { engine_.run_forever(); });
    return Switch::done;
}

SyncController::Switch SyncController::stop_auto(double interval_min) {
    if (!syncs()) return Switch::not_syncing;
    // The stop is requested before the save, so not_stored still means that the runs are stopping;
    // only the file keeps its earlier switch. The call does not wait for the thread, whose end
    // shows in auto_sync_thread_alive.
    engine_.stop();
    auto_enabled_ = false;
    if (!_save_auto_conf(interval_min)) return Switch::not_stored;
    return Switch::done;
}

void SyncController::end_runs() {
    engine_.stop();
    // Needs the UI thread, since processEvents handles the events of the calling thread. Without
    // it, a run waiting in call_on_ui_thread and this wait would block each other.
    sync_threads_.wait_all([] { QCoreApplication::processEvents(); });
}

void SyncController::start_work(std::function<void()> work) { sync_threads_.start(std::move(work)); }

bool SyncController::_save_auto_conf(double interval_min) {
    // A failure becomes false instead of an exception, so that start_auto can undo its flag and
    // both callers can answer not_stored.
    try {
        config::save_json(config::config_file("auto_config.json"),
                          config::make_auto_config(auto_enabled_, interval_min));
        return true;
    } catch (const std::exception& e) {
        const std::string message = std::string("Failed to save auto_config.json: ") + e.what();
        std::cerr << message << '\n';
        enqueue_status(message);
        return false;
    }
}

// Called on the thread of the run.
void SyncController::_announce_run_status(const std::string& title, const std::string& message) {
    engine_.log(title + ": " + message);
    // Under Qt's default connection type, a receiver living on another thread gets this through
    // its own event loop.
    emit run_status_announced(QString::fromStdString(title), QString::fromStdString(message));
}

// The form is read on the UI thread; the credentials go through the protection a run's
// get_db_conf gives them, so that the preview connects exactly as the run will.
std::string SyncController::_preview(const config::Json& api_conf) {
    // Unlike get_db_conf, this does not look for a newer stored file first: the preview uses the
    // form as it stands.
    config::Json db_conf = call_on_ui_thread(this, [this] { return db_tab_.plain_record(); });
    mlvutil::encrypt_dict(db_conf);
    return engine::preview_text(
        engine::preview_configuration(db_conf, api_conf, config::read_installation_settings(), engine::local_today()));
}

void SyncController::_show_rejected_rows(const config::Json& api_conf) {
    // Runs `work` on a sync thread; its line reaches `done` on the UI thread, and the
    // list's count the run status.
    const auto off_ui = [this](const config::Json& conf, std::function<std::string()> work,
                               RejectedRowsActions::Done done) {
        // Everything is captured by value, because `conf` refers to the dialog's own copy and the
        // dialog may be closed before the work ends.
        sync_threads_.start([this, conf, work = std::move(work), done = std::move(done)] {
            std::string outcome;
            try {
                outcome = work();
            } catch (const std::exception& error) {
                // The error text takes the place of the outcome, so `done` is called in either
                // case and the dialog can enable its buttons again.
                outcome = error.what();
            }
            // Has its own try block: the count is updated after failed work too, and an error here
            // goes to the status pane without hiding the outcome of the action.
            try {
                if (const auto count = engine::rejected_count(conf))
                    status_recorder_.set_rows_rejected(config::value_text(conf.at("_id")), *count);
            } catch (const std::exception& error) {
                enqueue_status(std::string("Run status not saved: ") + error.what());
            }
            // Queued to the thread this controller lives on, because `done` touches widgets. Qt
            // drops the call if the controller is destroyed first.
            QMetaObject::invokeMethod(
                this, [done, outcome] { done(QString::fromStdString(outcome)); }, Qt::QueuedConnection);
        });
    };
    RejectedRowsActions actions;
    // The text makes the dialog disable both actions when another process syncs the folder; the
    // rows can still be read.
    actions.refusal = syncs() ? QString() : QString::fromStdString(refusal());
    // Takes a copy of off_ui, since the dialog keeps the actions long after this method has
    // returned.
    actions.retry = [this, off_ui](const config::Json& conf, RejectedRowsActions::Done done) {
        off_ui(
            conf,
            [this, conf] {
                // The limits are read when the retry runs, not when the dialog opens. Three rows
                // delivered and one refused give "3 delivered, 1 rejected again."
                const auto outcome = engine::retry_rejected(
                    conf, engine_, engine::delivery_limits(config::read_installation_settings()), std::time(nullptr));
                return std::to_string(outcome.delivered) + " delivered, " + std::to_string(outcome.rejected) +
                       " rejected again.";
            },
            std::move(done));
    };
    actions.discard = [off_ui](const config::Json& conf, std::vector<long long> ids, RejectedRowsActions::Done done) {
        off_ui(
            conf, [conf, ids] { return std::to_string(engine::discard_rejected(conf, ids)) + " discarded."; },
            std::move(done));
    };
    auto* dialog = new RejectedRowsDialog(api_conf, std::move(actions), &api_tab_);
    // Blocks input to the parent window only, and show() returns at once, so the UI thread goes on
    // serving the runs.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

}  // namespace mlv::shell
