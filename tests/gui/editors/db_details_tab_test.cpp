// The database tab: defaults, the type rule, export with fresh protection, the
// port check, the driver choices and Test Connection against real servers.

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "config/protection.h"
#include "editor_test_support.h"
#include "editors/choice_box.h"
#include "editors/connection_probe.h"
#include "editors/db_details_tab.h"
#include "editors/odbc_drivers.h"
#include "support/service_env.h"

namespace mlv::test {
namespace {

using editors::DatabaseDetailsTab;

// Works the database tab through its widgets and checks the records it exports or saves and the
// dialogs it shows. The fixture replaces the tab's surroundings: dialogs are recorded, saved
// records go into a vector, and the function here reports that no drivers are installed. Driver
// names and connection strings are tested as plain functions. The Test Connection cases build on
// the same fixture but connect for real, with host, account and driver taken from service_env.
std::vector<std::string> no_drivers() { return {}; }

class DatabaseTabTest : public ::testing::Test {
protected:
    // The tab has to be shown, because isVisible is false for each child of a hidden window and
    // the driver checks would then prove nothing.
    DatabaseTabTest() { tab.show(); }

    // Acts like a user's choice from the list. The type must be one the box offers, since findText
    // gives -1 for an unknown text.
    void pick_type(const QString& type) {
        editors::ChoiceBox& box = *tab.form().db_type;
        box.setCurrentIndex(box.findText(type));
        // Setting the index in code doesn't emit activated, so it is emitted by hand, also when
        // the index stays the same.
        emit box.activated(box.currentIndex());
    }

    // Writes the five text fields directly and leaves the type and the driver alone. Any port set
    // earlier is overwritten, so a test picks the type before it calls this.
    void fill(const QString& host, const QString& port, const QString& user, const QString& password,
              const QString& database) {
        const DatabaseDetailsTab::Form& form = tab.form();
        form.host->setText(host);
        form.port->setText(port);
        form.user->setText(user);
        form.password->setText(password);
        form.database->setText(database);
    }

    // The recorder and the vector stand before the tab because the tab is constructed with both in
    // use, and form comes last because it refers into the tab.
    RecordingDialogs dialogs;
    std::vector<Json> saves;
    // The callback stands where the record would be stored, so each successful Save adds one entry
    // to saves in click order.
    DatabaseDetailsTab tab{dialogs, [this](const Json& record) { saves.push_back(record); }, nullptr, no_drivers};
    const DatabaseDetailsTab::Form& form = tab.form();
};

TEST_F(DatabaseTabTest, MissingFileShowsTheTabDefaults) {
    tab.load(Json::object());
    EXPECT_EQ(form.db_type->text(), QStringLiteral("MySQL"));
    EXPECT_EQ(form.host->text(), QStringLiteral("localhost"));
    EXPECT_EQ(form.port->text(), QStringLiteral("3306"));
    EXPECT_TRUE(form.user->text().isEmpty());
    EXPECT_TRUE(form.password->text().isEmpty());
    EXPECT_TRUE(form.database->text().isEmpty());
    // The injected driver list is empty, so this name is the tab's own fallback. The field is
    // hidden for MySQL but keeps its text.
    EXPECT_EQ(form.driver->text(), QStringLiteral("{ODBC Driver 17 for SQL Server}"));
    EXPECT_FALSE(form.driver->isVisible());
    EXPECT_FALSE(form.driver_label->isVisible());
    EXPECT_EQ(form.password->echoMode(), QLineEdit::Password);
}

TEST_F(DatabaseTabTest, PickingATypeResetsThePortAlsoForTheSameType) {
    // The port 14330 differs from the SQL Server default and the driver is in no list, so both
    // checks show that loading keeps the stored values.
    tab.load(Json{{"db_type", "SQL Server"}, {"port", 14330}, {"driver", "{Custom Driver}"}});
    EXPECT_EQ(form.port->text(), QStringLiteral("14330")) << "a loaded port stays";
    EXPECT_TRUE(form.driver->isVisible());
    EXPECT_EQ(form.driver->text(), QStringLiteral("{Custom Driver}"));

    // The type is already SQL Server, so the box's index doesn't change. The port must still go
    // from 14330 to 1433, which a handler for index changes alone would miss.
    pick_type(QStringLiteral("SQL Server"));
    EXPECT_EQ(form.port->text(), QStringLiteral("1433"));
    pick_type(QStringLiteral("MySQL"));
    EXPECT_EQ(form.port->text(), QStringLiteral("3306"));
    EXPECT_FALSE(form.driver->isVisible());

    // A port other than 3306 is set first, because a reset would otherwise be invisible. Return in
    // an editable QComboBox can count as activating the current item, which is what must not reset
    // the port.
    form.port->setText(QStringLiteral("3307"));
    QTest::keyClick(form.db_type->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form.port->text(), QStringLiteral("3307")) << "Return in the box picks nothing";
}

TEST_F(DatabaseTabTest, ExportTrimsAndProtectsTheCredentialsAnew) {
    fill(QStringLiteral(" db.local "), QStringLiteral(" 3307 "), QStringLiteral("  admin "), QStringLiteral(" p;w "),
         QStringLiteral(" hr "));
    form.driver->set_text(QStringLiteral(" {Some Driver} "));
    // The same form is exported twice, so that any difference between the records comes from the
    // export itself.
    const Json first = tab.export_config();
    const Json second = tab.export_config();

    std::vector<std::string> keys;
    for (const auto& item : first.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"db_type", "host", "port", "user", "password", "database", "driver"}));
    EXPECT_EQ(first["host"], "db.local");
    EXPECT_EQ(first["port"], 3307);
    EXPECT_EQ(first["database"], "hr");
    EXPECT_EQ(first["driver"], "{Some Driver}") << "exported also for MySQL";
    // Credentials are protected anew at each export, so equal input gives different stored text.
    // Comparing two records therefore can't tell whether a credential was changed.
    EXPECT_NE(first["user"], second["user"]);
    EXPECT_NE(first["password"], second["password"]);
    // The user name is trimmed before it is protected, but the spaces around the password are kept
    // because they can belong to it.
    EXPECT_EQ(mlvutil::decrypt_value(first["user"].get<std::string>()), "admin");
    EXPECT_EQ(mlvutil::decrypt_value(second["password"].get<std::string>()), " p;w ");

    // Loading reverses the protection, so the fields show the plain values again.
    tab.load(first);
    EXPECT_EQ(form.user->text(), QStringLiteral("admin"));
    EXPECT_EQ(form.password->text(), QStringLiteral(" p;w "));
}

TEST_F(DatabaseTabTest, ExportKeepsEmptyCredentialsEmptyAndRefusesAPortThatIsNoNumber) {
    fill(QStringLiteral("h"), QString(), QString(), QString(), QString());
    const Json record = tab.export_config();
    // Export turns an empty port into 0, although Save refuses the same empty field. The range is
    // checked by Save, not by the export.
    EXPECT_EQ(record["port"], 0);
    // An empty credential is stored as an empty string instead of as protected text.
    EXPECT_EQ(record["user"], "");
    EXPECT_EQ(record["password"], "");
    form.port->setText(QStringLiteral("33o6"));
    EXPECT_THROW(tab.export_config(), std::invalid_argument);
}

TEST_F(DatabaseTabTest, SaveChecksThePortRange) {
    const ShownDialog refusal{"error", QStringLiteral("Invalid Input"),
                              QStringLiteral("Port must be a number between 1 and 65535.")};
    // The values cover both sides of the range, a word, an empty field and a number too long for a
    // 64-bit integer. They all have to end in the same message.
    for (const char* port : {"0", "-5", "65536", "abc", "", "99999999999999999999999"}) {
        // Clearing in each round lets the comparison below demand exactly one dialog for this
        // port.
        dialogs.shown.clear();
        form.port->setText(QString::fromUtf8(port));
        form.save_button->click();
        EXPECT_EQ(dialogs.shown, std::vector<ShownDialog>{refusal}) << port;
        EXPECT_EQ(form.port->text(), QString::fromUtf8(port)) << "the form keeps what was typed";
    }
    EXPECT_TRUE(saves.empty());

    dialogs.shown.clear();
    // Both limits are valid ports, and the padded one is saved as the number 3306.
    for (const char* port : {"1", "65535", " 3306 "}) {
        form.port->setText(QString::fromUtf8(port));
        form.save_button->click();
    }
    EXPECT_TRUE(dialogs.shown.empty());
    // Three records must exist before they are read by index.
    ASSERT_EQ(saves.size(), 3U);
    EXPECT_EQ(saves[0]["port"], 1);
    EXPECT_EQ(saves[1]["port"], 65535);
    EXPECT_EQ(saves[2]["port"], 3306);
}

TEST_F(DatabaseTabTest, ShowRevealsThePassword) {
    // The first click shows the password and the second hides it again, without any change to the
    // text.
    form.show_password->click();
    EXPECT_EQ(form.password->echoMode(), QLineEdit::Normal);
    form.show_password->click();
    EXPECT_EQ(form.password->echoMode(), QLineEdit::Password);
}

TEST(DriverChoicesTest, SqlServerDriversNormalisedOrTheSingleFallback) {
    // Names are trimmed and put in braces unless they have them, and those not for SQL Server are
    // dropped. "sql server" repeats " SQL Server " apart from case, so only the first remains, and
    // the order of the input is kept.
    EXPECT_EQ(editors::sql_server_driver_choices(
                  {"SQLite3", "ODBC Driver 18 for SQL Server", " SQL Server ", "sql server", "{FreeTDS SQL Server}"}),
              (QStringList{QStringLiteral("{ODBC Driver 18 for SQL Server}"), QStringLiteral("{SQL Server}"),
                           QStringLiteral("{FreeTDS SQL Server}")}));
    const QStringList fallback{QStringLiteral("{ODBC Driver 17 for SQL Server}")};
    EXPECT_EQ(editors::sql_server_driver_choices({"SQLite3", "MariaDB Unicode"}), fallback);

    // The driver manager here lists the test drivers, none of them for SQL Server.
    const std::vector<std::string> installed = editors::odbc_driver_names();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "SQLite3"), installed.end());

    RecordingDialogs dialogs;
    // The capture has to begin before the tab is built, because the constructor asks for the
    // drivers and prints the message.
    testing::internal::CaptureStdout();
    // The driver source throws here. The constructor must catch that and offer the single
    // fallback, so the tab can still be used. The empty save callback is enough because Save is
    // not clicked.
    const DatabaseDetailsTab tab(dialogs, {}, nullptr,
                                 []() -> std::vector<std::string> { throw std::runtime_error("no manager"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load drivers: no manager\n");
    ASSERT_EQ(tab.form().driver->count(), 1);
    EXPECT_EQ(tab.form().driver->itemText(0), fallback[0]);
}

TEST(OdbcConnectionStringTest, AlwaysCarriesThePortAndQuotesRiskyValues) {
    // A semicolon would end a value early, so such values are put in braces and a closing brace
    // inside is doubled: p;w{d}x 1 becomes {p;w{d}}x 1}. The leading space puts hr in braces too,
    // while sa stays bare. Port 0 is still written.
    EXPECT_EQ(editors::odbc_test_connection_string(Json{{"host", "db.local"},
                                                        {"port", 0},
                                                        {"user", "sa"},
                                                        {"password", "p;w{d}x 1"},
                                                        {"database", " hr"},
                                                        {"driver", "{ODBC Driver 18 for SQL Server}"}}),
              "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db.local,0;DATABASE={ hr};UID=sa;"
              "PWD={p;w{d}}x 1};TrustServerCertificate=Yes;Encrypt=yes;");
}

TEST(OdbcConnectionStringTest, VerifiesTheCertificateWhenTheRecordSaysSo) {
    // Fields missing from the record are written as empty values, not left out. Compared with the
    // test above, the setting changes only TrustServerCertificate, from Yes to No.
    EXPECT_EQ(editors::odbc_test_connection_string(Json{{"host", "h"},
                                                        {"port", 1433},
                                                        {"driver", "{ODBC Driver 18 for SQL Server}"},
                                                        {"sql_server_verify_certificate", true}}),
              "DRIVER={ODBC Driver 18 for SQL Server};SERVER=h,1433;DATABASE=;UID=;PWD=;"
              "TrustServerCertificate=No;Encrypt=yes;");
}

class TestConnectionTest : public DatabaseTabTest {
protected:
    // Only the password is a parameter, so a refused connection differs from the successful one in
    // nothing else.
    void fill_test_server(const std::string& password) {
        fill(QString::fromStdString(service_env("MLV_TEST_MYSQL_HOST")),
             QString::fromStdString(service_env("MLV_TEST_MYSQL_PORT")),
             QString::fromStdString(service_env("MLV_TEST_MYSQL_USER")), QString::fromStdString(password),
             QString::fromStdString(service_env("MLV_TEST_MYSQL_DATABASE")));
    }

    // Test Connection connects away from the UI thread; its dialog comes when it has ended.
    void click_test() {
        // The count is taken before the click, so dialogs from earlier calls don't end the wait.
        const std::size_t before = dialogs.shown.size();
        form.test_button->click();
        // qWaitFor keeps the event loop running, which lets the result reach the UI thread. After
        // 20 seconds without a dialog the check fails.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() > before; }, 20000));
        // By the time the dialog has come, the button must have its caption back and be ready for
        // another click.
        EXPECT_EQ(form.test_button->text(), QStringLiteral("Test Connection"));
        EXPECT_TRUE(form.test_button->isEnabled());
    }

    // Holds the database file of the ODBC test and is removed together with the fixture.
    QTemporaryDir folder;
};

TEST_F(TestConnectionTest, MySqlSucceedsAndReportsTheClientsRefusal) {
    fill_test_server(service_env("MLV_TEST_MYSQL_PASSWORD"));
    click_test();
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0],
              (ShownDialog{"info", QStringLiteral("Success"), QStringLiteral("✅ MySQL Connection Successful!")}));

    fill_test_server("wrong");
    click_test();
    ASSERT_EQ(dialogs.shown.size(), 2U);
    EXPECT_EQ(dialogs.shown[1].kind, "error");
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Connection Failed"));
    // Only the mark and one phrase are checked, because the rest of the text comes from the client
    // and the server.
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("❌ ")));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("Access denied"))) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(saves.empty()) << "testing saves nothing";
}

// The TLS settings have no fields: the tab keeps them from the loaded record, saves
// them and tests with them.
TEST_F(TestConnectionTest, TlsSettingsOfTheLoadedRecordAreKeptAndApplied) {
    // Loading comes before filling, since it sets the form from the record and would replace the
    // server's values.
    tab.load(Json{{"db_type", "MySQL"}, {"mysql_require_tls", true}, {"sql_server_verify_certificate", true}});
    fill_test_server(service_env("MLV_TEST_MYSQL_PASSWORD"));
    const Json record = tab.export_config();
    EXPECT_EQ(record["mysql_require_tls"], true);
    EXPECT_EQ(record["sql_server_verify_certificate"], true);
    click_test();
    // The same account connects in the test above without these settings, so a failure that names
    // TLS/SSL shows that the requirement reached the client.
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Connection Failed"));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("TLS/SSL"))) << dialogs.shown[0].text.toStdString();
}

TEST_F(TestConnectionTest, OdbcConnectsThroughTheNamedDriver) {
    // Picking the type sets the port to 1433, and fill then empties it, so the connection is tried
    // with an empty port.
    pick_type(QStringLiteral("SQL Server"));
    // The driver set below is for SQLite, so the database is a file in the temporary folder. The
    // password contains a semicolon and braces, which takes the quoting through a real driver
    // manager.
    fill(QStringLiteral("127.0.0.1"), QString(), QStringLiteral("sa"), QStringLiteral("p;w{d}x 1"),
         QDir(folder.path()).filePath(QStringLiteral("probe.db")));
    form.driver->set_text(QString::fromStdString(service_env("MLV_TEST_ODBC_SQLITE_DRIVER")));
    click_test();
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0],
              (ShownDialog{"info", QStringLiteral("Success"), QStringLiteral("✅ SQL Server Connection Successful!")}));

    // The error must name the driver, which shows that the text of the field was used and not a
    // default.
    form.driver->set_text(QStringLiteral("{No Such Driver}"));
    click_test();
    ASSERT_EQ(dialogs.shown.size(), 2U);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Connection Failed"));
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("❌ ")));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("No Such Driver")))
        << dialogs.shown[1].text.toStdString();

    // The export throws for this port. The click has to turn that into the usual failure dialog,
    // and the button must recover as after any other failure.
    form.port->setText(QStringLiteral("x"));
    click_test();
    ASSERT_EQ(dialogs.shown.size(), 3U);
    EXPECT_EQ(dialogs.shown[2].title, QStringLiteral("Connection Failed")) << "a port that is no number";
}

}  // namespace
}  // namespace mlv::test
