/*
 * Keeps refused rows in the delivery ledger and works on them later. During a run, set_aside
 * stores the body that was refused with the answer, the cursor value and a few columns to know the
 * row by. Listing, counting, retrying and discarding find these rows by the configuration's _id
 * and treat a ledger file that does not exist as holding none. A retry sends the stored bodies
 * with the present configuration and writes each verdict to the ledger as it comes in.
 */
#include "engine/sync/rejected_rows.h"

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include "config/config_dir.h"
#include "config/record_fields.h"
#include "config/wall_clock.h"
#include "engine/delivery/send_to_api.h"
#include "engine/http/url_mask.h"
#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "engine/watermark/cursor_position.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {
namespace {

using config::Json;

// A missing _id and one of blanks only both give empty text, which callers take as having no id.
std::string config_id(const Json& api_conf) {
    const auto id = api_conf.find("_id");
    return id == api_conf.end() ? std::string() : trimmed(config::value_text(*id));
}

std::string required_id(const Json& api_conf) {
    std::string id = config_id(api_conf);
    if (id.empty()) throw std::runtime_error("The configuration has no _id: it keeps no rejected rows");
    return id;
}

std::filesystem::path ledger_file() { return config::config_file(config::delivery_ledger_file); }

// The ledger as it is; nothing when there is none yet (a listing creates no file).
std::unique_ptr<config::DeliveryLedger> existing_ledger() {
    // Tested first because opening the ledger would create the file.
    if (!std::filesystem::exists(ledger_file())) return nullptr;
    return std::make_unique<config::DeliveryLedger>(ledger_file());
}

// The cursor column is passed over before counting, since the lines name it separately. With
// cursor Id and columns Id, UserId, Name, Mail, Phone the text holds UserId, Name and Mail; the
// loop breaks at Phone.
std::string key_columns(const Row& row, const std::string& cursor_column) {
    std::string text;
    std::size_t named = 0;
    for (const auto& [column, value] : row) {
        if (column == cursor_column) continue;
        if (named++ == rejected_key_columns) break;
        text += (text.empty() ? "" : ", ") + column + "=" + text_form(value);
    }
    return text;
}

// Names the row by its cursor value, or by its fingerprint when the configuration has no cursor
// column.
std::string rejected_line(const std::string& cursor_column, const std::string& cursor, const std::string& fingerprint,
                          const std::string& url, const RowRefusal& refusal) {
    const std::string named = cursor_column.empty() ? "fingerprint=" + fingerprint : cursor_column + "=" + cursor;
    return "Row " + named + " rejected by " + url + " (" + std::to_string(refusal.status) + "): " + refusal_line(refusal);
}

}  // namespace

RejectedRows::RejectedRows(std::string config_id, std::string source, std::string cursor_column, std::string url)
    : config_id_(std::move(config_id)),
      source_(std::move(source)),
      cursor_column_(std::move(cursor_column)),
      url_(std::move(url)) {}

// The url is masked once here, so the ledger entries and log lines made from it carry the masked
// form.
std::unique_ptr<RejectedRows> RejectedRows::open(const Json& api_conf, const config::ApiConfig& stored,
                                                 const std::optional<CursorState>& cursor, std::string source) {
    std::string id = config_id(api_conf);
    if (id.empty()) return nullptr;
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<RejectedRows>(new RejectedRows(
        std::move(id), std::move(source), cursor ? cursor->column : std::string(), masked_url(stored.url)));
}

void RejectedRows::set_aside(const Row& row, const std::string& fingerprint, const RowRefusal& refusal, Logger& log,
                             std::time_t now) {
    // Opened at the first refusal and kept for the next ones, so a run without refusals does not
    // open it here.
    if (!ledger_) ledger_ = std::make_unique<config::DeliveryLedger>(ledger_file());
    config::RejectedRow kept;
    kept.config_id = config_id_;
    kept.source = source_;
    kept.fingerprint = fingerprint;
    kept.cursor_column = cursor_column_;
    // Without a cursor column, with the column absent from the row, or with a database null in it,
    // cursor and position stay at their defaults and the row is still kept.
    if (const Value* value = cursor_column_.empty() ? nullptr : column_value(row, cursor_column_);
        value != nullptr && !std::holds_alternative<Null>(*value)) {
        kept.cursor = watermark_text(*value);
        kept.position = cursor_position(*value);
    }
    kept.key_columns = key_columns(row, cursor_column_);
    kept.body = refusal.body;
    kept.url = url_;
    kept.status = refusal.status;
    kept.answer = refusal.answer;
    kept.rejected_at = now;
    // Stored before it is logged: if the ledger throws, no line claims that the row was set aside.
    ledger_->set_aside(kept);
    log.log(rejected_line(cursor_column_, kept.cursor, fingerprint, url_, refusal));
}

// The id is required before the ledger is looked for, so a configuration without one gets the
// error even when no ledger exists.
std::vector<config::RejectedRow> list_rejected(const Json& api_conf) {
    const std::string id = required_id(api_conf);
    const auto ledger = existing_ledger();
    return ledger ? ledger->rejected_rows(id) : std::vector<config::RejectedRow>();
}

// Zero means no rows or no ledger yet; nullopt means the number cannot be known. Errors end here,
// so a caller showing the count needs no handling of its own.
std::optional<long long> rejected_count(const Json& api_conf) {
    const std::string id = config_id(api_conf);
    if (id.empty()) return std::nullopt;
    try {
        const auto ledger = existing_ledger();
        return ledger ? ledger->rejected_count(id) : 0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns zero counts, with nothing logged or sent, when there is no ledger or no row in it.
RetryOutcome retry_rejected(const Json& api_conf, Logger& log, const DeliveryLimits& limits, std::time_t now) {
    const std::string id = required_id(api_conf);
    const auto ledger = existing_ledger();
    RetryOutcome outcome;
    if (!ledger) return outcome;
    const std::vector<config::RejectedRow> rows = ledger->rejected_rows(id);
    if (rows.empty()) return outcome;
    std::vector<StoredRequest> requests;
    requests.reserve(rows.size());
    // Keeps the order of rows, because the callback below finds the ledger row by the request's
    // index.
    for (const config::RejectedRow& row : rows) requests.push_back({row.body, row.fingerprint});
    // Read from the present configuration, so a corrected url or login applies to the old bodies.
    const config::ApiConfig stored = config::read_api_config(api_conf, config::Defaults::engine);
    const std::string url = masked_url(stored.url);
    log.log("Retrying " + std::to_string(rows.size()) + " rejected rows of " + url + ".");
    // The ledger is updated within the callback, row by row, so a failure later in the sending
    // does not undo what was recorded for earlier rows.
    _send_again(requests, stored, log, limits, [&](std::size_t index, Verdict verdict, const RowRefusal& answer) {
        const config::RejectedRow& row = rows[index];
        if (verdict == Verdict::delivered) {
            ledger->deliver_rejected(row, now);
            ++outcome.delivered;
            return;
        }
        // Any verdict other than delivered lands here: the row stays, with the new status and
        // answer in place for the next listing.
        ledger->refused_again(row.id, answer.status, answer.answer, now);
        ++outcome.rejected;
        log.log(rejected_line(row.cursor_column, row.cursor, row.fingerprint, url, answer));
    });
    log.log("Retry of rejected rows: " + std::to_string(outcome.delivered) + " delivered, " +
            std::to_string(outcome.rejected) + " rejected again.");
    return outcome;
}

// The configuration's id goes along with the row ids, so the removal is asked for within that
// configuration; without a ledger the count is 0.
long long discard_rejected(const Json& api_conf, const std::vector<long long>& ids) {
    const std::string id = required_id(api_conf);
    const auto ledger = existing_ledger();
    return ledger ? ledger->remove_rejected(id, ids) : 0;
}

std::string rejected_list_text(const std::vector<config::RejectedRow>& rows) {
    std::string text;
    for (const config::RejectedRow& row : rows) {
        // Rebuilt from the stored fields so that refusal_line words the answer as it does in the
        // log.
        const RowRefusal answer{row.status, std::string(), row.body, row.answer};
        // The id at the start of the line is the one discard_rejected takes.
        text += std::to_string(row.id) + "  " + config::local_time_text(row.rejected_at, "%Y-%m-%d %H:%M:%S") + "  " +
                std::to_string(row.status) + "  " + refusal_line(answer) + "  " +
                (row.cursor_column.empty() ? std::string() : row.cursor_column + "=" + row.cursor) +
                (row.key_columns.empty() ? std::string() : "  " + row.key_columns) + "\n";
    }
    return text;
}

}  // namespace mlv::engine
