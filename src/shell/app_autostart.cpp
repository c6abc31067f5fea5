// The "Auto-start with Windows" checkbox.
#include <QCheckBox>

#include "config/app_title.h"
#include "editors/dialogs.h"
#include "shell/app.h"
#include "shell/bottom_bar.h"

namespace mlv::shell {

// Passes the checkbox's state to the platform's autostart setting. On failure the returned message
// goes to a warning and the box ends unticked; on success it goes to the status queue.
void App::_toggle_autostart() {
    QCheckBox* box = bottom_bar_->autostart();
    const mlvutil::AutostartResult result = checks_.set_autostart(box->isChecked());
    if (!result.success) {
        dialogs_.warning(this, QString::fromUtf8(config::app_title), QString::fromStdString(result.message));
        box->setChecked(false);
        return;
    }
    enqueue_status(result.message);
}

}  // namespace mlv::shell
