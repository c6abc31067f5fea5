// A row with a text of 8 MB and bytes of 16 MB, read from the test MariaDB and, through
// ODBC, from a SQLite file standing in for SQL Server, arrives whole at a loopback
// server in every body form.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/protection.h"
#include "engine/sync/sync_engine.h"
#include "support/service_env.h"
#include "sync_fixture.h"

namespace mlv::engine {
namespace {

using config::Json;

constexpr const char* kTextBlock = "Zo\xc3\xab \xe5\x8c\x97\xe4\xba\xac \xf0\x9f\x98\x80 ";  // 17 bytes
// The literal is split because a hex escape takes in every hex digit that follows, so the letters
// after \xff would otherwise join the escape. Neither 0xff nor 0xfe can occur in UTF-8.
constexpr const char* kBytesBlock =
    "ab\xff"
    "cd\xfe\xe2\x82\xac";                                    // 9 bytes
constexpr const char* kBytesBlockText = "abcd\xe2\x82\xac";  // what UTF-8 decoding keeps of it
// Integer division keeps whole blocks only, so no character is cut at the end: 493447 blocks of 17
// bytes make 8388599 bytes, 9 short of 8 MiB.
constexpr std::size_t kTextRepeats = (8u << 20) / 17;
// 1864135 blocks of 9 bytes make 16777215 bytes, one short of 16 MiB.
constexpr std::size_t kBytesRepeats = (16u << 20) / 9;

std::string repeated(const std::string& block, std::size_t times) {
    std::string whole;
    whole.reserve(block.size() * times);
    for (std::size_t i = 0; i < times; ++i) whole += block;
    return whole;
}

// Built on first use and kept until the process ends, so callers may hold pointers into it; the
// SQLite binding below relies on that.
const std::string& big_text() {
    static const std::string text = repeated(kTextBlock, kTextRepeats);
    return text;
}

const std::string& big_bytes() {
    static const std::string bytes = repeated(std::string(kBytesBlock, 9), kBytesRepeats);
    return bytes;
}

// A form body's fields, decoded.
std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body) {
    const auto decode = [](std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%' && i + 2 < text.size()) {
                // "%E5" becomes the single byte 0xE5, and the loop's own ++i then steps past the
                // last digit. A '%' with fewer than two characters after it is kept as it stands;
                // two that do not start a hex number make stoi throw.
                out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        // The body is cut at '&' and at the first '=' before anything is decoded, so an escaped
        // %26 or %3D stays part of a value. A text without '=' comes back as both name and value,
        // since npos + 1 wraps to 0.
        const std::string_view pair = std::string_view(body).substr(start, end - start);
        const std::size_t equals = pair.find('=');
        fields.emplace_back(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// The one payload of a body, as the API sees it.
Json payload_of(const std::string& body, const std::string& content_type, const std::string& batch_mode) {
    const bool json = content_type == "application/json";
    if (batch_mode != "array") {
        if (json) return Json::parse(body);
        // Every value is a string here, even the id, whereas the JSON forms keep their own types.
        Json fields = Json::object();
        for (const auto& [name, value] : form_fields(body)) fields[name] = value;
        return fields;
    }
    if (json) return Json::parse(body).at("punches").at(0);
    // The first field's value holds the whole array as JSON text; its name is not looked at.
    return Json::parse(form_fields(body).at(0).second).at(0);
}

// Equality of large texts, reported by size and first difference rather than in full.
::testing::AssertionResult same_text(const Json& got, const std::string& wanted) {
    // get_ref throws on any other type, so the type is checked first; the reference spares a copy
    // of several megabytes.
    if (!got.is_string()) return ::testing::AssertionFailure() << "not a string: " << got.type_name();
    const std::string& text = got.get_ref<const std::string&>();
    if (text == wanted) return ::testing::AssertionSuccess();
    // If one text is a prefix of the other, this stops at the shorter length: "abc" against "abcd"
    // reports byte 3.
    std::size_t at = 0;
    while (at < text.size() && at < wanted.size() && text[at] == wanted[at]) ++at;
    return ::testing::AssertionFailure() << "got " << text.size() << " bytes, wanted " << wanted.size()
                                         << ", first difference at byte " << at;
}

struct BodyForm {
    const char* content_type;
    const char* batch_mode;
};

// Syncs the one row of the table big_rows in every body form; each must arrive whole.
void expect_whole_in_every_body_form(const Json& db_conf) {
    const BodyForm forms[] = {
        {"application/json", "single"},
        {"application/json", "array"},
        {"application/x-www-form-urlencoded", "single"},
        {"application/x-www-form-urlencoded", "array"},
    };
    // The photo is expected as text: each stored block of 9 bytes arrives as 7, without 0xff and
    // 0xfe.
    const std::string photo_text = repeated(kBytesBlockText, kBytesRepeats);
    // Each form is a configuration of its own: the delivery ledger skips a row its
    // configuration delivered before.
    static int configurations = 0;
    for (const BodyForm& form : forms) {
        SCOPED_TRACE(std::string(form.content_type) + ", " + form.batch_mode);
        // A new receiver for each form, so that the count of bodies below covers this form alone.
        test::Receiver receiver;
        const bool json = std::string(form.content_type) == "application/json";
        // The receiver refuses bodies labelled as forms beyond 8 KB; another label
        // leaves the body as it is.
        const std::string headers = json ? "" : "Content-Type: text/plain";
        const std::vector<Json> apis{Json{{"url", receiver.url()},
                                          {"published", "Yes"},
                                          {"table_name", "big_rows"},
                                          {"limit", "none"},
                                          {"content_type", form.content_type},
                                          {"batch_mode", form.batch_mode},
                                          {"array_field", json ? "punches" : ""},
                                          {"headers", headers},
                                          {"field_mapping", {{"id", "Id"}, {"note", "Note"}, {"photo", "Photo"}}},
                                          {"last_run_filters", {{"Id", ""}}},
                                          {"_id", "big-" + std::to_string(++configurations)}}};
        // Declared before the engine, whose log callback holds a reference to it, and so destroyed
        // after it. Lines are cut to 200 bytes to keep a huge value out of the test output.
        std::vector<std::string> lines;
        SyncEngine engine([db_conf] { return db_conf; }, [apis] { return apis; },
                          [&lines](const std::string& line) { lines.push_back(line.substr(0, 200)); },
                          [](const std::vector<Json>&, const std::vector<Json>&) {});
        engine.run_once();

        // "rror" matches both "Error" and "error".
        for (const std::string& line : lines) EXPECT_EQ(line.find("rror"), std::string::npos) << line;
        const std::vector<std::string> bodies = receiver.bodies();
        // A failure returns from this helper only, skipping the remaining forms; the calling test
        // still goes on to its cleanup.
        ASSERT_EQ(bodies.size(), 1u);
        const Json payload = payload_of(bodies[0], form.content_type, form.batch_mode);
        EXPECT_TRUE(same_text(payload.at("note"), big_text()));
        EXPECT_TRUE(same_text(payload.at("photo"), photo_text));
    }
}

class OversizedValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::config_dir(); }
};

// The server builds both values with REPEAT, which keeps the statement itself short. The UNHEX
// digits spell the same 9 bytes as kBytesBlock and must change with it. SET NAMES utf8mb4 lets the
// four-byte character in the text literal through.
TEST_F(OversizedValues, ArriveWholeFromMariaDb) {
    test::execute_sql(
        "SET NAMES utf8mb4; DROP TABLE IF EXISTS big_rows; "
        "CREATE TABLE big_rows (Id INT PRIMARY KEY, Note LONGTEXT CHARACTER SET utf8mb4, Photo LONGBLOB); "
        "INSERT INTO big_rows VALUES (1, REPEAT('" +
        std::string(kTextBlock) + "', " + std::to_string(kTextRepeats) + "), REPEAT(UNHEX('6162FF6364FEE282AC'), " +
        std::to_string(kBytesRepeats) + "))");
    expect_whole_in_every_body_form(test::db_config());
    test::execute_sql("DROP TABLE big_rows");
}

TEST_F(OversizedValues, ArriveWholeFromSqliteThroughOdbc) {
    // The process id keeps test processes running side by side off each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("mlv-oversized-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE big_rows (Id INTEGER PRIMARY KEY, Note TEXT, Photo BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO big_rows VALUES (1, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
    // SQLITE_STATIC makes SQLite read the caller's memory instead of copying it, so both values
    // must outlive the statement. Lengths are in bytes, and parameters count from 1.
    sqlite3_bind_text(insert, 1, big_text().data(), static_cast<int>(big_text().size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, big_bytes().data(), static_cast<int>(big_bytes().size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement goes first, because sqlite3_close refuses a connection with unfinalized
    // statements. Both are done before the engine opens the file through ODBC.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // db_type selects the SQL Server path while driver names the SQLite ODBC driver, so database
    // carries a file path.
    expect_whole_in_every_body_form(Json{{"db_type", "SQL Server"},
                                         {"host", "127.0.0.1"},
                                         {"port", 0},
                                         {"database", file.string()},
                                         {"user", mlvutil::encrypt_value("")},
                                         {"password", mlvutil::encrypt_value("")},
                                         {"driver", test::service_env("MLV_TEST_ODBC_SQLITE_DRIVER")}});
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace mlv::engine
