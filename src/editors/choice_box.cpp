#include "editors/choice_box.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace mlv::editors {

ChoiceBox::ChoiceBox(const QStringList& choices, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // typed text stays as typed
    addItems(choices);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
}

QString ChoiceBox::text() const { return currentText(); }

void ChoiceBox::set_text(const QString& text) {
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(index);
    setEditText(text);
}

void ChoiceBox::set_typing_allowed(bool allowed) { lineEdit()->setReadOnly(!allowed); }

void ChoiceBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

bool ChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // A read-only box opens its list on a click anywhere, like a plain combo box.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && lineEdit()->isReadOnly() && isEnabled()) {
        showPopup();
        return true;
    }
    // Return in a box that takes no typing would count as picking the shown choice again.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && lineEdit()->isReadOnly()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace mlv::editors
