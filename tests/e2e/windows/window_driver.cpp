// The window under Wine, driven from inside. Wine's LogonUserW accepts any name and
// hands back a placeholder token whose groups cannot be read, so no login reaches the
// main view there. This program opens the window as the program does (the administrator
// gate, the window on its login page, the system's checks) with one logon check put in:
// the name and password on its command line are an administrator's, any other is
// refused. It logs in with a wrong password, then with the right one, prints what the
// main view shows, presses Test Connection and Check all (their dialogs are printed),
// then Run Once Now, waits for the run's watermark line in the status pane, saves the
// window to the PNG file given, and ends.
// Arguments: USER PASSWORD PNG. Exit status 0 when every step was reached.

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include "editors/api_tab.h"
#include "editors/choice_box.h"
#include "editors/db_details_tab.h"
#include "editors/dialogs.h"
#include "shell/admin_gate.h"
#include "shell/app.h"
#include "shell/bottom_bar.h"
#include "shell/login_page.h"
#include "shell/platform_checks.h"
#include "shell/status_pane.h"

namespace {

// A modal box would stop the run: each one's words go to standard output instead.
class PrintedDialogs final : public mlv::editors::Dialogs {
public:
    int shown = 0;

    void info(QWidget*, const QString& title, const QString& text) override { print("info", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { print("warning", title, text); }
    void error(QWidget*, const QString& title, const QString& text) override { print("error", title, text); }
    bool question(QWidget*, const QString& title, const QString& text) override {
        print("question", title, text);
        return false;
    }

private:
    void print(const char* kind, const QString& title, const QString& text) {
        ++shown;
        std::cout << "dialog " << kind << ": " << title.toStdString() << ": " << text.toStdString() << std::endl;
    }
};

// Runs the event loop until `reached` holds or `seconds` pass.
bool wait_until(const std::function<bool()>& reached, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

void settle(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    wait_until([&] { return std::chrono::steady_clock::now() > deadline; }, milliseconds / 1000 + 1);
}

int failed(const std::string& step, const mlv::shell::App& app) {
    std::cout << "FAILED: " << step << "\n--- status pane\n"
              << app.status_pane()->toPlainText().toStdString() << std::endl;
    return 1;
}

// The login page's answer to one submission, once the check is done.
QString log_in(mlv::shell::App& app, const std::string& user, const std::string& password) {
    mlv::shell::LoginPage& page = *app.login_page();
    page.username()->setText(QString::fromStdString(user));
    page.password()->setText(QString::fromStdString(password));
    page.set_message({});
    page.login_button()->click();
    const QString checking = QStringLiteral("Checking...");
    wait_until(
        [&] {
            const QString text = page.message()->text();
            return app.notebook()->isVisible() || (!text.isEmpty() && text != checking);
        },
        30);
    return page.message()->text();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: window_driver USER PASSWORD PNG\n";
        return 2;
    }
    const std::string user = argv[1];
    const std::string password = argv[2];
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    QApplication::setQuitOnLastWindowClosed(false);

    PrintedDialogs dialogs;
    mlv::shell::PlatformChecks checks = mlv::shell::system_checks();
    checks.verify_login = [user, password](const std::string& name, const std::string& given, const std::string&) {
        return name == user && given == password ? mlvutil::LoginOutcome::administrator
                                                 : mlvutil::LoginOutcome::invalid_credentials;
    };
    if (!mlv::shell::pass_admin_gate(checks, dialogs)) {
        std::cout << "FAILED: the administrator gate" << std::endl;
        return 1;
    }
    mlv::shell::App app(dialogs, std::move(checks));
    app.show();
    if (!wait_until([&] { return app.login_page()->isVisible(); }, 60)) return failed("the login page", app);

    std::cout << "wrong password: " << log_in(app, user, password + "x").toStdString() << std::endl;
    if (app.notebook()->isVisible()) return failed("a wrong password opened the main view", app);
    log_in(app, user, password);
    if (!app.notebook()->isVisible()) return failed("the right password did not open the main view", app);

    const mlv::editors::DatabaseDetailsTab::Form& form = app.db_tab()->form();
    std::cout << "main view: " << app.width() << 'x' << app.height() << "\ndatabase: " << form.db_type->text().toStdString()
              << ' ' << form.host->text().toStdString() << ' ' << form.port->text().toStdString()
              << "\ninterval: " << app.bottom_bar()->interval()->text().toStdString() << std::endl;

    // The database tab's Test Connection and Check all work on threads of their own and
    // answer in a dialog.
    for (QPushButton* button : {form.test_button, app.bottom_bar()->check_all()}) {
        const int before = dialogs.shown;
        button->click();
        if (!wait_until([&] { return dialogs.shown > before; }, 60))
            return failed(button->text().toStdString() + " did not answer", app);
    }

    app.bottom_bar()->run_once()->click();
    const QString saved = QStringLiteral("API configs updated with new Last Run Filters.");
    if (!wait_until([&] { return app.status_pane()->toPlainText().contains(saved); }, 120))
        return failed("Run Once Now did not save the watermark", app);
    // The run status the API tab shows comes from the folder a moment later.
    app.notebook()->setCurrentWidget(app.api_tab());
    settle(1500);
    if (!app.grab().save(QString::fromLocal8Bit(argv[3]))) return failed("saving the picture", app);
    std::cout << "--- status pane\n" << app.status_pane()->toPlainText().toStdString() << std::endl;
    return 0;
}
