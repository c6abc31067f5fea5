#pragma once
// The preview of a configuration, read-only, in a window of its own.

#include <QDialog>

class QPlainTextEdit;

namespace mlv::editors {

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(const QString& text, QWidget* owner);

    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

}  // namespace mlv::editors
