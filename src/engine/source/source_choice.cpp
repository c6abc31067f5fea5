/*
 * Decides which statement or table one configuration reads and writes the month into the names
 * that carry one. choose_source first has _resolve_dynamic_table fill the placeholders, then turns
 * the outcome into a Source. The month travels as text from target_month_text to the placeholder
 * functions, some of which cut it by character position and so count on the YYYY-MM layout.
 * Callers pass the date in; only local_today reads the clock.
 */
#include "engine/source/source_choice.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "config/wall_clock.h"
#include "engine/text/blanks.h"
#include "engine/text/letter_case.h"
#include "platform/environment.h"

namespace mlv::engine {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// Byte offset where character number `index` starts (or the end of the text).
std::size_t offset_of(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_character(text[i])) {
            // `seen` counts the characters begun before this byte. In "é1", index 1 passes the two
            // bytes of the first character and returns 2.
            if (seen == index) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

// The characters [from, from + count) of `text`; shorter when the text ends first.
std::string utf8_slice(std::string_view text, std::size_t from, std::size_t count) {
    const std::size_t begin = offset_of(text, from);
    // offset_of never goes past the size, so substr cannot throw, even for a text shorter than
    // `from`.
    const std::string_view rest = text.substr(begin);
    return std::string(rest.substr(0, offset_of(rest, count)));
}

std::string month_text(int year, int month) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

std::string target_month_text(const config::ApiConfig& stored, Date today) {
    // Both keywords must match exactly, case included; any other text is taken as the month
    // itself.
    if (stored.target_month == "Current") {
        return month_text(today.year, today.month);
    }
    if (stored.target_month == "Last Month") {
        return last_month_text(today);
    }
    return stored.target_month;
}

// `from` must not be empty, or the loop would not end. The search resumes behind the inserted
// text, so a replacement that itself contains `from` is not expanded again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string with_replaced(std::string text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// The month placeholders in the order they are replaced.
struct Placeholder {
    std::string_view name;
    // Gets the month text and returns what stands in for the name.
    std::function<std::string(const std::string&)> value;
};

// Names match with their case, so {YYYY-MM} and {yyyy-mm} are separate entries; lower-casing
// changes only a stored month text that holds letters. For 2024-03 the slices give 03 (two
// characters from position 5) and 2024 (four from position 0).
const std::array<Placeholder, 7>& placeholders() {
    static const std::array<Placeholder, 7> table{{
        {"{YYYY-MM}", [](const std::string& m) { return m; }},
        {"{YYYY_MM}", [](const std::string& m) { return with_replaced(m, '-', "_"); }},
        {"{YYYYMM}", [](const std::string& m) { return with_replaced(m, '-', ""); }},
        {"{yyyy-mm}", [](const std::string& m) { return lower_case(m); }},
        {"{yyyy_mm}", [](const std::string& m) { return lower_case(with_replaced(m, '-', "_")); }},
        {"{MM}", [](const std::string& m) { return utf8_slice(m, 5, 2); }},
        {"{YYYY}", [](const std::string& m) { return utf8_slice(m, 0, 4); }},
    }};
    return table;
}

// Each placeholder is replaced in the result of the one before. With month 2024-03,
// sales_{YYYY}_{MM} becomes sales_2024_{MM} or sales_{YYYY}_03 on the way, {MM} coming first, and
// ends as sales_2024_03.
std::string fill_month(std::string text, const std::string& month) {
    for (const Placeholder& placeholder : placeholders()) {
        replace_all(text, placeholder.name, placeholder.value(month));
    }
    return text;
}

// Cutting by characters keeps a multi-byte one whole in the log; the dots follow short statements
// too.
std::string sql_head(const std::string& sql) { return utf8_slice(sql, 0, 300) + "..."; }

Source table_source(Dialect dialect, const std::string& table) {
    return {false, "SELECT * FROM " + quote_table(dialect, table)};
}

}  // namespace

std::string last_month_text(Date today) {
    // January has to step back a year: January 2025 gives 2024-12.
    return today.month == 1 ? month_text(today.year - 1, 12) : month_text(today.year, today.month - 1);
}

std::string month_table(const config::ApiConfig& stored, Date today) {
    if (!stored.use_dynamic_table) {
        return {};
    }
    return fill_month(trimmed(stored.table_pattern), target_month_text(stored, today));
}

ResolvedSource _resolve_dynamic_table(const config::ApiConfig& stored, Date today, Logger& log) {
    const std::string custom_sql = trimmed(stored.custom_sql);
    if (!stored.use_dynamic_table) {
        // custom_sql is set here even when blank; choose_source dereferences it on that basis.
        return {trimmed(stored.table_name), custom_sql};
    }
    const std::string pattern = trimmed(stored.table_pattern);
    const std::string month = target_month_text(stored, today);
    const std::string table = month_table(stored, today);
    log.log("🔄 Dynamic Table → Pattern: '" + pattern + "' | Target: " + month + " | Resolved: '" + table + "'");
    if (custom_sql.empty()) {
        // The missing statement sends choose_source on to the month table.
        return {table, std::nullopt};
    }
    std::string sql = fill_month(custom_sql, month);
    // `table` already has its month filled in. The closing brace keeps {table} from matching
    // inside {table_name}, so the order of these two does not matter.
    replace_all(sql, "{table}", table);
    replace_all(sql, "{table_name}", table);
    return {table, sql};
}

Date local_date(std::time_t when) {
    const std::tm local = platform::local_time(when);
    // std::tm counts years from 1900 and months from 0.
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Date local_today() { return local_date(config::system_time()); }

Source choose_source(const config::ApiConfig& stored, Dialect dialect, Date today, Logger& log) {
    const ResolvedSource resolved = _resolve_dynamic_table(stored, today, log);
    const bool month_table = stored.use_dynamic_table;
    // Without a month table `resolved` holds the stored statement and table as they are.
    if (month_table && resolved.custom_sql) {
        log.log("Using Resolved Custom SQL: " + sql_head(*resolved.custom_sql));
        return {true, *resolved.custom_sql};
    }
    if (!month_table && !resolved.custom_sql->empty()) {
        log.log("Using Custom SQL: " + sql_head(*resolved.custom_sql));
        return {true, *resolved.custom_sql};
    }
    // A blank pattern resolves to an empty name, and the choice then falls through to the fixed
    // table.
    if (month_table && !resolved.table.empty()) {
        log.log("Using Dynamic Table: " + resolved.table);
        return table_source(dialect, resolved.table);
    }
    const std::string table_name = trimmed(stored.table_name);
    if (!table_name.empty()) {
        log.log("Using Static Table: " + table_name);
        return table_source(dialect, table_name);
    }
    throw std::runtime_error("No table name, custom SQL, or dynamic configuration provided.");
}

}  // namespace mlv::engine
