// Run Once Now, Start Auto Sync and Stop: threads, button states, auto_config.json.
#include <filesystem>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/config_dir.h"
#include "shell/bottom_bar.h"
#include "shell/interval_field.h"
#include "shell/status_pane.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using AutoSyncTest = ShellTest;

// The line a run writes when its connection checks fail. The tests below use it as the sign that a
// run has got that far, and count it to count runs.
const QString offline_line = QStringLiteral("\u274C No internet connection detected (all checks failed)");
const QString already_running = QStringLiteral("Sync already running.");

// Follows one start and stop through the buttons, the controller, the stored file and the pane,
// with a second start attempted in between.
TEST_F(AutoSyncTest, StartAndStopSwitchButtonsFileAndMessages) {
    auto& window = make_app();
    shell::BottomBar& bar = *window.bottom_bar();
    EXPECT_TRUE(bar.start()->isEnabled());
    EXPECT_FALSE(bar.stop()->isEnabled());

    // Must be set before the click, because Start stores the number that the field holds at that
    // moment: the text "7.5" becomes interval_min 7.5.
    bar.interval()->setText(QStringLiteral("7.5"));
    bar.start()->click();
    EXPECT_TRUE(window.sync_controller().auto_enabled());
    EXPECT_FALSE(bar.start()->isEnabled());
    EXPECT_TRUE(bar.stop()->isEnabled());
    EXPECT_EQ(read_config("auto_config.json"), config::Json::parse(R"({"auto_enabled": true, "interval_min": 7.5})"));

    // Start is disabled by now and a click on a disabled button does nothing, so the handler is
    // called directly to reach its own check for a running sync.
    shell::AppTestAccess::start_auto(window);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "info");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Marlevo HRMS Attendance Sync"));
    EXPECT_EQ(dialogs.shown[0].text, already_running);

    // Shows that Stop reads the field again instead of keeping the 7.5 from Start: with the field
    // cleared, the file gets the default 5.0.
    bar.interval()->clear();
    bar.stop()->click();
    EXPECT_FALSE(window.sync_controller().auto_enabled());
    EXPECT_TRUE(bar.start()->isEnabled());
    EXPECT_FALSE(bar.stop()->isEnabled());
    EXPECT_EQ(read_config("auto_config.json"), config::Json::parse(R"({"auto_enabled": false, "interval_min": 5.0})"));
    // The started thread's own line may land between the two; only the window's lines are compared.
    QString shown = pane();
    // Takes out each occurrence together with its newline, so that the check below can require the
    // two window messages to be directly adjacent and in this order.
    shown.remove(offline_line + QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Auto sync started (using per-API intervals).\n") +
                               QStringLiteral("Stopped auto sync...\n")));
}

// Covers the gap in which auto sync is already switched off but its thread has not ended. A start
// in that gap must be refused and leave the window in the stopped state.
TEST_F(AutoSyncTest, StartRightAfterStopWaitsForTheOldThreadToEnd) {
    auto& window = make_app();
    window.bottom_bar()->start()->click();
    // After its first run the thread asks the UI thread for the configurations and
    // waits there, so it is certainly still alive until events are processed again.
    for (int i = 0; i < 500 && !pane().contains(offline_line); ++i) QTest::qSleep(10);
    // The loop above gives up after 500 sleeps of 10 ms, about 5 seconds. It uses qSleep because
    // qWait would process events, answer the waiting thread and let it move on.
    ASSERT_TRUE(pane().contains(offline_line));

    // Both clicks run their handlers directly, with no event processing between them, so the old
    // thread cannot end before the second click.
    window.bottom_bar()->stop()->click();
    window.bottom_bar()->start()->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, already_running);
    EXPECT_TRUE(window.bottom_bar()->start()->isEnabled());
    EXPECT_FALSE(window.bottom_bar()->stop()->isEnabled());
    EXPECT_FALSE(window.sync_controller().auto_enabled());

    // Unlike the sleep above, qWaitFor processes events. This lets the thread get its answer,
    // notice the stop and finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.sync_controller().auto_sync_thread_alive(); }, 5000));
    window.bottom_bar()->start()->click();
    // Still the one dialog from the refused start, so this start was accepted without a message.
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(window.sync_controller().auto_enabled());
    EXPECT_FALSE(window.bottom_bar()->start()->isEnabled());
}

// The stored switch takes effect through the event loop and not while the window is built: right
// after make_app() there is no thread and Start is still enabled.
TEST_F(AutoSyncTest, ContinuousSyncLeftOnStartsShortlyAfterTheWindowIsBuilt) {
    // Has to be in place before make_app(), since the window takes the interval and the switch
    // from this file as it starts.
    write_config("auto_config.json", config::Json::parse(R"({"auto_enabled": true, "interval_min": 7.5})"));
    auto& window = make_app();
    EXPECT_EQ(window.bottom_bar()->interval()->text(), QStringLiteral("7.5"));
    EXPECT_TRUE(window.bottom_bar()->start()->isEnabled());
    EXPECT_FALSE(window.sync_controller().auto_sync_thread_alive());

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.sync_controller().auto_sync_thread_alive(); }, 2000));
    EXPECT_FALSE(window.bottom_bar()->start()->isEnabled());
    EXPECT_TRUE(pane().contains(QStringLiteral("Auto sync started (using per-API intervals).")));
}

// A switch that is not stored would come back at the next start: Start and Stop end
// at the failed write, with the reason in the pane.
TEST_F(AutoSyncTest, AFailedWriteOfTheSwitchLeavesStartAndStopUndone) {
    // A directory with the file's name makes the write fail on every platform, without depending
    // on file permissions.
    std::filesystem::create_directory(config::config_file("auto_config.json"));
    auto& window = make_app();
    shell::BottomBar& bar = *window.bottom_bar();
    bar.start()->click();
    EXPECT_FALSE(window.sync_controller().auto_enabled());
    EXPECT_FALSE(window.sync_controller().auto_sync_thread_alive());
    EXPECT_TRUE(bar.start()->isEnabled());
    EXPECT_FALSE(bar.stop()->isEnabled());
    QString shown = pane();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to save auto_config.json: "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Auto sync started")));

    // Clears the way for a start that succeeds, since the second half needs a running thread
    // before it can make the write in Stop fail.
    std::filesystem::remove(config::config_file("auto_config.json"));
    bar.start()->click();
    ASSERT_TRUE(window.sync_controller().auto_sync_thread_alive());
    // Start has just written a regular file here. It must go before a directory can take its name.
    std::filesystem::remove(config::config_file("auto_config.json"));
    std::filesystem::create_directory(config::config_file("auto_config.json"));
    bar.stop()->click();
    EXPECT_TRUE(bar.stop()->isEnabled()) << "Stop stays offered until it is stored";
    EXPECT_FALSE(pane().contains(QStringLiteral("Stopped auto sync...")));
}

// Single runs are independent of the auto switch: two presses give two runs, even when the second
// comes before the first has ended, and neither turns auto sync on nor stores anything.
TEST_F(AutoSyncTest, RunOnceNowStartsANewRunForEveryPress) {
    auto& window = make_app();
    window.bottom_bar()->run_once()->click();
    window.bottom_bar()->run_once()->click();
    // Each run adds one offline line, so a count of two proves that the second press was not
    // dropped or merged with the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane().count(offline_line) == 2; }, 10000));
    EXPECT_FALSE(window.sync_controller().auto_enabled());
    EXPECT_FALSE(config_exists("auto_config.json"));
}

TEST(IntervalField, TextShownAndNumberStored) {
    const struct {
        // Kept as JSON text so that the number's type survives: 5 parses as an integer and is
        // shown as "5", 5.0 as a floating-point number and is shown as "5.0".
        const char* stored;
        const char* shown;
    } shown_cases[] = {{"5", "5"}, {"5.0", "5.0"}, {"7.5", "7.5"}, {"12", "12"}};
    for (const auto& c : shown_cases) {
        EXPECT_EQ(shell::interval_field_text(config::Json::parse(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
    }
    const struct {
        const char* field;
        // Blanks around a number are ignored, and text that gives no usable number falls back to
        // 5.0. "inf" and "nan" are listed because common number parsers accept them, though
        // neither can serve as an interval.
        double stored;
    } stored_cases[] = {{"5", 5.0}, {"7.5", 7.5}, {" 10 ", 10.0}, {"", 5.0}, {"abc", 5.0}, {"inf", 5.0}, {"nan", 5.0}};
    for (const auto& c : stored_cases) {
        EXPECT_EQ(shell::interval_min_from_field(QString::fromUtf8(c.field)), c.stored) << c.field;
    }
}

}  // namespace
}  // namespace mlv::test
