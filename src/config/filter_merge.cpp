/*
 * Merges JSON records three ways: a base both sides started from, one side's version of it, and a
 * target that may have changed meanwhile. A key is written to the target only where that side
 * differs from the base, so other changes in the target survive. The same key-level merge serves
 * the engine-owned keys after a run, an edited form and the whole configuration list, where
 * records are paired by "_id".
 */
#include "config/filter_merge.h"

#include <string>

namespace mlv::config {
namespace {

// The one key merged a level deeper, column by column, instead of as a single value.
constexpr std::string_view per_column_key = "last_run_filters";

// Used as the base of a record that has none: every key present then counts as changed.
const Json no_record = Json::object();

// The value at `key`, or nullptr when there is none.
const Json* member(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const auto found = record.find(std::string(key));
    return found == record.end() ? nullptr : &*found;
}

// Two absent values are equal, but an absent value differs from a JSON null that is present.
bool same(const Json* left, const Json* right) {
    if (left == nullptr || right == nullptr) return left == right;
    return *left == *right;
}

// Returns the first match as a pointer into `records`, valid only while that container is
// unchanged. Records without an "_id" never match.
template <typename Records>
const Json* find_by_id(const Records& records, const Json& id) {
    for (const Json& record : records) {
        if (const Json* other = member(record, "_id"); other != nullptr && *other == id) return &record;
    }
    return nullptr;
}

bool differs(const Json& base, const Json& mine) {
    for (const auto& [key, value] : mine.items()) {
        if (!same(member(base, key), &value)) return true;
    }
    // The first loop finds added and changed keys; a key that was removed shows only from the
    // base's side.
    for (const auto& [key, value] : base.items()) {
        if (member(mine, key) == nullptr) return true;
    }
    return false;
}

// `stored` with mine's changes from base, key by key.
Json merge_record(Json stored, const Json& base, const Json& mine) {
    for (const auto& [key, value] : mine.items()) merge_changed_key(stored, base, mine, key);
    for (const auto& [key, value] : base.items()) {
        if (member(mine, key) == nullptr) merge_changed_key(stored, base, mine, key);
    }
    return stored;
}

}  // namespace

// With base 1 and target 3, a `mine` of 2 sets the target to 2, while a `mine` of 1 leaves the 3.
// A key gone from `mine` is erased from the target.
void merge_changed_key(Json& target, const Json& base, const Json& mine, std::string_view key) {
    const Json* base_value = member(base, key);
    const Json* mine_value = member(mine, key);
    if (same(base_value, mine_value)) return;
    // With base {a:1, b:1}, mine {a:2, b:1} and target {a:1, b:5}, the result is {a:2, b:5}. If
    // either side lacks the key or holds no object, the value is replaced whole below.
    if (key == per_column_key && base_value != nullptr && mine_value != nullptr && base_value->is_object() &&
        mine_value->is_object()) {
        Json& columns = target[std::string(key)];
        if (!columns.is_object()) columns = Json::object();
        for (const auto& [column, value] : mine_value->items())
            merge_changed_key(columns, *base_value, *mine_value, column);
        for (const auto& [column, value] : base_value->items()) {
            if (member(*mine_value, column) == nullptr) columns.erase(column);
        }
        return;
    }
    if (mine_value == nullptr) {
        if (target.is_object()) target.erase(std::string(key));
    } else {
        target[std::string(key)] = *mine_value;
    }
}

void merge_last_run_filters(std::vector<Json>& sequence, const std::vector<Json>& given,
                            const std::vector<Json>& started) {
    for (const Json& changed : given) {
        const Json* id = member(changed, "_id");
        if (id == nullptr) continue;
        const Json* before = find_by_id(started, *id);
        for (Json& kept : sequence) {
            // Only the first record with this id is updated; a changed record whose id is not in
            // `sequence` is not added.
            if (!same(member(kept, "_id"), id)) continue;
            for (const std::string_view key : engine_owned_keys) {
                merge_changed_key(kept, before != nullptr ? *before : no_record, changed, key);
            }
            break;
        }
    }
}

Json merge_form_edit(Json edited, const Json& shown, const Json& current) {
    // The loop overwrites `edited`, so the submitted values are kept apart for comparing with
    // `shown`.
    const Json form = edited;
    for (const std::string_view key : engine_owned_keys) {
        // Where the configuration has no such key now, the form's value stands.
        if (const Json* value = member(current, key)) {
            // Takes the current value first, then reapplies what the form changed: shown 5 and
            // current 8 give 8 if the form still says 5, but 6 if it says 6.
            edited[std::string(key)] = *value;
            merge_changed_key(edited, shown, form, key);
        }
    }
    return edited;
}

Json merge_api_configs(const Json& stored, const std::vector<Json>& base, const std::vector<Json>& mine) {
    Json merged = Json::array();
    for (const Json& element : stored) {
        const Json* id = member(element, "_id");
        const Json* base_record = id != nullptr ? find_by_id(base, *id) : nullptr;
        const Json* mine_record = id != nullptr ? find_by_id(mine, *id) : nullptr;
        // An id in the base but not in `mine` was deleted there and is dropped; one in neither was
        // added to the stored list separately and stays.
        if (mine_record == nullptr) {
            // Removed from mine, or never known to it.
            if (base_record == nullptr) merged.push_back(element);
            continue;
        }
        merged.push_back(merge_record(element, base_record != nullptr ? *base_record : no_record, *mine_record));
    }
    for (const Json& record : mine) {
        const Json* id = member(record, "_id");
        // Looks in `merged`, not `stored`, so a record dropped above or appended earlier in this
        // loop is also judged correctly.
        if (id != nullptr && find_by_id(merged, *id) != nullptr) continue;
        const Json* base_record = id != nullptr ? find_by_id(base, *id) : nullptr;
        // The stored list no longer has this record: it returns if it is new or was edited since
        // the base, and stays deleted if unchanged.
        if (base_record == nullptr || differs(*base_record, record)) merged.push_back(record);
    }
    return merged;
}

}  // namespace mlv::config
