#pragma once
// A combo box that offers choices but shows any text it is given, also one that is
// not among them (a stored value from an older version, a lower-case method).

#include <QComboBox>

namespace mlv::editors {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(const QStringList& choices, QWidget* parent = nullptr);

    QString text() const;
    void set_text(const QString& text);

    // Off (the default): only the choices can be picked.
    void set_typing_allowed(bool allowed);

protected:
    // The wheel scrolls the form around the box instead of changing its value.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace mlv::editors
