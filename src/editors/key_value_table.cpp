/*
 * Shows key/value pairs in an editable two-column table, with two inputs beside it to add, update
 * or remove rows. The table's items are the only store: set_rows fills them, rows reads them back,
 * and _add and _remove change them directly. Selecting a row copies it into the inputs, so that
 * Add / Update can write a changed value back to the same key. Double-clicking edits a cell in
 * place, past the checks of _add; the optional delegate covers that path.
 */
#include "editors/key_value_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/dialogs.h"
#include "editors/widget_size.h"

namespace mlv::editors {
namespace {

constexpr int table_padding = 5;
constexpr int inputs_padding = 10;
constexpr int input_gap = 4;
constexpr int button_gap = 5;
constexpr int input_width = 30;

// Trims an edited cell and refuses an empty key cell. The refusal dialog is shown
// after the cell editor has closed, so that it cannot commit the edit a second time.
class TrimmedCellDelegate : public QStyledItemDelegate {
public:
    TrimmedCellDelegate(Dialogs& dialogs, DialogText refusal, QWidget* owner)
        : QStyledItemDelegate(owner), dialogs_(dialogs), refusal_(std::move(refusal)), owner_(owner) {}

    // Returning without setData leaves the cell's old text in place, which is how an empty key is
    // refused. Values, in column 1, may be empty.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString text = line->text().trimmed();
        if (index.column() == 0 && text.isEmpty()) {
            // With owner_ as context, Qt drops the call if the table is destroyed before the timer
            // fires.
            QTimer::singleShot(0, owner_, [this] { dialogs_.warning(owner_, refusal_.title, refusal_.text); });
            return;
        }
        model->setData(index, text, Qt::EditRole);
    }

private:
    Dialogs& dialogs_;
    DialogText refusal_;
    QWidget* owner_;
};

QLabel* input_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

// The base class reads layout.title before the member initializer moves `layout` away; the body
// must use layout_.
KeyValueTable::KeyValueTable(Dialogs& dialogs, KeyValueTableLayout layout, QWidget* parent)
    : QGroupBox(layout.title, parent), dialogs_(dialogs), layout_(std::move(layout)) {
    table_ = new QTreeWidget;
    table_->setColumnCount(2);
    table_->setHeaderLabels({layout_.key_heading, layout_.value_heading});
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->header()->setStretchLastSection(false);
    table_->setColumnWidth(0, layout_.key_width);
    table_->setColumnWidth(1, layout_.value_width);
    set_table_rows(*table_, layout_.rows);
    // Without refusal texts the standard delegate stays and stores edits as typed. setItemDelegate
    // does not take ownership, so the table is passed as the delegate's parent to have it deleted.
    if (layout_.empty_key_cell) {
        table_->setItemDelegate(new TrimmedCellDelegate(dialogs_, *layout_.empty_key_cell, table_));
    }

    key_input_ = new QLineEdit;
    value_input_ = new QLineEdit;
    set_width_chars(*key_input_, input_width);
    set_width_chars(*value_input_, input_width);
    add_button_ = new QPushButton(QStringLiteral("Add / Update"));
    remove_button_ = new QPushButton(QStringLiteral("Remove"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(button_gap);
    buttons->addWidget(add_button_);
    buttons->addWidget(remove_button_);
    buttons->addStretch();

    auto* inputs = new QVBoxLayout;
    inputs->setSpacing(0);
    inputs->addWidget(input_label(layout_.key_label));
    inputs->addWidget(key_input_, 0, Qt::AlignLeft);
    inputs->addSpacing(input_gap);
    inputs->addWidget(input_label(layout_.value_label));
    inputs->addWidget(value_input_, 0, Qt::AlignLeft);
    inputs->addSpacing(input_gap);
    inputs->addLayout(buttons);
    inputs->addStretch();

    auto* group = new QHBoxLayout(this);
    group->setContentsMargins(table_padding, table_padding, table_padding, table_padding);
    group->addWidget(table_, 1);
    group->addSpacing(inputs_padding);
    group->addLayout(inputs);
    group->addSpacing(inputs_padding);

    connect(add_button_, &QPushButton::clicked, this, [this] { _add(); });
    connect(remove_button_, &QPushButton::clicked, this, [this] { _remove(); });
    connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] { _on_select(); });
}

// Gives the rows in table order. Keys can repeat, since neither set_rows nor editing in place
// compares them.
KeyValueRows KeyValueTable::rows() const {
    KeyValueRows rows;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        rows.emplace_back(item->text(0), item->text(1));
    }
    return rows;
}

void KeyValueTable::set_rows(const KeyValueRows& rows) {
    table_->clear();
    for (const auto& [key, value] : rows) {
        append_row(key, value);
    }
}

// With a row A=1, entering " A " and "2" turns it into A=2 at its old position; a new key goes to
// the end. The comparison is case-sensitive, and of several equal keys only the first is updated.
void KeyValueTable::_add() {
    const QString key = key_input_->text().trimmed();
    const QString value = value_input_->text().trimmed();
    // Both texts are already read, and the inputs are emptied even when the missing key is then
    // refused.
    key_input_->clear();
    value_input_->clear();
    if (key.isEmpty()) {
        dialogs_.warning(this, layout_.missing_key.title, layout_.missing_key.text);
        return;
    }
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table_->topLevelItem(i);
        if (item->text(0) == key) {
            item->setText(0, key);
            item->setText(1, value);
            return;
        }
    }
    append_row(key, value);
}

void KeyValueTable::_remove() {
    // The rows go one by one; the selection left in between is not a new choice.
    const QSignalBlocker quiet(table_);
    // selectedItems returns a list of its own, so it stays intact while each deleted item takes
    // itself out of the tree.
    qDeleteAll(table_->selectedItems());
}

void KeyValueTable::append_row(const QString& key, const QString& value) {
    // Constructing the item with the table as parent appends it and gives the table ownership.
    // Items are not editable by default, so without the extra flag a double click would do
    // nothing.
    auto* item = new QTreeWidgetItem(table_, {key, value});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// With several rows selected the topmost one fills the inputs: of rows 2 and 4, row 2. With none
// selected the inputs keep their text.
void KeyValueTable::_on_select() {
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        if (item->isSelected()) {
            key_input_->setText(item->text(0));
            value_input_->setText(item->text(1));
            return;
        }
    }
}

}  // namespace mlv::editors
