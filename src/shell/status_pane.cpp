/*
 * Sets up a read-only text view of fixed height and appends status messages at its end, where it
 * also scrolls.
 */
#include "shell/status_pane.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextOption>

namespace mlv::shell {

StatusPane::StatusPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WordWrap);
    // Every line ends in a line break, after which the document holds one empty block more.
    setMaximumBlockCount(max_lines + 1);
    // The document margin counts twice, once above and once below the text, so that ten full lines
    // fit.
    const int margins = contentsMargins().top() + contentsMargins().bottom() +
                        2 * static_cast<int>(document()->documentMargin());
    setFixedHeight(10 * fontMetrics().lineSpacing() + margins);
}

void StatusPane::append_messages(const std::vector<std::string>& messages) {
    // A cursor of its own on the document can write although the widget is read-only, and it
    // leaves the user's selection alone.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    for (const std::string& message : messages) {
        end.insertText(QString::fromStdString(message) + QLatin1Char('\n'));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace mlv::shell
