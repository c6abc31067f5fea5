#pragma once
// The "Alerts" tab: where stalls, recoveries and damaged files are sent besides the
// system log (installation.json's "alerts"), and a test alert to try the settings.

#include <string>
#include <vector>

#include <QWidget>

#include "config/alert_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mlv::editors {

class Dialogs;

class AlertsTab : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QLineEdit* interval;
        QLineEdit* server_url;
        QCheckBox* starttls;
        QLineEdit* sender;
        QLineEdit* recipients;  // separated by commas
        QLineEdit* user;
        QLineEdit* password;
        QLineEdit* webhook_url;
        QCheckBox* webhook_verify;
        QPushButton* save_button;
        QPushButton* test_button;
        QLabel* test_result;
    };

    explicit AlertsTab(Dialogs& dialogs, QWidget* parent = nullptr);

    // Fills the form from installation.json's settings.
    void load(const config::AlertSettings& settings);

    // The form's settings with the password in clear. Throws std::invalid_argument for an
    // interval that is not a whole number of minutes, 0 or more.
    config::AlertSettings plain_settings() const;

    // Protects the password and writes the settings into installation.json; a dialog
    // says why when that fails.
    void _save();
    // Sends a test alert with the form's settings on a thread of its own; the result
    // shows under the buttons when it is back.
    void _send_test_alert();

    const Form& form() const { return form_; }

signals:
    // The lines of the last test alert, one per channel; emitted on the UI thread.
    void test_alert_done(const QStringList& results);

private:
    void build_form();
    void show_test_results(const std::vector<std::string>& results);

    Dialogs& dialogs_;
    Form form_{};
};

}  // namespace mlv::editors
