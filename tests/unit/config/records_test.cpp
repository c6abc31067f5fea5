/*
 * Pins how stored JSON records become typed settings, and how lists of API records are normalised
 * before use. Most readings take a defaults choice, engine or editor, and the tests put both side
 * by side because the same absent, empty or mistyped key can give different results. The sequence
 * tests then cover which blocks survive, which keys are added and when an id is replaced, and the
 * last ones cover new ids and the automatic-run record. Records are built in memory, and no test
 * relies on another.
 */
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/json_file.h"
#include "config/records.h"

namespace {

using mlv::config::Defaults;
using mlv::config::Json;

// An empty record leaves the engine without a database type, while the editor preselects MySQL.
// The port is 3306 in both, so the engine's default for an empty type is the MySQL one.
TEST(DatabaseConfigReading, AbsentKeysTakeEachReadersDefaults) {
    const auto engine = mlv::config::read_database_config(Json::object(), Defaults::engine);
    EXPECT_EQ(engine.db_type, "");
    EXPECT_EQ(engine.host, "localhost");
    EXPECT_EQ(engine.port, 3306);
    EXPECT_EQ(engine.driver, "{ODBC Driver 17 for SQL Server}");

    const auto tab = mlv::config::read_database_config(Json::object(), Defaults::editor);
    EXPECT_EQ(tab.db_type, "MySQL");
    EXPECT_EQ(tab.port, 3306);
    EXPECT_EQ(tab.user, "");
    EXPECT_EQ(tab.password, "");
    EXPECT_EQ(tab.database, "");
}

// With no stored port, the engine derives it from the type: "SQL Server" gives 1433 and "MySQL"
// 3306. The editor keeps 3306 even for SQL Server.
TEST(DatabaseConfigReading, EnginePortDefaultFollowsTheDatabaseType) {
    EXPECT_EQ(mlv::config::read_database_config(Json{{"db_type", "SQL Server"}}, Defaults::engine).port, 1433);
    EXPECT_EQ(mlv::config::read_database_config(Json{{"db_type", "MySQL"}}, Defaults::engine).port, 3306);
    EXPECT_EQ(mlv::config::read_database_config(Json{{"db_type", "SQL Server"}}, Defaults::editor).port, 3306);
    // A stored port is handed over as stored, for the whole-number reading to judge.
    EXPECT_EQ(
        mlv::config::read_database_config(Json{{"db_type", "SQL Server"}, {"port", " 1500 "}}, Defaults::engine).port,
        " 1500 ");
    // A null port counts as stored and comes through as null instead of turning into 3306. Text
    // keys of an API record differ: there a null method reads as "POST".
    EXPECT_TRUE(mlv::config::read_database_config(Json{{"port", nullptr}}, Defaults::engine).port.is_null());
}

TEST(DatabaseConfigReading, WrongTypesAndWrongRecordsFallBack) {
    // Each key falls back on its own: the number, the array and the flag give way to defaults,
    // while the valid "hr" beside them is kept.
    const Json hand_edited = {{"db_type", 1}, {"host", Json::array()}, {"user", false}, {"database", "hr"}};
    const auto config = mlv::config::read_database_config(hand_edited, Defaults::editor);
    EXPECT_EQ(config.db_type, "MySQL");
    EXPECT_EQ(config.host, "localhost");
    EXPECT_EQ(config.user, "");
    EXPECT_EQ(config.database, "hr");

    // A record that is not an object reads like an empty one, without throwing; the elements 1 and
    // 2 have no effect.
    const auto from_array = mlv::config::read_database_config(Json::array({1, 2}), Defaults::editor);
    EXPECT_EQ(from_array.db_type, "MySQL");
    EXPECT_EQ(from_array.port, 3306);
}

TEST(ApiConfigReading, EngineAndEditorDefaultsDiffer) {
    const auto engine = mlv::config::read_api_config(Json::object(), Defaults::engine);
    const auto editor = mlv::config::read_api_config(Json::object(), Defaults::editor);
    // Holding both values as Json lets text, flags, numbers and objects share one table and one
    // comparison.
    struct Row {
        const char* key;
        Json engine_value, editor_value;
    };
    const Row rows[] = {
        {"url", engine.url, editor.url},
        {"method", engine.method, editor.method},
        {"verify_ssl", engine.verify_ssl, editor.verify_ssl},
        {"content_type", engine.content_type, editor.content_type},
        {"timeout", engine.timeout, editor.timeout},
        {"batch_mode", engine.batch_mode, editor.batch_mode},
        {"array_field", engine.array_field, editor.array_field},
        {"published", engine.published, editor.published},
        {"headers", engine.headers, editor.headers},
        {"table_name", engine.table_name, editor.table_name},
        {"custom_sql", engine.custom_sql, editor.custom_sql},
        {"limit", engine.limit, editor.limit},
        {"field_mapping", engine.field_mapping, editor.field_mapping},
        {"interval_time", engine.interval_time, editor.interval_time},
        {"last_run_filters", engine.last_run_filters, editor.last_run_filters},
        {"use_dynamic_table", engine.use_dynamic_table, editor.use_dynamic_table},
        {"table_pattern", engine.table_pattern, editor.table_pattern},
        {"target_month", engine.target_month, editor.target_month},
        {"_id", engine.id, editor.id},
    };
    // The engine's defaults add nothing the user did not store: no limit value beyond 0, no
    // mapping, no header, and single-record JSON posts.
    const Json expected_engine = {{"url", ""},
                                  {"method", "POST"},
                                  {"verify_ssl", true},
                                  {"content_type", "application/json"},
                                  {"timeout", 30},
                                  {"batch_mode", "single"},
                                  {"array_field", ""},
                                  {"published", "Yes"},
                                  {"headers", ""},
                                  {"table_name", ""},
                                  {"custom_sql", ""},
                                  {"limit", 0},
                                  {"field_mapping", Json::object()},
                                  {"interval_time", 0},
                                  {"last_run_filters", Json::object()},
                                  {"use_dynamic_table", false},
                                  {"table_pattern", ""},
                                  {"target_month", "Current"},
                                  {"_id", ""}};
    // The editor's defaults are a filled-in example to start from, so they differ from the
    // engine's in content type, batch mode, array field, headers, limit, mapping, interval and
    // table pattern. A change to one reader's default belongs in one of these two tables only.
    const Json expected_editor = {{"url", ""},
                                  {"method", "POST"},
                                  {"verify_ssl", true},
                                  {"content_type", "application/x-www-form-urlencoded"},
                                  {"timeout", 30},
                                  {"batch_mode", "array"},
                                  {"array_field", "punches_data"},
                                  {"published", "Yes"},
                                  {"headers", "Authorization: Bearer YOUR_TOKEN_HERE"},
                                  {"table_name", ""},
                                  {"custom_sql", ""},
                                  {"limit", 500},
                                  {"field_mapping", {{"biometriccode", "UserId"}, {"logDate", "logDate"}}},
                                  {"interval_time", 60},
                                  {"last_run_filters", Json::object()},
                                  {"use_dynamic_table", false},
                                  {"table_pattern", "attendance_{YYYY-MM}"},
                                  {"target_month", "Current"},
                                  {"_id", ""}};
    // Looking up with at() makes a row whose key has no expected value throw and fail the test.
    // The reverse is not caught: an expected key without a row is never compared, so a new field
    // needs an entry in all three tables.
    for (const Row& row : rows) {
        EXPECT_EQ(row.engine_value, expected_engine.at(row.key)) << row.key;
        EXPECT_EQ(row.editor_value, expected_editor.at(row.key)) << row.key;
    }
    // The editor's default mapping keeps its order.
    EXPECT_EQ(editor.field_mapping.begin().key(), "biometriccode");
}

TEST(ApiConfigReading, StoredValuesWinAndEmptyValuesFollowTheirReader) {
    // Three of these values are present but empty, which is not the same as absent, and the two
    // readers disagree on which of them to replace.
    const Json stored = {{"headers", ""},      {"field_mapping", Json::object()},
                         {"target_month", ""}, {"limit", "12"},
                         {"timeout", 2.5},     {"method", "put"},
                         {"_id", "abc"}};
    const auto engine = mlv::config::read_api_config(stored, Defaults::engine);
    const auto editor = mlv::config::read_api_config(stored, Defaults::editor);
    EXPECT_EQ(editor.headers, "");  // only an absent key brings the default header line
    // An empty mapping brings back the editor's example, whereas the engine keeps it empty. For
    // target_month it is the other way round: the engine turns "" into "Current" and the editor
    // leaves it.
    EXPECT_EQ(editor.field_mapping, (Json{{"biometriccode", "UserId"}, {"logDate", "logDate"}}));
    EXPECT_EQ(engine.field_mapping, Json::object());
    EXPECT_EQ(engine.target_month, "Current");
    EXPECT_EQ(editor.target_month, "");
    // The limit stays the text "12" and is not converted to a number here, just as the timeout
    // keeps its fraction and the method its lower case.
    EXPECT_EQ(engine.limit, "12");
    EXPECT_EQ(engine.timeout, 2.5);
    EXPECT_EQ(engine.method, "put");
    EXPECT_EQ(engine.id, "abc");
}

// Flags are read by their truth, as the engine reads them. The engine's reading takes a
// text key holding another JSON value as its JSON text (a URL of 5 is posted to "5",
// and the list shows it so); the form's reading shows its default instead. A null is
// absent; objects of the wrong type fall back to their defaults.
TEST(ApiConfigReading, WrongTypesReadAsTheirReaderTakesThem) {
    // 0 and 1 stand in for flags, and the rest are values of the wrong type for their key, with
    // null as the special case.
    const Json stored = {{"url", 5},
                         {"verify_ssl", 0},
                         {"field_mapping", "x"},
                         {"last_run_filters", 3},
                         {"use_dynamic_table", 1},
                         {"published", false},
                         {"method", nullptr},
                         {"headers", Json::array({"a"})}};
    const auto engine = mlv::config::read_api_config(stored, Defaults::engine);
    EXPECT_EQ(engine.url, "5");
    EXPECT_EQ(engine.published, "false");
    EXPECT_EQ(engine.headers, R"(["a"])");
    EXPECT_EQ(engine.field_mapping, Json::object());
    const auto editor = mlv::config::read_api_config(stored, Defaults::editor);
    EXPECT_EQ(editor.url, "");
    EXPECT_EQ(editor.published, "Yes");
    EXPECT_EQ(editor.headers, "Authorization: Bearer YOUR_TOKEN_HERE");
    // On these keys both readers must agree: 0 reads as false, 1 as true, the number 3 gives an
    // empty object, and the null method gives the default.
    for (const auto& config : {engine, editor}) {
        EXPECT_FALSE(config.verify_ssl);
        EXPECT_EQ(config.last_run_filters, Json::object());
        EXPECT_TRUE(config.use_dynamic_table);
        EXPECT_EQ(config.method, "POST");
    }
}

TEST(ApiConfigSequence, ArraySingleObjectAndEmptyValues) {
    struct Case {
        const char* name;
        Json stored;
        std::vector<std::string> urls;
    };
    // A lone object counts as a list of one, but an empty object gives no block at all. Values of
    // other types give an empty list instead of an error, and inside an array the unusable
    // elements are skipped while "a" and "b" keep their order.
    const Case cases[] = {
        {"array, elements that are not objects dropped",
         Json::array({{{"url", "a"}}, 5, "x", Json::array(), nullptr, {{"url", "b"}}}),
         {"a", "b"}},
        {"single object", {{"url", "only"}}, {"only"}},
        {"empty object", Json::object(), {}},
        {"empty array", Json::array(), {}},
        {"number", 7, {}},
        {"text", "abc", {}},
        {"true", true, {}},
        {"null", nullptr, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> urls;
        for (const Json& config : mlv::config::read_api_config_sequence(c.stored)) {
            // at() throws when a block has no url, so a block wrongly made from the empty object
            // would fail here too.
            urls.push_back(config.at("url"));
        }
        EXPECT_EQ(urls, c.urls) << c.name;
    }
}

TEST(ApiConfigSequence, AddsVerifySslThenIdAfterTheExistingKeys) {
    // The first block lacks both added keys and holds one the program does not define; the second
    // has both, with verify_ssl set to false.
    const Json stored = Json::parse(R"([{"url": "u", "zz_own": 1, "method": "POST"},
                                        {"_id": "kept", "verify_ssl": false, "url": "v"}])");
    const auto sequence = mlv::config::read_api_config_sequence(stored);
    ASSERT_EQ(sequence.size(), 2u);
    std::vector<std::string> keys;
    // An iterator is used because a plain range loop over a Json object yields the values without
    // their keys.
    for (auto it = sequence[0].begin(); it != sequence[0].end(); ++it) {
        keys.push_back(it.key());
    }
    // The order is part of the check: existing keys, unknown ones included, stay in place and the
    // two new ones are appended.
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "zz_own", "method", "verify_ssl", "_id"}));
    EXPECT_EQ(sequence[0].at("verify_ssl"), true);
    // A complete block comes back unchanged, so the stored false is not overwritten by the default
    // true.
    EXPECT_EQ(sequence[1], Json::parse(R"({"_id": "kept", "verify_ssl": false, "url": "v"})"));
}

// Watermarks come back by _id: a block copied by hand must not share the original's.
TEST(ApiConfigSequence, RepeatedOrNonTextIdsGetFreshOnesInPlace) {
    // The first "a" and the "b" are kept. The second "a" is a repeat and 7 is not text, so those
    // two blocks get new ids.
    const Json stored = Json::parse(R"([{"_id": "a", "url": "1"}, {"_id": "a", "url": "2"},
                                        {"_id": 7, "url": "3"}, {"url": "4", "_id": "b"}])");
    const auto sequence = mlv::config::read_api_config_sequence(stored);
    ASSERT_EQ(sequence.size(), 4u);
    EXPECT_EQ(sequence[0].at("_id"), "a");
    EXPECT_EQ(sequence[3].at("_id"), "b");
    std::set<std::string> ids;
    for (const Json& config : sequence) {
        // Checked before the get below, which would throw on an id left as a number.
        ASSERT_TRUE(config.at("_id").is_string());
        ids.insert(config.at("_id").get<std::string>());
        // The first three blocks start with _id and the fourth with url. Removing an old id and
        // appending the new one would move it to the end and break this for the second and third.
        EXPECT_EQ(config.begin().key(), config.at("url") == "4" ? "url" : "_id") << "the id keeps its place";
    }
    // The set drops repeats, so four entries mean that no two blocks share an id.
    EXPECT_EQ(ids.size(), 4u);
}

TEST(ConfigId, IsAFreshVersion4Uuid) {
    // The fixed 4 is the UUID version, and 8, 9, a or b carries the variant bits. regex_match
    // needs the whole text to fit, so capitals, braces or extra characters fail.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = mlv::config::new_config_id();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // Any repeated id would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(AutoConfigReading, DefaultsStoredNumbersAndTheWrittenRecord) {
    const auto absent = mlv::config::read_auto_config(Json::object());
    EXPECT_FALSE(absent.auto_enabled);
    // The type is checked separately because Json compares 5 and 5.0 as equal, so the next line
    // alone could not tell them apart.
    EXPECT_TRUE(absent.interval_min.is_number_integer());
    EXPECT_EQ(absent.interval_min, 5);

    const auto stored = mlv::config::read_auto_config(Json::parse(R"({"auto_enabled": true, "interval_min": 7.5})"));
    EXPECT_TRUE(stored.auto_enabled);
    EXPECT_TRUE(stored.interval_min.is_number_float());
    EXPECT_EQ(stored.interval_min, 7.5);

    // The empty text is a false flag, and the text "9" is not parsed as a number, so the interval
    // returns to 5.
    const auto wrong = mlv::config::read_auto_config(Json::parse(R"({"auto_enabled": "", "interval_min": "9"})"));
    EXPECT_FALSE(wrong.auto_enabled);
    EXPECT_TRUE(mlv::config::read_auto_config(Json::parse(R"({"auto_enabled": 1})")).auto_enabled);
    EXPECT_EQ(wrong.interval_min, 5);
    // An array is not a record, so the true inside it does not switch anything on.
    EXPECT_FALSE(mlv::config::read_auto_config(Json::array({true})).auto_enabled);

    // Compares the written text, not the values, since 5 and 5.0 would pass as equal values. The
    // text also fixes the order of the two keys.
    EXPECT_EQ(mlv::config::dump_stored_json(mlv::config::make_auto_config(true, 5)),
              mlv::config::dump_stored_json(Json::parse("{\"auto_enabled\": true, \"interval_min\": 5.0}")));
    // The comparison above would still hold if both sides were written as 5, so the fraction is
    // looked for directly.
    EXPECT_NE(mlv::config::dump_stored_json(mlv::config::make_auto_config(true, 5)).find("5.0"), std::string::npos);
}

}  // namespace
