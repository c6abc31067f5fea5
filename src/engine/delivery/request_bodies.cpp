/*
 * Chooses between JSON and form encoding by the content type, for one payload or a whole array.
 */
#include "engine/delivery/request_bodies.h"

#include "engine/delivery/form_encoding.h"
#include "engine/delivery/json_encoding.h"

namespace mlv::engine {

bool is_json_content(const std::string& content_type) { return content_type == "application/json"; }

std::string record_body(const Payload& payload, const std::string& content_type) {
    return is_json_content(content_type) ? json_object_text(payload) : form_body(payload);
}

std::string batch_body(const std::vector<Payload>& payloads, const std::string& content_type,
                       const std::string& array_field) {
    if (is_json_content(content_type)) return json_array_text(payloads, array_field);
    // The array travels as text inside one form field: a single payload a=1 without array_field
    // gives data=%5B%7B%22a%22%3A+1%7D%5D.
    const std::string json_text = spaced_json_array_text(payloads);
    std::string body;
    append_form_escaped(body, array_field.empty() ? "data" : array_field);
    body += '=';
    append_form_escaped(body, json_text);
    return body;
}

}  // namespace mlv::engine
