// What the window tells of the runs beyond the status pane: stall balloons and the
// preview of a configuration.
#include <QMetaObject>

#include "config/installation.h"
#include "config/protection.h"
#include "editors/db_details_tab.h"
#include "engine/source/source_choice.h"
#include "engine/sync/preview.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace mlv::shell {

// Called on the thread of the run.
void App::_announce_run_status(const std::string& title, const std::string& message) {
    engine_.log(title + ": " + message);
    QMetaObject::invokeMethod(
        this,
        [this, title, message] {
            if (tray_) tray_->notify(QString::fromStdString(title), QString::fromStdString(message));
        },
        Qt::QueuedConnection);
}

// The credentials go through the protection a run's get_db_conf gives them, so that
// the preview connects exactly as the run will.
std::string App::_preview(const config::Json& api_conf) {
    config::Json db_conf = db_tab_->plain_record();
    mlvutil::encrypt_dict(db_conf);
    return engine::preview_text(
        engine::preview_configuration(db_conf, api_conf, config::read_installation_settings(), engine::local_today()));
}

}  // namespace mlv::shell
