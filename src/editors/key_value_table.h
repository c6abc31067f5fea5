#pragma once
// A group of the editor form holding a two-column table (key, value) with its inputs
// and Add / Update and Remove buttons: the body mapping and the last-run filters.

#include <optional>
#include <utility>
#include <vector>

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace mlv::editors {

class Dialogs;

struct DialogText {
    QString title;
    QString text;
};

struct KeyValueTableLayout {
    QString title;
    QString key_heading;
    QString value_heading;
    int key_width;    // pixels
    int value_width;  // pixels
    int rows;         // height in rows
    QString key_label;
    QString value_label;
    DialogText missing_key;  // Add / Update with an empty key
    // When set, in-cell edits are trimmed and an empty key cell is refused with this
    // dialog; otherwise a cell takes the edited text as typed.
    std::optional<DialogText> empty_key_cell;
};

using KeyValueRows = std::vector<std::pair<QString, QString>>;

class KeyValueTable : public QGroupBox {
    Q_OBJECT
public:
    KeyValueTable(Dialogs& dialogs, KeyValueTableLayout layout, QWidget* parent = nullptr);

    KeyValueRows rows() const;
    void set_rows(const KeyValueRows& rows);

    // Add / Update: the inputs replace the row with the same key, or become a new row.
    void _add();
    // Removes every selected row.
    void _remove();

    QTreeWidget* table() const { return table_; }
    QLineEdit* key_input() const { return key_input_; }
    QLineEdit* value_input() const { return value_input_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* remove_button() const { return remove_button_; }

private:
    void append_row(const QString& key, const QString& value);
    void _on_select();

    Dialogs& dialogs_;
    KeyValueTableLayout layout_;
    QTreeWidget* table_;
    QLineEdit* key_input_;
    QLineEdit* value_input_;
    QPushButton* add_button_;
    QPushButton* remove_button_;
};

}  // namespace mlv::editors
