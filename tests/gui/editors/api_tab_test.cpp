// The API configuration list: loading, the table, and edit windows applied, cancelled
// or outrun by removals, always by _id.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/sync_status.h"
#include "editor_test_support.h"
#include "editors/api_tab.h"
#include "editors/config_editor.h"
#include "editors/edit_window.h"
#include "editors/preview_dialog.h"

namespace mlv::test {
namespace {

using editors::ApiTab;
using editors::EditWindow;

// Enough for the editor to accept the record on Apply with no further input. verify_ssl and _id
// are present, so loading has nothing to add.
Json stored(const char* url, const char* id) {
    return Json{{"url", url}, {"table_name", "punches"}, {"verify_ssl", true}, {"_id", id}};
}

class ApiTabTest : public ::testing::Test {
protected:
    ApiTabTest() { tab.show(); }

    // The order is that of the list, so tests can check places as well as ids. get throws if an
    // _id is not a string.
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const Json& record : tab.export_config()) {
            result.push_back(record["_id"].get<std::string>());
        }
        return result;
    }

    // Clears first, so that exactly these rows end up selected. Each row must exist: topLevelItem
    // gives null for one out of range.
    void select_rows(std::initializer_list<int> rows) {
        tab.table()->clearSelection();
        for (const int row : rows) {
            tab.table()->topLevelItem(row)->setSelected(true);
        }
    }

    // New children are appended, so the last window found is the one this click opened, even with
    // others open. Null comes back only when the tab has no edit window at all, so call it with a
    // row selected.
    EditWindow* open_window_for_selection() {
        tab.edit_button()->click();
        const auto windows = tab.findChildren<EditWindow*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }

    static void set_url(EditWindow& window, const char* url) {
        window.editor().form().url->setText(QString::fromUtf8(url));
    }

    // A window that deletes itself later is still found by findChildren until its deferred delete
    // runs, and processEvents alone may leave that pending. Hence the explicit delivery first,
    // then whatever else is queued.
    static void settle() {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The tab refers to the dialogs, and its save callback writes to the list below, so both are
    // declared before it and outlive it.
    RecordingDialogs dialogs;
    std::vector<Json> saves;
    // Saving goes to the callback, which keeps each list handed over; tests count saves by the
    // size of that vector. The fixed day keeps the status columns independent of the date of the
    // run.
    ApiTab tab{dialogs, [this](const Json& list) { saves.push_back(list); }, nullptr, fixed_today()};
};

TEST_F(ApiTabTest, LoadTakesAnArrayOneRecordOrNothing) {
    struct Case {
        Json data;
        std::size_t records;
    };
    // One tab takes the cases in turn, so the counts also show that a load replaces the previous
    // list. An object with keys is one record; an empty object, null or a text is none.
    for (const Case& test :
         {Case{Json::parse(R"([{"url": "a"}, {"url": "b"}])"), 2}, Case{Json::parse(R"({"url": "a"})"), 1},
          Case{Json::object(), 0}, Case{Json::array(), 0}, Case{Json(), 0}, Case{Json("text"), 0}}) {
        tab.load(test.data);
        EXPECT_EQ(tab.export_config().size(), test.records) << test.data.dump();
        EXPECT_TRUE(tab.export_config().is_array());
        EXPECT_EQ(tab.table()->topLevelItemCount(), static_cast<int>(test.records));
    }
}

TEST_F(ApiTabTest, LoadAddsVerifySslAndDistinctIdsAfterTheStoredKeys) {
    // Five entries give four records: the number 5 is dropped. "b" keeps its id, "c" repeats it
    // and gets a new one although its _id stands first, and "d" has a number where a text is
    // needed.
    tab.load(Json::parse(R"([
        {"url": "a", "extra": 1},
        {"url": "b", "verify_ssl": false, "_id": "kept"},
        {"_id": "kept", "url": "c"},
        {"url": "d", "_id": 7},
        5
    ])"));
    Json configs = tab.export_config();
    ASSERT_EQ(configs.size(), 4U);
    std::set<std::string> distinct;
    for (Json& record : configs) {
        // Leaves out a record other than "b" that still has the id "kept", so a duplicate that was
        // not replaced makes the count fall short of four.
        if (record["_id"] != "kept" || record["url"] == "b") {
            distinct.insert(record["_id"].get<std::string>());
        }
        if (record["url"] != "b") {
            EXPECT_TRUE(is_fresh_id(record["_id"])) << record.dump();
            // New ids differ from run to run; a fixed word in their place lets the whole list be
            // compared as text.
            record["_id"] = "fresh";
        }
    }
    EXPECT_EQ(distinct.size(), 4U);
    // Comparing the text also checks the order of keys: added ones go to the end, while an _id
    // already there keeps its place, as in "c" and "d".
    EXPECT_EQ(configs.dump(), Json::parse(R"([
        {"url": "a", "extra": 1, "verify_ssl": true, "_id": "fresh"},
        {"url": "b", "verify_ssl": false, "_id": "kept"},
        {"_id": "fresh", "url": "c", "verify_ssl": true},
        {"url": "d", "_id": "fresh", "verify_ssl": true}
    ])")
                                  .dump());
}

TEST_F(ApiTabTest, TableShowsTheEnginesValuesForAbsentKeys) {
    tab.load(Json::parse(R"([
        {"url": "http://127.0.0.1/a"},
        {"url": "http://127.0.0.1/b", "method": "put", "content_type": "application/x-www-form-urlencoded",
         "table_name": "monthly", "use_dynamic_table": true, "limit": 50, "batch_mode": "array",
         "field_mapping": {"x": "y", "z": "w"}, "interval_time": 90}
    ])"));
    QTreeWidget& table = *tab.table();
    QStringList headings;
    for (int i = 0; i < table.columnCount(); ++i) {
        headings << table.headerItem()->text(i);
    }
    EXPECT_EQ(headings.join(u'|'),
              QStringLiteral("API URL|Method|Content-Type|Table Name|Limit|Batch Mode|# Mappings|Interval (sec)|"
                             "Last Run|Last Success|Rows (last / today)|Watermark|Next Run|Last Error"));
    QStringList first;
    QStringList second;
    for (int i = 0; i < table.columnCount(); ++i) {
        first << cell(table, 0, i);
        second << cell(table, 1, i);
    }
    // No run yet: the status columns are empty.
    EXPECT_EQ(first.join(u'|'), QStringLiteral("http://127.0.0.1/a|POST|application/json||0|single|0|0||||||"));
    // The table name stays blank although "monthly" is stored, because use_dynamic_table is on.
    // The method appears as stored, in lower case, and the two field mappings are shown as their
    // count.
    EXPECT_EQ(second.join(u'|'),
              QStringLiteral("http://127.0.0.1/b|put|application/x-www-form-urlencoded||50|array|2|90||||||"));
}

// "2024-03-15T09:41:05Z" for that local time of the day the tab takes as today (or
// `day_offset` days away), so that the table shows it as written.
std::string stamp(const char* local_time, int day_offset = 0) {
    // The file holds UTC and the table shows local time, so the stamp is built from local time and
    // converted. The expected cells then hold in whatever time zone the tests run.
    const QDateTime local(fixed_today()().addDays(day_offset), QTime::fromString(QString::fromUtf8(local_time)));
    return local.toUTC().toString(Qt::ISODate).toStdString();
}

// Columns 0 to 7 come from the configuration; the six from 8 on, Last Run to Last Error, come from
// the status file.
QStringList status_cells(const QTreeWidget& table, int row) {
    QStringList cells;
    for (int column = 8; column < table.columnCount(); ++column) cells << cell(table, row, column);
    return cells;
}

// The status columns show sync_status.json, kept up to date while the tab is open by
// whichever process syncs: success, a stall (the whole row marked), a skip, none.
TEST_F(ApiTabTest, StatusColumnsShowTheStatusFileAsItChanges) {
    // The ids are the keys of the status file below. "new" has no entry there, so its status cells
    // must stay empty.
    tab.load(Json::array({stored("http://127.0.0.1/a", "ok"), stored("http://127.0.0.1/b", "stuck"),
                          stored("http://127.0.0.1/c", "off"), stored("http://127.0.0.1/d", "new")}));
    const auto status_file = config::config_file(config::sync_status_file);
    Json status = {
        {"ok",
         {{"last_attempt", stamp("09:41:05")},
          {"outcome", "success"},
          {"last_success", stamp("09:41:05")},
          {"rows_last_run", 12},
          {"rows_today", 348},
          {"rows_today_date", "2024-03-15"},
          {"rows_already_delivered", 3},
          {"rows_future_dated", 1},
          {"watermark", "2024-03-15 09:40:58"},
          {"next_run", stamp("09:42:05")},
          {"last_error", "an old error"}}},
        {"stuck",
         {{"last_attempt", stamp("09:41:06")},
          {"outcome", "failure"},
          {"last_success", stamp("18:02:00", -1)},
          {"rows_today", 96},
          {"rows_today_date", "2024-03-14"},
          {"watermark", "77"},
          {"last_error", "HTTP 503 Service Unavailable"},
          {"failing_since", stamp("08:55:40")},
          {"stalled", true},
          {"rows_waiting", 27}}},
        {"off", {{"last_attempt", stamp("09:41:06")}, {"outcome", "skipped"}, {"skip_reason", "Published = No"}}},
    };
    config::save_json(status_file, status);

    QTreeWidget& table = *tab.table();
    // The tab picks up the file in its own time, so wait for the first row's Last Run. The rows
    // after it are read without another wait and so must be filled in the same update.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(table, 0, 8).isEmpty(); }, 5000));
    // The last error is blank although the file still holds "an old error": after a success it no
    // longer applies. Times of today appear without their date.
    EXPECT_EQ(status_cells(table, 0).join(u'|'),
              QStringLiteral("✅ 09:41:05|09:41:05|12 / 348 (3 already delivered, 1 future-dated)|2024-03-15 "
                             "09:40:58|09:42:05|"));
    // The 96 rows count for 2024-03-14, not for the fixed today of 2024-03-15, so today's figure
    // is 0; a missing rows_last_run also reads as 0. A success on another day is shown with its
    // date and without seconds.
    EXPECT_EQ(status_cells(table, 1).join(u'|'),
              QStringLiteral("⚠️ 09:41:06, stalled since 08:55:40|2024-03-14 18:02|0 / 0|77||"
                             "HTTP 503 Service Unavailable"));
    EXPECT_EQ(status_cells(table, 2).join(u'|'), QStringLiteral("⏭️ 09:41:06 (Published = No)||0 / 0|||"));
    EXPECT_EQ(status_cells(table, 3).join(u'|'), QStringLiteral("|||||"));
    // The background of column 0 differs too, since a stall marks the whole row; the text colour
    // of Last Run depends on the outcome.
    EXPECT_NE(table.topLevelItem(1)->background(0), table.topLevelItem(0)->background(0));
    EXPECT_NE(table.topLevelItem(0)->foreground(8), table.topLevelItem(1)->foreground(8));

    // The process that syncs replaces the file: the tab follows, keeping the selection.
    select_rows({1});
    status["stuck"]["outcome"] = "failure";
    // The outcome was already a failure, so this flag is what changes the cell: "stalled since"
    // becomes "failing since" with the same start time.
    status["stuck"]["stalled"] = false;
    config::save_json(status_file, status);
    // The old text stays until the tab has read the new file, so wait for the new sign before
    // comparing the full cell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(table, 1, 8).startsWith(QStringLiteral("❌")); }, 5000));
    EXPECT_EQ(cell(table, 1, 8), QStringLiteral("❌ 09:41:06, failing since 08:55:40"));
    EXPECT_TRUE(table.topLevelItem(1)->isSelected());
    // Keeps these entries from being read by a later test that uses the same configuration folder.
    std::filesystem::remove(status_file);
}

// Preview takes the form as it stands over the stored record's other keys, shows the
// text read-only and stores nothing. It runs away from the UI thread: each click's
// dialog comes when its preview has ended.
TEST_F(ApiTabTest, PreviewShowsTheFormAsItStandsAndSavesNothing) {
    Json record = stored("http://127.0.0.1/a", "p1");
    // The form has no field for this key, so it can reach the preview only from the stored record.
    record["last_run_delivered"] = {{"column", "Id"}};
    tab.load(Json::array({record}));
    std::vector<Json> previewed;
    tab.set_preview([&](const Json& shown) {
        previewed.push_back(shown);
        // The second call takes the failure path: the exception's text must end up in a dialog,
        // not leave the worker.
        if (previewed.size() > 1) throw std::runtime_error("database unreachable");
        return std::string("Rows waiting: 2");
    });
    select_rows({0});
    EditWindow* window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->preview_button(), nullptr);
    set_url(*window, "http://127.0.0.1/edited");

    // The first dialog stays open as a child of the window, so the count goes from 1 to 2 and
    // tells which preview has ended.
    const auto previews_shown = [&] { return window->findChildren<editors::PreviewDialog*>().size(); };
    window->preview_button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews_shown() == 1; }, 5000));
    // Clicked only after the first result is shown: while a preview runs the button is disabled
    // and a click would do nothing.
    window->preview_button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews_shown() == 2; }, 5000));

    // The vector is filled away from the UI thread without a lock; it is read only here, after
    // both dialogs have shown that the previews are over.
    ASSERT_EQ(previewed.size(), 2u);
    EXPECT_EQ(previewed[0]["url"], "http://127.0.0.1/edited");
    EXPECT_EQ(previewed[0]["_id"], "p1");
    EXPECT_EQ(previewed[0]["last_run_delivered"], record["last_run_delivered"]);
    const auto dialogs_shown = window->findChildren<editors::PreviewDialog*>();
    ASSERT_EQ(dialogs_shown.size(), 2);
    EXPECT_TRUE(dialogs_shown[0]->text()->isReadOnly());
    EXPECT_EQ(dialogs_shown[0]->text()->toPlainText(), QStringLiteral("Rows waiting: 2"));
    EXPECT_EQ(dialogs_shown[1]->text()->toPlainText(), QStringLiteral("Preview failed: database unreachable"));
    EXPECT_TRUE(saves.empty());
    // The edited address exists in the open window only; the list changes on Apply, not on
    // Preview.
    EXPECT_EQ(tab.export_config()[0]["url"], "http://127.0.0.1/a");
}

// While a preview runs the window stays usable: its button says "Working..." until
// the preview ends, and a window closed meanwhile gets nothing when it does.
TEST_F(ApiTabTest, PreviewRunsAwayFromTheWindowWhichMayCloseMeanwhile) {
    tab.load(Json::array({stored("http://127.0.0.1/a", "p1")}));
    // Guards the flag and the thread ids, which the worker and the test both use. The workers'
    // vector needs no lock, as it grows during the click, on the test's own thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::thread::id> threads;
    std::vector<std::thread> workers;
    // The first function is the preview, held back until release() is called. The second takes the
    // place of the normal way of starting work and keeps the threads, so that the test can count
    // and join them.
    tab.set_preview(
        [&](const Json&) {
            std::unique_lock lock(mutex);
            threads.push_back(std::this_thread::get_id());
            // With the condition given, a wakeup without a release goes back to waiting, and a
            // release that came before the wait is not missed.
            changed.wait(lock, [&] { return released; });
            return std::string("Rows waiting: 0");
        },
        [&](std::function<void()> work) { workers.emplace_back(std::move(work)); });
    // The flag is set under the lock so that the change cannot fall between a worker's check and
    // its going to sleep. Notifying after unlocking lets the woken worker take the lock at once.
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    };
    // Searches all top-level widgets, not the window's children, because the last count is taken
    // when the window no longer exists.
    const auto previews_shown = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<editors::PreviewDialog*>(widget) != nullptr) ++count;
        return count;
    };

    select_rows({0});
    // QPointer turns null when the window is destroyed, which the end of the test checks; a plain
    // pointer would dangle.
    QPointer<EditWindow> window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    QPushButton* button = window->preview_button();
    button->click();
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(button->text(), QStringLiteral("Working..."));
    EXPECT_FALSE(button->isEnabled());
    bool timer_fired = false;
    // This can fire only if the UI thread gets back to its event loop while the preview is still
    // held.
    QTimer::singleShot(10, [&] { timer_fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer_fired; }, 2000)) << "the event loop runs while the preview waits";
    button->click();
    EXPECT_EQ(workers.size(), 1u) << "a second click waits for the first preview";

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews_shown() == 1; }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral("🔍 Preview"));
    EXPECT_TRUE(button->isEnabled());
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_NE(threads[0], std::this_thread::get_id()) << "the preview ran on the worker";
        // Holds back the second preview in turn; left true, it would end at once, perhaps before
        // the window is closed.
        released = false;
    }
    // Removes the first result, so that a dialog counted at the end can only come from the second
    // preview.
    qDeleteAll(window->findChildren<editors::PreviewDialog*>());

    window->preview_button()->click();
    ASSERT_EQ(workers.size(), 2u);
    // Closes and destroys the window while the worker is still held, so the result must arrive for
    // a window that is gone.
    window->close();
    settle();
    EXPECT_TRUE(window.isNull()) << "the window closed while its preview ran";
    release();
    // Joined before settling: by then whatever the worker posts to the UI thread is in the queue,
    // and settle() delivers it. Only after that does a count of 0 mean anything.
    for (std::thread& worker : workers) worker.join();
    settle();
    EXPECT_EQ(previews_shown(), 0) << "the late result went nowhere";
}

TEST_F(ApiTabTest, AddAppendsWithAFreshIdAndSaves) {
    tab.load(Json::array({stored("http://127.0.0.1/a", "first")}));
    tab.add_button()->click();
    auto windows = tab.findChildren<EditWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EditWindow& window = *windows.first();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Add New API Configuration"));
    EXPECT_FALSE(window.isModal());

    // The new form has no address yet, so Apply must refuse it without closing the window or
    // saving.
    window.apply_button()->click();
    EXPECT_TRUE(window.isVisible()) << "an invalid form stays open";
    EXPECT_TRUE(saves.empty());

    set_url(window, "http://127.0.0.1/new");
    window.editor().form().table_name->setText(QStringLiteral("punches"));
    window.apply_button()->click();
    // The applied window is gone from findChildren only after its deferred delete.
    settle();

    EXPECT_TRUE(tab.findChildren<EditWindow*>().isEmpty());
    ASSERT_EQ(ids().size(), 2U);
    EXPECT_EQ(ids()[0], "first");
    const Json& added = tab.export_config()[1];
    EXPECT_TRUE(is_fresh_id(added["_id"]));
    EXPECT_EQ(added["url"], "http://127.0.0.1/new");
    EXPECT_EQ(added.items().begin().key(), "url");
    EXPECT_EQ((--added.end()).key(), "_id") << "_id comes last";
    ASSERT_EQ(saves.size(), 1U);
    // The callback gets the whole list, with the old record too, not just the one added.
    EXPECT_EQ(saves[0], tab.export_config());
    EXPECT_EQ(cell(*tab.table(), 1, 0), QStringLiteral("http://127.0.0.1/new"));
}

TEST_F(ApiTabTest, EditActsOnTheTopmostSelectedRowAndKeepsIdAndPlace) {
    tab.load(Json::array(
        {stored("http://127.0.0.1/a", "a"), stored("http://127.0.0.1/b", "b"), stored("http://127.0.0.1/c", "c")}));
    // Selected from the bottom up, so that the window showing "b" proves that the place in the
    // table decides, not the order of selecting.
    select_rows({2, 1});
    EditWindow* window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Edit API Configuration"));
    EXPECT_EQ(window->editor().form().url->text(), QStringLiteral("http://127.0.0.1/b"));

    set_url(*window, "http://127.0.0.1/b2");
    window->apply_button()->click();
    settle();

    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(tab.export_config()[1]["url"], "http://127.0.0.1/b2");
    // The stored record had four keys; Apply writes out every key of the editor, also those left
    // at their defaults.
    EXPECT_EQ(tab.export_config()[1].size(), 19U) << "the editor's 18 keys and _id";
    EXPECT_EQ(saves.size(), 1U);
}

// Keys the editor does not show go along; a look back cleared in the form is cleared.
TEST_F(ApiTabTest, AnEditCarriesUnknownKeysAndClearsAClearedLookBack) {
    Json record = stored("http://127.0.0.1/a", "a");
    record["lookback"] = 600;
    // Stands for any key unknown to the editor; it must come through Apply untouched.
    record["kept_by_a_newer_version"] = Json{{"x", 1}};
    tab.load(Json::array({record}));
    select_rows({0});
    EditWindow* window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->editor().form().lookback->text(), QStringLiteral("600"));

    window->editor().form().lookback->clear();
    window->apply_button()->click();
    settle();

    const Json saved = tab.export_config()[0];
    // Laying the form's keys over the stored record would bring the 600 back. A key the editor
    // knows but leaves out has to be dropped, while an unknown one is carried along.
    EXPECT_FALSE(saved.contains("lookback"));
    EXPECT_EQ(saved["kept_by_a_newer_version"], record["kept_by_a_newer_version"]);
}

TEST_F(ApiTabTest, ApplyCarriesKeysTheEditorDoesNotShow) {
    Json record = stored("http://127.0.0.1/a", "a");
    record["last_run_filters"] = {{"Id", "7"}};
    record["from_a_newer_version"] = {1, 2};
    tab.load(Json::array({record}));
    select_rows({0});
    EditWindow* window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    // The engine hands back its state while the window is open.
    Json returned = record;
    // The window was opened on "7" and the list now moves to "9". Apply must therefore build on
    // the list's present record, not on the copy the window started from, or the run's progress
    // would be lost.
    returned["last_run_filters"] = {{"Id", "9"}};
    returned["last_run_delivered"] = {{"column", "Id"}, {"value", "9"}, {"kind", ""}, {"rows", {{"ab12", 2}}}};
    returned["last_run_table"] = "punches_2024_05";
    returned["table_filters"] = {{"punches_2024_04", {{"last_run_filters", {{"Id", "31"}}}}}};
    tab.update_last_run_filters({returned}, {record});

    window->apply_button()->click();
    settle();

    const Json applied = tab.export_config()[0];
    // The first three keys arrived after the window was opened; the last was there from the start.
    // The form shows none of them.
    for (const char* key : {"last_run_delivered", "last_run_table", "table_filters", "from_a_newer_version"}) {
        EXPECT_EQ(applied[key], returned[key]) << key;
    }
    EXPECT_EQ(applied["last_run_filters"].dump(), R"({"Id":"9"})") << "an untouched form keeps the run's watermark";
    ASSERT_EQ(saves.size(), 1U);
    // The saved list must hold the returned state as well, not only the list in the tab.
    EXPECT_EQ(saves[0][0]["table_filters"], returned["table_filters"]);
}

TEST_F(ApiTabTest, SeveralWindowsApplyByIdAfterRemovals) {
    tab.load(Json::array(
        {stored("http://127.0.0.1/a", "a"), stored("http://127.0.0.1/b", "b"), stored("http://127.0.0.1/c", "c")}));
    select_rows({2});
    EditWindow* edit_c = open_window_for_selection();
    // Two windows may be open on the same record; the second click does not bring back the first
    // window.
    EditWindow* edit_c_again = open_window_for_selection();
    select_rows({0});
    EditWindow* edit_a = open_window_for_selection();
    ASSERT_TRUE(edit_c && edit_c_again && edit_a);
    EXPECT_EQ(tab.findChildren<EditWindow*>().size(), 3);

    // Removing "b" moves "c" up; its windows still find it by _id.
    select_rows({1});
    tab.remove_button()->click();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(saves.empty()) << "removing does not save";

    set_url(*edit_c_again, "http://127.0.0.1/c-second");
    set_url(*edit_c, "http://127.0.0.1/c-first");
    // Applied in the reverse order of opening, so the result depends on which window was applied
    // last and not on which is newer.
    edit_c_again->apply_button()->click();
    edit_c->apply_button()->click();
    EXPECT_EQ(tab.export_config()[1]["url"], "http://127.0.0.1/c-first") << "the window applied last wins";

    // "a" removed while its window is open: Apply brings it back at the end.
    select_rows({0});
    tab.remove_button()->click();
    set_url(*edit_a, "http://127.0.0.1/a-back");
    edit_a->apply_button()->click();
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(tab.export_config()[1]["url"], "http://127.0.0.1/a-back");
    // One save for each of the three windows applied; neither removal adds one.
    EXPECT_EQ(saves.size(), 3U);
    EXPECT_TRUE(tab.findChildren<EditWindow*>().isEmpty());
}

TEST_F(ApiTabTest, CancelLeavesListAndFileUnchanged) {
    tab.load(Json::array({stored("http://127.0.0.1/a", "a")}));
    const Json before = tab.export_config();
    select_rows({0});
    EditWindow* window = open_window_for_selection();
    ASSERT_NE(window, nullptr);
    set_url(*window, "http://127.0.0.1/changed");
    // The typed address goes with the window: the list stays equal to the copy taken before, and
    // the save callback is not called.
    window->cancel_button()->click();
    settle();
    EXPECT_TRUE(tab.findChildren<EditWindow*>().isEmpty());
    EXPECT_EQ(tab.export_config(), before);
    EXPECT_TRUE(saves.empty());
}

TEST_F(ApiTabTest, EditAndRemoveNeedASelectionAndRemoveAsksFirst) {
    tab.load(Json::array({stored("http://127.0.0.1/a", "a"), stored("http://127.0.0.1/b", "b")}));
    // With nothing selected, both buttons only warn. Remove must not get as far as its question.
    tab.edit_button()->click();
    tab.remove_button()->click();
    select_rows({1, 0});
    // Used up in order: No for the first question, Yes for the second.
    dialogs.answers = {false, true};
    tab.remove_button()->click();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"})) << "answered No";
    // No new selection is made, so both rows must still be selected after the No. Of the two, only
    // row 0, "a", goes.
    tab.remove_button()->click();
    EXPECT_EQ(ids(), (std::vector<std::string>{"b"})) << "the topmost selected row only";

    const ShownDialog confirm{"question", QStringLiteral("Confirm Remove"),
                              QStringLiteral("Remove this API configuration?")};
    EXPECT_EQ(dialogs.shown,
              (std::vector<ShownDialog>{
                  {"warning", QStringLiteral("Edit"), QStringLiteral("Please select a configuration to edit.")},
                  {"warning", QStringLiteral("Remove"), QStringLiteral("Please select a configuration to remove.")},
                  confirm,
                  confirm}));
    EXPECT_TRUE(tab.findChildren<EditWindow*>().isEmpty());
    EXPECT_TRUE(saves.empty());
}

TEST_F(ApiTabTest, SaveHandsOverTheWholeListAlsoWhenEmpty) {
    tab.load(Json::object());
    tab.save_button()->click();
    ASSERT_EQ(saves.size(), 1U);
    // An empty list must be written as an array; null or an empty object would change the form of
    // the file.
    EXPECT_EQ(saves[0].dump(), "[]");
}

TEST_F(ApiTabTest, ReturnedFiltersReachTheConfigurationWithThatId) {
    tab.load(Json::array({stored("http://127.0.0.1/a", "a"), stored("http://127.0.0.1/b", "b")}));
    // The address differs from the stored one on purpose: the match is by _id, and the address
    // must not be taken over with the filters.
    Json returned = stored("http://127.0.0.1/other", "b");
    returned["last_run_filters"] = {{"id", "42"}};
    tab.update_last_run_filters({returned, stored("http://127.0.0.1/x", "gone")}, {});
    EXPECT_EQ(tab.export_config()[1]["last_run_filters"].dump(), R"({"id":"42"})");
    EXPECT_EQ(tab.export_config()[1]["url"], "http://127.0.0.1/b") << "other keys stay";
    EXPECT_FALSE(tab.export_config()[0].contains("last_run_filters"));
    EXPECT_EQ(tab.export_config().size(), 2u) << "a removed configuration is not brought back";
}

}  // namespace
}  // namespace mlv::test
