/*
 * Builds the form for the one database connection and carries its values between the stored
 * record, the fields and the two buttons. load decrypts the credentials into the fields and sets
 * aside in kept_ the keys that have no field; plain_record joins both again, and export_config
 * encrypts the result for saving. Saving runs on the UI thread through the callback, while a
 * connection test takes a copy of the form to another thread and comes back through
 * show_test_result. The form must be built before the default port is set or the driver list
 * filled, since both work on its widgets.
 */
#include "editors/db_details_tab.h"

#include <iostream>
#include <stdexcept>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/database_defaults.h"
#include "config/protection.h"
#include "config/records.h"
#include "editors/choice_box.h"
#include "editors/connection_probe.h"
#include "editors/dialogs.h"
#include "editors/form_text.h"
#include "editors/labeled_entry.h"
#include "editors/widget_size.h"

namespace mlv::editors {
namespace {

constexpr int frame_margin = 10;
constexpr int cell_padding = 5;
constexpr int lowest_port = 1;
constexpr int highest_port = 65535;

// The keys the form shows; the loaded record's others are kept as they are.
constexpr const char* form_keys[] = {"db_type", "host", "port", "user", "password", "database", "driver"};

// Both the text in the type box and the value written to db_type; is_mysql compares with it.
const QString mysql = QStringLiteral("MySQL");
const QString sql_server = QStringLiteral("SQL Server");
const QString test_button_text = QStringLiteral("Test Connection");

QLabel* grid_label(QGridLayout& grid, const QString& text, int row) {
    auto* label = new QLabel(text);
    grid.addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

DatabaseDetailsTab::DatabaseDetailsTab(Dialogs& dialogs, SaveDatabase on_save, QWidget* parent,
                                       const DriverLister& list_drivers)
    : QWidget(parent), dialogs_(dialogs), on_save_(std::move(on_save)) {
    build_form();
    // The type box starts at MySQL, so this hides the driver row and sets the MySQL default port.
    _on_type_change();
    _load_drivers(list_drivers);
}

void DatabaseDetailsTab::build_form() {
    auto* grid_frame = new QWidget;
    auto* grid = new QGridLayout(grid_frame);
    grid->setContentsMargins(frame_margin, frame_margin, frame_margin, frame_margin);
    grid->setSpacing(2 * cell_padding);

    grid_label(*grid, QStringLiteral("Database Type:"), 0);
    form_.db_type = new ChoiceBox({mysql, sql_server});
    form_.db_type->set_text(mysql);
    set_width_chars(*form_.db_type, 20);
    grid->addWidget(form_.db_type, 0, 1, Qt::AlignLeft);

    form_.host = mlvutil::create_labeled_entry(*grid, QStringLiteral("Host:"), QStringLiteral("localhost"), 1).entry;
    form_.port = mlvutil::create_labeled_entry(*grid, QStringLiteral("Port:"),
                                               QString::number(config::mysql_default_port), 2, 0, Qt::AlignRight, 10)
                     .entry;
    form_.user = mlvutil::create_labeled_entry(*grid, QStringLiteral("User:"), QString(), 3).entry;

    grid_label(*grid, QStringLiteral("Password:"), 4);
    form_.password = new QLineEdit;
    form_.password->setEchoMode(QLineEdit::Password);
    form_.password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    set_width_chars(*form_.password, 30);
    grid->addWidget(form_.password, 4, 1, Qt::AlignLeft);
    form_.show_password = new QCheckBox(QStringLiteral("Show"));
    grid->addWidget(form_.show_password, 4, 2, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Database Name:"), 5);
    form_.database = new QLineEdit;
    set_width_chars(*form_.database, 30);
    grid->addWidget(form_.database, 5, 1, Qt::AlignLeft);

    form_.driver_label = grid_label(*grid, QStringLiteral("SQL Server ODBC Driver:"), 6);
    form_.driver = new ChoiceBox({});
    set_width_chars(*form_.driver, 40);
    grid->addWidget(form_.driver, 6, 1, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);

    auto* button_frame = new QWidget;
    auto* buttons = new QHBoxLayout(button_frame);
    buttons->setContentsMargins(frame_margin, frame_margin, frame_margin, frame_margin);
    buttons->setSpacing(cell_padding);
    form_.save_button = new QPushButton(QStringLiteral("Save Database Config"));
    form_.test_button = new QPushButton(test_button_text);
    buttons->addWidget(form_.save_button);
    buttons->addWidget(form_.test_button);
    buttons->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(grid_frame);
    page->addWidget(button_frame);
    page->addStretch();

    // Qt sends activated when the user picks an entry, not when code changes it, so load can set
    // the type without losing the loaded port. Picking the same type again also sends it and puts
    // the default port back.
    connect(form_.db_type, &QComboBox::activated, this, [this] { _on_type_change(); });
    connect(form_.show_password, &QCheckBox::clicked, this, [this] { _toggle_password_visibility(); });
    connect(form_.save_button, &QPushButton::clicked, this, [this] { _save(); });
    connect(form_.test_button, &QPushButton::clicked, this, [this] { _test_connection(); });
}

// Expects the credentials as stored, that is encrypted; the fields hold them in clear from here
// on.
void DatabaseDetailsTab::load(const config::Json& data) {
    const config::DatabaseConfig shown = config::read_database_config(data, config::Defaults::editor);
    form_.db_type->set_text(to_qstring(shown.db_type));
    form_.host->setText(to_qstring(shown.host));
    form_.port->setText(form_text(shown.port));
    form_.database->setText(to_qstring(shown.database));
    form_.driver->set_text(to_qstring(shown.driver));
    form_.user->setText(to_qstring(mlvutil::decrypt_value(shown.user)));
    form_.password->setText(to_qstring(mlvutil::decrypt_value(shown.password)));
    // Called directly, because _on_type_change would also replace the loaded port with the type's
    // default.
    show_driver_row(!is_mysql());
    // Anything but an object is replaced by an empty one, since erase by key and the later update
    // need an object.
    kept_ = data.is_object() ? data : config::Json::object();
    // plain_record lets kept_ overwrite the fields, so a form key left in it, say "host", would
    // bring back the loaded host over the one just typed.
    for (const char* key : form_keys) {
        kept_.erase(key);
    }
}

// An empty port becomes 0 and "abc" throws, but the range is not checked here: 70000 goes into the
// record, and it is _save and probe_mysql that refuse it.
config::Json DatabaseDetailsTab::plain_record() const {
    const QString port_text = form_.port->text();
    long long port = 0;
    if (!port_text.isEmpty()) {
        const auto number = read_whole_number(port_text);
        if (!number) {
            throw std::invalid_argument("invalid port number: '" + to_std(port_text) + "'");
        }
        port = *number;
    }
    config::Json record = config::Json::object();
    record["db_type"] = to_std(form_.db_type->text());
    record["host"] = to_std(form_.host->text().trimmed());
    record["port"] = port;
    record["user"] = to_std(form_.user->text().trimmed());
    // Not trimmed like the other texts, because blanks can be part of a password.
    record["password"] = to_std(form_.password->text());
    record["database"] = to_std(form_.database->text().trimmed());
    record["driver"] = to_std(form_.driver->text().trimmed());
    record.update(kept_);
    return record;
}

// encrypt_dict changes the record in place; plain_record builds a new one for each call, so the
// fields and kept_ stay as they are.
config::Json DatabaseDetailsTab::export_config() const {
    config::Json record = plain_record();
    mlvutil::encrypt_dict(record);
    return record;
}

// Replaces whatever port is in the field, including one typed by hand.
void DatabaseDetailsTab::_on_type_change() {
    const bool mysql_type = is_mysql();
    form_.port->setText(QString::number(mysql_type ? config::mysql_default_port : config::sql_server_default_port));
    show_driver_row(!mysql_type);
}

void DatabaseDetailsTab::_toggle_password_visibility() {
    form_.password->setEchoMode(form_.show_password->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void DatabaseDetailsTab::_save() {
    // Stricter than the connection test: an empty port is refused here, as are 0 and 65536. A
    // number too long for long long saturates and so fails the upper bound too.
    const auto port = read_whole_number(form_.port->text());
    if (!port || *port < lowest_port || *port > highest_port) {
        dialogs_.error(this, QStringLiteral("Invalid Input"),
                       QStringLiteral("Port must be a number between 1 and 65535."));
        return;
    }
    // The callback is empty by default, and calling an empty std::function would throw.
    if (!on_save_) {
        return;
    }
    // Covers the encryption in export_config as well as the callback; an exception must not escape
    // from a slot into Qt's event loop.
    try {
        on_save_(export_config());
    } catch (const std::exception& e) {
        std::cerr << "Failed to save the database settings: " << e.what() << '\n';
    }
}

void DatabaseDetailsTab::_test_connection() {
    config::Json record;
    try {
        // The widgets may be read only on the UI thread, so the whole record is taken before the
        // work starts. A port that is not a number ends the test here, with the button never
        // having changed.
        record = plain_record();
    } catch (const std::exception& e) {
        show_test_result({false, e.what()});
        return;
    }
    show_working(*form_.test_button, true, test_button_text);
    // Record and type are captured by value at the click, so edits made during the test do not
    // affect it. The last function gets the tab and may touch its widgets; the work itself must
    // not.
    run_off_ui<DatabaseDetailsTab>(
        start_work_, *this,
        [record = std::move(record), mysql_type = is_mysql()] {
            if (mysql_type) {
                probe_mysql(record);
                return std::string("✅ MySQL Connection Successful!");
            }
            probe_odbc(odbc_test_connection_string(record));
            return std::string("✅ SQL Server Connection Successful!");
        },
        [](DatabaseDetailsTab& tab, const WorkOutcome& outcome) { tab.show_test_result(outcome); });
}

void DatabaseDetailsTab::show_test_result(const WorkOutcome& outcome) {
    // Restored before the dialog opens, so that the button does not go on saying "Working..."
    // until the user closes it.
    show_working(*form_.test_button, false, test_button_text);
    if (outcome.succeeded) {
        dialogs_.info(this, QStringLiteral("Success"), QString::fromUtf8(outcome.text));
    } else {
        dialogs_.error(this, QStringLiteral("Connection Failed"),
                       QStringLiteral("❌ ") + QString::fromUtf8(outcome.text));
    }
}

// Runs once, from the constructor. When listing the drivers fails, the default driver becomes the
// only choice and the tab stays usable.
void DatabaseDetailsTab::_load_drivers(const DriverLister& list_drivers) {
    QStringList choices;
    try {
        choices = sql_server_driver_choices(list_drivers());
    } catch (const std::exception& e) {
        choices = {default_sql_server_driver()};
        std::cout << "Failed to load drivers: " << e.what() << std::endl;
    }
    // clear() takes the entries away, so the shown text is read first and set again once the new
    // ones are in.
    const QString shown = form_.driver->text();
    form_.driver->clear();
    form_.driver->addItems(choices);
    form_.driver->set_text(shown);
}

void DatabaseDetailsTab::show_driver_row(bool shown) {
    form_.driver_label->setVisible(shown);
    form_.driver->setVisible(shown);
}

// An exact comparison: any other text in the box is treated as SQL Server, for the driver row, the
// default port and the connection test.
bool DatabaseDetailsTab::is_mysql() const { return form_.db_type->text() == mysql; }

}  // namespace mlv::editors
