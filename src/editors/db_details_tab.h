#pragma once
// The "Database" tab: the one database connection, its save and its test.

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "config/json_file.h"
#include "editors/odbc_drivers.h"
#include "editors/work_off_ui.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mlv::editors {

class ChoiceBox;
class Dialogs;

class DatabaseDetailsTab : public QWidget {
    Q_OBJECT
public:
    // Stores one DatabaseConfig; errors it throws go to standard error.
    using SaveDatabase = std::function<void(const config::Json&)>;
    using DriverLister = std::function<std::vector<std::string>()>;

    struct Form {
        ChoiceBox* db_type;
        QLineEdit* host;
        QLineEdit* port;
        QLineEdit* user;
        QLineEdit* password;
        QCheckBox* show_password;
        QLineEdit* database;
        QLabel* driver_label;
        ChoiceBox* driver;
        QPushButton* save_button;
        QPushButton* test_button;
    };

    explicit DatabaseDetailsTab(Dialogs& dialogs, SaveDatabase on_save = {}, QWidget* parent = nullptr,
                                const DriverLister& list_drivers = odbc_driver_names);

    // Fills the form from a stored DatabaseConfig (an empty object when there is none).
    void load(const config::Json& data);

    // The form as a DatabaseConfig with the credentials in clear, for a caller that
    // protects them on its own thread, with the loaded record's keys that the form
    // has no field for (the TLS settings) as they were. Throws std::invalid_argument
    // when the port is neither empty nor a whole number.
    config::Json plain_record() const;

    // plain_record() with the credentials protected anew; also throws
    // std::runtime_error when a credential cannot be protected.
    config::Json export_config() const;

    void _on_type_change();
    void _toggle_password_visibility();
    void _save();
    // Connects on a thread of `start_work` (by default one of its own) while the button
    // says "Working..."; the result comes in a dialog.
    void _test_connection();
    // Where Test Connection's work runs; the window hands in its sync threads.
    void set_start_work(StartWork start) { start_work_ = std::move(start); }

    const Form& form() const { return form_; }

private:
    void build_form();
    void _load_drivers(const DriverLister& list_drivers);
    void show_driver_row(bool shown);
    bool is_mysql() const;
    void show_test_result(const WorkOutcome& outcome);

    Dialogs& dialogs_;
    SaveDatabase on_save_;
    StartWork start_work_ = start_own_thread;
    Form form_{};
    config::Json kept_ = config::Json::object();
};

}  // namespace mlv::editors
