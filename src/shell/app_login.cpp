// Submitting the login page.
#include <QLabel>
#include <QLineEdit>

#include "editors/form_text.h"
#include "shell/app.h"
#include "shell/login_page.h"

namespace mlv::shell {

void App::handle_login() {
    const QString username = login_page_->username()->text().trimmed();
    const QString password = login_page_->password()->text().trimmed();
    if (username.isEmpty() || password.isEmpty()) {
        login_page_->set_message(QStringLiteral("Username and password required"));
        return;
    }
    login_page_->set_message(QStringLiteral("Checking..."));
    // The check blocks the UI thread; show the message before it starts.
    login_page_->message()->repaint();
    switch (checks_.verify_login(editors::to_std(username), editors::to_std(password), std::string())) {
    case mlvutil::LoginOutcome::invalid_credentials:
        login_page_->set_message(QStringLiteral("Invalid credentials"));
        return;
    case mlvutil::LoginOutcome::not_administrator:
        login_page_->set_message(QStringLiteral("Admin privileges required"));
        return;
    case mlvutil::LoginOutcome::administrator:
        // The secret does not stay behind in the hidden page.
        login_page_->password()->setText(QString());
        showHideLogin(false);
        return;
    }
}

}  // namespace mlv::shell
