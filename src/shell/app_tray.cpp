// The window's side of the tray: set-up, hiding, restoring and exit.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QMetaObject>
#include <QTimer>

#include "config/protection.h"
#include "shell/app.h"
#include "shell/login_name.h"
#include "shell/login_page.h"
#include "shell/status_pane.h"
#include "shell/tray.h"
#include "shell/tray_icon_image.h"

namespace mlv::shell {
namespace {

// A tray host that starts after the program (a session still coming up) gets this
// many chances, this far apart, before the program goes on without an icon.
constexpr int tray_setup_attempts = 5;
constexpr int tray_retry_ms = 1000;

}  // namespace

void App::_setup_tray_icon() { _try_tray_setup(tray_setup_attempts); }

void App::_try_tray_setup(int attempts_left) {
    if (!checks_.tray_available()) {
        if (attempts_left > 1) {
            QTimer::singleShot(tray_retry_ms, this, [this, attempts_left] { _try_tray_setup(attempts_left - 1); });
            return;
        }
        enqueue_status("Tray support not available (install a system tray host and the Qt 6 platform plugins).");
        return;
    }
    try {
        TrayActions actions{
            [this] { show_window(); }, [this] { _run_once_now(); },  [this] { _start_auto(); },
            [this] { _stop_auto(); },  [this] { exit_from_tray(); },
        };
        auto tray = std::make_unique<Tray>(create_tray_icon(system_font_folders()), auto_enabled_, std::move(actions));
        tray->show();
        tray_ = std::move(tray);
        enqueue_status("✅ System tray icon initialized successfully.");
    } catch (const std::exception& e) {
        enqueue_status(std::string("Tray setup failed: ") + e.what());
    }
}

void App::minimize_to_tray() {
    hide();
    if (tray_) tray_->notify(QStringLiteral("Marlevo Sync is running in system tray."), QStringLiteral("Minimized"));
    enqueue_status("App minimized to system tray.");
}

void App::show_window() { QMetaObject::invokeMethod(this, &App::_restore_and_show_login, Qt::QueuedConnection); }

void App::_restore_and_show_login() {
    showNormal();
    raise();
    activateWindow();
    login_page_->reset(running_login_name());
    status_pane_->clear();
    showHideLogin(true);
}

void App::exit_from_tray() {
    if (tray_) tray_->hide();
    hide();
    // Runs still going are cut off where they stand; every file write is atomic.
    std::fflush(nullptr);
    mlvutil::forget_key();
    std::_Exit(0);
}

}  // namespace mlv::shell
