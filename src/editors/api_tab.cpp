/*
 * Holds the list of API configurations in configs_ and shows it as a table, with each row
 * completed from the run status in status_. Both are joined by _id in refresh_tree, which rebuilds
 * the whole table, so code that changes either must redraw afterwards. Buttons act on the topmost
 * selected row, whose _id leads back to the record. Edit windows work on a copy and hand their
 * result to _apply, which stores it in configs_, redraws and saves through the callback. Status
 * changes arrive by way of a watch on the configuration folder.
 */
#include "editors/api_tab.h"

#include <algorithm>
#include <array>
#include <iostream>

#include <QColor>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/records.h"
#include "config/sync_status.h"
#include "editors/config_editor.h"
#include "editors/dialogs.h"
#include "editors/edit_window.h"
#include "editors/form_text.h"
#include "editors/preview_dialog.h"
#include "editors/widget_size.h"

namespace mlv::editors {
namespace {

constexpr int frame_margin = 10;
constexpr int button_gap = 5;
constexpr int table_rows = 15;
// Column 0 carries the record's _id under this role, so a row finds its record without relying on
// its position in the list.
constexpr int id_role = Qt::UserRole;

// The heading is a plain UTF-16 literal so that the table below can be constexpr; the constructor
// makes the QString.
struct TableColumn {
    const char16_t* heading;
    int width;
};

// The record's columns, then the run status columns (status_texts).
constexpr std::array<TableColumn, 14> table_columns = {{{u"API URL", 250},
                                                        {u"Method", 70},
                                                        {u"Content-Type", 140},
                                                        {u"Table Name", 150},
                                                        {u"Limit", 80},
                                                        {u"Batch Mode", 100},
                                                        {u"# Mappings", 90},
                                                        {u"Interval (sec)", 100},
                                                        {u"Last Run", 260},
                                                        {u"Last Success", 110},
                                                        {u"Rows (last / today)", 130},
                                                        {u"Watermark", 170},
                                                        {u"Next Run", 90},
                                                        {u"Last Error", 300}}};
// Equal to the number of texts table_row_texts returns. A record column added or removed there
// moves this index too.
constexpr int last_run_column = 8;

// The colour of the Last Run cell by outcome; a stall colours the whole row.
struct OutcomeLook {
    const char* outcome;
    QColor colour;
};
// An outcome that is not in this list leaves the cell in its default colour.
const OutcomeLook outcome_looks[] = {
    {config::outcome_success, QColor(0, 128, 0)},
    {config::outcome_failure, QColor(200, 0, 0)},
    {config::outcome_skipped, QColor(110, 110, 110)},
};
const QColor stalled_background(255, 221, 221);

// Keys the editor does not show go along unchanged.
void carry_other_keys(config::Json& record, const config::Json& stored) {
    // An optional key missing from the form's record stays missing: bringing back the stored value
    // would undo the clearing of that field. A key present in both keeps the form's value.
    const auto& optional = ConfigEditor::optional_keys;
    for (const auto& [key, value] : stored.items()) {
        if (!record.contains(key) && std::find(optional.begin(), optional.end(), key) == optional.end())
            record[key] = value;
    }
}

// The text colour follows the outcome and the background follows the stall, so a stalled failure
// has both: red text in Last Run on a pink row.
void colour_status(QTreeWidgetItem& item, const config::SyncStatusEntry& entry) {
    for (const OutcomeLook& look : outcome_looks) {
        if (entry.outcome == look.outcome) item.setForeground(last_run_column, look.colour);
    }
    if (!entry.stalled) return;
    for (int column = 0; column < item.columnCount(); ++column) item.setBackground(column, stalled_background);
}

}  // namespace

ApiTab::ApiTab(Dialogs& dialogs, SaveConfigs on_save, QWidget* parent, Today today)
    : QWidget(parent),
      dialogs_(dialogs),
      on_save_(std::move(on_save)),
      today_(std::move(today)),
      folder_watch_(new QFileSystemWatcher(this)) {
    table_ = new QTreeWidget;
    table_->setRootIsDecorated(false);
    // Several rows can be selected, but edit, remove and rejected rows take only the topmost one.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setColumnCount(static_cast<int>(table_columns.size()));
    QStringList headings;
    for (const TableColumn& column : table_columns) {
        headings << QString::fromUtf16(column.heading);
    }
    table_->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(table_columns.size()); ++i) {
        table_->setColumnWidth(i, table_columns[static_cast<std::size_t>(i)].width);
    }
    set_table_rows(*table_, table_rows);

    add_button_ = new QPushButton(QStringLiteral("Add New API Config"));
    edit_button_ = new QPushButton(QStringLiteral("Edit Selected"));
    remove_button_ = new QPushButton(QStringLiteral("Remove Selected"));
    save_button_ = new QPushButton(QStringLiteral("Save All Configurations"));
    rejected_button_ = new QPushButton(QStringLiteral("Rejected rows"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, frame_margin, 0, frame_margin);
    buttons->setSpacing(button_gap);
    for (QPushButton* button : {add_button_, edit_button_, remove_button_, save_button_, rejected_button_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(frame_margin, frame_margin, frame_margin, frame_margin);
    frame->addWidget(table_, 1);
    frame->addLayout(buttons);

    connect(add_button_, &QPushButton::clicked, this, [this] { add_config(); });
    connect(edit_button_, &QPushButton::clicked, this, [this] { edit_config(); });
    connect(remove_button_, &QPushButton::clicked, this, [this] { remove_config(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { _save(); });
    connect(rejected_button_, &QPushButton::clicked, this, [this] { show_rejected_rows(); });

    // The syncing process, here or elsewhere, replaces sync_status.json after each
    // configuration; a replacement changes the folder.
    folder_watch_->addPath(QString::fromStdString(config::get_config_dir().string()));
    connect(folder_watch_, &QFileSystemWatcher::directoryChanged, this, [this] { reload_status(); });
    // The first read of the status. It may redraw, so it has to come after table_ is built.
    reload_status();
}

// Runs on a change to any file directly in the folder, which may have nothing to do with the
// status.
void ApiTab::reload_status() {
    config::Json status = config::load_json(config::config_file(config::sync_status_file), config::Json::object());
    // refresh_tree looks up entries by key, so content of another kind counts as no status at all.
    if (!status.is_object()) status = config::Json::object();
    // Without this test every unrelated change in the folder would rebuild the table. It also ends
    // the constructor's call early when there is no status yet, since status_ starts as an empty
    // object.
    if (status == status_) return;
    status_ = std::move(status);
    refresh_tree();
}

void ApiTab::load(const config::Json& data) {
    configs_ = configs_from_stored(data);
    refresh_tree();
}

// Relies on every record in configs_ having a text _id; configs_from_stored and _apply see to
// that, and at() would throw otherwise.
void ApiTab::refresh_tree() {
    // Has to be read before clear(), which deletes the items that hold the selection. Of several
    // selected rows only the topmost is selected again.
    const std::optional<std::string> selected = topmost_selected_id();
    table_->clear();
    for (const config::Json& record : configs_) {
        const std::string& id = record.at("_id").get_ref<const std::string&>();
        const auto stored = status_.find(id);
        // A configuration without a status entry is read from an empty object, so it goes through
        // the same code as the others.
        const config::SyncStatusEntry entry = config::read_sync_status_entry(
            stored == status_.end() ? config::Json::object() : *stored);
        // Eight record texts and six status texts fill the fourteen columns. Giving the table as
        // parent appends the item, so rows keep the order of configs_.
        auto* item = new QTreeWidgetItem(table_, table_row_texts(record) + status_texts(entry, today_()));
        item->setData(0, id_role, to_qstring(id));
        colour_status(*item, entry);
        // A redraw after a run keeps the administrator's place.
        if (selected == id) item->setSelected(true);
    }
}

void ApiTab::update_last_run_filters(const std::vector<config::Json>& returned,
                                     const std::vector<config::Json>& started) {
    // The merge works on a vector, so the list is copied out and the result put back as a JSON
    // array. Nothing is redrawn or saved here.
    std::vector<config::Json> configs(configs_.begin(), configs_.end());
    config::merge_last_run_filters(configs, returned, started);
    configs_ = config::Json(std::move(configs));
}

void ApiTab::_save() { save_list(); }

std::optional<std::size_t> ApiTab::_find_index_by_id(const std::string& id) const {
    return find_index_by_id(configs_, id);
}

void ApiTab::add_config() { edit_window(nullptr); }

// The selected row gives an _id, and the _id gives the position in configs_. The two lookups fail
// with different messages: nothing selected, or a row whose record is no longer in the list.
void ApiTab::edit_config() {
    const auto id = topmost_selected_id();
    if (!id) {
        dialogs_.warning(this, QStringLiteral("Edit"), QStringLiteral("Please select a configuration to edit."));
        return;
    }
    const auto index = _find_index_by_id(*id);
    if (!index) {
        dialogs_.error(this, QStringLiteral("Error"), QStringLiteral("Selected config not found."));
        return;
    }
    // The pointer is good only for this call, as a later push_back or erase can move the records;
    // edit_window copies what it needs.
    edit_window(&configs_[*index]);
}

void ApiTab::show_rejected_rows() {
    const auto id = topmost_selected_id();
    if (!id) {
        dialogs_.warning(this, QStringLiteral("Rejected rows"), QStringLiteral("Please select a configuration."));
        return;
    }
    const auto index = _find_index_by_id(*id);
    if (!index) {
        dialogs_.error(this, QStringLiteral("Error"), QStringLiteral("Selected config not found."));
        return;
    }
    // With no handler set by set_rejected_rows the button does nothing beyond the checks above.
    if (open_rejected_rows_) open_rejected_rows_(configs_[*index]);
}

// Changes the list in memory only. Unlike _apply it does not save, so the stored file keeps the
// configuration until the next save.
void ApiTab::remove_config() {
    const auto id = topmost_selected_id();
    if (!id) {
        dialogs_.warning(this, QStringLiteral("Remove"), QStringLiteral("Please select a configuration to remove."));
        return;
    }
    if (!dialogs_.question(this, QStringLiteral("Confirm Remove"), QStringLiteral("Remove this API configuration?"))) {
        return;
    }
    // The position is looked up after the answer, not before the question, so that a list changed
    // while the dialog was open cannot make it point at another record.
    const auto index = _find_index_by_id(*id);
    if (!index) {
        dialogs_.error(this, QStringLiteral("Error"), QStringLiteral("Selected config not found."));
        return;
    }
    configs_.erase(*index);
    refresh_tree();
}

// The window gets copies of the _id and the record, so it stays usable when configs_ changes
// underneath it. A missing _id marks a new configuration, and _apply tells the two cases apart by
// it.
EditWindow* ApiTab::edit_window(const config::Json* record) {
    std::optional<std::string> id;
    if (record != nullptr) {
        id = record->at("_id").get<std::string>();
    }
    auto* window = new EditWindow(dialogs_, today_, std::move(id), record != nullptr ? *record : config::Json::object(),
                                  this);
    connect(window, &EditWindow::apply_requested, this, [this](EditWindow* applied) { _apply(*applied); });
    if (preview_) {
        window->offer_preview();
        connect(window, &EditWindow::preview_requested, this,
                [this](EditWindow* previewed) { show_preview(*previewed); });
    }
    window->show();
    return window;
}

// Takes an edit window's form into the list. A form that does not validate changes nothing, and
// its window stays open.
void ApiTab::_apply(EditWindow& window) {
    if (!window.editor().validate()) {
        return;
    }
    config::Json record = window.editor().export_config();
    const std::optional<std::string>& id = window.config_id();
    if (!id) {
        record["_id"] = config::new_config_id();
        configs_.push_back(std::move(record));
    } else {
        record["_id"] = *id;
        // A configuration removed while its window was open comes back at the end.
        if (const auto index = _find_index_by_id(*id)) {
            // The run's own keys only where the administrator did not change them in the form.
            carry_other_keys(record, configs_[*index]);
            // Three states meet here: the form, the run values the window showed when it opened,
            // and the record as it is now. If the window opened with a watermark of 10 and a run
            // has since stored 20, an untouched 10 gives way to 20, while a 5 typed by the
            // administrator stays. The carrying over above has to come first, because the record
            // is moved away here.
            configs_[*index] = config::merge_form_edit(std::move(record), window.shown_run_values(), configs_[*index]);
        } else {
            configs_.push_back(std::move(record));
        }
    }
    refresh_tree();
    window.close();
    // The whole list is written, including earlier removals not yet saved. The record is already
    // in configs_, so after a failed save "Save All Configurations" can try again.
    save_list();
}

// The form as it stands, over the stored record's other keys, as an Apply would
// take it; nothing is stored. The preview connects to the database: it runs away from
// the UI thread, and a window closed meanwhile gets nothing.
void ApiTab::show_preview(EditWindow& window) {
    // The form is taken without validate(), so an incomplete one reaches the preview too, and a
    // new configuration goes without an _id.
    config::Json record = window.editor().export_config();
    if (const auto& id = window.config_id()) {
        record["_id"] = *id;
        if (const auto index = _find_index_by_id(*id)) carry_other_keys(record, configs_[*index]);
    }
    window.show_preview_working(true);
    // The work owns copies of the callback and the record, so the other thread touches neither
    // configs_ nor any widget. The second function gets the window back and does the showing.
    run_off_ui<EditWindow>(
        start_preview_, window, [preview = preview_, record = std::move(record)] { return preview(record); },
        [](EditWindow& shown, const WorkOutcome& outcome) {
            // Comes before the outcome is looked at, so the button recovers after a failure as
            // well.
            shown.show_preview_working(false);
            const QString text = outcome.succeeded ? to_qstring(outcome.text)
                                                   : QStringLiteral("Preview failed: ") + to_qstring(outcome.text);
            auto* dialog = new PreviewDialog(text, &shown);
            dialog->show();
        });
}

// Goes by table order, not by the order of clicking: with the second and fifth rows selected it
// returns the second row's _id.
std::optional<std::string> ApiTab::topmost_selected_id() const {
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        if (item->isSelected()) {
            return to_std(item->data(0, id_role).toString());
        }
    }
    return std::nullopt;
}

// Without a callback nothing is stored. Exceptions end here because the callers are mostly button
// handlers, and Qt does not support exceptions thrown out of a slot.
void ApiTab::save_list() {
    if (!on_save_) {
        return;
    }
    try {
        on_save_(configs_);
    } catch (const std::exception& e) {
        std::cerr << "Failed to save the API configurations: " << e.what() << '\n';
    }
}

}  // namespace mlv::editors
