// The window never waits on the network: the editor's Preview and the database tab's
// Test Connection against a database that never answers run on the sync threads,
// while the window goes on (a timer fires, the button says "Working...", the windows
// close), and their error comes when the connect time-out ends.
#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "config/config_dir.h"
#include "editors/api_tab.h"
#include "editors/db_details_tab.h"
#include "editors/edit_window.h"
#include "editors/preview_dialog.h"
#include "shell_fixture.h"
#include "support/silent_listener.h"

namespace mlv::test {
namespace {

using ResponsiveWindowTest = ShellTest;

constexpr int short_connect_timeout = 2;  // seconds

// A run's database connect time-out of two seconds for the length of a test; the
// other tests' settings come back after it.
class ShortConnectTimeout {
public:
    ShortConnectTimeout() : path_(config::config_file("installation.json")), saved_(config::load_json(path_, {})) {
        config::Json installation = saved_;
        installation["db_connect_timeout"] = short_connect_timeout;
        config::save_json(path_, installation);
    }
    ~ShortConnectTimeout() { config::save_json(path_, saved_); }

private:
    std::filesystem::path path_;
    config::Json saved_;
};

// Whether the event loop goes on: a timer started now fires.
bool event_loop_runs() {
    bool fired = false;
    QTimer::singleShot(10, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, 1000);
}

QList<editors::PreviewDialog*> previews() {
    QList<editors::PreviewDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<editors::PreviewDialog*>(widget)) found << preview;
    return found;
}

config::Json silent_database(const SilentListener& listener) {
    return {{"db_type", "MySQL"}, {"host", "127.0.0.1"}, {"port", listener.port()}, {"database", "hr"}};
}

TEST_F(ResponsiveWindowTest, PreviewOfASilentDatabaseLeavesTheWindowResponsive) {
    const ShortConnectTimeout timeout;
    SilentListener listener;
    write_config("db_config.json", silent_database(listener));
    config::Json record = api_config("p1", "http://127.0.0.1:9/a");
    record["table_name"] = "punches";
    write_config("api_config.json", {record});
    auto& window = make_app();
    window.showHideLogin(false);
    QPointer<editors::EditWindow> editor = window.api_tab()->edit_window(&window.api_tab()->export_config()[0]);
    ASSERT_NE(editor, nullptr);
    QPushButton* preview = editor->preview_button();
    ASSERT_NE(preview, nullptr);

    QElapsedTimer clock;
    clock.start();
    preview->click();
    EXPECT_EQ(preview->text(), QStringLiteral("Working..."));
    EXPECT_FALSE(preview->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.connections() == 1; }, 5000)) << "the preview connects";
    EXPECT_TRUE(event_loop_runs()) << "the window goes on while the database keeps silent";
    EXPECT_EQ(preview->text(), QStringLiteral("Working..."));
    window.close();
    EXPECT_FALSE(window.isVisible()) << "the main window closes (to the tray) meanwhile";

    ASSERT_TRUE(QTest::qWaitFor([] { return previews().size() == 1; }, 15000)) << "the attempt ends";
    EXPECT_GE(clock.elapsed(), (short_connect_timeout - 1) * 1000) << "it waited for the connect time-out";
    const QString text = previews().first()->text()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Preview failed: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lost connection"))) << text.toStdString();
    EXPECT_EQ(preview->text(), QStringLiteral("🔍 Preview"));
    EXPECT_TRUE(preview->isEnabled());
    qDeleteAll(previews());

    // The editor window closes while a preview runs; its late result goes nowhere.
    preview->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.connections() == 2; }, 5000));
    editor->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    // Waits for the sync threads, the preview's among them, running the window's events meanwhile.
    window.sync_controller().end_runs();
    QApplication::processEvents();
    EXPECT_TRUE(previews().isEmpty());
}

TEST_F(ResponsiveWindowTest, TestConnectionOfASilentDatabaseLeavesTheWindowResponsive) {
    SilentListener listener;
    write_config("db_config.json", silent_database(listener));
    auto& window = make_app();
    window.showHideLogin(false);
    QPushButton* test = window.db_tab()->form().test_button;

    test->click();
    EXPECT_EQ(test->text(), QStringLiteral("Working..."));
    EXPECT_FALSE(test->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.connections() == 1; }, 5000)) << "the test connects";
    EXPECT_TRUE(event_loop_runs()) << "the window goes on while the database keeps silent";
    EXPECT_TRUE(dialogs.shown.empty());
    window.close();
    EXPECT_FALSE(window.isVisible()) << "the main window closes (to the tray) meanwhile";

    // Test Connection allows editors::connection_test_timeout seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }, 20000)) << "the attempt ends";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Connection Failed"));
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("❌ "))) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Lost connection")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(test->text(), QStringLiteral("Test Connection"));
    EXPECT_TRUE(test->isEnabled());
}

}  // namespace
}  // namespace mlv::test
