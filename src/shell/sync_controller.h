#pragma once
// The runs behind the window: the claim on the configuration folder, the stored files
// and the tabs the runs read them through, the engine and its threads, and the status
// messages waiting for the pane. What the window shows of them is the window's.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "config/json_file.h"
#include "config/shared_files.h"
#include "config/sync_claim.h"
#include "engine/sync/status_recorder.h"
#include "engine/sync/sync_engine.h"
#include "shell/status_queue.h"
#include "shell/sync_threads.h"

namespace mlv::editors {
class ApiTab;
class DatabaseDetailsTab;
}  // namespace mlv::editors

namespace mlv::shell {

class SyncController : public QObject {
    Q_OBJECT
public:
    // What a press of Start or Stop came to.
    enum class Switch { done, already_running, not_stored, not_syncing };

    // Claims the folder, fills the tabs from the stored files and reads the stored
    // continuous-sync switch. The tabs outlive the controller.
    SyncController(editors::DatabaseDetailsTab& db_tab, editors::ApiTab& api_tab);
    ~SyncController() override;

    // The engine's callbacks; callable from any thread.
    config::Json get_db_conf();
    std::vector<config::Json> get_api_conf();
    void enqueue_status(const std::string& message);
    void _update_api_conf(const std::vector<config::Json>& configs, const std::vector<config::Json>& started);

    // The tabs' saves; both throw when the file cannot be written.
    void _save_db_conf(const config::Json& record);
    // Only this window's changes go into the file; what others wrote meanwhile stays
    // and comes into the tab.
    void _save_api_conf(const config::Json& sequence);

    // A window that does not sync the folder ignores these.
    void run_once();
    // The switch is stored with `interval_min` before the runs start or stop; what
    // came of it is the caller's to say.
    Switch start_auto(double interval_min);
    Switch stop_auto(double interval_min);
    // Stops the runs and waits until every thread has ended; the UI thread's events
    // run meanwhile so that a run handing work to it can finish.
    void end_runs();
    // Runs work the window starts that may wait on the network (the editor's Preview,
    // Test Connection, Check all) on a sync thread, whether or not this window syncs
    // the folder; end_runs waits for it too.
    void start_work(std::function<void()> work);

    // Every waiting status message, oldest first.
    std::vector<std::string> take_status() { return status_queue_.take_all(); }

    const std::atomic<bool>& auto_enabled() const { return auto_enabled_; }
    // interval_min as auto_config.json held it at the start.
    const config::Json& stored_interval_min() const { return stored_interval_min_; }
    // Whether this window syncs the configuration folder; otherwise another process
    // does, for the reason in refusal(), and this one edits settings only.
    bool syncs() const { return sync_claim_.lock != nullptr; }
    const std::string& refusal() const { return sync_claim_.refusal; }
    // Whether the continuous-sync thread of the last Start is still running.
    bool auto_sync_thread_alive() const { return auto_thread_ && auto_thread_->load(); }

signals:
    // A stall or recovery of a configuration, once logged; sent from the run's thread.
    void run_status_announced(const QString& title, const QString& message);

private:
    // The stored files into the tabs, and the stored continuous-sync switch.
    void _load_configs();
    // False, with the reason in the status queue, when auto_config.json was not written.
    bool _save_auto_conf(double interval_min);
    void _announce_run_status(const std::string& title, const std::string& message);
    // What a configuration as the editor holds it would send, with the database tab's
    // settings; called on a sync thread.
    std::string _preview(const config::Json& api_conf);
    // The "Rejected rows" dialog of a stored configuration; its work runs on a sync thread.
    void _show_rejected_rows(const config::Json& api_conf);

    editors::DatabaseDetailsTab& db_tab_;
    editors::ApiTab& api_tab_;
    config::SyncClaim sync_claim_;
    config::SharedJsonFile db_file_;
    config::SharedApiConfigs api_file_;
    StatusQueue status_queue_;
    std::atomic<bool> auto_enabled_{false};
    config::Json stored_interval_min_;
    SyncThreads sync_threads_;
    SyncThreads::Alive auto_thread_;
    engine::SyncEngine engine_;
    engine::Alerts alerts_;
    engine::StatusRecorder status_recorder_;
};

}  // namespace mlv::shell
