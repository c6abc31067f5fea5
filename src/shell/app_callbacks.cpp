// The engine's four callbacks and the saves behind them.
#include <iostream>

#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/protection.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "editors/dialogs.h"
#include "shell/app.h"
#include "shell/ui_thread.h"

namespace mlv::shell {

// A run starts from the forms, which first take what another process saved since.

config::Json App::get_db_conf() {
    // The form is read on the UI thread; the key derivations of the protection run
    // here, so that a run does not hold up the window.
    config::Json record = call_on_ui_thread(this, [this] {
        if (auto saved = db_file_.load_if_changed(config::Json::object())) db_tab_->load(*saved);
        return db_tab_->plain_record();
    });
    mlvutil::encrypt_dict(record);
    return record;
}

std::vector<config::Json> App::get_api_conf() {
    return call_on_ui_thread(this, [this] {
        const config::Json& configs = api_tab_->export_config();
        if (auto merged = api_file_.refresh(std::vector<config::Json>(configs.begin(), configs.end())))
            api_tab_->load(config::Json(*merged));
        return std::vector<config::Json>(configs.begin(), configs.end());
    });
}

void App::enqueue_status(const std::string& message) { status_queue_.put(message); }

void App::_update_api_conf(const std::vector<config::Json>& configs, const std::vector<config::Json>& started) {
    call_on_ui_thread(this, [this, &configs, &started] {
        api_tab_->update_last_run_filters(configs, started);
        _save_api_conf(api_tab_->export_config());
        api_tab_->refresh_tree();
        enqueue_status("✅ API configs updated with new Last Run Filters.");
    });
}

void App::_save_db_conf(const config::Json& record) {
    db_file_.save(record);
    enqueue_status("Database config saved.");
}

// Only this window's changes go into the file; what others wrote meanwhile stays and
// comes into the tab.
void App::_save_api_conf(const config::Json& sequence) {
    const config::Json saved(api_file_.save(std::vector<config::Json>(sequence.begin(), sequence.end())));
    if (saved != sequence) api_tab_->load(saved);
    enqueue_status("API config saved.");
}

void App::_save_all() {
    try {
        _save_db_conf(db_tab_->export_config());
        _save_api_conf(api_tab_->export_config());
    } catch (const std::exception& e) {
        std::cerr << "Save All failed: " << e.what() << '\n';
        return;
    }
    dialogs_.info(this, QString::fromUtf8(config::app_title), QStringLiteral("All configurations saved successfully!"));
}

}  // namespace mlv::shell
