#pragma once
// A label and an entry in one row of a form grid.

#include <QString>
#include <Qt>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace mlvutil {

struct LabeledEntry {
    QLabel* label;
    QLineEdit* entry;
};

// Places the label at (row, column) and an entry holding `value`, `width` characters
// wide and aligned left, at (row, column + 1). The grid's spacing gives the padding.
LabeledEntry create_labeled_entry(QGridLayout& grid, const QString& label, const QString& value, int row,
                                  int column = 0, Qt::Alignment label_alignment = Qt::AlignRight, int width = 30);

}  // namespace mlvutil
