/*
 * Turns payloads into JSON text for request bodies. The public functions each make an output
 * string and a JsonWriter that appends to it; the writer goes from array to object to value,
 * adding the punctuation itself and handing strings and finite numbers to the serializer. Both
 * append to the same string, so the order of the calls is the order of the text.
 */
#include "engine/delivery/json_encoding.h"

#include <cmath>
#include <string_view>
#include <variant>

#include "config/json_file.h"
#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

using config::Json;

// Streams payloads straight into the body: the brackets and separators are written
// here, every string and number by nlohmann's serializer (the one dump() uses), so no
// JSON tree is built for thousands of rows.
class JsonWriter {
public:
    // `out` must outlive the writer, which holds only a reference to it. With the replace handler,
    // invalid UTF-8 in a string becomes U+FFFD instead of throwing.
    JsonWriter(std::string& out, bool spaced)
        : out_(out),
          serializer_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace),
          item_separator_(spaced ? ", " : ","),
          member_separator_(spaced ? ": " : ":") {}

    void object(const Payload& payload) {
        out_ += '{';
        for (std::size_t i = 0; i < payload.size(); ++i) {
            if (i > 0) out_ += item_separator_;
            string(payload[i].first);
            out_ += member_separator_;
            value(payload[i].second);
        }
        out_ += '}';
    }

    void array(const std::vector<Payload>& payloads) {
        out_ += '[';
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            if (i > 0) out_ += item_separator_;
            object(payloads[i]);
        }
        out_ += ']';
    }

    void string(std::string_view text) {
        // One scratch value is reused, so that a string needs no new Json; it must stay a string,
        // or get_ref throws.
        scratch_.get_ref<std::string&>().assign(text);
        serializer_.dump(scratch_, false, false, 0);
    }

    void member_name(std::string_view name) {
        string(name);
        out_ += member_separator_;
    }

    void value(const Value& value) {
        if (const auto* text = std::get_if<Text>(&value)) return string(text->utf8);
        if (const auto* number = std::get_if<std::int64_t>(&value))
            return serializer_.dump(Json(*number), false, false, 0);
        if (const auto* number = std::get_if<std::uint64_t>(&value))
            return serializer_.dump(Json(*number), false, false, 0);
        if (const auto* number = std::get_if<double>(&value)) {
            if (std::isfinite(*number)) return serializer_.dump(Json(*number), false, false, 0);
            out_ += "null";
            return;
        }
        if (const auto* flag = std::get_if<bool>(&value)) {
            out_ += *flag ? "true" : "false";
            return;
        }
        if (std::holds_alternative<Null>(value)) {
            out_ += "null";
            return;
        }
        // Reached by the kinds not tested above, which go out as quoted text.
        string(text_form(value));
    }

private:
    std::string& out_;
    nlohmann::detail::serializer<Json> serializer_;
    Json scratch_ = std::string();
    std::string_view item_separator_;
    std::string_view member_separator_;
};

}  // namespace

std::string json_object_text(const Payload& payload) {
    std::string out;
    JsonWriter(out, false).object(payload);
    return out;
}

std::string json_array_text(const std::vector<Payload>& payloads, const std::string& array_field) {
    std::string out;
    // 256 bytes a payload is a starting capacity, not a limit; a longer body makes the string
    // grow.
    out.reserve(payloads.size() * 256);
    JsonWriter writer(out, false);
    if (array_field.empty()) {
        writer.array(payloads);
        return out;
    }
    // With array_field "rows" and one payload a=1 the body is {"rows":[{"a":1}]}.
    out += '{';
    writer.member_name(array_field);
    writer.array(payloads);
    out += '}';
    return out;
}

std::string spaced_json_array_text(const std::vector<Payload>& payloads) {
    std::string out;
    out.reserve(payloads.size() * 256);
    JsonWriter(out, true).array(payloads);
    return out;
}

}  // namespace mlv::engine
