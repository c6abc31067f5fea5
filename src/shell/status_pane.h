#pragma once
// The status pane: read-only, word-wrapped, ten lines high. It keeps the last
// max_lines lines, dropping the oldest: a window left in the tray for weeks would
// otherwise hold millions; sync.log keeps them all.

#include <string>
#include <vector>

#include <QPlainTextEdit>

namespace mlv::shell {

class StatusPane : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int max_lines = 5000;

    explicit StatusPane(QWidget* parent = nullptr);

    // Appends each message and a line break, then scrolls to the end.
    void append_messages(const std::vector<std::string>& messages);
};

}  // namespace mlv::shell
