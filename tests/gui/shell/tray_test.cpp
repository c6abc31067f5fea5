// The tray: its menu, its picture, its set-up, hiding and restoring the window.
#include <filesystem>

#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "shell/bottom_bar.h"
#include "shell/login_name.h"
#include "shell/login_page.h"
#include "shell/status_pane.h"
#include "shell/tray.h"
#include "shell/tray_icon_image.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using TrayTest = ShellTest;

// The Tray is built here without a window: a blank image, the shared flag and five callbacks are
// all it needs, so menu order and wiring are tested on their own.
TEST(TrayMenu, EntriesActionsAndEnabledRulesReadWhenTheMenuOpens) {
    std::atomic<bool> auto_enabled{false};
    std::vector<std::string> called;
    // The returned closure keeps a reference to `called` and the name as a bare pointer. That
    // holds because the names are string literals and `called` is declared before the tray, so it
    // is destroyed after it.
    const auto record = [&called](const char* name) { return [&called, name] { called.emplace_back(name); }; };
    shell::Tray tray(QImage(16, 16, QImage::Format_RGB32), auto_enabled,
                     {record("show"), record("run"), record("start"), record("stop"), record("exit")});

    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Marlevo HRMS Attendance Sync - Running"));
    QStringList texts;
    for (QAction* action : tray.menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Show Window (Login Required)"), QStringLiteral("Run Once Now"),
                                  QStringLiteral("Start Auto Sync"), QStringLiteral("Stop Auto Sync"),
                                  QStringLiteral("-"), QStringLiteral("Exit Application")}));

    // Emitting the signal by hand stands in for the user opening the menu. The tray reads the flag
    // at that moment, which is why the change to true below is followed by a second emit before
    // the entries are checked.
    emit tray.menu()->aboutToShow();
    EXPECT_TRUE(tray.start_action()->isEnabled());
    EXPECT_FALSE(tray.stop_action()->isEnabled());
    auto_enabled = true;
    emit tray.menu()->aboutToShow();
    EXPECT_FALSE(tray.start_action()->isEnabled());
    EXPECT_TRUE(tray.stop_action()->isEnabled());

    // QAction::trigger() does nothing on a disabled action. The last emit left the start entry
    // disabled, so without enabling each entry first "start" would be absent from the recorded
    // calls.
    for (QAction* action : tray.menu()->actions()) {
        if (action->isSeparator()) continue;
        action->setEnabled(true);
        action->trigger();
    }
    EXPECT_EQ(called, (std::vector<std::string>{"show", "run", "start", "stop", "exit"}));
}

// What inspect() measures in one picture, for the tests to compare with their own font
// measurements.
struct IconCounts {
    int text_pixels = 0;                                 // inside the border: white, or the text's smoothed edge
    // The box starts inside out, so the first white pixel sets all four sides. With no white pixel
    // it stays that way, with left 128 and right -1.
    int left = 128, right = -1, top = 128, bottom = -1;  // box of the white pixels inside the border
};

// Scans columns and rows 8 to 119, leaving out the eight-pixel border. The background has red 0,
// so red tells text from ground: a half-blended edge pixel has red near 127 and counts as text,
// but it does not widen the box, which takes pure white alone.
IconCounts inspect(const QImage& image) {
    IconCounts counts;
    for (int y = 8; y < 120; ++y) {
        for (int x = 8; x < 120; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 64) ++counts.text_pixels;
            if (pixel != QColor(255, 255, 255)) continue;
            counts.left = std::min(counts.left, x);
            counts.right = std::max(counts.right, x);
            counts.top = std::min(counts.top, y);
            counts.bottom = std::max(counts.bottom, y);
        }
    }
    return counts;
}

// Checks the border and two background corners. ASSERT_EQ needs a function returning void, as it
// leaves by a plain return, and it comes first because the pixel reads below assume 128 by 128.
void expect_frame(const QImage& image) {
    ASSERT_EQ(image.size(), QSize(128, 128));
    for (int i = 0; i < 128; ++i) {
        // 0 and 7 are the outer and inner lines of the border on one side, 120 and 127 on the
        // other. With blue expected at 8 and at 119, a border one pixel too thick or too thin
        // fails.
        for (int edge : {0, 7, 120, 127}) {
            EXPECT_EQ(image.pixelColor(i, edge), QColor(255, 255, 255)) << i << "," << edge;
            EXPECT_EQ(image.pixelColor(edge, i), QColor(255, 255, 255)) << edge << "," << i;
        }
    }
    EXPECT_EQ(image.pixelColor(8, 8), QColor(0, 102, 204));
    EXPECT_EQ(image.pixelColor(119, 119), QColor(0, 102, 204));
}

// An empty folder holds no arial.ttf, so the text must come from the fallback font. Its shape
// depends on the machine, hence a loose pixel count instead of a position.
TEST(TrayIconImage, DefaultFontWhenNoArialFile) {
    QTemporaryDir empty;
    const QImage image = shell::create_tray_icon({empty.path()});
    expect_frame(image);
    const IconCounts counts = inspect(image);
    EXPECT_GT(counts.text_pixels, 20);
}

// DejaVu Sans is copied under the name arial.ttf two folders down, so the picture comes out right
// only if the search goes into subfolders and picks the file by name.
TEST(TrayIconImage, ArialFileFoundInAFontFolderDrawsLargeCentredText) {
    const QString dejavu = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                  QStringLiteral("fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (dejavu.isEmpty()) GTEST_SKIP() << "no TrueType font installed to stand in for arial.ttf";
    QTemporaryDir fonts;
    QDir(fonts.path()).mkpath(QStringLiteral("truetype/sub"));
    ASSERT_TRUE(QFile::copy(dejavu, fonts.path() + QStringLiteral("/truetype/sub/arial.ttf")));

    const QImage image = shell::create_tray_icon({fonts.path()});
    expect_frame(image);
    const IconCounts counts = inspect(image);

    // Where the text's box lands when it is centred by its measured size and drawn
    // with its top-left (ascender line) at the resulting point, 5 pixels high.
    const int id = QFontDatabase::addApplicationFont(dejavu);
    // addApplicationFont() returns -1 when it cannot load the file, and there would then be no
    // family to ask for below.
    ASSERT_GE(id, 0);
    QFont font(QFontDatabase::applicationFontFamilies(id).first());
    // A size in pixels, unlike one in points, does not change with the screen's resolution.
    font.setPixelSize(60);
    const QFontMetrics metrics(font, &image);
    const QRect box = metrics.tightBoundingRect(QStringLiteral("ML"));
    // For a box 76 wide and 44 high this gives x = 26 and y = 42 - 5 = 37.
    const int x = (128 - box.width()) / 2;
    const int y = (128 - box.height()) / 2 - 5;
    EXPECT_GT(box.width(), 60);
    // tightBoundingRect() is relative to the start of the baseline, so its top is negative. Adding
    // the ascent moves y from the ascender line to the baseline: with y 37, ascent 56 and top -44,
    // the first white row is expected near 49. The tolerance of 2 allows for smoothed edge pixels
    // that are not pure white.
    EXPECT_NEAR(counts.left, x + box.left(), 2);
    EXPECT_NEAR(counts.right, x + box.right(), 2);
    EXPECT_NEAR(counts.top, y + metrics.ascent() + box.top(), 2);
    EXPECT_NEAR(counts.bottom, y + metrics.ascent() + box.bottom(), 2);
}

// The tray host is missing for two questions and there at the third. Right after make_app() there
// is no tray yet, as set-up waits for the event loop, which qWaitFor() runs. Exactly three answers
// means the asking stopped at the first yes.
TEST_F(TrayTest, SetUpRunsAfterStartAndRetriesForALateTrayHost) {
    int answers = 0;
    platform.tray = [&answers] { return ++answers >= 3; };
    auto& window = make_app();
    EXPECT_EQ(window.tray(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tray() != nullptr; }, 6000));
    EXPECT_EQ(answers, 3);
    EXPECT_TRUE(pane().contains(QStringLiteral("\u2705 System tray icon initialized successfully.\n")));
    EXPECT_FALSE(pane().contains(QStringLiteral("Tray support not available")));
}

// The message may come only after the retries are used up, so the wait is long. Counting it
// afterwards shows that the failed attempts did not add a line each.
TEST_F(TrayTest, NoTrayHostAtAllEndsInOneMessage) {
    platform.tray = [] { return false; };
    auto& window = make_app();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane().contains(QStringLiteral("Tray support not available (")); }, 10000));
    EXPECT_EQ(window.tray(), nullptr);
    EXPECT_EQ(pane().count(QStringLiteral("Tray support not available")), 1);
}

TEST_F(TrayTest, TheWindowsMenuStartsAndStopsContinuousSyncAndShowsItAtOnce) {
    auto& window = make_app();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tray() != nullptr; }, 3000));
    shell::Tray& tray = *window.tray();

    // No aboutToShow is emitted in this test, so the entries' enabled states must follow from the
    // change of state itself, as must the bottom bar's button.
    tray.start_action()->trigger();
    EXPECT_TRUE(window.sync_controller().auto_enabled());
    EXPECT_FALSE(window.bottom_bar()->start()->isEnabled());
    EXPECT_FALSE(tray.start_action()->isEnabled());
    EXPECT_TRUE(tray.stop_action()->isEnabled());

    tray.stop_action()->trigger();
    EXPECT_FALSE(window.sync_controller().auto_enabled());
    EXPECT_TRUE(window.bottom_bar()->start()->isEnabled());
    EXPECT_TRUE(tray.start_action()->isEnabled());
    EXPECT_FALSE(tray.stop_action()->isEnabled());
    const QString lines = pane();
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto sync started (using per-API intervals).\n")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Stopped auto sync...\n"))) << lines.toStdString();
}

// Logs in, closes to the tray and restores. The name, the message and the status line are planted
// after the login so that the restore has something to clear.
TEST_F(TrayTest, CloseHidesAndTheMenuRestoresTheLoginPage) {
    auto& window = make_app();
    window.show();
    window.login_page()->username()->setText(QStringLiteral("admin"));
    window.login_page()->password()->setText(QStringLiteral("secret"));
    window.login_page()->login_button()->click();
    ASSERT_TRUE(window.notebook()->isVisibleTo(&window));
    window.login_page()->username()->setText(QStringLiteral("someone else"));
    window.login_page()->set_message(QStringLiteral("old"));
    window.sync_controller().enqueue_status("before");
    pane();

    window.close();
    EXPECT_FALSE(window.isVisible());
    // "before" is still there although pane() was already called once, so reading the pane does
    // not empty it.
    EXPECT_EQ(pane(), QStringLiteral("before\nApp minimized to system tray.\n"));

    window.show_window();
    EXPECT_FALSE(window.isVisible());  // handed to the UI thread, runs after the menu returns
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    EXPECT_FALSE(window.isMaximized());
    // Restoring leads back to the login page, not to the tabs that were open. The size, the user
    // name and the emptied fields below show the page in its starting state, with neither "admin"
    // nor "someone else" left over.
    EXPECT_TRUE(window.login_page()->isVisibleTo(&window));
    EXPECT_FALSE(window.notebook()->isVisibleTo(&window));
    EXPECT_EQ(window.size(), QSize(350, 320));
    EXPECT_EQ(window.login_page()->username()->text(), shell::running_login_name());
    EXPECT_TRUE(window.login_page()->password()->text().isEmpty());
    EXPECT_TRUE(window.login_page()->message()->text().isEmpty());
    EXPECT_TRUE(window.status_pane()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace mlv::test
