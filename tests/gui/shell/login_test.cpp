// The administrator gate and the login page.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "editors/db_details_tab.h"
#include "shell/admin_gate.h"
#include "shell/login_page.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using mlvutil::LoginOutcome;
using LoginTest = ShellTest;

// Each case gets a new window, sets the outcome the fake check will return, and submits through
// the button. A blank field must stop the submission before the check; otherwise the check must
// receive the trimmed username, " clerk " becoming "clerk".
TEST_F(LoginTest, MessagesAndChecksForEachSubmission) {
    const struct {
        const char* username;
        const char* password;
        LoginOutcome outcome;
        const char* message;
        const char* checked_username;  // nullptr: no check made
        const char* checked_password;
    } cases[] = {
        {"", "secret", LoginOutcome::administrator, "Username and password required", nullptr, nullptr},
        {"admin", "", LoginOutcome::administrator, "Username and password required", nullptr, nullptr},
        {"  ", "secret", LoginOutcome::administrator, "Username and password required", nullptr, nullptr},
        {"admin", " \t ", LoginOutcome::administrator, "Username and password required", nullptr, nullptr},
        {"admin", "wrong", LoginOutcome::invalid_credentials, "Invalid credentials", "admin", "wrong"},
        {" clerk ", "pw", LoginOutcome::not_administrator, "Admin privileges required", "clerk", "pw"},
    };
    for (const auto& c : cases) {
        // The fake platform outlives the windows, so a login recorded by the preceding case would
        // otherwise be counted in this one.
        platform.logins.clear();
        // The blank cases carry the administrator outcome: a check made in spite of the blank
        // field would succeed and open the main view, which the expectations below would catch.
        platform.outcome = c.outcome;
        auto& window = make_app();
        window.login_page()->username()->setText(QString::fromUtf8(c.username));
        window.login_page()->password()->setText(QString::fromUtf8(c.password));
        window.login_page()->login_button()->click();
        EXPECT_EQ(window.login_page()->message()->text(), QString::fromUtf8(c.message)) << c.username << c.password;
        // The window is never shown in this test, so isVisible would be false whatever the login
        // did; isVisibleTo tells whether the notebook would appear along with the window.
        EXPECT_FALSE(window.notebook()->isVisibleTo(&window));
        if (c.checked_username == nullptr) {
            EXPECT_TRUE(platform.logins.empty());
            continue;
        }
        ASSERT_EQ(platform.logins.size(), 1u);
        EXPECT_EQ(platform.logins[0].username, c.checked_username);
        EXPECT_EQ(platform.logins[0].password, c.checked_password);
        EXPECT_EQ(platform.logins[0].domain, "");
    }
}

TEST_F(LoginTest, AdministratorLoginShowsTheMainViewAndForgetsThePassword) {
    // An empty LOGNAME keeps a value inherited from the environment from filling the username
    // field, whose expected text is that of USER.
    qputenv("LOGNAME", "");
    qputenv("USER", "tester");
    auto& window = make_app();
    EXPECT_EQ(window.login_page()->username()->text(), QStringLiteral("tester"));
    window.show();
    EXPECT_EQ(window.size(), QSize(350, 320));
    // Typed keys build the field's undo history, which setText would clear, so the undo check
    // further down has something to find. The trailing space must not reach the check: "secret "
    // arrives there as "secret".
    QTest::keyClicks(window.login_page()->password(), QStringLiteral("secret "));
    QTest::keyClick(window.login_page()->password(), Qt::Key_Return);

    ASSERT_EQ(platform.logins.size(), 1u);
    EXPECT_EQ(platform.logins[0].username, "tester");
    EXPECT_EQ(platform.logins[0].password, "secret");
    EXPECT_TRUE(window.notebook()->isVisibleTo(&window));
    EXPECT_FALSE(window.login_page()->isVisibleTo(&window));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.login_page()->password()->text().isEmpty());
    EXPECT_FALSE(window.login_page()->password()->isUndoAvailable()) << "undo would bring the secret back";
    EXPECT_EQ(window.notebook()->tabText(0), QStringLiteral("Database"));
    EXPECT_EQ(window.notebook()->tabText(1), QStringLiteral("API Configuration"));
    EXPECT_EQ(window.notebook()->tabText(2), QStringLiteral("Alerts"));

    // Return in the main view is an ordinary key there, not another login.
    QTest::keyClick(window.db_tab()->form().host, Qt::Key_Return);
    EXPECT_EQ(platform.logins.size(), 1u);
}

TEST_F(LoginTest, ShowPasswordSwitchesTheMask) {
    auto& window = make_app();
    QLineEdit* password = window.login_page()->password();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    window.login_page()->show_password()->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    window.login_page()->show_password()->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginTest, OnlyAnAdministratorPassesTheGate) {
    platform.admin = true;
    EXPECT_TRUE(shell::pass_admin_gate(platform.checks(), dialogs));
    EXPECT_TRUE(dialogs.shown.empty());

    // The admin check captures the fake itself, so it reads the value set here at the moment the
    // gate asks. The pass above showed nothing, which leaves the refusal as the only dialog in the
    // list.
    platform.admin = false;
    EXPECT_FALSE(shell::pass_admin_gate(platform.checks(), dialogs));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Access Denied"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Only Admin users can access this application."));
}

}  // namespace
}  // namespace mlv::test
