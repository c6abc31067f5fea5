/*
 * Picks the text that tells the user what a look back counts in. read_kind settles on a kind, from
 * the record if there is one and otherwise by trying to read the stored value, and look_back_unit
 * looks that kind up in a table.
 */
#include "editors/look_back_unit.h"

#include <variant>

#include "engine/watermark/cursor_position.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::editors {
namespace {

struct KindUnit {
    const char* kind;
    const char* unit;
};
// The row with the empty kind must stay last: look_back_unit falls back on it.
const KindUnit kind_units[] = {
    {"date-time", "seconds (date-time cursor)"},
    {"date", "seconds (date cursor)"},
    {"number", "in the cursor's own numbers (numeric cursor)"},
    {"text", "not supported for a text cursor: runs read from the watermark"},
    {"bytes", "not supported for a bytes cursor: runs read from the watermark"},
    {"", "seconds for a date cursor, the cursor's own numbers for a numeric one"},
};

std::string read_kind(const std::string& recorded_kind, const std::string& watermark) {
    if (!recorded_kind.empty()) return recorded_kind;
    if (watermark.empty()) return "";
    // A result other than Text means that the value could be read as that kind. The order matters,
    // as the first kind that fits is returned.
    for (const char* kind : {"date-time", "date"})
        if (!std::holds_alternative<engine::Text>(engine::bound_value(watermark, kind))) return kind;
    return engine::stored_position(watermark, "") ? "number" : "text";
}

}  // namespace

QString look_back_unit(const std::string& recorded_kind, const std::string& watermark) {
    const std::string kind = read_kind(recorded_kind, watermark);
    for (const KindUnit& entry : kind_units)
        if (kind == entry.kind) return QString::fromUtf8(entry.unit);
    // A recorded kind that the table does not list gets the last row's general wording.
    return QString::fromUtf8(kind_units[std::size(kind_units) - 1].unit);
}

}  // namespace mlv::editors
