#pragma once
// The status pane: read-only, word-wrapped, ten lines high, keeps every line.

#include <string>
#include <vector>

#include <QPlainTextEdit>

namespace mlv::shell {

class StatusPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StatusPane(QWidget* parent = nullptr);

    // Appends each message and a line break, then scrolls to the end.
    void append_messages(const std::vector<std::string>& messages);
};

}  // namespace mlv::shell
