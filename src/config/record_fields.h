#pragma once
// Records are read through tables of fields: key, the kind of JSON value the field
// holds, and the default of each reader.

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "config/records.h"

namespace mlv::config {

enum class Kind {
    text,       // engine: any stored value but null, as its value_text; editor: a text only
    flag,       // any stored value, read by its truth as the engine reads it
    as_stored,  // any stored value is handed over as it is; only an absent key takes the default
    object,
    number,
};

// When an empty stored value (text or object) counts as absent.
enum class EmptyValue { kept, engine_default, editor_default };

template <class Record>
struct Field {
    std::string_view key;
    Kind kind;
    std::variant<std::string Record::*, bool Record::*, Json Record::*> member;
    Json engine_default;
    Json editor_default;
    EmptyValue empty = EmptyValue::kept;
};

// False for false, null, zero and empty texts, arrays and objects.
bool truthy(const Json& value);

// A stored value as text: a text as it is, anything else (a number or switch stored
// by hand) as its JSON text.
std::string value_text(const Json& value);

// The key's value_text; `fallback` when the key is absent or null.
std::string text_field(const Json& record, std::string_view key, std::string_view fallback = {});

// The truth of the key's value; false when it is absent.
bool truthy_field(const Json& record, std::string_view key);

// The value of `field` in `record` (a JSON object) as `defaults`' reader takes it, or
// `fallback`.
Json field_value(const Json& record, std::string_view key, Kind kind, const Json& fallback, bool empty_is_absent,
                 Defaults defaults);

template <class Record, std::size_t N>
Record read_fields(const Json& record, const Field<Record> (&fields)[N], Defaults defaults) {
    static const Json no_fields = Json::object();
    const Json& object = record.is_object() ? record : no_fields;
    Record result{};
    for (const Field<Record>& field : fields) {
        const bool engine = defaults == Defaults::engine;
        const Json value = field_value(
            object, field.key, field.kind, engine ? field.engine_default : field.editor_default,
            field.empty == (engine ? EmptyValue::engine_default : EmptyValue::editor_default), defaults);
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(result.*member)>;
                if constexpr (std::is_same_v<T, Json>) {
                    result.*member = value;
                } else {
                    result.*member = value.template get<T>();
                }
            },
            field.member);
    }
    return result;
}

}  // namespace mlv::config
