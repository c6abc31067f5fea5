// The status pane: the 500 ms drain and Clear Logs.
#include "editors/dialogs.h"
#include "shell/app.h"
#include "shell/status_pane.h"

namespace mlv::shell {

void App::_drain_status() { status_pane_->append_messages(status_queue_.take_all()); }

void App::_clear_logs() {
    if (!dialogs_.question(this, QStringLiteral("Clear Logs"),
                           QStringLiteral("Are you sure you want to clear all logs?"))) {
        return;
    }
    status_pane_->clear();
    enqueue_status("Status logs cleared by user.");
}

}  // namespace mlv::shell
