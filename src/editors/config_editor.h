#pragma once
// The form in which one API sync configuration is edited. It scrolls vertically in a
// native scroll area: the wheel or touchpad scrolls the editor it is over.

#include <array>
#include <string_view>

#include <QScrollArea>

#include "config/json_file.h"
#include "editors/month_choices.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace mlv::editors {

class AuthSection;
class ChoiceBox;
class Dialogs;
class KeyValueTable;

class ConfigEditor : public QScrollArea {
    Q_OBJECT
public:
    struct Form {
        QLineEdit* url;
        ChoiceBox* method;
        QCheckBox* verify_ssl;
        ChoiceBox* content_type;
        QLineEdit* timeout;
        QRadioButton* single_mode;
        QRadioButton* array_mode;
        QLineEdit* array_field;
        ChoiceBox* published;
        QPlainTextEdit* headers;
        AuthSection* auth;
        QCheckBox* use_dynamic_table;
        QLineEdit* table_pattern;
        ChoiceBox* target_month;
        QLineEdit* table_name;
        QPlainTextEdit* custom_sql;
        QLineEdit* limit;
        KeyValueTable* mapping;
        KeyValueTable* last_run;
        QLineEdit* interval_time;
        QLineEdit* lookback;
        QLabel* lookback_unit;
        KeyValueTable* status_handling;
        QLineEdit* idempotency_header;
        QLabel* answers_error;
        QLabel* url_error;
        QLabel* timeout_error;
        QLabel* table_sql_error;
        QLabel* interval_error;
        QLabel* mapping_error;
        QLabel* last_run_error;
    };

    // Built showing a new configuration.
    explicit ConfigEditor(Dialogs& dialogs, const Today& today = local_today, QWidget* parent = nullptr);

    // Fills the form from a stored ApiConfig; absent keys show a new configuration's values.
    void load(const config::Json& record);

    // Keys of the form that an export leaves out while their field is empty, so that a
    // record stays as an installation that does not know them reads it; a stored one
    // is then cleared, not carried along.
    static constexpr std::array<std::string_view, 4> optional_keys{"lookback", "auth", "status_handling",
                                                                   "idempotency_header"};

    // A new ApiConfig with exactly the form's keys. Throws std::invalid_argument when
    // Timeout, Limit, Interval Time or Look back is neither empty nor a whole number.
    config::Json export_config() const;
    // The Last Run Filters rows as export_config gives them.
    config::Json last_run_filters() const;
    // The Status Handling rows as export_config gives them.
    config::Json status_handling() const;

    // Runs every check, shows the messages in the red lines, true when all passed.
    bool validate();

    void _toggle_dynamic_table();
    void _on_ssl_toggle();

    const Form& form() const { return form_; }

private:
    // Numbers a whole-number field gives when it is left empty.
    static constexpr long long empty_timeout = 30;
    static constexpr long long empty_limit = 0;
    static constexpr long long empty_interval = 0;

    QWidget* build_api_group();
    QWidget* build_db_group();
    QWidget* build_additional_group();
    QWidget* build_answers_group();
    QLabel* message_line();
    QLineEdit* number_entry();
    QString batch_mode() const;
    // The look back's unit for the cursor the Last Run Filters table now names.
    void show_lookback_unit();
    void set_batch_mode(const QString& mode);

    Dialogs& dialogs_;
    Form form_{};
    QButtonGroup* batch_modes_ = nullptr;
    QString other_batch_mode_;      // a stored mode that neither button stands for
    config::Json recorded_cursor_;  // the loaded record's last_run_delivered
};

}  // namespace mlv::editors
