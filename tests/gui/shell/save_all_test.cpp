// Save All: both files in order, then the confirmation.
#include <filesystem>

#include <QLineEdit>
#include <QPushButton>

#include "config/config_dir.h"
#include "config/protection.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "shell/bottom_bar.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using SaveAllTest = ShellTest;

TEST_F(SaveAllTest, WritesDatabaseThenApiConfigThenConfirms) {
    write_config("api_config.json", {api_config("aaaaaaaa-0000-4000-8000-000000000001", "http://127.0.0.1:1/a")});
    auto& window = make_app();
    window.db_tab()->form().user->setText(QStringLiteral("alice"));
    window.db_tab()->form().port->setText(QStringLiteral("0"));  // no range check here
    QString pane_at_dialog;
    // The callback runs as the dialog opens and drains the pane at that moment, so finding both
    // lines in it proves that the two files were reported saved before the confirmation appeared.
    dialogs.on_open = [&](const ShownDialog&) { pane_at_dialog = pane(); };

    window.bottom_bar()->save_all()->click();

    EXPECT_EQ(pane_at_dialog, QStringLiteral("Database config saved.\nAPI config saved.\n"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "info");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Marlevo HRMS Attendance Sync"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("All configurations saved successfully!"));
    const config::Json db = read_config("db_config.json");
    EXPECT_EQ(db["port"], 0);
    // The user name is stored encrypted, so it is compared after decryption.
    EXPECT_EQ(mlvutil::decrypt_value(db["user"].get<std::string>()), "alice");
    EXPECT_EQ(read_config("api_config.json"), window.api_tab()->export_config());
}

TEST_F(SaveAllTest, StopsAtTheFirstFailedStepWithoutConfirmation) {
    auto& window = make_app();
    // A directory in the file's place makes the second step fail after the first has succeeded. It
    // is created after the window, which thus starts with no API file, and the next SetUp removes
    // it.
    std::filesystem::create_directory(config::config_file("api_config.json"));
    window.bottom_bar()->save_all()->click();
    EXPECT_TRUE(config_exists("db_config.json"));
    EXPECT_EQ(pane(), QStringLiteral("Database config saved.\n"));
    EXPECT_TRUE(dialogs.shown.empty());

    window.db_tab()->form().port->setText(QStringLiteral("abc"));
    // The first click wrote this file; once it is removed, its absence after the second click
    // shows that the port "abc" stopped the database step. The pane still holds the one line from
    // the first click.
    std::filesystem::remove(config::config_file("db_config.json"));
    window.bottom_bar()->save_all()->click();
    EXPECT_FALSE(config_exists("db_config.json"));
    EXPECT_EQ(pane(), QStringLiteral("Database config saved.\n"));
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace mlv::test
