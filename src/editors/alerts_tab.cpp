/*
 * Shows the alert settings as a form, saves them and sends a test alert with what the form holds,
 * saved or not. load fills the form from stored settings and plain_settings reads it back; the
 * password is protected in stored settings and plain in the form, so both saving and testing pass
 * through protected_settings first. The test runs away from the interface thread, and its result
 * lines come back to show_test_results, which ends the test.
 */
#include "editors/alerts_tab.h"

#include <exception>
#include <stdexcept>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/protection.h"
#include "editors/dialogs.h"
#include "editors/form_text.h"
#include "editors/labeled_entry.h"
#include "editors/work_off_ui.h"
#include "engine/alerts/alerts.h"

namespace mlv::editors {
namespace {

// Blank parts are dropped, so " a , , b," gives "a" and "b".
std::vector<std::string> split_addresses(const QString& text) {
    std::vector<std::string> addresses;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (!address.isEmpty()) addresses.push_back(to_std(address));
    }
    return addresses;
}

// The form split_addresses reads back: a list loaded and saved unchanged stays the same, as long
// as no address contains a comma.
QString joined(const std::vector<std::string>& addresses) {
    QStringList parts;
    for (const std::string& address : addresses) parts << to_qstring(address);
    return parts.join(QStringLiteral(", "));
}

// Protects the password, as stored.
config::AlertSettings protected_settings(config::AlertSettings settings) {
    // `settings` is the function's own copy, so the caller's keeps the plain password. Settings
    // already protected must not be passed here, or the password would be encrypted twice.
    if (settings.email) settings.email->password = mlvutil::encrypt_value(settings.email->password);
    return settings;
}

}  // namespace

AlertsTab::AlertsTab(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) { build_form(); }

void AlertsTab::build_form() {
    // The widgets and layouts belong to their Qt parents and go with the tab; form_ only points at
    // them.
    auto* page = new QVBoxLayout(this);

    auto* email_box = new QGroupBox(QStringLiteral("E-mail"), this);
    auto* email = new QGridLayout(email_box);
    form_.server_url = mlvutil::create_labeled_entry(*email, QStringLiteral("Mail Server URL:"), {}, 0).entry;
    form_.server_url->setPlaceholderText(QStringLiteral("smtps://mail.example.com:465"));
    form_.starttls = new QCheckBox(QStringLiteral("Require STARTTLS for smtp://"), email_box);
    // Takes row 1 of the grid, which is why the labeled entries go from row 0 to row 2.
    email->addWidget(form_.starttls, 1, 1);
    form_.sender = mlvutil::create_labeled_entry(*email, QStringLiteral("Sender:"), {}, 2).entry;
    form_.recipients = mlvutil::create_labeled_entry(*email, QStringLiteral("Recipients:"), {}, 3).entry;
    form_.recipients->setPlaceholderText(QStringLiteral("it@example.com, hr@example.com"));
    form_.user = mlvutil::create_labeled_entry(*email, QStringLiteral("User:"), {}, 4).entry;
    form_.password = mlvutil::create_labeled_entry(*email, QStringLiteral("Password:"), {}, 5).entry;
    form_.password->setEchoMode(QLineEdit::Password);

    auto* webhook_box = new QGroupBox(QStringLiteral("Webhook"), this);
    auto* webhook = new QGridLayout(webhook_box);
    form_.webhook_url = mlvutil::create_labeled_entry(*webhook, QStringLiteral("URL:"), {}, 0).entry;
    form_.webhook_verify = new QCheckBox(QStringLiteral("Verify SSL"), webhook_box);
    webhook->addWidget(form_.webhook_verify, 1, 1);

    auto* limit_frame = new QWidget(this);
    auto* limit = new QGridLayout(limit_frame);
    form_.interval = mlvutil::create_labeled_entry(*limit, QStringLiteral("Alert Interval (minutes):"),
                                                   QStringLiteral("60"), 0, 0, Qt::AlignRight, 8)
                         .entry;

    // Created without a parent; addLayout below hands it to the page layout.
    auto* buttons = new QHBoxLayout();
    form_.save_button = new QPushButton(QStringLiteral("Save Alerts"), this);
    form_.test_button = new QPushButton(QStringLiteral("Send test alert"), this);
    buttons->addWidget(form_.save_button);
    buttons->addWidget(form_.test_button);
    buttons->addStretch();
    form_.test_result = new QLabel(this);
    form_.test_result->setWordWrap(true);

    page->addWidget(email_box);
    page->addWidget(webhook_box);
    page->addWidget(limit_frame);
    page->addLayout(buttons);
    page->addWidget(form_.test_result);
    page->addStretch();

    connect(form_.save_button, &QPushButton::clicked, this, [this] { _save(); });
    connect(form_.test_button, &QPushButton::clicked, this, [this] { _send_test_alert(); });
    // Puts the default settings in the form, so that it is complete before any stored ones are
    // loaded.
    load({});
}

// Overwrites every input, including text not yet saved. Without e-mail settings the fields show
// the defaults of EmailAlertSettings.
void AlertsTab::load(const config::AlertSettings& settings) {
    const config::EmailAlertSettings email = settings.email.value_or(config::EmailAlertSettings{});
    form_.interval->setText(QString::number(settings.interval_minutes));
    form_.server_url->setText(to_qstring(email.server_url));
    form_.starttls->setChecked(email.starttls);
    form_.sender->setText(to_qstring(email.sender));
    form_.recipients->setText(joined(email.recipients));
    form_.user->setText(to_qstring(email.user));
    // Undoes what protected_settings did before the save; `settings` must therefore hold the
    // password as stored, not as plain_settings returns it.
    form_.password->setText(to_qstring(mlvutil::decrypt_value(email.password)));
    form_.webhook_url->setText(to_qstring(settings.webhook ? settings.webhook->url : std::string()));
    // Ticked when no webhook is stored, so that a URL typed in later is verified unless the user
    // unticks it.
    form_.webhook_verify->setChecked(!settings.webhook || settings.webhook->verify_ssl);
}

// Reads the form without changing it and throws std::invalid_argument for a bad interval, so both
// callers catch.
config::AlertSettings AlertsTab::plain_settings() const {
    config::AlertSettings settings;
    const auto minutes = read_whole_number(form_.interval->text());
    // 0 and 100000 are accepted, 100001 is not; the upper bound also keeps the cast to int below
    // from losing anything.
    if (!minutes || *minutes < 0 || *minutes > 100000)
        throw std::invalid_argument("the alert interval must be a whole number of minutes, 0 or more");
    settings.interval_minutes = static_cast<int>(*minutes);
    const QString server_url = form_.server_url->text().trimmed();
    // The server URL alone decides whether there are e-mail settings: when it is blank, the
    // sender, recipients, user and password typed beside it are left out.
    if (!server_url.isEmpty()) {
        // The password is the one text taken untrimmed, since spaces may be part of it.
        settings.email = config::EmailAlertSettings{to_std(server_url),
                                                    form_.starttls->isChecked(),
                                                    to_std(form_.sender->text().trimmed()),
                                                    split_addresses(form_.recipients->text()),
                                                    to_std(form_.user->text().trimmed()),
                                                    to_std(form_.password->text())};
    }
    const QString webhook_url = form_.webhook_url->text().trimmed();
    // As with e-mail, a blank URL means no webhook, whatever the check box says.
    if (!webhook_url.isEmpty())
        settings.webhook = config::WebhookAlertSettings{to_std(webhook_url), form_.webhook_verify->isChecked()};
    return settings;
}

void AlertsTab::_save() {
    try {
        const config::AlertSettings settings = plain_settings();
        if (settings.email) {
            // Checked while the password is still plain and before anything is written, so a
            // refused form leaves the stored settings as they were.
            if (const auto problem = config::email_settings_problem(*settings.email))
                throw std::invalid_argument(*problem);
        }
        config::save_alert_settings(config::alert_settings_record(protected_settings(settings)));
        // Reached only when nothing above threw; otherwise the user gets the error and the form
        // keeps its input.
        dialogs_.info(this, QStringLiteral("Saved"), QStringLiteral("Alert settings saved."));
    } catch (const std::exception& e) {
        dialogs_.error(this, QStringLiteral("Alerts Not Saved"), QString::fromUtf8(e.what()));
    }
}

void AlertsTab::_send_test_alert() {
    config::AlertSettings settings;
    try {
        // The widgets are read here, on the interface thread; the work below gets a copy of the
        // settings and touches no widget.
        settings = plain_settings();
    } catch (const std::exception& e) {
        dialogs_.error(this, QStringLiteral("Invalid Input"), QString::fromUtf8(e.what()));
        return;
    }
    // Stays off until show_test_results, so that a second click cannot start another test
    // meanwhile.
    form_.test_button->setEnabled(false);
    form_.test_result->setText(QStringLiteral("Sending a test alert..."));
    hand_back_off_ui(
        start_own_thread, *this,
        [settings] {
            try {
                platform::SystemLog system_log(engine::system_log_ident);
                return engine::send_test_alert(protected_settings(settings), system_log);
            } catch (const std::exception& e) {
                // A failure becomes an ordinary result line, so it is shown like any other and the
                // button is enabled again.
                return std::vector<std::string>{e.what()};
            }
        },
        [](AlertsTab& tab, const std::vector<std::string>& results) { tab.show_test_results(results); });
}

void AlertsTab::show_test_results(const std::vector<std::string>& results) {
    QStringList lines;
    for (const std::string& line : results) lines << to_qstring(line);
    form_.test_result->setText(lines.join(QLatin1Char('\n')));
    form_.test_button->setEnabled(true);
    // Sent last, so that a receiver finds the text in place and the button ready for another test.
    emit test_alert_done(lines);
}

}  // namespace mlv::editors
