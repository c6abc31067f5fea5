// The engine's callbacks called from a sync thread: the getters and the update.
#include <thread>

#include <QLineEdit>
#include <QTest>

#include "config/config_dir.h"
#include "config/protection.h"
#include "editors/api_tab.h"
#include "editors/choice_box.h"
#include "editors/db_details_tab.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using CallbacksTest = ShellTest;

// Runs `work` on another thread while the UI thread keeps processing events.
template <typename Work>
void run_on_sync_thread(Work work) {
    // Set by the worker and read by the UI thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread thread([&] {
        // An exception that left this call would end the whole process, so the callers catch
        // inside their own lambda and pass the text out.
        work();
        done = true;
    });
    // Waiting here instead of joining at once keeps events flowing. Work that needs an answer from
    // the UI thread would otherwise wait for a thread that is blocked in join().
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    // Comes before the assertion, which returns from this function on failure: destroying a thread
    // that is still joinable terminates the process.
    thread.join();
    ASSERT_TRUE(finished);
}

// Takes the configuration by value, so the caller's object keeps its old filters.
config::Json with_filters(config::Json conf, const config::Json& filters) {
    conf["last_run_filters"] = filters;
    return conf;
}

// Checks that an update merges into the current list instead of replacing it: the run started with
// a, b and c, but the list has changed by the time its results arrive.
TEST_F(CallbacksTest, UpdateKeepsEditsMadeDuringTheRunAndDoesNotBringBackRemovedConfigs) {
    const config::Json a = api_config("aaaaaaaa-0000-4000-8000-000000000001", "http://127.0.0.1:1/a");
    const config::Json b = api_config("bbbbbbbb-0000-4000-8000-000000000002", "http://127.0.0.1:1/b");
    const config::Json c = api_config("cccccccc-0000-4000-8000-000000000003", "http://127.0.0.1:1/c");
    write_config("api_config.json", {a, b, c});
    auto& window = make_app();

    // A run takes its copies, the administrator then removes b and edits a's URL,
    // and the run hands its copies back with advanced filters.
    std::vector<config::Json> run_copies;
    run_on_sync_thread([&] { run_copies = window.sync_controller().get_api_conf(); });
    ASSERT_EQ(run_copies.size(), 3u);
    // A second copy, taken before the filters are added, so that the update receives the state at
    // the start of the run beside the state at its end.
    const std::vector<config::Json> started = run_copies;
    config::Json edited_a = a;
    edited_a["url"] = "http://127.0.0.1:1/edited";
    // Replaces the tab's list with the edited a and with c, which is how b disappears while the
    // run still holds its copy.
    window.api_tab()->load(config::Json{edited_a, c});
    // The run's copies still carry a's old URL and the removed b, the two things that the update
    // must not write back.
    for (auto& conf : run_copies) conf["last_run_filters"] = {{"id", 42}};
    std::string update_error;
    run_on_sync_thread([&] {
        try {
            window.sync_controller()._update_api_conf(run_copies, started);
        } catch (const std::exception& e) {
            update_error = e.what();
        }
    });
    EXPECT_EQ(update_error, "");

    // From the run only the filters are taken: a keeps the edited URL and gets id 42, c gets id
    // 42, and b stays away.
    const config::Json expected = {with_filters(edited_a, {{"id", 42}}), with_filters(c, {{"id", 42}})};
    EXPECT_EQ(window.api_tab()->export_config(), expected);
    EXPECT_EQ(read_config("api_config.json"), expected);
    EXPECT_EQ(pane(), QStringLiteral("API config saved.\n\u2705 API configs updated with new Last Run Filters.\n"));
}

// The update happens for the tab's list first and the file second. When the file fails, the
// exception must come out on the thread that called, where the run can report it.
TEST_F(CallbacksTest, FailedWriteOfTheUpdateReachesTheSyncThread) {
    const config::Json a = api_config("aaaaaaaa-0000-4000-8000-000000000001", "http://127.0.0.1:1/a");
    write_config("api_config.json", {a});
    auto& window = make_app();
    // Done after make_app(), so that the window first loads the configuration normally and only
    // the later write meets the directory.
    std::filesystem::remove(config::config_file("api_config.json"));
    std::filesystem::create_directory(config::config_file("api_config.json"));

    std::string update_error;
    run_on_sync_thread([&] {
        try {
            window.sync_controller()._update_api_conf({with_filters(a, {{"id", 7}})}, {a});
        } catch (const std::exception& e) {
            update_error = e.what();
        }
    });
    EXPECT_FALSE(update_error.empty());
    // The list keeps the new filters even though they could not be stored.
    EXPECT_EQ(window.api_tab()->export_config()[0]["last_run_filters"], config::Json({{"id", 7}}));
    // Neither the message about saving nor the one about updated filters may appear after a failed
    // write.
    EXPECT_TRUE(pane().isEmpty());
}

// The getters read what the form shows now, saved or not, and return copies that the run can use
// freely.
TEST_F(CallbacksTest, GettersGiveTheFormAndListAsTheyAreWithCredentialsProtected) {
    const config::Json a = api_config("aaaaaaaa-0000-4000-8000-000000000001", "http://127.0.0.1:1/a");
    write_config("api_config.json", {a});
    auto& window = make_app();
    const auto& form = window.db_tab()->form();
    form.host->setText(QStringLiteral("  127.0.0.9 "));
    form.port->setText(QStringLiteral(" 3307 "));
    form.user->setText(QStringLiteral(" alice "));
    // The blanks are part of the password and must survive, while those around the host, port and
    // user are trimmed.
    form.password->setText(QStringLiteral(" p;w{} "));

    config::Json db_conf;
    std::vector<config::Json> api_confs;
    run_on_sync_thread([&] {
        db_conf = window.sync_controller().get_db_conf();
        api_confs = window.sync_controller().get_api_conf();
    });
    EXPECT_EQ(db_conf["host"], "127.0.0.9");
    EXPECT_EQ(db_conf["port"], 3307);
    EXPECT_NE(db_conf["user"], "alice");
    // The value is checked by decrypting it, which also shows that the trimming came before the
    // encryption: " alice " comes back as "alice".
    EXPECT_EQ(mlvutil::decrypt_value(db_conf["user"].get<std::string>()), "alice");
    EXPECT_EQ(mlvutil::decrypt_value(db_conf["password"].get<std::string>()), " p;w{} ");
    // Reading the form for a run must not save it as a side effect.
    EXPECT_FALSE(config_exists("db_config.json"));
    // The engine's copy is its own.
    ASSERT_EQ(api_confs.size(), 1u);
    api_confs[0]["url"] = "changed";
    EXPECT_EQ(window.api_tab()->export_config()[0]["url"], "http://127.0.0.1:1/a");

    // A port that is not a number makes the getter throw, and the exception has to cross to the
    // calling thread with the bad text in its message.
    form.port->setText(QStringLiteral("abc"));
    std::string error;
    run_on_sync_thread([&] {
        try {
            window.sync_controller().get_db_conf();
        } catch (const std::invalid_argument& e) {
            error = e.what();
        }
    });
    EXPECT_NE(error.find("abc"), std::string::npos);
}

// The getter reads the form itself so that it can protect on the run's thread; it
// must give what the tab's own export gives.
TEST_F(CallbacksTest, FormReadForTheEngineMatchesTheTabsExport) {
    const struct {
        const char* db_type;
        const char* port;
        const char* user;
        const char* password;
    } cases[] = {
        {"MySQL", "3306", " alice ", " p;w{} "},
        {"SQL Server", " 1433 ", "", ""},
        {"MySQL", "", "bob", "x"},
        {"SQL Server", "-5", "carol", "y"},
    };
    // One window serves all rows, so each pass sets every field again and nothing carries over
    // from the row before.
    auto& window = make_app();
    const auto& form = window.db_tab()->form();
    for (const auto& c : cases) {
        form.db_type->set_text(QString::fromUtf8(c.db_type));
        form.host->setText(QStringLiteral(" 127.0.0.1 "));
        form.port->setText(QString::fromUtf8(c.port));
        form.user->setText(QString::fromUtf8(c.user));
        form.password->setText(QString::fromUtf8(c.password));
        form.database->setText(QStringLiteral(" mlv "));
        form.driver->set_text(QStringLiteral(" {SQLite3} "));
        // The export holds protected credentials and plain_record() holds them in clear, so the
        // export is decrypted before the two are compared.
        EXPECT_EQ(window.db_tab()->plain_record(), mlvutil::decrypt_dict(window.db_tab()->export_config()))
            << c.db_type << c.port;
    }
    form.port->setText(QStringLiteral("12a"));
    // Both ways of reading must also agree on refusal: "12a" starts with digits but is no number,
    // and each throws the same type.
    EXPECT_THROW(window.db_tab()->plain_record(), std::invalid_argument);
    EXPECT_THROW(window.db_tab()->export_config(), std::invalid_argument);
}

}  // namespace
}  // namespace mlv::test
