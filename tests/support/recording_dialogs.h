#pragma once
// Dialogs for GUI tests: every dialog is recorded instead of shown, and questions
// are answered from a queue (Yes when it is empty).

#include <deque>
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

    void info(QWidget*, const QString& title, const QString& text) override { shown.push_back({"info", title, text}); }
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"warning", title, text});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"question", title, text});
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace mlv::test
