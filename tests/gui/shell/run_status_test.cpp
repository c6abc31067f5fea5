// A window that syncs writes sync_status.json after its runs, and its list shows it.
#include <filesystem>
#include <fstream>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "config/config_dir.h"
#include "config/sync_status.h"
#include "editors/api_tab.h"
#include "shell/bottom_bar.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using RunStatusTest = ShellTest;

// Connectivity passes for the length of a test (localhost resolves from the hosts
// file); the offline settings of the other tests come back after it.
class OnlineInstallation {
public:
    OnlineInstallation() : path_(config::config_file("installation.json")), saved_(config::load_json(path_, {})) {
        config::Json online = saved_;
        online["resolution_host"] = "localhost";
        config::save_json(path_, online);
    }
    ~OnlineInstallation() { config::save_json(path_, saved_); }

private:
    std::filesystem::path path_;
    config::Json saved_;
};

TEST_F(RunStatusTest, RunOnceNowLeavesTheOutcomesInTheFileAndTheList) {
    const OnlineInstallation online;
    std::filesystem::remove(config::config_file(config::sync_status_file));
    // Nothing listens on loopback port 9: the database cannot be reached.
    write_config("db_config.json", {{"db_type", "MySQL"}, {"host", "127.0.0.1"}, {"port", 9}, {"database", "x"}});
    config::Json skipped = api_config("s1", "http://127.0.0.1:9/a");
    skipped["published"] = "No";
    config::Json failing = api_config("f1", "http://127.0.0.1:9/b");
    failing["table_name"] = "punches";
    write_config("api_config.json", {skipped, failing});
    auto& window = make_app();

    window.bottom_bar()->run_once()->click();
    const QTreeWidget& table = *window.api_tab()->table();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return table.topLevelItemCount() == 2 && table.topLevelItem(1)->text(8).startsWith(QStringLiteral("❌"));
        },
        15000))
        << pane().toStdString();
    EXPECT_TRUE(table.topLevelItem(0)->text(8).contains(QStringLiteral("(Published = No)")));
    EXPECT_FALSE(table.topLevelItem(1)->text(13).isEmpty());

    const config::Json status = read_config(config::sync_status_file);
    EXPECT_EQ(status["s1"]["outcome"], "skipped");
    EXPECT_EQ(status["f1"]["outcome"], "failure");
    // The rows could not be read: how many wait is unknown.
    EXPECT_TRUE(status["f1"]["rows_waiting"].is_null());
    EXPECT_FALSE(status["f1"]["last_error"].get<std::string>().empty());
}

}  // namespace
}  // namespace mlv::test
