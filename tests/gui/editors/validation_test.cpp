// validate() and is_safe_select_query: every check runs and each red line shows the
// last message written to it.

#include <functional>
#include <map>

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "editors/config_editor.h"
#include "editors/key_value_table.h"
#include "editors/safe_select.h"

namespace mlv::test {
namespace {

using editors::ConfigEditor;

// The red lines that validate writes (the last-run line stays empty).
enum class Line { url, timeout, table_sql, interval, mapping };

// The lines that show a message; every other line is empty.
using Lines = std::map<Line, QString>;

// One row of the table run by ValidationTest. The name also becomes the suffix of the generated
// test's name, so it must be unique and hold only letters, digits and underscores.
struct ValidationCase {
    const char* name;
    // A null value means something else than an empty object: null loads a record with no fields,
    // while an empty object loads the valid configuration unchanged.
    Json record;  // merged over a valid configuration
    // Also decides the expected return value: validate() must return true exactly when this map is
    // empty.
    Lines expected;
    // Runs after load() and before validate(), for form states that a record cannot give. Rows
    // that leave it out hold an empty std::function, which tests as false and is skipped.
    std::function<void(ConfigEditor&)> edit = {};
};

// The smallest record that passes. It names no field mappings, yet the "valid" case expects no
// mapping warning, so loading it must leave rows in the mapping table.
Json valid_record() { return Json{{"url", "http://127.0.0.1:8080/api/punches"}, {"table_name", "punches"}}; }

const QString sql_refused = QStringLiteral("Only SELECT queries are allowed");
const QString multiple = QStringLiteral("Multiple SQL statements are not allowed");

// The word is given in lower case even where the SQL has it in capitals: "EXEC sp" is reported as
// "exec".
QString forbidden(const char* word) {
    return QStringLiteral("Forbidden keyword detected: ") + QString::fromLatin1(word);
}

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// Loads one row's record into a fresh editor, applies its edit, validates once and then compares
// every label in the map, so a message on a line that the row does not list fails the test too.
TEST_P(ValidationTest, ShowsTheMessagesOfEveryFailingCheck) {
    const ValidationCase& test = GetParam();
    RecordingDialogs dialogs;
    ConfigEditor editor(dialogs, fixed_today());
    Json record = test.record.is_null() ? Json::object() : valid_record();
    if (!test.record.is_null()) {
        // Replaces only the keys that the row names. With {"url": "   "} the URL becomes three
        // blanks and table_name stays "punches", so the URL is the only thing left to fail.
        record.update(test.record);
    }
    editor.load(record);
    if (test.edit) {
        test.edit(editor);
    }

    const bool passed = editor.validate();

    const ConfigEditor::Form& form = editor.form();
    // The table, SQL and limit checks share table_sql_error. That is why a row can expect only one
    // message there, even when several of these checks fail.
    const std::map<Line, QLabel*> labels = {{Line::url, form.url_error},
                                            {Line::timeout, form.timeout_error},
                                            {Line::table_sql, form.table_sql_error},
                                            {Line::interval, form.interval_error},
                                            {Line::mapping, form.mapping_error}};
    for (const auto& [line, label] : labels) {
        const auto expected = test.expected.find(line);
        // A line without an entry is compared with a null QString, which Qt treats as equal to an
        // empty text.
        EXPECT_EQ(label->text(), expected == test.expected.end() ? QString() : expected->second)
            << "line " << static_cast<int>(line);
    }
    EXPECT_EQ(form.last_run_error->text(), QString());
    // The mapping message begins with "Warning:" but counts as a failure: in "no_mapping_rows" it
    // is the only message and validate() must return false.
    EXPECT_EQ(passed, test.expected.empty());
    // The dialogs object records what the editor would have shown, so a message box opened by
    // mistake appears here instead of blocking the test.
    EXPECT_TRUE(dialogs.shown.empty()) << "validation uses no dialogs";
}

Json sql(const char* text) { return Json{{"custom_sql", text}}; }

const QString url_required = QStringLiteral("URL is required.");
const QString invalid_url = QStringLiteral("Invalid URL.");
const QString no_source = QStringLiteral("Either Fixed Table Name or Custom SQL must be provided.");
const QString no_mapping = QStringLiteral("Warning: No field mappings defined.");

// Emptying the table through the form is needed because a record without mappings still leaves
// rows in it after load().
void remove_all_mappings(ConfigEditor& editor) { editor.form().mapping->set_rows({}); }

// Several rows pin the order of the checks. "SELECT * FROM punches; DELETE FROM punches" breaks
// two rules and reports "delete", so the keyword search comes before the semicolon check. With
// both 'delete' and 'insert' in the text, "insert" is reported although it stands later, so the
// order of the keyword list decides and not the position. On the shared line a later check
// overwrites an earlier one: "select 1;" with limit -1 leaves only the limit message. Keywords
// match as whole words: "is_deleted" passes, while "drop-off" is refused because a hyphen ends a
// word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationTest,
    ::testing::Values(
        ValidationCase{"valid", Json::object(), {}},
        ValidationCase{"new_configuration", nullptr, {{Line::url, url_required}, {Line::table_sql, no_source}}},
        ValidationCase{"blank_url", {{"url", "   "}}, {{Line::url, url_required}}},
        ValidationCase{"url_without_scheme", {{"url", "hr.example.com/api"}}, {{Line::url, invalid_url}}},
        ValidationCase{"url_without_host", {{"url", "http://"}}, {{Line::url, invalid_url}}},
        ValidationCase{"url_with_blank_inside", {{"url", "http://hr example.com/"}}, {{Line::url, invalid_url}}},
        ValidationCase{"url_other_scheme", {{"url", "ftp://hr.example.com/punches"}}, {{Line::url, invalid_url}}},
        ValidationCase{
            "https_url_with_port_path_query", {{"url", " https://hr.example.com:8443/api/v1/punches?site=2 "}}, {}},
        ValidationCase{
            "custom_sql_instead_of_table", {{"table_name", ""}, {"custom_sql", "SELECT * FROM punches"}}, {}},
        ValidationCase{"sql_trailing_semicolon", sql("SELECT * FROM punches;"), {{Line::table_sql, multiple}}},
        ValidationCase{"sql_second_statement_delete",
                       sql("SELECT * FROM punches; DELETE FROM punches"),
                       {{Line::table_sql, forbidden("delete")}}},
        ValidationCase{"sql_quoted_words_earliest_in_list",
                       sql("SELECT * FROM punches WHERE a = 'delete' OR b = 'insert'"),
                       {{Line::table_sql, forbidden("insert")}}},
        ValidationCase{"sql_words_inside_names", sql("SELECT updated_at, is_deleted, exec_date FROM punches"), {}},
        ValidationCase{"sql_hyphen_bounds_word",
                       sql("SELECT * FROM punches WHERE state = 'drop-off'"),
                       {{Line::table_sql, forbidden("drop")}}},
        ValidationCase{
            "sql_with_clause", sql("WITH p AS (SELECT 1) SELECT * FROM p"), {{Line::table_sql, sql_refused}}},
        ValidationCase{"sql_leading_blank_lines", sql("\n\n   select * from punches"), {}},
        ValidationCase{"sql_upper_case_keyword",
                       sql("SELECT * FROM t WHERE x IN (EXEC sp)"),
                       {{Line::table_sql, forbidden("exec")}}},
        ValidationCase{
            "dynamic_pattern_lower_case",
            {{"use_dynamic_table", true}, {"table_pattern", "att_{yyyy-mm}"}},
            {{Line::table_sql, QStringLiteral("Table Pattern must contain {YYYY-MM} or {YYYY_MM} or {YYYYMM}.")}}},
        ValidationCase{"dynamic_pattern_ignores_fixed_table",
                       {{"use_dynamic_table", true}, {"table_pattern", "att_{YYYY_MM}"}, {"table_name", ""}},
                       {}},
        ValidationCase{"dynamic_empty_pattern",
                       {{"use_dynamic_table", true}, {"table_pattern", "  "}},
                       {{Line::table_sql, QStringLiteral("Table Pattern is required when using Dynamic Table.")}}},
        ValidationCase{"sql_message_replaces_pattern_message",
                       {{"use_dynamic_table", true}, {"table_pattern", ""}, {"custom_sql", "select 1;"}},
                       {{Line::table_sql, multiple}}},
        ValidationCase{"limit_message_replaces_sql_message",
                       {{"use_dynamic_table", true}, {"table_pattern", ""}, {"custom_sql", "select 1;"}, {"limit", -1}},
                       {{Line::table_sql, QStringLiteral("Limit cannot be negative.")}}},
        ValidationCase{
            "timeout_zero", {{"timeout", 0}}, {{Line::timeout, QStringLiteral("Timeout must be a positive integer.")}}},
        ValidationCase{"timeout_fraction",
                       {{"timeout", 12.5}},
                       {{Line::timeout, QStringLiteral("Timeout must be a valid integer.")}}},
        ValidationCase{"timeout_signed_text_with_blanks", {{"timeout", " +15 "}}, {}},
        ValidationCase{
            "limit_text", {{"limit", "many"}}, {{Line::table_sql, QStringLiteral("Limit must be a valid integer.")}}},
        ValidationCase{
            "interval_negative", {{"interval_time", -5}}, {{Line::interval, QStringLiteral("Interval must be >= 0.")}}},
        ValidationCase{"interval_text",
                       {{"interval_time", "1m"}},
                       {{Line::interval, QStringLiteral("Interval must be a valid integer.")}}},
        ValidationCase{"limit_and_interval_zero", {{"limit", 0}, {"interval_time", 0}}, {}},
        ValidationCase{"no_mapping_rows", Json::object(), {{Line::mapping, no_mapping}}, remove_all_mappings},
        ValidationCase{"all_lines_at_once",
                       {{"url", "nope"}, {"timeout", -1}, {"limit", "x"}, {"interval_time", "-1"}},
                       {{Line::url, invalid_url},
                        {Line::timeout, QStringLiteral("Timeout must be a positive integer.")},
                        {Line::table_sql, QStringLiteral("Limit must be a valid integer.")},
                        {Line::interval, QStringLiteral("Interval must be >= 0.")},
                        {Line::mapping, no_mapping}},
                       remove_all_mappings}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses one editor for a failing and then a passing run. The parameterized cases build a new
// editor each time, so they cannot notice a message left over from an earlier run.
TEST(ValidationRunTest, EachRunShowsOnlyItsOwnMessages) {
    RecordingDialogs dialogs;
    ConfigEditor editor(dialogs, fixed_today());
    editor.load(Json::object());
    // The record without fields writes the URL and table messages, which gives the second run
    // something to clear.
    EXPECT_FALSE(editor.validate());
    editor.load(valid_record());
    EXPECT_TRUE(editor.validate());
    // Both labels held text after the first run. The test does not tell whether load() or
    // validate() empties them, only that nothing remains after the two.
    EXPECT_EQ(editor.form().url_error->text(), QString());
    EXPECT_EQ(editor.form().table_sql_error->text(), QString());
}

// Calls the check directly, without the form around it, and so also pins the "OK" message that
// comes with an accepted query, which the editor's lines do not show.
TEST(SafeSelectTest, RefusalsOutsideTheEditor) {
    struct Case {
        const char* sql;
        bool accepted;
        const char* message;
    };
    // The keyword search looks at the raw text, so a word in a trailing comment ("-- drop") or in
    // a quoted value ('update') is refused. In 'éupdate' the é counts as a letter, so "update"
    // does not start a word and the query passes.
    for (const Case& test :
         {Case{"", false, "Empty SQL"}, Case{"   ", false, "Only SELECT queries are allowed"},
          Case{"select 1", true, "OK"}, Case{"SELECT name FROM t -- drop", false, "Forbidden keyword detected: drop"},
          Case{"select 1 where x = 'éupdate'", true, "OK"},
          Case{"select 1 where x = 'update'", false, "Forbidden keyword detected: update"}}) {
        // The UTF-8 conversion matters for the é. Read as Latin-1, its two bytes would become
        // "Ã©", and the © before "update" is not a letter, so the case would no longer test what
        // it is meant to.
        const mlvutil::SqlCheck check = mlvutil::is_safe_select_query(QString::fromUtf8(test.sql));
        EXPECT_EQ(check.accepted, test.accepted) << test.sql;
        EXPECT_EQ(check.message, QString::fromUtf8(test.message)) << test.sql;
    }
}

}  // namespace
}  // namespace mlv::test
