#pragma once
// The editors' message dialogs. The window uses QtDialogs; tests put in a recorder
// so that nothing blocks on a modal box.

#include <QString>

class QWidget;

namespace mlv::editors {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
};

}  // namespace mlv::editors
