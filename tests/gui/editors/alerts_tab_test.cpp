// The Alerts tab: its save into installation.json (password protected, other settings
// kept), its checks, and Send test alert working off the UI thread.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "config/alert_settings.h"
#include "config/config_dir.h"
#include "config/protection.h"
#include "editor_test_support.h"
#include "editors/alerts_tab.h"

namespace mlv::test {
namespace {

using editors::AlertsTab;

class AlertsTabTest : public ::testing::Test {
protected:
    AlertsTabTest() { tab.show(); }

    // The recipients carry blanks and a trailing comma on purpose: split at commas they give three
    // parts, the last one blank, and the save test expects two trimmed addresses back.
    void fill_email(const QString& server_url) {
        form.server_url->setText(server_url);
        form.sender->setText(QStringLiteral("sync@example.test"));
        form.recipients->setText(QStringLiteral(" it@example.test,hr@example.test , "));
        form.user->setText(QStringLiteral("sync"));
        form.password->setText(QStringLiteral("mail-Secret-9"));
    }

    // Order matters: the tab is built with a reference to the dialogs and the form is a reference
    // into the tab, so each must be declared after what it refers to.
    RecordingDialogs dialogs;
    AlertsTab tab{dialogs};
    const AlertsTab::Form& form = tab.form();
};

TEST_F(AlertsTabTest, SaveStoresTheSettingsWithTheirPasswordProtected) {
    fill_email(QStringLiteral("smtps://mail.example.test:465"));
    form.webhook_url->setText(QStringLiteral("https://chat.example.test/hook"));
    form.interval->setText(QStringLiteral("30"));
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "info");

    const Json stored = config::load_json(config::config_file("installation.json"), Json());
    // The tab has no part in this setting; finding it filled after the save shows that the file
    // was merged, not replaced by the alerts alone.
    EXPECT_FALSE(stored.value("key_passphrase", std::string()).empty());
    const std::string token = stored["alerts"]["email"]["password"];
    // Searching the whole file's text also catches a plain password stored under some other key.
    EXPECT_EQ(stored.dump().find("mail-Secret-9"), std::string::npos);
    EXPECT_EQ(mlvutil::decrypt_value(token), "mail-Secret-9");

    const config::AlertSettings read = config::read_alert_settings();
    EXPECT_EQ(read.interval_minutes, 30);
    ASSERT_TRUE(read.email.has_value());
    EXPECT_EQ(read.email->recipients, (std::vector<std::string>{"it@example.test", "hr@example.test"}));

    // A second tab, filled only from what was read back, closes the round trip: typed, protected
    // in the file, and shown in plain text again.
    AlertsTab loaded{dialogs};
    loaded.load(read);
    EXPECT_EQ(loaded.form().password->text(), QStringLiteral("mail-Secret-9"));
    EXPECT_EQ(loaded.form().webhook_url->text(), QStringLiteral("https://chat.example.test/hook"));
}

TEST_F(AlertsTabTest, SaveRefusesSettingsThatCannotSend) {
    const Json before = config::load_json(config::config_file("installation.json"), Json::object());
    // Each round has one fault. The https address comes with a valid interval of 60 and must be
    // refused for its scheme; the smtp address comes with -1 and must be refused for the interval.
    for (const QString& url : {QStringLiteral("https://mail.example.test"), QStringLiteral("smtp://mail.example.test")}) {
        fill_email(url);
        form.interval->setText(url.startsWith(QStringLiteral("https")) ? QStringLiteral("60") : QStringLiteral("-1"));
        QTest::mouseClick(form.save_button, Qt::LeftButton);
    }
    // One error for each refused save, in the order of the clicks, so the index tells which
    // address caused it.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("smtps://")));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("interval")));
    EXPECT_EQ(config::load_json(config::config_file("installation.json"), Json::object()), before);
}

TEST_F(AlertsTabTest, SendTestAlertReportsEachChannelWithoutHoldingUpTheWindow) {
    // The loopback address is expected to refuse the connection, which gives a failed webhook
    // without an outside network. The token in the query is there to check the masking.
    form.webhook_url->setText(QStringLiteral("http://127.0.0.1:9/hook?token=hook-Secret-3"));
    // The spy must exist before the click, or a quick result could be signalled unseen.
    QSignalSpy done(&tab, &AlertsTab::test_alert_done);
    QTest::mouseClick(form.test_button, Qt::LeftButton);
    // Checked before the event loop runs again, so the result cannot have been handled yet: the
    // button is off while the test alert is under way.
    EXPECT_FALSE(form.test_button->isEnabled());
    ASSERT_TRUE(done.wait(20000));
    const QString shown = form.test_result->text();
    // The channels are reported separately: the failing webhook does not hide that the system log
    // was written.
    EXPECT_TRUE(shown.contains(QStringLiteral("System log: written."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Webhook alert to http://127.0.0.1:9/hook?token=*** not sent")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("hook-Secret-3")));
    EXPECT_TRUE(form.test_button->isEnabled());
}

}  // namespace
}  // namespace mlv::test
