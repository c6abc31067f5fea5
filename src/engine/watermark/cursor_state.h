#pragma once
// The cursor of a configuration: the first column of last_run_filters, whose stored
// value the runs advance; the other columns only filter. Beside it, under
// last_run_delivered, the kind of that value (how it is bound) and the rows already
// delivered at exactly that value (the >= condition fetches them again).

#include <map>
#include <optional>
#include <string>

#include "config/json_file.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct CursorState {
    std::string column;
    // The stored text without surrounding blanks; empty for a blank watermark.
    std::string value;
    // watermark_kind of the value; empty when unknown.
    std::string kind;
    // Fingerprint -> how many rows with it were delivered at `value`.
    std::map<std::string, long long> delivered;
};

// The cursor of `api_conf`; nothing when last_run_filters is absent or empty. The
// stored last_run_delivered counts only when it names the same column and value (an
// administrator's edit of the watermark starts afresh).
std::optional<CursorState> read_cursor(const config::Json& api_conf);

// The last_run_delivered record of a cursor.
config::Json delivered_record(const CursorState& cursor);

// The cursor value of the last row that has one (not null): in rows ordered by the
// cursor, the largest the database knows. Null when none has.
const Value* last_cursor_value(const Rows& rows, const std::string& column);

// `rows` without one row for each identical row of `removed`, whose rows all share a
// cursor value; rows with another cursor value are kept without a fingerprint.
Rows rows_without(Rows rows, const Rows& removed, const std::string& column);

// `rows` without those delivered before.
Rows undelivered_rows(const Rows& rows, const CursorState& cursor);

// Whether `rows` has one not delivered before.
bool has_undelivered(const Rows& rows, const CursorState& cursor);

}  // namespace mlv::engine
