/*
 * Shows a text in a read-only window with a Close button. The layout makes the dialog the parent
 * of the text box and the buttons, so they go when it goes.
 */
#include "editors/preview_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace mlv::editors {
namespace {

constexpr int dialog_width = 900;
constexpr int dialog_height = 600;

}  // namespace

PreviewDialog::PreviewDialog(const QString& text, QWidget* owner) : QDialog(owner) {
    // Closing deletes the dialog, so it must be created with new, and a plain pointer to it is
    // invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preview (nothing is sent)"));
    resize(dialog_width, dialog_height);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(buttons);
}

}  // namespace mlv::editors
