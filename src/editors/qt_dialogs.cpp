/*
 * Shows each kind of message through one helper, ask, which builds the box, waits for the user and
 * returns the button pressed. The four methods differ only in icon and buttons; question alone
 * uses the answer.
 */
#include "editors/qt_dialogs.h"

#include <QMessageBox>

namespace mlv::editors {
namespace {

// Texts may carry driver messages with angle brackets: never read them as markup.
QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec runs an event loop of its own until the box is closed, so other events of the program
    // are still handled while the caller waits.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtDialogs::info(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    // Anything but Yes counts as no, and so does closing the box with Escape.
    return ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace mlv::editors
