// The editor's Authentication section: the client secret stored protected, its checks,
// and Get token asking a loopback token endpoint off the UI thread.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "config/protection.h"
#include "editor_test_support.h"
#include "editors/auth_section.h"
#include "editors/config_editor.h"
#include "support/token_endpoint.h"

namespace mlv::test {
namespace {

using editors::ConfigEditor;

class AuthSectionTest : public ::testing::Test {
protected:
    // On a combo box that is not editable, setCurrentText selects an item only if its text matches
    // exactly, so this must equal the label in the list.
    void fill(const QString& token_url, const QString& secret) {
        auth.type()->setCurrentText(QStringLiteral("OAuth 2.0 client credentials"));
        auth.token_url()->setText(token_url);
        auth.client_id()->setText(QStringLiteral("sync-client"));
        auth.client_secret()->setText(secret);
    }

    // The editor is built with the dialogs, and the section is a reference into the editor's form;
    // the order of these members must stay.
    RecordingDialogs dialogs;
    ConfigEditor editor{dialogs, fixed_today()};
    editors::AuthSection& auth = *editor.form().auth;
};

TEST_F(AuthSectionTest, TheTypedSecretIsStoredProtectedAndKeptAsStoredWhenUnchanged) {
    editor.load(Json{{"url", "http://127.0.0.1/p"}});
    // With no type chosen the key is left out altogether, not written as an empty object.
    EXPECT_FALSE(editor.export_config().contains("auth"));

    fill(QStringLiteral("http://127.0.0.1:9/oauth/token"), QStringLiteral("typed-Secret-1"));
    const Json exported = editor.export_config()["auth"];
    EXPECT_EQ(exported["type"], "oauth2_client_credentials");
    // Never set by the test: this is what the section exports when the choice is left alone.
    EXPECT_EQ(exported["client_auth"], "basic");
    EXPECT_EQ(exported.dump().find("typed-Secret-1"), std::string::npos);
    EXPECT_EQ(mlvutil::decrypt_value(exported["client_secret"]), "typed-Secret-1");

    editor.load(Json{{"url", "http://127.0.0.1/p"}, {"auth", exported}});
    EXPECT_EQ(auth.client_secret()->text(), QStringLiteral("typed-Secret-1"));
    // Compares the protected text itself, not what it decrypts to: an unchanged secret must keep
    // the very value stored, so that saving without edits leaves the file as it was.
    EXPECT_EQ(editor.export_config()["auth"]["client_secret"], exported["client_secret"]);

    // None leaves the key out; the list then drops a stored one rather than carry it along.
    auth.type()->setCurrentText(QStringLiteral("None"));
    EXPECT_FALSE(editor.export_config().contains("auth"));
}

TEST_F(AuthSectionTest, ValidationNamesMissingFieldsAndAnAuthorizationHeader) {
    struct Case {
        QString token_url, client_id, secret, headers, error;
    };
    // The first four cases have one fault each, so the message is certain to belong to it. The
    // header is written in lower case to show that case does not matter; the last case, with
    // another header, must pass.
    const Case cases[] = {
        {QStringLiteral("not a url"), QStringLiteral("c"), QStringLiteral("s"), {},
         QStringLiteral("Token URL is required and must be a valid URL.")},
        {QStringLiteral("https://login.example.test/t"), {}, QStringLiteral("s"), {},
         QStringLiteral("Client ID is required.")},
        {QStringLiteral("https://login.example.test/t"), QStringLiteral("c"), {}, {},
         QStringLiteral("Client Secret is required.")},
        {QStringLiteral("https://login.example.test/t"), QStringLiteral("c"), QStringLiteral("s"),
         QStringLiteral("authorization: Bearer X"), QStringLiteral("Remove the Authorization header: OAuth 2.0 sets it.")},
        {QStringLiteral("https://login.example.test/t"), QStringLiteral("c"), QStringLiteral("s"),
         QStringLiteral("X-Tenant: 7"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        fill(c.token_url, c.secret);
        // Set after fill(), which writes a client id of its own and would hide the case without
        // one.
        auth.client_id()->setText(c.client_id);
        EXPECT_EQ(auth.validate(c.headers), c.error.isEmpty());
        // The label is compared in the valid case too: it must be cleared of the message left by
        // the case before.
        EXPECT_EQ(auth.error()->text(), c.error);
    }
}

TEST_F(AuthSectionTest, GetTokenShowsSuccessOrTheServicesErrorWithoutBlockingTheWindow) {
    // The delay keeps the answer outstanding while the state right after the click is checked.
    TokenEndpoint tokens(TokenEndpointOptions{.delay = std::chrono::milliseconds(500)});
    editor.load(Json{{"url", "http://127.0.0.1:9/p"}, {"timeout", 5}, {"headers", ""}});
    // The endpoint accepts the first secret and refuses the second. In the second round the label
    // must lose the success text of the first.
    for (const auto& [secret, expected] : {std::pair{"s3cr3t-Value", "✅ Token received (renewed in "},
                                           std::pair{"wrong", "failed: HTTP 401 Unauthorized: invalid_client"}}) {
        SCOPED_TRACE(secret);
        fill(QString::fromStdString(tokens.url()), QString::fromUtf8(secret));
        // A new spy for each round, made before the click, so the first round's signal cannot pass
        // for the second's.
        QSignalSpy done(&auth, &editors::AuthSection::token_result_shown);
        QTest::mouseClick(auth.get_token_button(), Qt::LeftButton);
        // The click returned before the endpoint answered.
        EXPECT_EQ(auth.result()->text(), QStringLiteral("Asking for a token..."));
        EXPECT_FALSE(auth.get_token_button()->isEnabled());
        ASSERT_TRUE(done.wait(10000));
        EXPECT_TRUE(auth.result()->text().contains(QString::fromUtf8(expected))) << auth.result()->text().toStdString();
        EXPECT_FALSE(auth.result()->text().contains(QStringLiteral("tok-")));
        // The button comes back after a refusal as well as after a success, so the user can
        // correct the secret and ask again.
        EXPECT_TRUE(auth.get_token_button()->isEnabled());
    }
}

}  // namespace
}  // namespace mlv::test
