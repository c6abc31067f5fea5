// The editor form: defaults, load/export, the key filter, the month choices, the
// dynamic-table rule and the SSL warning.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "editors/choice_box.h"
#include "editors/config_editor.h"
#include "editors/key_value_table.h"

namespace mlv::test {
namespace {

using editors::ChoiceBox;
using editors::ConfigEditor;
using editors::KeyValueRows;

// Drives a real ConfigEditor with stored records, clicks, keystrokes and wheel turns, and checks
// both the form's widgets and the JSON built from them. The fixture's tests follow one path: load
// fills the form, the test changes a widget where it needs to, and export_config reads the form
// back. Each test gets a fresh editor, a recorder in place of message boxes and a clock fixed on
// 15 March 2024, so the month choices don't depend on the day of the run. The month list and the
// wheel are tested without the fixture, on objects of their own.
class ConfigEditorTest : public ::testing::Test {
protected:
    // Must stay above the editor: members are built in declaration order, and the editor takes the
    // recorder in its constructor.
    RecordingDialogs dialogs;
    ConfigEditor editor{dialogs, fixed_today()};
    // Bound once to the editor's own form, so a test reads the live widgets through it after each
    // load or click.
    const ConfigEditor::Form& form = editor.form();
};

TEST_F(ConfigEditorTest, NewConfigurationShowsTheEditorDefaults) {
    // An empty object has no keys at all, so everything shown below comes from the editor's
    // defaults.
    editor.load(Json::object());

    EXPECT_EQ(form.url->text(), QString());
    EXPECT_EQ(form.method->text(), QStringLiteral("POST"));
    EXPECT_TRUE(form.verify_ssl->isChecked());
    EXPECT_EQ(form.content_type->text(), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(form.timeout->text(), QStringLiteral("30"));
    // The two mode buttons are exported as one string: array_mode checked becomes "batch_mode":
    // "array".
    EXPECT_TRUE(form.array_mode->isChecked());
    EXPECT_FALSE(form.single_mode->isChecked());
    EXPECT_EQ(form.array_field->text(), QStringLiteral("punches_data"));
    EXPECT_EQ(form.published->text(), QStringLiteral("Yes"));
    EXPECT_EQ(form.headers->toPlainText(), QStringLiteral("Authorization: Bearer YOUR_TOKEN_HERE"));
    EXPECT_FALSE(form.use_dynamic_table->isChecked());
    // The pattern and the month are filled in although the dynamic table is off. They are only
    // disabled, and the export below still carries them.
    EXPECT_EQ(form.table_pattern->text(), QStringLiteral("attendance_{YYYY-MM}"));
    EXPECT_FALSE(form.table_pattern->isEnabled());
    EXPECT_EQ(form.target_month->text(), QStringLiteral("Current"));
    EXPECT_FALSE(form.target_month->isEnabled());
    EXPECT_TRUE(form.table_name->isEnabled());
    EXPECT_EQ(form.limit->text(), QStringLiteral("500"));
    EXPECT_EQ(form.interval_time->text(), QStringLiteral("60"));
    EXPECT_EQ(form.mapping->rows(), (KeyValueRows{{QStringLiteral("biometriccode"), QStringLiteral("UserId")},
                                                  {QStringLiteral("logDate"), QStringLiteral("logDate")}}));
    EXPECT_TRUE(form.last_run->rows().empty());

    // The exported record has exactly the editor's keys, in the stored order.
    EXPECT_EQ(editor.export_config().dump(), Json::parse(R"({
        "url": "", "method": "POST", "verify_ssl": true,
        "content_type": "application/x-www-form-urlencoded", "timeout": 30, "batch_mode": "array",
        "array_field": "punches_data", "published": "Yes",
        "headers": "Authorization: Bearer YOUR_TOKEN_HERE", "table_name": "", "custom_sql": "",
        "limit": 500, "field_mapping": {"biometriccode": "UserId", "logDate": "logDate"},
        "interval_time": 60, "last_run_filters": {}, "use_dynamic_table": false,
        "table_pattern": "attendance_{YYYY-MM}", "target_month": "Current"})")
                                                 .dump());
}

TEST_F(ConfigEditorTest, ExportRewritesALoadedRecordWithOnlyTheEditorsKeys) {
    // The record mixes unknown keys, padded text, a lower-case method and zeros. The zeros for
    // limit and interval_time must come back as 0 and not turn into the defaults 500 and 60.
    editor.load(Json::parse(R"({
        "_id": "0b6f1c52-55a4-4a43-9c4e-7d1f0e2c9a11", "extra": "dropped",
        "url": "  http://127.0.0.1:8080/api/punches  ", "method": "patch", "verify_ssl": false,
        "content_type": "application/json", "timeout": 45, "batch_mode": "single", "array_field": " rows ",
        "published": "No", "headers": "X-Key: 1\nX-Other: 2\n\n\n", "table_name": " punches ",
        "custom_sql": "\n  SELECT * FROM punches\n", "limit": 0,
        "field_mapping": {"emp": "UserId", "source": "'HRMS'", "blank": ""},
        "interval_time": 0, "last_run_filters": {"id": " 41 ", "logDate": "2024-03-01T08:00:00"},
        "use_dynamic_table": false, "table_pattern": "att_{YYYYMM}", "target_month": "2019-07"})"));

    // The box shows the method as stored; the upper case appears only in the export.
    EXPECT_EQ(form.method->text(), QStringLiteral("patch"));
    // July 2019 is older than the offered months, which end at 2022-04 for the fixed clock, so the
    // box must also show a text that is not in its list.
    EXPECT_EQ(form.target_month->text(), QStringLiteral("2019-07"));
    EXPECT_TRUE(form.single_mode->isChecked());

    // Trimming reaches the filter values, so " 41 " becomes "41" and remains a string. In the
    // mapping, the quotes of 'HRMS' and the row with an empty value are kept.
    EXPECT_EQ(editor.export_config().dump(), Json::parse(R"({
        "url": "http://127.0.0.1:8080/api/punches", "method": "PATCH", "verify_ssl": false,
        "content_type": "application/json", "timeout": 45, "batch_mode": "single", "array_field": "rows",
        "published": "No", "headers": "X-Key: 1\nX-Other: 2", "table_name": "punches",
        "custom_sql": "SELECT * FROM punches", "limit": 0,
        "field_mapping": {"emp": "UserId", "source": "'HRMS'", "blank": ""},
        "interval_time": 0, "last_run_filters": {"id": "41", "logDate": "2024-03-01T08:00:00"},
        "use_dynamic_table": false, "table_pattern": "att_{YYYYMM}", "target_month": "2019-07"})")
                                                 .dump());
}

// The look back is exported only when set, and its unit follows the cursor: the kind
// the last run recorded for the column, or else how the stored value reads.
TEST_F(ConfigEditorTest, LookBackIsExportedWhenSetAndShowsTheCursorsUnit) {
    // lookback_text is the expected field text and, unless empty, also the expected exported
    // number. unit_starts is only the beginning of the unit label, so the rest of its wording may
    // change.
    struct Case {
        const char* record;
        const char* lookback_text;
        const char* unit_starts;
    };
    // The recorded kind wins over the value: "x" alone reads as text, yet Stamp shows the
    // date-time unit. A look back stored as the string "500" is accepted, and a stored 0 shows as
    // an empty field.
    const Case cases[] = {
        {R"({"last_run_filters": {"LogTime": "2024-03-01 08:00:00"}, "lookback": 3600})", "3600", "seconds (date-time"},
        {R"({"last_run_filters": {"LogDay": "2024-03-01"}})", "", "seconds (date cursor"},
        {R"({"last_run_filters": {"Id": "41"}, "lookback": "500"})", "500", "in the cursor's own numbers"},
        {R"({"last_run_filters": {"Code": "A-17"}})", "", "not supported for a text"},
        {R"({"last_run_filters": {"Stamp": "x"},
             "last_run_delivered": {"column": "Stamp", "value": "x", "kind": "date-time"}})",
         "", "seconds (date-time"},
        {R"({"lookback": 0})", "", "seconds for a date cursor"},
    };
    for (const Case& c : cases) {
        // One editor runs through all the cases, so a load must also clear what the previous
        // record left. Otherwise the second case would still show 3600.
        editor.load(Json::parse(c.record));
        EXPECT_EQ(form.lookback->text(), QString::fromUtf8(c.lookback_text)) << c.record;
        EXPECT_TRUE(form.lookback_unit->text().startsWith(QString::fromUtf8(c.unit_starts)))
            << c.record << ": " << form.lookback_unit->text().toStdString();
        const Json exported = editor.export_config();
        // An empty field means that the key is absent, not that it is 0. A filled one is exported
        // as a number, even where the record held a string.
        if (*c.lookback_text == 0) EXPECT_FALSE(exported.contains("lookback")) << c.record;
        else EXPECT_EQ(exported["lookback"], std::stoll(c.lookback_text)) << c.record;
    }

    // Typing a new cursor in the table changes the unit at once.
    editor.load(Json::parse(R"({"last_run_filters": {"Id": "41"}})"));
    // The rows change here without a load, so the label has to react to the table itself: it goes
    // from the number unit of Id to the date-time unit of LogTime.
    form.last_run->set_rows({{QStringLiteral("LogTime"), QStringLiteral("2024-03-01T08:00:00")}});
    EXPECT_TRUE(form.lookback_unit->text().startsWith(QStringLiteral("seconds (date-time")));
}

// How a service's answers count is exported only when set, as the stored record had it.
TEST_F(ConfigEditorTest, ServiceAnswersAreExportedOnlyWhenSet) {
    const Json answers = Json::parse(R"({"status_handling": {"409": "delivered", "422": "rejected"},
                                         "idempotency_header": "Idempotency-Key"})");
    // Both settings are compared with the loaded record itself, so the status codes must stay
    // string keys with unchanged values.
    editor.load(answers);
    Json exported = editor.export_config();
    EXPECT_EQ(exported["status_handling"], answers["status_handling"]);
    EXPECT_EQ(exported["idempotency_header"], answers["idempotency_header"]);

    // The second load goes into the same editor. If it did not forget the earlier settings, they
    // would end up in the next configuration that is exported.
    editor.load(Json::object());
    exported = editor.export_config();
    EXPECT_FALSE(exported.contains("status_handling"));
    EXPECT_FALSE(exported.contains("idempotency_header"));
}

TEST_F(ConfigEditorTest, LoadAppliesTheFormsOwnRules) {
    // Empty and missing keys are treated differently: an empty mapping is filled with the default
    // rows, while empty headers stay empty and only a missing key brings the default Authorization
    // line.
    editor.load(Json::parse(R"({"field_mapping": {}, "headers": "", "use_dynamic_table": true,
                                "table_name": "punches", "timeout": 12.5, "interval_time": -5})"));

    EXPECT_EQ(form.mapping->rows().size(), 2U) << "an empty mapping opens with the two default rows";
    EXPECT_EQ(form.headers->toPlainText(), QString());
    EXPECT_EQ(form.table_name->text(), QString()) << "the dynamic table empties the fixed table name";
    EXPECT_FALSE(form.table_name->isEnabled());
    EXPECT_TRUE(form.table_pattern->isEnabled());
    EXPECT_EQ(form.timeout->text(), QStringLiteral("12.5")) << "loaded values are not filtered";
    EXPECT_EQ(form.interval_time->text(), QStringLiteral("-5"));
    // Loading accepts this record but exporting it throws, so a caller of export_config must be
    // ready for std::invalid_argument.
    EXPECT_THROW(editor.export_config(), std::invalid_argument);
}

TEST_F(ConfigEditorTest, TipIsShownAsPlainText) {
    const QString tip = QStringLiteral(
        "Tip: For literal values, wrap in quotes e.g. 'HRMS' or '1'. Leave Custom SQL empty to use SELECT * FROM "
        "<table>. Tip: Set Published = No to temporarily disable this sync config. Last Run Filters auto-update to "
        "MAX value after every successful sync. Edit manually to re-sync old data.");
    // The label is found by its full text among all the labels inside the editor, so a change to
    // the tip's wording has to be made here as well.
    const auto labels = editor.findChildren<QLabel*>();
    const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == tip; });
    // Stops the test before the end iterator could be dereferenced below.
    ASSERT_NE(found, labels.end());
    // QLabel's default format guesses from the text whether it is rich text, and a tag taken for
    // markup would disappear from view.
    EXPECT_EQ((*found)->textFormat(), Qt::PlainText) << "\"<table>\" must not be read as markup";
}

TEST(MonthChoicesTest, CurrentLastMonthAndTwentyFourMonthsNewestFirst) {
    // The 26 entries are the two words and 24 months.
    const QStringList choices = editors::month_choices(QDate(2024, 3, 15));
    ASSERT_EQ(choices.size(), 26);
    EXPECT_EQ(choices.mid(0, 6),
              (QStringList{QStringLiteral("Current"), QStringLiteral("Last Month"), QStringLiteral("2024-03"),
                           QStringLiteral("2024-02"), QStringLiteral("2024-01"), QStringLiteral("2023-12")}));
    // The current month counts as the first of the 24, so the last is 23 months before 2024-03,
    // which is 2022-04.
    EXPECT_EQ(choices.last(), QStringLiteral("2022-04"));
    EXPECT_EQ(QSet<QString>(choices.begin(), choices.end()).size(), 26) << "each month once";

    // The last day of a long month still steps back one calendar month at a time.
    const QStringList from_end_of_month = editors::month_choices(QDate(2024, 3, 31));
    // mid(2, 3) skips the two words. Stepping back 30 days at a time from 31 March would give 1
    // March and then 31 January, listing March twice and leaving out February.
    EXPECT_EQ(from_end_of_month.mid(2, 3),
              (QStringList{QStringLiteral("2024-03"), QStringLiteral("2024-02"), QStringLiteral("2024-01")}));
}

TEST_F(ConfigEditorTest, TargetMonthOffersTheChoicesOfTheInjectedClock) {
    QStringList offered;
    for (int i = 0; i < form.target_month->count(); ++i) {
        offered << form.target_month->itemText(i);
    }
    // This date has to match the default of fixed_today, which the fixture passes to the editor.
    EXPECT_EQ(offered, editors::month_choices(QDate(2024, 3, 15)));
}

TEST_F(ConfigEditorTest, KeyFilterLetsOnlyDigitsIn) {
    editor.load(Json::object());
    // The loop leaves all three fields empty, which the export after it relies on.
    for (QLineEdit* entry : {form.timeout, form.limit, form.interval_time}) {
        const QString before = entry->text();
        entry->setFocus();
        // Puts the cursor at the end with nothing selected, so the 7 below is appended: a timeout
        // of 30 becomes 307.
        entry->end(false);
        QTest::keyClicks(entry, QStringLiteral("a-.+ "));
        EXPECT_EQ(entry->text(), before);
        QTest::keyClicks(entry, QStringLiteral("7"));
        EXPECT_EQ(entry->text(), before + QStringLiteral("7"));
        // Backspace is not a digit, yet the filter must let it through or a field could never be
        // emptied.
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        EXPECT_EQ(entry->text(), QString());
    }
    // Empty number fields don't stop the export. The timeout falls back to 30, but limit and
    // interval_time become 0 rather than the 500 and 60 of a new configuration.
    const Json exported = editor.export_config();
    EXPECT_EQ(exported["timeout"], 30);
    EXPECT_EQ(exported["limit"], 0);
    EXPECT_EQ(exported["interval_time"], 0);
}

TEST_F(ConfigEditorTest, UncheckingVerifySslWarnsOnce) {
    editor.load(Json::object());
    form.verify_ssl->click();
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0],
              (ShownDialog{"warning", QStringLiteral("Security Warning"),
                           QStringLiteral("Disabling SSL verification is NOT recommended.\n\n"
                                          "This can expose sensitive data to attacks (MITM).\n\n"
                                          "Only disable this if you fully trust the API endpoint.")}));
    // The warning only informs: the box stays unchecked and the export carries false.
    EXPECT_FALSE(form.verify_ssl->isChecked());
    EXPECT_EQ(editor.export_config()["verify_ssl"], false);

    form.verify_ssl->click();
    EXPECT_EQ(dialogs.shown.size(), 1U) << "checking it again shows nothing";

    // The box was checked again above, so this load really changes it, and opening a saved
    // configuration must still not bring up the warning. The recorder is never cleared, so a size
    // of 1 means nothing was added.
    editor.load(Json{{"verify_ssl", false}});
    EXPECT_EQ(dialogs.shown.size(), 1U) << "loading an unchecked box shows nothing";
}

TEST_F(ConfigEditorTest, DynamicTableSwitchesTheSourceFields) {
    // A table name is needed at the start, or the emptying below could not be seen.
    editor.load(Json{{"table_name", "punches"}});
    form.use_dynamic_table->click();
    EXPECT_TRUE(form.table_pattern->isEnabled());
    EXPECT_TRUE(form.target_month->isEnabled());
    EXPECT_FALSE(form.table_name->isEnabled());
    EXPECT_EQ(form.table_name->text(), QString());

    // With the dynamic table on, a month can also be typed.
    form.target_month->setFocus();
    // Selecting everything lets the typed month replace "Current" instead of being added to it.
    // The export then takes the typed text without an item being picked.
    form.target_month->lineEdit()->selectAll();
    QTest::keyClicks(form.target_month->lineEdit(), QStringLiteral("2020-01"));
    EXPECT_EQ(editor.export_config()["target_month"], "2020-01");

    // Switching back restores only which fields are enabled.
    form.use_dynamic_table->click();
    EXPECT_FALSE(form.table_pattern->isEnabled());
    EXPECT_FALSE(form.target_month->isEnabled());
    EXPECT_TRUE(form.table_name->isEnabled());
    EXPECT_EQ(form.table_name->text(), QString()) << "an emptied table name is not brought back";
}

TEST(EditorScrollTest, WheelScrollsTheEditorItIsOverAndLeavesChoicesAlone) {
    RecordingDialogs dialogs;
    // Two editors are open at once, so a wheel turn that reaches the wrong one shows up in its
    // scroll bar.
    ConfigEditor first(dialogs, fixed_today());
    ConfigEditor second(dialogs, fixed_today());
    for (ConfigEditor* editor : {&first, &second}) {
        // The height is kept well below what the form needs. Without a scroll range the later
        // checks would mean nothing, which is why the maximum is asserted first.
        editor->resize(800, 300);
        editor->show();
        editor->load(Json::object());
    }
    ASSERT_GT(first.verticalScrollBar()->maximum(), 0);

    // Sends a wheel event directly to the widget's centre and returns whether it was accepted. The
    // angle is in eighths of a degree, so 120 is one notch of a common mouse, and a negative value
    // scrolls down.
    const auto wheel = [](QWidget& target, QPoint angle, QPoint pixels) {
        const QPointF at = QPointF(target.rect().center());
        QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    };

    EXPECT_TRUE(wheel(*first.viewport(), {0, -120}, {}));
    const int after_notch = first.verticalScrollBar()->value();
    EXPECT_GT(after_notch, 0);
    // The angle of 15 is an eighth of a notch, so code that counts whole notches would round it to
    // 0 and not move.
    EXPECT_TRUE(wheel(*first.viewport(), {0, -15}, {0, -8})) << "a touchpad step";
    EXPECT_GT(first.verticalScrollBar()->value(), after_notch);
    EXPECT_EQ(second.verticalScrollBar()->value(), 0) << "other editors stay where they are";

    // A choice box passes the wheel on to the form instead of changing its value.
    ChoiceBox& method = *first.form().method;
    // A QComboBox normally steps through its items on a wheel turn, so scrolling the form with the
    // pointer over the box would change the method unnoticed. An event left unaccepted is free for
    // the widgets around it.
    EXPECT_FALSE(wheel(method, {0, -120}, {}));
    EXPECT_EQ(method.text(), QStringLiteral("POST"));
}

}  // namespace
}  // namespace mlv::test
