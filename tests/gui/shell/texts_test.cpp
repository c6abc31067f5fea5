// The texts of the login page and the bottom bar, in the order they stand.

#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "shell/bottom_bar.h"
#include "shell/login_page.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

// Every label's and button's text under `parent`, in creation order; empty labels left out.
QStringList texts(const QWidget& parent) {
    QStringList found;
    for (const QWidget* widget : parent.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            found << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) found << button->text();
    }
    return found;
}

class TextsTest : public ShellTest {};

TEST_F(TextsTest, LoginPageAndBottomBar) {
    struct Case {
        const char* username_variable;  // USERNAME, or null for none
        QString running_as;
    };
    // Without USERNAME (POSIX systems do not set it) the account the test runs as.
    const QString account = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    for (const Case& c : {Case{"operator", QStringLiteral("Running as: operator")},
                          Case{nullptr, QStringLiteral("Running as: ") + account}}) {
        if (c.username_variable) qputenv("USERNAME", c.username_variable);
        else qunsetenv("USERNAME");
        auto& window = make_app();

        EXPECT_EQ(texts(*window.login_page()),
                  (QStringList{QStringLiteral("Windows Login"), QStringLiteral("Username"), QStringLiteral("Password"),
                               QStringLiteral("Show Password"), QStringLiteral("Login")}));
        EXPECT_EQ(
            texts(*window.bottom_bar()),
            (QStringList{QStringLiteral("Interval (minutes):"), QStringLiteral("Auto-start with Windows"), c.running_as,
                         QStringLiteral("Run Once Now"), QStringLiteral("Start Auto Sync"), QStringLiteral("Stop"),
                         QStringLiteral("Check all"), QStringLiteral("Clear Logs"), QStringLiteral("Save All")}));
        EXPECT_EQ(window.bottom_bar()->interval()->text(), QStringLiteral("5"));
    }
}

}  // namespace
}  // namespace mlv::test
