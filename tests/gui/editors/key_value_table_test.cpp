// The mapping and last-run filter tables of the editor: Add / Update, Remove, row
// selection and in-cell editing.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "editors/config_editor.h"
#include "editors/key_value_table.h"

namespace mlv::test {
namespace {

using editors::ConfigEditor;
using editors::KeyValueRows;
using editors::KeyValueTable;

// Exercises the editor's two key and value tables through their inputs, buttons and cell editors,
// and compares the rows and dialogs that result. The parameterised tests run once for the mapping
// and once for the last-run filters, starting from the rows a=1, b=2 and c=3. The in-cell tests
// load a record instead and need an active window, because they find the open cell editor by
// keyboard focus.
const QString a = QStringLiteral("a");
const QString b = QStringLiteral("b");
const QString c = QStringLiteral("c");

struct TableCase {
    const char* name;
    // A pointer to a member rather than to a table, because the parameters are created before any
    // editor exists. SetUp applies it to the form of the current test.
    KeyValueTable* ConfigEditor::Form::*table;
    ShownDialog missing_key;
};

class KeyValueTableTest : public ::testing::TestWithParam<TableCase> {
protected:
    void SetUp() override {
        editor.resize(800, 620);
        editor.show();
        // Loading fills the tables itself, so it must come before set_rows or it would replace the
        // three test rows.
        editor.load(Json::object());
        table = editor.form().*(GetParam().table);
        table->set_rows({{a, QStringLiteral("1")}, {b, QStringLiteral("2")}, {c, QStringLiteral("3")}});
    }

    // Takes the same way as a user, so trimming, the key check and the emptying of the inputs all
    // take part.
    void add(const QString& key, const QString& value) {
        table->key_input()->setText(key);
        table->value_input()->setText(value);
        table->add_button()->click();
    }

    RecordingDialogs dialogs;
    ConfigEditor editor{dialogs, fixed_today()};
    KeyValueTable* table = nullptr;
};

TEST_P(KeyValueTableTest, AddUpdatesTheRowWithTheSameKeyOrAppends) {
    // The key is trimmed before the search, so this finds row b and changes its value in place.
    add(QStringLiteral("  b "), QStringLiteral(" two "));
    // An empty value is allowed; only the key is required.
    add(QStringLiteral("d"), QString());
    add(QStringLiteral("B"), QStringLiteral("case-sensitive"));
    EXPECT_EQ(table->rows(), (KeyValueRows{{a, QStringLiteral("1")},
                                           {b, QStringLiteral("two")},
                                           {c, QStringLiteral("3")},
                                           {QStringLiteral("d"), QString()},
                                           {QStringLiteral("B"), QStringLiteral("case-sensitive")}}));
    EXPECT_TRUE(table->key_input()->text().isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_P(KeyValueTableTest, AddWithoutKeyWarnsAndStillEmptiesTheInputs) {
    // A key of blanks counts as missing once it is trimmed.
    add(QStringLiteral("   "), QStringLiteral("typed"));
    EXPECT_EQ(dialogs.shown, std::vector<ShownDialog>{GetParam().missing_key});
    EXPECT_TRUE(table->key_input()->text().isEmpty());
    EXPECT_TRUE(table->value_input()->text().isEmpty());
    EXPECT_EQ(table->rows().size(), 3U);
}

TEST_P(KeyValueTableTest, SelectingCopiesTheTopmostRowAndRemoveDeletesEverySelectedRow) {
    QTreeWidget& tree = *table->table();
    // Row c is selected first and b is added to the selection. The inputs must move from c to b,
    // the upper of the two, and not stay with the row selected first.
    tree.topLevelItem(2)->setSelected(true);
    tree.topLevelItem(1)->setSelected(true);
    EXPECT_EQ(table->key_input()->text(), b);
    EXPECT_EQ(table->value_input()->text(), QStringLiteral("2"));

    // Both selected rows go at once, which leaves only a.
    table->remove_button()->click();
    EXPECT_EQ(table->rows(), (KeyValueRows{{a, QStringLiteral("1")}}));
    EXPECT_EQ(table->key_input()->text(), b) << "removing is not a new selection";

    table->remove_button()->click();
    EXPECT_EQ(table->rows().size(), 1U) << "nothing selected: nothing happens";
}

// The name of each case becomes part of the test's name, where GoogleTest allows only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothTables, KeyValueTableTest,
                         ::testing::Values(TableCase{"mapping",
                                                     &ConfigEditor::Form::mapping,
                                                     {"warning", QStringLiteral("Mapping"),
                                                      QStringLiteral("API Field is required.")}},
                                           TableCase{"last_run",
                                                     &ConfigEditor::Form::last_run,
                                                     {"warning", QStringLiteral("Last Run Filter"),
                                                      QStringLiteral("DB Column is required.")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// In-cell editing through Qt's item editing: a double-click opens an entry over the
// cell; Return or focus loss commits once.
class InCellEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor.resize(800, 620);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        // Without an active window no widget has the application's focus, and open_cell could not
        // find its editor. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        editor.load(Json{{"field_mapping", {{"biometriccode", "UserId"}, {"logDate", "logDate"}}},
                         {"last_run_filters", {{"id", "10"}, {"logDate", "2024-01-01"}}}});
    }

    // Double-clicks the cell and replaces the editor's text; returns the cell editor.
    QLineEdit* open_cell(KeyValueTable& table, int row, int column, const QString& text) {
        QTreeWidget& tree = *table.table();
        const QModelIndex index = tree.model()->index(row, column);
        // A cell outside the visible area has no point in the viewport to click on, so it is
        // scrolled into view before its rectangle is read.
        tree.scrollTo(index);
        const QPoint point = tree.visualRect(index).center();
        // The sequence a real double-click delivers to a widget.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, point);
        auto* entry = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (entry == nullptr) {
            // ASSERT macros need a function that returns nothing, so the failure is recorded here
            // and callers must check for null themselves.
            ADD_FAILURE() << "no cell editor opened";
            return nullptr;
        }
        // The typed text replaces the cell's old content instead of being added to it.
        entry->selectAll();
        QTest::keyClicks(entry, text);
        // Valid only until the edit ends, since the view then disposes of its cell editor. A
        // second edit needs a new call.
        return entry;
    }

    RecordingDialogs dialogs;
    ConfigEditor editor{dialogs, fixed_today()};
    const ConfigEditor::Form& form = editor.form();
};

TEST_F(InCellEditTest, MappingCellTakesTheTextAsTypedAndRepeatedKeysExportOnce) {
    // Renames the key logDate in the second row to the key of the first, so the table holds it
    // twice.
    QLineEdit* entry = open_cell(*form.mapping, 1, 0, QStringLiteral("biometriccode"));
    ASSERT_NE(entry, nullptr);
    QTest::keyClick(entry, Qt::Key_Return);
    QApplication::processEvents();  // the item view commits on Return through a queued call
    entry = open_cell(*form.mapping, 0, 1, QStringLiteral(" padded "));
    ASSERT_NE(entry, nullptr);
    QTest::keyClick(entry, Qt::Key_Return);
    QApplication::processEvents();

    // The table keeps both rows and the spaces around the value. Repeated keys are merged only on
    // export.
    EXPECT_EQ(form.mapping->rows(), (KeyValueRows{{QStringLiteral("biometriccode"), QStringLiteral(" padded ")},
                                                  {QStringLiteral("biometriccode"), QStringLiteral("logDate")}}));
    // The key keeps the first row's place and takes the lower row's value.
    EXPECT_EQ(editor.export_config()["field_mapping"].dump(), R"({"biometriccode":"logDate"})");
}

TEST_F(InCellEditTest, FilterCellIsTrimmedAndCommittedOnFocusLoss) {
    QLineEdit* entry = open_cell(*form.last_run, 0, 1, QStringLiteral("  42  "));
    ASSERT_NE(entry, nullptr);
    // Moving the focus commits the edit without Return.
    form.url->setFocus();
    QApplication::processEvents();
    // Filter cells are trimmed, unlike the mapping cell above that kept " padded ".
    EXPECT_EQ(cell(*form.last_run->table(), 0, 1), QStringLiteral("42"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InCellEditTest, EmptyFilterColumnIsRefusedWithOneDialog) {
    QLineEdit* entry = open_cell(*form.last_run, 1, 0, QStringLiteral("   "));
    ASSERT_NE(entry, nullptr);
    // Return and the focus change after it could each commit the blank text. The single dialog
    // expected below shows that it is handled once.
    QTest::keyClick(entry, Qt::Key_Return);
    form.url->setFocus();
    QApplication::processEvents();

    // The refused edit leaves the old column name in the cell.
    EXPECT_EQ(cell(*form.last_run->table(), 1, 0), QStringLiteral("logDate"));
    EXPECT_EQ(dialogs.shown, (std::vector<ShownDialog>{{"warning", QStringLiteral("Validation"),
                                                        QStringLiteral("DB Column cannot be empty.")}}));
}

}  // namespace
}  // namespace mlv::test
