// A window opened on a folder that background mode (the real program, in a process
// of its own) already syncs: it edits settings only, and its saves move no
// watermark back.
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "config/config_dir.h"
#include "editors/api_tab.h"
#include "editors/config_editor.h"
#include "editors/edit_window.h"
#include "editors/key_value_table.h"
#include "shell/bottom_bar.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

class SharedFolderTest : public ShellTest {
protected:
    void TearDown() override {
        ShellTest::TearDown();
        background.kill();
        background.waitForFinished();
    }

    // Background mode started on this folder, once it holds the sync lock.
    void start_background() {
        write_config("auto_config.json", config::Json{{"auto_enabled", true}});
        background.start(QStringLiteral(MLV_PROGRAM), {QStringLiteral("--background")});
        ASSERT_TRUE(background.waitForStarted());
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                output += background.readAllStandardOutput();
                return output.contains("Auto sync is running in background");
            },
            10000))
            << output.toStdString();
    }

    QProcess background;
};

TEST_F(SharedFolderTest, AWindowBesideBackgroundModeEditsWithoutSyncingOrUndoingItsWatermarks) {
    const config::Json a = {{"_id", "aaaaaaaa-0000-4000-8000-000000000001"},
                            {"url", "http://127.0.0.1:1/a"},
                            {"table_name", "punches"},
                            {"verify_ssl", true},
                            {"last_run_filters", {{"Id", "1"}, {"At", "t1"}}}};
    const config::Json b = api_config("bbbbbbbb-0000-4000-8000-000000000002", "http://127.0.0.1:1/b");
    write_config("api_config.json", {a, b});
    start_background();

    auto& window = make_app();
    EXPECT_FALSE(window.sync_controller().syncs());
    shell::BottomBar& bar = *window.bottom_bar();
    for (QPushButton* button : {bar.run_once(), bar.start(), bar.stop()}) EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(
        pane().startsWith(QStringLiteral("Sync is running in another process (pid %1).").arg(background.processId())));

    // A form opened now, then a run of the background process moves a's watermarks.
    editors::EditWindow* editor = window.api_tab()->edit_window(&window.api_tab()->export_config()[0]);
    config::Json advanced = a;
    advanced["last_run_filters"] = {{"Id", "9"}, {"At", "t9"}};
    write_config("api_config.json", {advanced, b});

    // Applied with a new URL and one watermark rewound by the administrator.
    editor->editor().form().url->setText(QStringLiteral("http://127.0.0.1:1/edited"));
    editor->editor().form().last_run->set_rows(
        {{QStringLiteral("Id"), QStringLiteral("0")}, {QStringLiteral("At"), QStringLiteral("t1")}});
    editor->apply_button()->click();

    const config::Json saved = read_config("api_config.json");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["url"], "http://127.0.0.1:1/edited");
    EXPECT_EQ(saved[0]["last_run_filters"], config::Json({{"Id", "0"}, {"At", "t9"}}));
    EXPECT_EQ(saved[1], b);
    EXPECT_FALSE(window.sync_controller().auto_sync_thread_alive())
        << "the window left switched-on sync to the other process";
}

}  // namespace
}  // namespace mlv::test
