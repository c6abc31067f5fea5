// Run Once Now, Start Auto Sync and Stop.
#include <iostream>

#include <QLineEdit>

#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/records.h"
#include "editors/dialogs.h"
#include "shell/app.h"
#include "shell/bottom_bar.h"
#include "shell/interval_field.h"
#include "shell/tray.h"

namespace mlv::shell {

// The tray offers these too; a window that does not sync the folder ignores them.

void App::_run_once_now() {
    if (!syncs()) return;
    sync_threads_.start([this] { engine_.run_once(); });
}

void App::_start_auto() {
    if (!syncs()) return;
    if (auto_sync_thread_alive()) {
        dialogs_.info(this, QString::fromUtf8(config::app_title), QStringLiteral("Sync already running."));
        return;
    }
    auto_enabled_ = true;
    if (!_save_auto_conf()) {
        auto_enabled_ = false;
        return;
    }
    engine_.clear_stop();
    auto_thread_ = sync_threads_.start([this] { engine_.run_forever(); });
    bottom_bar_->show_auto_sync(true);
    refresh_tray_menu();
    enqueue_status("Auto sync started (using per-API intervals).");
}

void App::_stop_auto() {
    if (!syncs()) return;
    engine_.stop();
    auto_enabled_ = false;
    // Stop stays offered so that it can be stored once the file can be written.
    if (!_save_auto_conf()) return;
    bottom_bar_->show_auto_sync(false);
    refresh_tray_menu();
    enqueue_status("Stopped auto sync...");
}

// Tray hosts that do not announce the menu's opening would otherwise show stale states.
void App::refresh_tray_menu() {
    if (tray_) tray_->refresh_menu();
}

bool App::_save_auto_conf() {
    try {
        config::save_json(
            config::config_file("auto_config.json"),
            config::make_auto_config(auto_enabled_, interval_min_from_field(bottom_bar_->interval()->text())));
        return true;
    } catch (const std::exception& e) {
        const std::string message = std::string("Failed to save auto_config.json: ") + e.what();
        std::cerr << message << '\n';
        enqueue_status(message);
        return false;
    }
}

}  // namespace mlv::shell
