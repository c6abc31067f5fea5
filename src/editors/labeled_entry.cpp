/*
 * Builds one label and entry pair of a form grid and hands both widgets back. The widgets start
 * without a parent; the grid's addWidget gives them the widget its layout is installed on.
 */
#include "editors/labeled_entry.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "editors/widget_size.h"

namespace mlvutil {

LabeledEntry create_labeled_entry(QGridLayout& grid, const QString& label, const QString& value, int row, int column,
                                  Qt::Alignment label_alignment, int width) {
    auto* label_widget = new QLabel(label);
    auto* entry = new QLineEdit(value);
    // The buddy takes the focus when the label's mnemonic is pressed, so an ampersand in `label`
    // acts as a shortcut to the entry.
    label_widget->setBuddy(entry);
    mlv::editors::set_width_chars(*entry, width);
    grid.addWidget(label_widget, row, column, label_alignment | Qt::AlignVCenter);
    grid.addWidget(entry, row, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
    return {label_widget, entry};
}

}  // namespace mlvutil
