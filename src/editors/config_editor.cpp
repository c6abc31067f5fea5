/*
 * Builds the form for one sync configuration in code, fills it from a stored JSON record and turns
 * the widgets' contents back into a record. The constructor creates the groups, wires the signals
 * and ends by loading an empty object, so the form starts with the editor defaults. load and
 * export_config mirror each other key by key, and a new field has to be added to both. The widgets
 * hold nearly all the state; just a batch mode without a button and the last delivered cursor are
 * kept in members, both set by load. Two displays depend on other fields and are refreshed after
 * them: the look back's unit and the enabling of the table fields.
 */
#include "editors/config_editor.h"

#include <stdexcept>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/record_fields.h"
#include "config/records.h"
#include "editors/auth_section.h"
#include "editors/choice_box.h"
#include "editors/dialogs.h"
#include "editors/form_text.h"
#include "editors/key_value_table.h"
#include "editors/look_back_unit.h"
#include "editors/widget_size.h"

namespace mlv::editors {
namespace {

constexpr int frame_margin = 10;
constexpr int group_gap = 10;
// The paddings count per side of a cell, so group_grid doubles them to get the gap between two
// neighbouring cells.
constexpr int cell_padding_x = 5;
constexpr int cell_padding_y = 2;
constexpr int message_wrap_width = 500;
constexpr int radio_gap = 10;

// These are the stored values of batch_mode, compared exactly and with case. The members of the
// same names in form_ are the radio buttons, not these strings.
const QString single_mode = QStringLiteral("single");
const QString array_mode = QStringLiteral("array");

const QString tip_text = QStringLiteral(
    "Tip: For literal values, wrap in quotes e.g. 'HRMS' or '1'. Leave Custom SQL empty to use SELECT * FROM "
    "<table>. Tip: Set Published = No to temporarily disable this sync config. Last Run Filters auto-update to "
    "MAX value after every successful sync. Edit manually to re-sync old data.");

const QString ssl_warning = QStringLiteral(
    "Disabling SSL verification is NOT recommended.\n\n"
    "This can expose sensitive data to attacks (MITM).\n\n"
    "Only disable this if you fully trust the API endpoint.");

// Turns each value into its display text, whatever its JSON type. Together with rows_object this
// means that a number loaded into a table, such as 5, is exported as the string "5".
KeyValueRows object_rows(const config::Json& object) {
    KeyValueRows rows;
    for (const auto& [name, value] : object.items()) {
        rows.emplace_back(to_qstring(name), form_text(value));
    }
    return rows;
}

// Empty text gives empty_value; any other text must pass read_whole_number or the export stops
// with an exception naming the field. The text is not trimmed here. The entry's validator does not
// make the check needless, since load can put in text that the validator would not let a user
// type.
long long whole_number_or(const QLineEdit& entry, long long empty_value, const char* field) {
    const QString text = entry.text();
    if (text.isEmpty()) {
        return empty_value;
    }
    const auto number = read_whole_number(text);
    if (!number) {
        throw std::invalid_argument(std::string(field) + " is not a whole number: '" + to_std(text) + "'");
    }
    return *number;
}

// A table's rows as an object: a repeated key keeps its first place and takes the
// value of its last row.
config::Json rows_object(const KeyValueRows& rows, bool trim_values) {
    // Starting from an explicit object makes an empty table give {} instead of null. Rows a=1,
    // b=2, a=3 give a="3" and b="2". Keys are taken as they stand, without trimming, even when
    // trim_values is set.
    config::Json object = config::Json::object();
    for (const auto& [key, value] : rows) {
        object[to_std(key)] = to_std(trim_values ? value.trimmed() : value);
    }
    return object;
}

// The label needs no parent here, because adding it to a grid that is installed on a group box
// hands it to that box. Qt::AlignTop suits rows with a multi-line field, where a centred label
// would sit halfway down the box.
QLabel* grid_label(QGridLayout& grid, const QString& text, int row, int column,
                   Qt::Alignment vertical = Qt::AlignVCenter) {
    auto* label = new QLabel(text);
    grid.addWidget(label, row, column, Qt::AlignRight | vertical);
    return label;
}

// Constructing the grid with the group installs it as the group's layout, so the group owns it and
// the widgets added later. The gaps come to 2 * 5 = 10 pixels across and 2 * 2 = 4 down.
QGridLayout* group_grid(QGroupBox& group) {
    auto* grid = new QGridLayout(&group);
    grid->setHorizontalSpacing(2 * cell_padding_x);
    grid->setVerticalSpacing(2 * cell_padding_y);
    return grid;
}

}  // namespace

// Keeps a reference to dialogs, which must therefore outlive the editor. The order matters: all
// widgets in form_ have to exist before load runs at the end, since load writes to them without
// checking for null.
ConfigEditor::ConfigEditor(Dialogs& dialogs, const Today& today, QWidget* parent)
    : QScrollArea(parent), dialogs_(dialogs) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Created without a parent; setWidget below passes it, and with it the whole form, to the
    // scroll area.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(frame_margin, frame_margin, frame_margin, frame_margin);
    column->setSpacing(group_gap);
    column->addWidget(build_api_group());
    // The callback exports the form at the moment it is called, so unsaved edits count. It passes
    // on export_config's exceptions for a field that is not a whole number, and it must not run
    // before the remaining widgets are built.
    form_.auth = new AuthSection([this] { return export_config(); });
    column->addWidget(form_.auth);
    column->addWidget(build_db_group());

    form_.mapping = new KeyValueTable(
        dialogs_, {.title = QStringLiteral("Body Mapping (api_field → db_column or 'literal')"),
                   .key_heading = QStringLiteral("API Field"),
                   .value_heading = QStringLiteral("DB Column or 'literal'"),
                   .key_width = 150,
                   .value_width = 300,
                   .rows = 8,
                   .key_label = QStringLiteral("API Field:"),
                   .value_label = QStringLiteral("DB Column or 'literal':"),
                   .missing_key = {QStringLiteral("Mapping"), QStringLiteral("API Field is required.")},
                   .empty_key_cell = std::nullopt});
    form_.last_run = new KeyValueTable(
        dialogs_,
        {.title = QStringLiteral("Last Run Filters (Incremental Sync - prevent duplicate records)"),
         .key_heading = QStringLiteral("DB Column"),
         .value_heading = QStringLiteral("Last Value"),
         .key_width = 180,
         .value_width = 220,
         .rows = 5,
         .key_label = QStringLiteral("DB Column:"),
         .value_label = QStringLiteral("Last Value:"),
         .missing_key = {QStringLiteral("Last Run Filter"), QStringLiteral("DB Column is required.")},
         .empty_key_cell = DialogText{QStringLiteral("Validation"), QStringLiteral("DB Column cannot be empty.")}});
    form_.mapping_error = message_line();
    form_.last_run_error = message_line();
    // The two tables with a stretch of 1 share the spare height equally; the groups and message
    // lines have no stretch of their own.
    column->addWidget(form_.mapping, 1);
    column->addWidget(form_.mapping_error);
    column->addWidget(form_.last_run, 1);
    column->addWidget(form_.last_run_error);
    column->addWidget(build_answers_group());
    column->addWidget(build_additional_group());
    setWidget(inner);

    // The unit depends on the first filter row, so adding, removing or editing rows must refresh
    // it. Listening to the model covers changes made by the user and by set_rows alike.
    QAbstractItemModel* filters = form_.last_run->table()->model();
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(filters, changed, this, [this] { show_lookback_unit(); });
    // Connected apart from the loop because dataChanged has a different signature from the two row
    // signals, which share one pointer type.
    connect(filters, &QAbstractItemModel::dataChanged, this, [this] { show_lookback_unit(); });

    // today is called once, here, so an editor left open past the end of a month keeps its list.
    // The months go in before load because filling an empty combo box selects its first item,
    // which load then replaces with the record's own value.
    form_.target_month->addItems(month_choices(today()));
    load(config::Json::object());
}

QWidget* ConfigEditor::build_api_group() {
    auto* group = new QGroupBox(QStringLiteral("API Config"));
    QGridLayout* grid = group_grid(*group);

    grid_label(*grid, QStringLiteral("URL:"), 0, 0);
    form_.url = new QLineEdit;
    set_width_chars(*form_.url, 35);
    grid->addWidget(form_.url, 0, 1, Qt::AlignLeft);
    grid_label(*grid, QStringLiteral("Method:"), 0, 2);
    form_.method = new ChoiceBox({QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH")});
    set_width_chars(*form_.method, 10);
    grid->addWidget(form_.method, 0, 3, Qt::AlignLeft);

    form_.verify_ssl = new QCheckBox(QStringLiteral("Verify SSL (Recommended)"));
    grid->addWidget(form_.verify_ssl, 1, 1, Qt::AlignLeft);
    form_.url_error = message_line();
    grid->addWidget(form_.url_error, 2, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Content-Type:"), 3, 0);
    form_.content_type = new ChoiceBox(
        {QStringLiteral("application/json"), QStringLiteral("application/x-www-form-urlencoded")});
    set_width_chars(*form_.content_type, 32);
    grid->addWidget(form_.content_type, 3, 1, Qt::AlignLeft);
    grid_label(*grid, QStringLiteral("Timeout (sec):"), 3, 2);
    form_.timeout = number_entry();
    grid->addWidget(form_.timeout, 3, 3, Qt::AlignLeft);
    form_.timeout_error = message_line();
    grid->addWidget(form_.timeout_error, 4, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Send Mode:"), 5, 0);
    form_.single_mode = new QRadioButton(QStringLiteral("One-by-one"));
    form_.array_mode = new QRadioButton(QStringLiteral("Single request (array)"));
    // The group exists so that exclusivity can be switched off for a moment in set_batch_mode. It
    // is owned by the editor and does not own the buttons.
    batch_modes_ = new QButtonGroup(this);
    batch_modes_->addButton(form_.single_mode);
    batch_modes_->addButton(form_.array_mode);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(radio_gap);
    modes->addWidget(form_.single_mode);
    modes->addWidget(form_.array_mode);
    modes->addStretch();
    grid->addLayout(modes, 5, 1);
    grid_label(*grid, QStringLiteral("Array field (optional):"), 5, 2);
    form_.array_field = new QLineEdit;
    set_width_chars(*form_.array_field, 25);
    grid->addWidget(form_.array_field, 5, 3, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Published:"), 6, 0);
    form_.published = new ChoiceBox({QStringLiteral("Yes"), QStringLiteral("No")});
    set_width_chars(*form_.published, 10);
    grid->addWidget(form_.published, 6, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Headers (Key: Value per line):"), 7, 0, Qt::AlignTop);
    form_.headers = new QPlainTextEdit;
    set_text_box_size(*form_.headers, 6, 50);
    grid->addWidget(form_.headers, 7, 1, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    // clicked is emitted for user actions and not by setChecked, so loading a record with
    // verification off does not raise the warning.
    connect(form_.verify_ssl, &QCheckBox::clicked, this, [this] { _on_ssl_toggle(); });
    // A click goes through set_batch_mode as well, which replaces a remembered mode that has no
    // button; from then on that mode is gone from exports.
    connect(form_.single_mode, &QRadioButton::clicked, this, [this] { set_batch_mode(single_mode); });
    connect(form_.array_mode, &QRadioButton::clicked, this, [this] { set_batch_mode(array_mode); });
    return group;
}

QWidget* ConfigEditor::build_db_group() {
    auto* group = new QGroupBox(QStringLiteral("DB Config"));
    QGridLayout* grid = group_grid(*group);

    grid_label(*grid, QStringLiteral("Use Dynamic Table:"), 0, 0);
    form_.use_dynamic_table = new QCheckBox;
    grid->addWidget(form_.use_dynamic_table, 0, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Table Pattern:"), 1, 0);
    form_.table_pattern = new QLineEdit;
    set_width_chars(*form_.table_pattern, 40);
    grid->addWidget(form_.table_pattern, 1, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Target Month:"), 2, 0);
    // Starts without choices; the constructor adds the months once all groups are built.
    form_.target_month = new ChoiceBox({});
    set_width_chars(*form_.target_month, 20);
    grid->addWidget(form_.target_month, 2, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Fixed Table Name:"), 3, 0);
    form_.table_name = new QLineEdit;
    set_width_chars(*form_.table_name, 45);
    grid->addWidget(form_.table_name, 3, 1, Qt::AlignLeft);
    form_.table_sql_error = message_line();
    grid->addWidget(form_.table_sql_error, 4, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Custom SQL (optional):"), 5, 0, Qt::AlignTop);
    form_.custom_sql = new QPlainTextEdit;
    set_text_box_size(*form_.custom_sql, 4, 50);
    grid->addWidget(form_.custom_sql, 5, 1, Qt::AlignLeft);

    grid_label(*grid, QStringLiteral("Limit (0 = all):"), 6, 0);
    form_.limit = number_entry();
    grid->addWidget(form_.limit, 6, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    // load's setChecked does not emit clicked, which is why load calls _toggle_dynamic_table
    // itself.
    connect(form_.use_dynamic_table, &QCheckBox::clicked, this, [this] { _toggle_dynamic_table(); });
    return group;
}

QWidget* ConfigEditor::build_additional_group() {
    auto* group = new QGroupBox(QStringLiteral("Additional Config"));
    QGridLayout* grid = group_grid(*group);

    grid_label(*grid, QStringLiteral("Interval Time (sec):"), 0, 0);
    form_.interval_time = number_entry();
    grid->addWidget(form_.interval_time, 0, 1, Qt::AlignLeft);
    form_.interval_error = message_line();
    grid->addWidget(form_.interval_error, 1, 1, Qt::AlignLeft);

    // Late rows (a terminal uploading its buffer) arrive behind the watermark.
    grid_label(*grid, QStringLiteral("Look back:"), 2, 0);
    // Zero and empty both mean no look back: load shows a stored 0 as empty, and export_config
    // writes the key for other values only.
    form_.lookback = number_entry();
    // Left blank here; show_lookback_unit sets the text whenever the filters change and at the end
    // of a load.
    form_.lookback_unit = new QLabel;
    form_.lookback_unit->setStyleSheet(QStringLiteral("color: gray;"));
    auto* lookback = new QHBoxLayout;
    lookback->addWidget(form_.lookback);
    lookback->addWidget(form_.lookback_unit);
    lookback->addStretch();
    grid->addLayout(lookback, 2, 1);

    auto* tip = new QLabel(tip_text);
    tip->setTextFormat(Qt::PlainText);  // "<table>" in the text is not markup
    tip->setStyleSheet(QStringLiteral("color: gray;"));
    // Wrapped so that the long tip neither widens the form nor runs out of sight.
    tip->setWordWrap(true);
    grid->addWidget(tip, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

// How the service's answers count for the rows: status_handling and the idempotency key.
QWidget* ConfigEditor::build_answers_group() {
    auto* group = new QGroupBox(QStringLiteral("Service Answers"));
    auto* column = new QVBoxLayout(group);
    form_.status_handling = new KeyValueTable(
        dialogs_,
        {.title = QStringLiteral("Status Handling (HTTP status → delivered or rejected)"),
         .key_heading = QStringLiteral("HTTP Status"),
         .value_heading = QStringLiteral("Meaning"),
         .key_width = 120,
         .value_width = 200,
         .rows = 4,
         .key_label = QStringLiteral("HTTP Status:"),
         .value_label = QStringLiteral("delivered or rejected:"),
         .missing_key = {QStringLiteral("Status Handling"), QStringLiteral("HTTP Status is required.")},
         .empty_key_cell = DialogText{QStringLiteral("Validation"), QStringLiteral("HTTP Status cannot be empty.")}});
    column->addWidget(form_.status_handling);
    auto* header_row = new QHBoxLayout;
    header_row->addWidget(new QLabel(QStringLiteral("Idempotency Header:")));
    form_.idempotency_header = new QLineEdit;
    form_.idempotency_header->setPlaceholderText(QStringLiteral("e.g. Idempotency-Key"));
    set_width_chars(*form_.idempotency_header, 30);
    header_row->addWidget(form_.idempotency_header);
    header_row->addStretch(1);
    column->addLayout(header_row);
    // One line serves both the status table and the idempotency header above it.
    form_.answers_error = message_line();
    column->addWidget(form_.answers_error);
    return group;
}

// Plain text keeps a message that quotes the user's input, such as a table name with angle
// brackets, from being read as markup. The width limit makes a long message wrap instead of
// widening the form.
QLabel* ConfigEditor::message_line() {
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setStyleSheet(QStringLiteral("color: red;"));
    line->setWordWrap(true);
    line->setMaximumWidth(message_wrap_width);
    line->setContentsMargins(cell_padding_x, 0, cell_padding_x, 0);
    return line;
}

// The pattern also accepts empty text, which whole_number_or turns into the field's default. It
// sets no bound on the number of digits.
QLineEdit* ConfigEditor::number_entry() {
    auto* entry = new QLineEdit;
    // Digits only, also when pasting; text put in by load is not filtered.
    entry->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), entry));
    set_width_chars(*entry, 10);
    return entry;
}

// Replaces the whole form, unsaved edits included. Most values come through read_api_config, which
// supplies the editor defaults; the optional keys and last_run_delivered are read from the record
// directly. find gives end() on a value that is not an object, so such a record shows these as
// absent.
void ConfigEditor::load(const config::Json& record) {
    const config::ApiConfig shown = config::read_api_config(record, config::Defaults::editor);
    form_.url->setText(to_qstring(shown.url));
    form_.method->set_text(to_qstring(shown.method));
    form_.verify_ssl->setChecked(shown.verify_ssl);
    form_.content_type->set_text(to_qstring(shown.content_type));
    form_.timeout->setText(form_text(shown.timeout));
    // Set through the helper, not on the buttons, so that an unknown mode survives to the next
    // export.
    set_batch_mode(to_qstring(shown.batch_mode));
    form_.array_field->setText(to_qstring(shown.array_field));
    form_.published->set_text(to_qstring(shown.published));
    form_.headers->setPlainText(to_qstring(shown.headers));
    const auto auth = record.is_object() ? record.find("auth") : record.end();
    // A missing auth is passed as null, which the section shows as None; this also clears what an
    // earlier record left there.
    form_.auth->load(auth != record.end() ? *auth : config::Json());
    form_.table_name->setText(to_qstring(shown.table_name));
    form_.custom_sql->setPlainText(to_qstring(shown.custom_sql));
    form_.limit->setText(form_text(shown.limit));
    form_.interval_time->setText(form_text(shown.interval_time));
    form_.mapping->set_rows(object_rows(shown.field_mapping));
    // Changing these rows can fire the unit's refresh while recorded_cursor_ still belongs to the
    // previous record. The explicit show_lookback_unit call below, after the cursor is replaced,
    // settles the right text.
    form_.last_run->set_rows(object_rows(shown.last_run_filters));
    form_.use_dynamic_table->setChecked(shown.use_dynamic_table);
    form_.table_pattern->setText(to_qstring(shown.table_pattern));
    form_.target_month->set_text(to_qstring(shown.target_month));
    const auto lookback = record.find("lookback");
    form_.lookback->setText(lookback == record.end() || *lookback == 0 ? QString() : form_text(*lookback));
    const auto recorded = record.find("last_run_delivered");
    // Anything but an object is replaced by an empty one, so a cursor from the record loaded
    // before cannot linger.
    recorded_cursor_ = recorded != record.end() && recorded->is_object() ? *recorded : config::Json::object();
    show_lookback_unit();
    const auto handling = record.is_object() ? record.find("status_handling") : record.end();
    // A status_handling that is not an object shows as an empty table, and the next export then
    // leaves the key out.
    form_.status_handling->set_rows(handling != record.end() && handling->is_object() ? object_rows(*handling)
                                                                                      : KeyValueRows());
    form_.idempotency_header->setText(to_qstring(config::text_field(record, "idempotency_header")));
    // Must follow the check box and the table name. When the record uses a dynamic table, this
    // clears the table name just shown, so an export gives an empty table_name.
    _toggle_dynamic_table();
}

// Builds a fresh record and changes nothing in the form. last_run_delivered is read by load but
// not written here, so a caller that wants to keep it has to carry it over from the stored record.
config::Json ConfigEditor::export_config() const {
    config::Json record = config::Json::object();
    record["url"] = to_std(form_.url->text().trimmed());
    // A stored or typed "post" is exported as "POST", although the box goes on showing it as it
    // was.
    record["method"] = to_std(form_.method->text().trimmed().toUpper());
    record["verify_ssl"] = form_.verify_ssl->isChecked();
    record["content_type"] = to_std(form_.content_type->text().trimmed());
    // An empty time-out is exported as 30, while an explicit 0 stays 0.
    record["timeout"] = whole_number_or(*form_.timeout, empty_timeout, "Timeout");
    record["batch_mode"] = to_std(batch_mode());
    record["array_field"] = to_std(form_.array_field->text().trimmed());
    record["published"] = to_std(form_.published->text());
    record["headers"] = to_std(form_.headers->toPlainText().trimmed());
    // Without OAuth the key is left out altogether, not written as null. export_auth can throw
    // std::runtime_error, which leaves this method too.
    if (auto auth = form_.auth->export_auth()) record["auth"] = std::move(*auth);
    record["table_name"] = to_std(form_.table_name->text().trimmed());
    record["custom_sql"] = to_std(form_.custom_sql->toPlainText().trimmed());
    record["limit"] = whole_number_or(*form_.limit, empty_limit, "Limit");
    // Mapping values are not trimmed, unlike those of the other two tables, so spaces around or
    // within a quoted literal are exported as typed.
    record["field_mapping"] = rows_object(form_.mapping->rows(), false);
    record["interval_time"] = whole_number_or(*form_.interval_time, empty_interval, "Interval");
    record["last_run_filters"] = last_run_filters();
    record["use_dynamic_table"] = form_.use_dynamic_table->isChecked();
    record["table_pattern"] = to_std(form_.table_pattern->text().trimmed());
    record["target_month"] = to_std(form_.target_month->text());
    if (const long long lookback = whole_number_or(*form_.lookback, 0, "Look back"); lookback != 0)
        record["lookback"] = lookback;
    if (const config::Json handling = status_handling(); !handling.empty()) record["status_handling"] = handling;
    if (const QString header = form_.idempotency_header->text().trimmed(); !header.isEmpty())
        record["idempotency_header"] = to_std(header);
    return record;
}

config::Json ConfigEditor::last_run_filters() const { return rows_object(form_.last_run->rows(), true); }

// The first filter row stands for the cursor; further rows have no say in the unit. With a
// recorded column "id", a first row "id" uses the recorded kind, whereas "ID" or "id " does not
// match and leaves kind empty, so that look_back_unit has just the watermark's text to go by.
void ConfigEditor::show_lookback_unit() {
    const KeyValueRows filters = form_.last_run->rows();
    const QString column = filters.empty() ? QString() : filters.front().first;
    const QString watermark = filters.empty() ? QString() : filters.front().second.trimmed();
    std::string kind;
    // The kind belongs to the column (its type), whatever value is typed in.
    if (!column.isEmpty() && config::text_field(recorded_cursor_, "column") == to_std(column))
        kind = config::text_field(recorded_cursor_, "kind");
    form_.lookback_unit->setText(look_back_unit(kind, to_std(watermark)));
}
config::Json ConfigEditor::status_handling() const { return rows_object(form_.status_handling->rows(), true); }

// Makes the two ways of naming a table exclude each other. The month box also changes between free
// typing and none, since a disabled state alone would not set that.
void ConfigEditor::_toggle_dynamic_table() {
    const bool dynamic = form_.use_dynamic_table->isChecked();
    form_.table_pattern->setEnabled(dynamic);
    form_.target_month->setEnabled(dynamic);
    form_.target_month->set_typing_allowed(dynamic);
    form_.table_name->setEnabled(!dynamic);
    if (dynamic) {
        // The name is cleared, not just greyed out, so that it is not exported beside a pattern.
        // Switching dynamic tables off again does not bring it back.
        form_.table_name->clear();
    }
}

// Warns after the box has been unticked and leaves it so; the dialog informs and does not ask.
void ConfigEditor::_on_ssl_toggle() {
    if (!form_.verify_ssl->isChecked()) {
        dialogs_.warning(this, QStringLiteral("Security Warning"), ssl_warning);
    }
}

// The buttons take precedence. other_batch_mode_ counts just while neither is checked, as after
// loading a mode such as "bulk", which is then exported unchanged.
QString ConfigEditor::batch_mode() const {
    if (form_.single_mode->isChecked()) {
        return single_mode;
    }
    if (form_.array_mode->isChecked()) {
        return array_mode;
    }
    return other_batch_mode_;
}

void ConfigEditor::set_batch_mode(const QString& mode) {
    // A stored mode that neither button stands for is kept as it is, with neither checked.
    batch_modes_->setExclusive(false);
    // With exclusivity on, Qt refuses to uncheck the group's checked button, so going from
    // "single" to an unknown mode would leave One-by-one checked and batch_mode would report
    // "single".
    form_.single_mode->setChecked(mode == single_mode);
    form_.array_mode->setChecked(mode == array_mode);
    // Exclusivity has to return before the user clicks, or both buttons could be checked at once.
    batch_modes_->setExclusive(true);
    // Stored for known modes too, which is harmless because batch_mode looks at the buttons first.
    other_batch_mode_ = mode;
}

}  // namespace mlv::editors
