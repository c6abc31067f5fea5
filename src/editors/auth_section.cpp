/*
 * Edits a configuration's authentication, either none or OAuth 2.0 client credentials, and can
 * request a token to try the settings. load fills the widgets from the stored object and
 * export_auth builds that object again, with the client secret protected. The two share the secret
 * as it was loaded, protected and in clear, to tell whether it was changed. Get token takes the
 * whole form's record on the UI thread, makes the request on another thread and returns a line of
 * text for the label.
 */
#include "editors/auth_section.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/installation.h"
#include "config/protection.h"
#include "config/record_fields.h"
#include "editors/form_text.h"
#include "editors/url_check.h"
#include "editors/work_off_ui.h"
#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/oauth_token.h"
#include "engine/http/headers.h"

namespace mlv::editors {
namespace {

// These texts are also the values: oauth_chosen compares the box's current text with oauth_choice,
// so both must be used unchanged wherever the type is set.
const QString none_choice = QStringLiteral("None");
const QString oauth_choice = QStringLiteral("OAuth 2.0 client credentials");

// Asks for a token as a run would; the text to show.
QString token_result(const config::Json& record) {
    // Runs away from the UI thread and so works from the record alone. Errors from reading the
    // settings and from the request both become text, and the label has one form of result to
    // show.
    try {
        const config::ApiConfig stored = config::read_api_config(record, config::Defaults::engine);
        const auto oauth = engine::read_oauth_settings(stored);
        if (!oauth) return QStringLiteral("❌ No authentication is chosen.");
        // The request uses the session options of a delivery, made from this configuration's
        // settings and the installation's limits.
        const engine::DeliverySettings delivery = engine::read_delivery_settings(stored);
        const engine::AccessToken token = engine::request_access_token(
            *oauth, engine::session_options(delivery, engine::delivery_limits(config::read_installation_settings())));
        QString text = QStringLiteral("✅ Token received");
        if (token.renew_at) {
            // The cast drops fractions: 3539.8 seconds left read as "renewed in 3539 s". A token
            // without a renewal time shows only "Token received."
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*token.renew_at -
                                                                                  std::chrono::steady_clock::now());
            text += QStringLiteral(" (renewed in %1 s)").arg(seconds.count());
        }
        return text + QStringLiteral(".");
    } catch (const std::exception& error) {
        return QStringLiteral("❌ ") + QString::fromUtf8(error.what());
    }
}

}  // namespace

// form_record supplies the complete configuration and not just this section, since the token
// request also depends on the delivery settings.
AuthSection::AuthSection(std::function<config::Json()> form_record, QWidget* parent)
    : QGroupBox(QStringLiteral("Authentication"), parent), form_record_(std::move(form_record)) {
    auto* form = new QFormLayout(this);
    type_ = new QComboBox;
    type_->addItems({none_choice, oauth_choice});
    form->addRow(QStringLiteral("Type:"), type_);
    token_url_ = new QLineEdit;
    form->addRow(QStringLiteral("Token URL:"), token_url_);
    client_id_ = new QLineEdit;
    form->addRow(QStringLiteral("Client ID:"), client_id_);
    client_secret_ = new QLineEdit;
    client_secret_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Client Secret:"), client_secret_);
    scope_ = new QLineEdit;
    form->addRow(QStringLiteral("Scope (optional):"), scope_);
    client_auth_ = new QComboBox;
    client_auth_->addItems({QStringLiteral("basic"), QStringLiteral("body")});
    form->addRow(QStringLiteral("Client authentication:"), client_auth_);
    get_token_ = new QPushButton(QStringLiteral("Get token"));
    result_ = new QLabel;
    result_->setWordWrap(true);
    form->addRow(get_token_, result_);
    error_ = new QLabel;
    error_->setStyleSheet(QStringLiteral("color: red;"));
    error_->setWordWrap(true);
    form->addRow(error_);
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { show_fields(); });
    connect(get_token_, &QPushButton::clicked, this, [this] { get_token(); });
    // The signal is connected after the box is filled, so the fields' first state has to be set by
    // hand. "None" is current then, and they start disabled.
    show_fields();
}

bool AuthSection::oauth_chosen() const { return type_->currentText() == oauth_choice; }

// Fields are disabled but keep their text, so switching to "None" and back loses nothing typed.
void AuthSection::show_fields() {
    for (QWidget* field :
         std::initializer_list<QWidget*>{token_url_, client_id_, client_secret_, scope_, client_auth_, get_token_})
        field->setEnabled(oauth_chosen());
}

// Anything but an object of the OAuth type selects "None". Values of an object with another type
// still fill the fields, which are then disabled.
void AuthSection::load(const config::Json& auth) {
    const bool oauth = auth.is_object() && config::text_field(auth, "type") == engine::oauth2_client_credentials;
    type_->setCurrentText(oauth ? oauth_choice : none_choice);
    const config::Json fields = auth.is_object() ? auth : config::Json::object();
    token_url_->setText(to_qstring(config::text_field(fields, "token_url")));
    client_id_->setText(to_qstring(config::text_field(fields, "client_id")));
    // The protected text and its clear form are kept as a pair for export_auth, so they must be
    // set together.
    loaded_protected_ = config::text_field(fields, "client_secret");
    loaded_clear_ = to_qstring(mlvutil::decrypt_value(loaded_protected_));
    client_secret_->setText(loaded_clear_);
    scope_->setText(to_qstring(config::text_field(fields, "scope")));
    // Any value other than "body", an absent one included, shows as "basic".
    client_auth_->setCurrentText(config::text_field(fields, "client_auth") == "body" ? QStringLiteral("body")
                                                                                     : QStringLiteral("basic"));
    result_->clear();
    error_->clear();
    show_fields();
}

// Returns nothing when "None" is chosen, even if the disabled fields still hold text.
std::optional<config::Json> AuthSection::export_auth() const {
    if (!oauth_chosen()) return std::nullopt;
    // The secret is not trimmed as the other fields are, because spaces may belong to it.
    const QString secret = client_secret_->text();
    // An untouched secret goes back as the very text that was loaded, so saving without a change
    // does not protect it anew. With nothing loaded, the field is always encrypted.
    const bool unchanged = !loaded_protected_.empty() && secret == loaded_clear_;
    return config::Json{{"type", engine::oauth2_client_credentials},
                        {"token_url", to_std(token_url_->text().trimmed())},
                        {"client_id", to_std(client_id_->text().trimmed())},
                        {"client_secret", unchanged ? loaded_protected_ : mlvutil::encrypt_value(to_std(secret))},
                        {"scope", to_std(scope_->text().trimmed())},
                        {"client_auth", to_std(client_auth_->currentText())}};
}

bool AuthSection::validate(const QString& headers_text) {
    // Cleared before the type is checked, so that an old message goes away once "None" is chosen.
    error_->clear();
    if (!oauth_chosen()) return true;
    QString problem;
    const engine::Headers headers = engine::_parse_headers(to_std(headers_text));
    // Header names are compared without regard to case, so "authorization: x" counts as well.
    const bool authorization_configured = std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        return engine::same_name_ignoring_case(header.first, "Authorization");
    });
    // Only the first problem found is shown, in the order of the fields; the header conflict comes
    // up once the fields themselves are filled in.
    if (!is_valid_url(token_url_->text().trimmed()))
        problem = QStringLiteral("Token URL is required and must be a valid URL.");
    else if (client_id_->text().trimmed().isEmpty()) problem = QStringLiteral("Client ID is required.");
    else if (client_secret_->text().isEmpty()) problem = QStringLiteral("Client Secret is required.");
    else if (authorization_configured) problem = QStringLiteral("Remove the Authorization header: OAuth 2.0 sets it.");
    error_->setText(problem);
    return problem.isEmpty();
}

void AuthSection::get_token() {
    config::Json record;
    try {
        // Reads the form's widgets, so it has to happen here on the UI thread. If the form cannot
        // be exported, the reason shows as the result and no request is made.
        record = form_record_();
    } catch (const std::exception& error) {
        show_token_result(QStringLiteral("❌ ") + QString::fromUtf8(error.what()));
        return;
    }
    get_token_->setEnabled(false);
    result_->setText(QStringLiteral("Asking for a token..."));
    // The work owns the record, so edits made while the request runs do not affect it.
    hand_back_off_ui(
        start_own_thread, *this, [record = std::move(record)] { return token_result(record); },
        [](AuthSection& section, const QString& text) { section.show_token_result(text); });
}

void AuthSection::show_token_result(const QString& text) {
    result_->setText(text);
    // The type may have been switched to "None" during the request, so the button follows the
    // present choice instead of simply being enabled.
    get_token_->setEnabled(oauth_chosen());
    // Emitted last, when the label and the button are already in their final state.
    emit token_result_shown(text);
}

}  // namespace mlv::editors
