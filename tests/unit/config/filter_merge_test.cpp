// Changes merged into configurations that others changed meanwhile: a run's watermarks,
// a form's Apply and a whole list saved into api_config.json as it is now.

#include <vector>

#include <gtest/gtest.h>

#include "config/filter_merge.h"

namespace mlv::config {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// The merge compares each finished record with the same record as the run started and writes only
// the columns that moved into the current one. In "a", At moved from January to February and is
// written although the current record has no At; the old URL is not written back.
TEST(FilterMerge, OnlyWhatTheRunChangedReachesTheConfigurationWithItsId) {
    std::vector<Json> sequence{
        parse(R"({"_id": "a", "url": "edited meanwhile", "last_run_filters": {"Id": "1", "added": "x"}, "own": 1})"),
        parse(R"({"_id": "b", "last_run_filters": {"Id": "0"}})"),
        parse(R"({"url": "no id", "last_run_filters": {"Id": "9"}})"),
    };
    // The finished list below has these ids in another order, so records have to be paired by _id
    // and not by position.
    const std::vector<Json> started{
        parse(R"({"_id": "a", "url": "old", "last_run_filters": {"Id": "1", "At": "2024-01-01"}})"),
        parse(R"({"_id": "b", "last_run_filters": {"Id": "5"}})"),
        parse(R"({"_id": "removed", "last_run_filters": {"Id": "1"}})"),
    };
    // "removed" moved from 1 to 7 but is no longer in the sequence, so it must not come back. The
    // record without an _id matches nothing, and the 9 in the sequence stays.
    merge_last_run_filters(
        sequence,
        {
            parse(R"({"_id": "a", "url": "old", "last_run_filters": {"Id": "1", "At": "2024-02-01"}})"),
            parse(R"({"_id": "removed", "last_run_filters": {"Id": "7"}})"),
            parse(R"({"_id": "b", "last_run_filters": {"Id": "5"}})"),
            parse(R"({"last_run_filters": {"Id": "8"}})"),
        },
        started);
    EXPECT_EQ(sequence,
              (std::vector<Json>{
                  // Id did not move in the run, so the rewind to 1 and the added column stay.
                  parse(R"({"_id": "a", "url": "edited meanwhile", "last_run_filters": {"Id": "1", "added": "x",
                  "At": "2024-02-01"}, "own": 1})"),
                  // Unchanged by the run: the administrator's rewind to 0 stands.
                  parse(R"({"_id": "b", "last_run_filters": {"Id": "0"}})"),
                  parse(R"({"url": "no id", "last_run_filters": {"Id": "9"}})"),
              }));
}

// A run that switches a month table changes the table, its filters and the watermarks at once.
TEST(FilterMerge, TheOtherRunValuesGoWholeWhenTheRunChangedThem) {
    // table_pattern stands only in the current record, so its survival shows that the merge does
    // not replace the record with the run's copy.
    std::vector<Json> sequence{parse(R"({"_id": "m", "table_pattern": "p_{YYYY-MM}", "last_run_filters": {"Id": "9"},
        "last_run_table": "p_2024-01", "table_filters": {"p_2024-01": {"Id": "9"}}, "last_run_delivered": 3})")};
    const Json before = parse(R"({"_id": "m", "last_run_filters": {"Id": "9"}, "last_run_table": "p_2024-01",
        "table_filters": {"p_2024-01": {"Id": "9"}}, "last_run_delivered": 3})");
    // The watermark goes down from 9 to 2 because it now belongs to another table. Table, filters
    // and watermark have to move together: p_2024-02 with the old 9 would pair a table with a
    // position reached in a different one.
    const Json after = parse(R"({"_id": "m", "last_run_filters": {"Id": "2"}, "last_run_table": "p_2024-02",
        "table_filters": {"p_2024-01": {"Id": "9"}, "p_2024-02": {"Id": "2"}}, "last_run_delivered": 2})");
    merge_last_run_filters(sequence, {after}, {before});
    EXPECT_EQ(sequence[0], parse(R"({"_id": "m", "table_pattern": "p_{YYYY-MM}", "last_run_filters": {"Id": "2"},
        "last_run_table": "p_2024-02", "table_filters": {"p_2024-01": {"Id": "9"}, "p_2024-02": {"Id": "2"}},
        "last_run_delivered": 2})"));
}

// A three-way merge: the form's values are compared with those it showed when opened, and a column
// the administrator left alone takes its current value.
TEST(FilterMerge, AFormAppliesOnlyTheRunValuesTheAdministratorChanged) {
    // While the form was open, a run moved Id from 10 to 50 and At from t1 to t2.
    const Json current = parse(R"({"_id": "a", "url": "u", "last_run_filters": {"Id": "50", "At": "t2"},
                                   "last_run_table": "now"})");
    const Json shown = parse(R"({"last_run_filters": {"Id": "10", "At": "t1"}})");
    struct Case {
        const char* name;
        const char* form_filters;
        const char* merged_filters;
    };
    // In the second case Id went from 10 to 0 in the form, so 0 beats the run's 50, while the
    // untouched At becomes t2. In the third, At is gone from the form and stays gone although the
    // run moved it, and New is kept even with an empty value.
    const Case cases[] = {
        {"untouched: the run's values stay", R"({"Id": "10", "At": "t1"})", R"({"Id": "50", "At": "t2"})"},
        {"one column rewound", R"({"Id": "0", "At": "t1"})", R"({"Id": "0", "At": "t2"})"},
        {"one column removed, one added", R"({"Id": "10", "New": ""})", R"({"Id": "50", "New": ""})"},
    };
    for (const Case& c : cases) {
        Json edited = parse(R"({"url": "edited", "last_run_filters": null})");
        edited["last_run_filters"] = parse(c.form_filters);
        const Json merged = merge_form_edit(edited, shown, current);
        EXPECT_EQ(merged["last_run_filters"], parse(c.merged_filters)) << c.name;
        EXPECT_EQ(merged["url"], "edited") << c.name;
        // Neither the form nor the shown values hold this key, so it can only come from the
        // current record.
        EXPECT_EQ(merged["last_run_table"], "now") << c.name;
    }
}

TEST(FilterMerge, AListSavedIntoTheFileAsItIsNowKeepsWhatOthersWrote) {
    // The list as it was loaded, against which both the file and the edited list are compared to
    // tell who changed what.
    const std::vector<Json> base{parse(R"({"_id": "a", "url": "1", "last_run_filters": {"Id": "1"}})"),
                                 parse(R"({"_id": "b", "url": "1"})"), parse(R"({"_id": "c", "url": "1"})"),
                                 parse(R"({"_id": "d", "url": "1"})"), parse(R"({"_id": "e", "url": "1"})")};
    // Since then Id in "a" moved to 9, "c" was edited by hand, "b" and "d" were removed and one
    // record was added. The 7 and "note" are not records and have to survive in their places.
    const Json stored = parse(R"([
        {"_id": "a", "url": "1", "last_run_filters": {"Id": "9"}},
        7,
        {"_id": "c", "url": "1", "headers": "by hand"},
        "note",
        {"_id": "e", "url": "1"},
        {"_id": "new elsewhere", "url": "x"}])");
    // Mine: a's URL edited, b edited (removed from the file meanwhile), c removed, d
    // removed from the file and untouched here, one added.
    const std::vector<Json> mine{parse(R"({"_id": "a", "url": "2", "last_run_filters": {"Id": "1"}})"),
                                 parse(R"({"_id": "b", "url": "2"})"), parse(R"({"_id": "d", "url": "1"})"),
                                 parse(R"({"_id": "e", "url": "1"})"), parse(R"({"_id": "mine", "url": "m"})")};
    // Both changes to "a" are kept, as they touch different keys. Removing "c" wins over the hand
    // edit, and the edited "b" returns while the untouched "d" stays removed. Records the file
    // lacks go to the end, in the order of the edited list.
    EXPECT_EQ(merge_api_configs(stored, base, mine), parse(R"([
        {"_id": "a", "url": "2", "last_run_filters": {"Id": "9"}},
        7,
        "note",
        {"_id": "e", "url": "1"},
        {"_id": "new elsewhere", "url": "x"},
        {"_id": "b", "url": "2"},
        {"_id": "mine", "url": "m"}])"));
}

}  // namespace
}  // namespace mlv::config
