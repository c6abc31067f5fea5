#pragma once
// Widths and heights given in characters and lines, as the forms specify them.

class QWidget;
class QTreeWidget;
class QPlainTextEdit;

namespace mlv::editors {

// Fixes the width of an entry or combo box to `chars` average characters.
void set_width_chars(QWidget& widget, int chars);

// Fixes a text box to `lines` lines of `chars` characters.
void set_text_box_size(QPlainTextEdit& box, int lines, int chars);

// Makes a table tall enough for its heading and `rows` rows.
void set_table_rows(QTreeWidget& table, int rows);

}  // namespace mlv::editors
