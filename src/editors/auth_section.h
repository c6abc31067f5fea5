#pragma once
// The Authentication section of a configuration's form: none, or OAuth 2.0 client
// credentials, with a Get token button that asks the token endpoint off the UI thread.

#include <functional>
#include <optional>
#include <string>

#include <QGroupBox>

#include "config/json_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mlv::editors {

class AuthSection : public QGroupBox {
    Q_OBJECT
public:
    // `form_record` gives the whole configuration as the form stands, for the token
    // request's TLS setting and time-out.
    explicit AuthSection(std::function<config::Json()> form_record, QWidget* parent = nullptr);

    // Shows a stored `auth` (absent or null: None); the client secret unprotected.
    void load(const config::Json& auth);
    // The `auth` to store, the client secret protected; nothing for None. Throws
    // std::runtime_error when the installation's key is unavailable.
    std::optional<config::Json> export_auth() const;
    // Shows the section's fault in its red line; false when there is one. A configured
    // Authorization header conflicts with OAuth, which sets that header itself.
    bool validate(const QString& headers_text);

    QComboBox* type() const { return type_; }
    QLineEdit* token_url() const { return token_url_; }
    QLineEdit* client_id() const { return client_id_; }
    QLineEdit* client_secret() const { return client_secret_; }
    QLineEdit* scope() const { return scope_; }
    QComboBox* client_auth() const { return client_auth_; }
    QPushButton* get_token_button() const { return get_token_; }
    QLabel* result() const { return result_; }
    QLabel* error() const { return error_; }

signals:
    void token_result_shown(const QString& text);

private:
    bool oauth_chosen() const;
    void show_fields();
    void get_token();
    void show_token_result(const QString& text);

    std::function<config::Json()> form_record_;
    QComboBox* type_;
    QLineEdit* token_url_;
    QLineEdit* client_id_;
    QLineEdit* client_secret_;
    QLineEdit* scope_;
    QComboBox* client_auth_;
    QPushButton* get_token_;
    QLabel* result_;
    QLabel* error_;
    // The secret as loaded, both forms: an unchanged secret is stored as it was.
    std::string loaded_protected_;
    QString loaded_clear_;
};

}  // namespace mlv::editors
