/*
 * Turns sizes in characters and lines into pixels, using the font each widget has at the time of
 * the call. A later font change does not adjust the size, so the font must be set first.
 */
#include "editors/widget_size.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>

namespace mlv::editors {
namespace {

// Frame and inner padding of an entry; a combo box adds its arrow button.
constexpr int entry_padding = 12;
constexpr int combo_arrow = 24;
constexpr int row_padding = 6;

int chars_width(const QWidget& widget, int chars) {
    return widget.fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

}  // namespace

void set_width_chars(QWidget& widget, int chars) {
    // With a '0' 8 pixels wide, 30 characters make an entry 240 + 12 = 252 pixels wide and a combo
    // box 276.
    const int extra = qobject_cast<QComboBox*>(&widget) != nullptr ? entry_padding + combo_arrow : entry_padding;
    widget.setFixedWidth(chars_width(widget, chars) + extra);
}

void set_text_box_size(QPlainTextEdit& box, int lines, int chars) {
    const int frame = 2 * box.frameWidth() + 2 * static_cast<int>(box.document()->documentMargin());
    // Room for the vertical scroll bar is added so that it does not cover text when it appears.
    box.setFixedSize(chars_width(box, chars) + frame + box.verticalScrollBar()->sizeHint().width(),
                     box.fontMetrics().lineSpacing() * lines + frame);
}

void set_table_rows(QTreeWidget& table, int rows) {
    const int row_height = table.fontMetrics().height() + row_padding;
    // Only a minimum: a layout may still make the table taller.
    table.setMinimumHeight(table.header()->sizeHint().height() + row_height * rows + 2 * table.frameWidth());
}

}  // namespace mlv::editors
