// The status pane: the drain, Clear Logs, and the shell's own messages.
#include <thread>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "config/config_dir.h"
#include "shell/bottom_bar.h"
#include "shell/status_pane.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using StatusTest = ShellTest;

TEST_F(StatusTest, DrainAppendsEveryQueuedMessageOldestFirstAndKeepsEarlierLines) {
    auto& window = make_app();
    window.sync_controller().enqueue_status("one");
    window.sync_controller().enqueue_status("two");
    EXPECT_EQ(pane(), QStringLiteral("one\ntwo\n"));

    // Messages from several threads: each thread's messages arrive in its order.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&window, t] {
            for (int i = 0; i < 200; ++i)
                window.sync_controller().enqueue_status("t" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    const QStringList lines = pane().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 4 * 200);
    std::vector<int> next(4, 0);
    for (const QString& line : lines.mid(2)) {
        const int t = line.mid(1, 1).toInt();
        EXPECT_EQ(line.mid(3).toInt(), next[t]++) << line.toStdString();
    }
}

// A window left in the tray gets a line every few seconds for weeks: the pane keeps
// the newest lines only (sync.log has them all), and still shows the latest at its end.
TEST_F(StatusTest, ThePaneKeepsOnlyItsNewestLines) {
    auto& window = make_app();
    constexpr int sent = shell::StatusPane::max_lines + 1500;
    for (int i = 0; i < sent; ++i) window.sync_controller().enqueue_status("line " + std::to_string(i));
    // A message of two lines counts as two.
    window.sync_controller().enqueue_status("last but one\nlast");
    const QStringList lines = pane().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), shell::StatusPane::max_lines + 1) << "every line ends in a line break";
    EXPECT_EQ(lines.front(), QStringLiteral("line %1").arg(sent - shell::StatusPane::max_lines + 2));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("last"));
    QScrollBar* bar = window.status_pane()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(StatusTest, DrainRunsEveryHalfSecondEvenWhileTheLoginPageShows) {
    auto& window = make_app();
    window.sync_controller().enqueue_status("from the timer");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.status_pane()->toPlainText() == QStringLiteral("from the timer\n"); }, 2000));
    EXPECT_TRUE(window.status_pane()->isReadOnly());
}

TEST_F(StatusTest, ClearLogsAsksAndEmptiesThePaneOnlyOnYes) {
    auto& window = make_app();
    window.sync_controller().enqueue_status("kept");
    pane();

    dialogs.answer = false;
    window.bottom_bar()->clear_logs()->click();
    EXPECT_EQ(pane(), QStringLiteral("kept\n"));

    dialogs.answer = true;
    window.bottom_bar()->clear_logs()->click();
    EXPECT_TRUE(window.status_pane()->toPlainText().isEmpty());
    EXPECT_EQ(pane(), QStringLiteral("Status logs cleared by user.\n"));

    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "question");
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Clear Logs"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Are you sure you want to clear all logs?"));
    // The window's own messages never reach sync.log.
    EXPECT_FALSE(config_exists("sync.log"));
}

}  // namespace
}  // namespace mlv::test
