// Renders the database tab, the API configuration list with its run status, the
// editor form (new and loaded) and the preview window to PNG files in the folder given
// as the only argument. The run status is written into MARLEVO_CONFIG_DIR first.

#include <iostream>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeWidget>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/sync_status.h"
#include "editors/api_tab.h"
#include "editors/config_editor.h"
#include "editors/db_details_tab.h"
#include "editors/dialogs.h"
#include "editors/edit_window.h"
#include "editors/preview_dialog.h"
#include "engine/sync/preview.h"

namespace {

using mlv::config::Json;

// Rendering shows no dialogs.
class NoDialogs final : public mlv::editors::Dialogs {
public:
    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    // A question is answered with no, so whatever a widget asks about is not confirmed and no
    // modal box holds up the run.
    bool question(QWidget*, const QString&, const QString&) override { return false; }
};

// The day the widgets take as today, through the lambda in main. It is the date in the sample
// status, so rows_today belongs to the current day whenever the program is run.
const QDate sample_day(2024, 3, 15);

// Three configurations that differ in method and in the source of their rows: a fixed table, a
// table name with a year and month pattern, and a query of its own. The order matters, as main
// selects the first in the list and loads the second into the editor. Each _id is also a key in
// sample_status, which ties a configuration to its status.
Json sample_configs() {
    return Json::parse(R"([
      {"url": "https://hr.example.com/api/attendance/punches", "method": "POST",
       "content_type": "application/x-www-form-urlencoded", "table_name": "punch_log", "limit": 500,
       "batch_mode": "array", "field_mapping": {"biometriccode": "UserId", "logDate": "logDate"},
       "interval_time": 60, "_id": "0b6f1c52-55a4-4a43-9c4e-7d1f0e2c9a11"},
      {"url": "https://hr.example.com/api/attendance/monthly", "method": "PUT",
       "content_type": "application/json", "use_dynamic_table": true, "table_pattern": "attendance_{YYYY_MM}",
       "limit": 1000, "batch_mode": "single",
       "field_mapping": {"emp_code": "EmployeeCode", "punch_time": "PunchTime", "device": "'GATE-1'"},
       "interval_time": 300, "_id": "5d2a9e7b-8c31-4f6e-a0d4-2b7c9e1f3a55"},
      {"url": "http://127.0.0.1:8080/hooks/punches", "method": "PATCH", "custom_sql":
       "SELECT UserId, logDate FROM punch_log WHERE device_id = 3", "limit": 0, "published": "No",
       "_id": "9f4e2d1c-3b5a-4c6d-8e7f-1a2b3c4d5e6f"}
    ])");
}

// One success, one stall and one skip, on the sample day (times in UTC).
Json sample_status() {
    // The times of the failing entry have to stay in step: last_success at 08:54:40 comes before
    // failing_since at 08:55:40, and the last attempt at 09:41:06 puts the stall at a little over
    // 45 minutes.
    return Json::parse(R"({
      "0b6f1c52-55a4-4a43-9c4e-7d1f0e2c9a11": {"last_attempt": "2024-03-15T09:41:05Z", "outcome": "success",
        "last_success": "2024-03-15T09:41:05Z", "rows_last_run": 12, "rows_today": 348,
        "rows_today_date": "2024-03-15", "watermark": "2024-03-15 09:40:58", "next_run": "2024-03-15T09:42:05Z"},
      "5d2a9e7b-8c31-4f6e-a0d4-2b7c9e1f3a55": {"last_attempt": "2024-03-15T09:41:06Z", "outcome": "failure",
        "last_success": "2024-03-15T08:54:40Z", "rows_last_run": 0, "rows_today": 96,
        "rows_today_date": "2024-03-15", "watermark": "2024-03-15 08:54:02",
        "last_error": "HTTP 503 Service Unavailable", "next_run": "2024-03-15T09:46:06Z",
        "failing_since": "2024-03-15T08:55:40Z", "stalled": true, "rows_waiting": 27},
      "9f4e2d1c-3b5a-4c6d-8e7f-1a2b3c4d5e6f": {"last_attempt": "2024-03-15T09:41:06Z", "outcome": "skipped",
        "skip_reason": "Published = No", "next_run": "2024-03-15T09:42:05Z"}
    })");
}

// A preview as the engine words it, for a configuration with two rows waiting.
mlv::engine::Preview sample_preview() {
    using namespace mlv::engine;
    // Builds a row on the sample day at nine o'clock; only minute and second vary. row(1042,
    // "E-117", 40, 12) has the logDate 2024-03-15 09:40:12.
    const auto row = [](int id, const char* user, int minute, int second) {
        return Row{{"Id", Value{std::int64_t{id}}},
                   {"UserId", Value{Text{user}}},
                   {"logDate", Value{DateTime{Date{2024, 3, 15}, TimeOfDay{9, minute, second, 0}}}}};
    };
    Preview preview;
    // The filter is >=, so the fetch includes the row with Id 1041 on which the watermark stands.
    // That makes 3 rows fetched but only 2 waiting, 1042 and 1043.
    preview.fetch_lines = {"Using Static Table: punch_log", "Applied Last Run Filter: `Id` >= %s | params=['1041']",
                           "Executing SQL: SELECT * FROM `punch_log` WHERE `Id` >= %s ORDER BY `Id` ASC LIMIT 500",
                           "Fetched 3 rows."};
    preview.rows_waiting = 2;
    preview.first_rows = {row(1042, "E-117", 40, 12), row(1043, "E-052", 40, 58)};
    const Headers headers{{"Authorization", "***"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    // Both rows travel in one request, as an array in the form field "data". Its encoded text
    // repeats the values of first_rows, so a change to one needs the same change in the other.
    preview.request_count = 1;
    preview.first_requests = {PlannedRequest{
        "POST", "https://hr.example.com/api/attendance/punches", headers,
        "data=%5B%7B%22biometriccode%22%3A+%22E-117%22%2C+%22logDate%22%3A+%222024-03-15+09%3A40%3A12%22%7D%2C+"
        "%7B%22biometriccode%22%3A+%22E-052%22%2C+%22logDate%22%3A+%222024-03-15+09%3A40%3A58%22%7D%5D"}};
    preview.watermark_column = "Id";
    preview.watermark_now = "1041";
    preview.watermark_reached = "1043";
    return preview;
}

// Shows the widget and runs the pending events before the grab, so that the layout has been worked
// out for the size it has. A picture that cannot be written is reported and gives false, which
// main turns into its exit status.
bool save(QWidget& widget, const QDir& folder, const char* name) {
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromUtf8(name));
    if (!widget.grab().save(path)) {
        std::cerr << "cannot write " << path.toStdString() << '\n';
        return false;
    }
    std::cout << path.toStdString() << '\n';
    return true;
}

// An edit window large enough to show the whole form without scrolling.
bool save_editor(mlv::editors::EditWindow& window, const QDir& folder, const char* name) {
    // The window is shown first because the viewport gets its real size only once the layout has
    // run. The window then grows by what the form lacks and never shrinks: a form 900 high in a
    // viewport 600 high adds 300, one 500 high adds 0.
    window.show();
    QApplication::processEvents();
    const QSize form = window.editor().widget()->sizeHint();
    const QSize shown = window.editor().viewport()->size();
    window.resize(window.width() + std::max(0, form.width() - shown.width()),
                  window.height() + std::max(0, form.height() - shown.height()));
    QApplication::processEvents();
    return save(window, folder, name);
}

}  // namespace

int main(int argc, char** argv) {
    // The status times are shown in local time: the images show them as stored.
    qputenv("TZ", "UTC");
    // QApplication takes the options Qt knows, such as -platform, out of argc and argv, so the
    // check below counts what is left: the program's name and the folder.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: render_screenshots FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    NoDialogs dialogs;
    const auto today = [] { return sample_day; };
    // Collected with &= so that one failed picture does not keep the later ones from being
    // written; the exit status is still 1 at the end.
    bool ok = true;

    mlv::editors::DatabaseDetailsTab mysql_tab(dialogs);
    mysql_tab.resize(640, 330);
    mysql_tab.load(Json{{"db_type", "MySQL"}, {"host", "127.0.0.1"}, {"port", 3306}, {"database", "attendance"}});
    // The credentials go into the fields as plain text, since the settings loaded above hold none.
    mysql_tab.form().user->setText(QStringLiteral("sync_reader"));
    mysql_tab.form().password->setText(QStringLiteral("secret"));
    ok &= save(mysql_tab, folder, "database_tab_mysql.png");

    mlv::editors::DatabaseDetailsTab sql_server_tab(dialogs);
    sql_server_tab.resize(640, 330);
    sql_server_tab.load(Json{{"db_type", "SQL Server"},
                             {"host", "db.internal"},
                             {"port", 1433},
                             {"database", "TimeAttendance"},
                             {"driver", "{ODBC Driver 18 for SQL Server}"}});
    sql_server_tab.form().user->setText(QStringLiteral("sync_reader"));
    ok &= save(sql_server_tab, folder, "database_tab_sql_server.png");

    mlv::config::save_json(mlv::config::config_file(mlv::config::sync_status_file), sample_status());
    mlv::editors::ApiTab api_tab(dialogs, {}, nullptr, today);
    api_tab.resize(2080, 460);
    api_tab.load(sample_configs());
    // topLevelItem gives null for an empty list, so the configurations must be loaded before this
    // line.
    api_tab.table()->topLevelItem(0)->setSelected(true);
    ok &= save(api_tab, folder, "api_list.png");

    mlv::editors::EditWindow new_window(dialogs, today, std::nullopt, Json::object(), nullptr);
    ok &= save_editor(new_window, folder, "editor_new.png");

    // sample_configs parses its text anew on each call, so the filter added here does not reach
    // the list shown in api_tab.
    Json loaded = sample_configs()[1];
    // The outer braces hold one pair that starts with a string, so this becomes an object with the
    // key PunchTime, not an array.
    loaded["last_run_filters"] = {{"PunchTime", "2024-03-14T18:02:11"}};
    mlv::editors::EditWindow loaded_window(dialogs, today, loaded["_id"].get<std::string>(), loaded, nullptr);
    ok &= save_editor(loaded_window, folder, "editor_loaded.png");

    mlv::editors::PreviewDialog preview(QString::fromStdString(mlv::engine::preview_text(sample_preview())), nullptr);
    preview.resize(1000, 560);
    ok &= save(preview, folder, "preview.png");

    return ok ? 0 : 1;
}
