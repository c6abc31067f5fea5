/*
 * Keeps a run from sending rows twice by matching fingerprints of fetched rows against delivery
 * counts. Opening settles the cursor, the point to read from and whether the source already has a
 * history; the fetch then uses the reading configuration. A missing history has to be begun with
 * the fetched rows before they are filtered, or rows at the watermark would pass as new. Filtering
 * returns rows and fingerprints in step, and recording expects them so. A preview that begins a
 * history holds it in memory instead of the ledger.
 */
#include "engine/watermark/delivery_history.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <variant>

#include "config/config_dir.h"
#include "config/record_fields.h"
#include "engine/source/source_choice.h"
#include "engine/text/blanks.h"
#include "engine/text/letter_case.h"
#include "engine/watermark/cursor_position.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/row_fingerprint.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {
namespace {

using config::Json;

// Entries of texts and bytes that no longer equal the watermark go after this long.
constexpr std::time_t unordered_entry_seconds = 86400;

// Says once per process and configuration that a text cursor cannot look back.
void log_text_cursor_once(const std::string& id, const std::string& column, Logger& log) {
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        // The lock guards the set, which calls from different threads share, and is released
        // before the message is logged.
        const std::lock_guard lock(mutex);
        if (!told.insert(id + '\n' + column).second) return;
    }
    log.log("Look back is not supported for the text cursor '" + column + "' of configuration " + id +
            ": it reads from the watermark.");
}

// Where the run reads from: the watermark, or `lookback` before it but not before
// `since`, where the ledger's history begins (rows below it were delivered before the
// ledger knew them).
std::string read_start(const CursorState& cursor, const std::string& since, const Json& api_conf, const std::string& id,
                       Logger& log) {
    const auto amount = lookback_amount(api_conf);
    // A blank watermark leaves nothing to go back from, so the run reads from the start.
    if (!amount || cursor.value.empty()) return cursor.value;
    const auto start = text_before(cursor.value, cursor.kind, *amount);
    if (!start) {
        log_text_cursor_once(id, cursor.column, log);
        return cursor.value;
    }
    if (since.empty()) return *start;
    const auto since_at = stored_position(since, cursor.kind);
    const auto watermark_at = stored_position(cursor.value, cursor.kind);
    if (!since_at || !watermark_at || *since_at > *watermark_at) return cursor.value;  // set back by hand
    // The later start wins: with a watermark of 1000, a window start of 950 and a history from
    // 980, the run reads from 980.
    return *since_at > *stored_position(*start, cursor.kind) ? since : *start;
}

// Letter case and trailing blanks aside, as a collation may count texts equal.
std::string folded(const std::string& text) { return lower_case(text.substr(0, text.find_last_not_of(' ') + 1)); }

std::vector<std::string> fingerprints_of(const Rows& rows) {
    std::vector<std::string> fingerprints;
    fingerprints.reserve(rows.size());
    for (const Row& row : rows) fingerprints.push_back(row_fingerprint(row));
    return fingerprints;
}

}  // namespace

DeliveryHistory::DeliveryHistory(std::unique_ptr<config::DeliveryLedger> ledger, std::string id, std::string source)
    : ledger_(std::move(ledger)), id_(std::move(id)), source_(std::move(source)) {}

std::unique_ptr<DeliveryHistory> DeliveryHistory::open(const Json& api_conf, const std::string& source, Use use,
                                                       Logger& log, std::time_t now) {
    const auto id_field = api_conf.find("_id");
    const std::string id = id_field == api_conf.end() ? std::string() : config::value_text(*id_field);
    const auto cursor = read_cursor(api_conf);
    // Callers have to expect null here: without an id or a cursor there is nothing to file
    // deliveries under.
    if (trim_blanks(id).empty() || !cursor) return nullptr;
    const std::filesystem::path file = config::config_file(config::delivery_ledger_file);
    // A preview leaves a missing ledger missing, and reckons as a run would begin it.
    std::unique_ptr<config::DeliveryLedger> ledger;
    // A delivering run has a ledger from here on, which the pruning below, `begin` and `record`
    // rely on; a preview may have none.
    if (use == Use::deliver)
        ledger = std::make_unique<config::DeliveryLedger>(file, config::DeliveryLedger::Recording::journaled);
    else if (std::filesystem::exists(file))
        ledger = std::make_unique<config::DeliveryLedger>(file);
    // The constructor is private and so out of reach of std::make_unique.
    std::unique_ptr<DeliveryHistory> history(new DeliveryHistory(std::move(ledger), id, source));
    history->use_ = use;
    const auto since = history->ledger_ ? history->ledger_->history_since(id, source) : std::optional<std::string>();
    if (!since) {
        history->begun_ = false;
        // What the record remembered at the watermark moves into the ledger.
        const auto position = stored_position(cursor->value, cursor->kind);
        // Each delivery becomes an entry of its own: a fingerprint remembered 3 times gives three
        // equal entries.
        for (const auto& [fingerprint, times] : cursor->delivered)
            for (long long i = 0; i < times; ++i)
                history->taken_over_.push_back({fingerprint, cursor->value, position});
    }
    history->column_ = cursor->column;
    history->kind_ = cursor->kind;
    history->watermark_ = cursor->value;
    // Without a history the watermark stands in for its beginning, so the first run does not look
    // back.
    history->read_from_ = read_start(*cursor, since.value_or(cursor->value), api_conf, id, log);
    if (use == Use::deliver && !cursor->value.empty()) {
        const long long pruned = history->ledger_->prune(id, source, stored_position(history->read_from_, cursor->kind),
                                                         cursor->value, now - unordered_entry_seconds);
        if (pruned > 0)
            log.log("Delivery ledger: " + std::to_string(pruned) + " entries behind the look-back window pruned.");
    }
    return history;
}

void DeliveryHistory::begin(const Rows& fetched, std::time_t now, Logger& log) {
    if (begun_) return;
    std::vector<config::LedgerEntry> entries = taken_over_;
    // The fetched rows are consulted just when the record remembered none. With a blank watermark
    // too, the history begins empty and every fetched row counts as new.
    if (entries.empty() && !watermark_.empty()) {
        const Value watermark = bound_value(watermark_, kind_);
        const auto* text = std::get_if<Text>(&watermark);
        for (const Row& row : fetched) {
            const Value* value = column_value(row, column_);
            if (value == nullptr) continue;
            const auto* row_text = std::get_if<Text>(value);
            // Two texts are compared folded, so "ABC " matches "abc"; in other cases the row's
            // value must give exactly the stored watermark text.
            const bool at_watermark = text != nullptr && row_text != nullptr
                                          ? folded(row_text->utf8) == folded(text->utf8)
                                          : watermark_text(*value) == watermark_;
            if (at_watermark) entries.push_back({row_fingerprint(row), watermark_, cursor_position(*value)});
        }
    }
    // Set for both uses, so a second call returns at once and cannot count the same rows again.
    begun_ = true;
    if (use_ == Use::look) {
        // Each entry adds one, so two identical rows at the watermark let `undelivered` drop two.
        for (const config::LedgerEntry& entry : entries) ++assumed_[entry.fingerprint];
        return;
    }
    ledger_->begin_history(id_, source_, watermark_, entries, now);
    log.log("Delivery ledger: history of '" + source_ + "' begins at '" + watermark_ + "' (" +
            std::to_string(entries.size()) + " rows at the watermark counted as delivered).");
}

Json DeliveryHistory::reading_config(const Json& api_conf, bool look_back) const {
    if (!look_back || read_from_ == watermark_) return api_conf;
    Json reading = api_conf;
    reading["last_run_filters"][column_] = read_from_;
    // The record has to name the moved value, because `read_cursor` disregards one made for
    // another value and the kind would be lost. It carries no fingerprints: `undelivered` sorts
    // out the rows read again.
    reading["last_run_delivered"] = Json{{"column", column_}, {"value", read_from_}, {"kind", kind_}};
    return reading;
}

DeliveryHistory::Undelivered DeliveryHistory::undelivered(const Rows& rows) {
    std::vector<std::string> fingerprints = fingerprints_of(rows);
    // These counts are a local copy that the loop uses up, so asking again about the same rows
    // gives the same answer until more are recorded.
    auto counts = ledger_ ? ledger_->delivered_counts(id_, source_, fingerprints) : assumed_;
    if (ledger_)
        for (const auto& [fingerprint, times] : assumed_) counts[fingerprint] += times;
    Undelivered kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto found = counts.find(fingerprints[i]);
        // Each earlier delivery cancels one row: with a count of 2 and three identical rows, the
        // first two are dropped and the third is kept.
        if (found != counts.end() && found->second > 0) {
            --found->second;
        } else {
            kept.rows.push_back(rows[i]);
            kept.fingerprints.push_back(std::move(fingerprints[i]));
        }
    }
    return kept;
}

bool DeliveryHistory::has_undelivered(const Rows& rows) {
    // A batch of a backlog answers with its last row, never delivered (its first one is
    // the row at the watermark): the whole batch is then looked up once, by
    // `undelivered`, instead of twice.
    if (!rows.empty() && undelivered(Rows(rows.end() - 1, rows.end())).rows.size() == 1) return true;
    // A last row that looks delivered settles nothing for the others. With one delivery counted
    // and two identical rows fetched, the last alone is dropped, yet the pair leaves one. No rows
    // at all give false.
    return !undelivered(rows).rows.empty();
}

void DeliveryHistory::record(const Rows& rows, const std::vector<std::string>& fingerprints, std::time_t now) {
    std::vector<config::LedgerEntry> entries;
    entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Value* value = column_value(rows[i], column_);
        // A row whose cursor value is null or missing is still recorded by its fingerprint, with
        // an empty value and no position.
        const bool known = value != nullptr && !std::holds_alternative<Null>(*value);
        entries.push_back({fingerprints[i], known ? watermark_text(*value) : std::string(),
                           known ? cursor_position(*value) : std::nullopt});
    }
    ledger_->record(id_, source_, entries, now);
}

// The first name that applies wins: month table, custom statement, then plain table. Custom
// statements share one fixed name, so editing the statement does not change the source name.
std::string history_source(const config::ApiConfig& stored, Date today) {
    const std::string table = month_table(stored, today);
    if (!table.empty()) return table;
    if (!trim_blanks(stored.custom_sql).empty()) return "custom SQL";
    return std::string(trim_blanks(stored.table_name));
}

}  // namespace mlv::engine
