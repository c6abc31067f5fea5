/*
 * Implements the Dialogs interface with Qt message boxes and keeps no state, so callers that hold
 * a Dialogs reference need not know about QMessageBox.
 */
#pragma once
// Dialogs shown as modal message boxes.

#include "editors/dialogs.h"

namespace mlv::editors {

class QtDialogs final : public Dialogs {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace mlv::editors
