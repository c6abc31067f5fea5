#pragma once
// Dialogs for GUI tests: every dialog is recorded instead of shown, and questions
// are answered from a queue, then with the fixed answer (Yes unless set).

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "editors/dialogs.h"
#include "qt_gtest_print.h"

namespace mlv::test {

struct ShownDialog {
    std::string kind;  // "info", "warning", "error" or "question"
    QString title;
    QString text;

    bool operator==(const ShownDialog&) const = default;
};

inline void PrintTo(const ShownDialog& dialog, std::ostream* out) {
    *out << dialog.kind << " \"" << dialog.title.toStdString() << "\": \"" << dialog.text.toStdString() << '"';
}

class RecordingDialogs final : public editors::Dialogs {
public:
    std::vector<ShownDialog> shown;
    std::deque<bool> answers;
    bool answer = true;
    // Runs as each dialog opens.
    std::function<void(const ShownDialog&)> on_open;

    void info(QWidget*, const QString& title, const QString& text) override { record("info", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { record("warning", title, text); }
    void error(QWidget*, const QString& title, const QString& text) override { record("error", title, text); }
    bool question(QWidget*, const QString& title, const QString& text) override {
        record("question", title, text);
        if (answers.empty()) {
            return answer;
        }
        const bool queued = answers.front();
        answers.pop_front();
        return queued;
    }

private:
    void record(const char* kind, const QString& title, const QString& text) {
        shown.push_back({kind, title, text});
        if (on_open) on_open(shown.back());
    }
};

}  // namespace mlv::test
