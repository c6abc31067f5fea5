#include "editors/api_list.h"

#include <iostream>
#include <set>

#include "editors/form_text.h"

namespace mlv::editors {
namespace {

QString shown(const config::Json& record, const char* key, const char* when_absent) {
    return record.contains(key) ? form_text(record.at(key)) : QString::fromUtf8(when_absent);
}

}  // namespace

config::Json configs_from_stored(const config::Json& data, const IdMaker& new_id) {
    config::Json stored = config::Json::array();
    if (data.is_array()) {
        stored = data;
    } else if (data.is_object() && !data.empty()) {
        stored.push_back(data);
    }
    config::Json configs = config::Json::array();
    std::set<std::string> ids;
    for (config::Json& record : stored) {
        if (!record.is_object()) {
            std::cerr << "Ignoring a stored API configuration that is not an object: " << record.dump() << '\n';
            continue;
        }
        if (!record.contains("verify_ssl")) {
            record["verify_ssl"] = true;
        }
        const auto id = record.find("_id");
        if (id == record.end() || !id->is_string() || ids.contains(id->get<std::string>())) {
            record["_id"] = new_id();
        }
        ids.insert(record["_id"].get<std::string>());
        configs.push_back(std::move(record));
    }
    return configs;
}

std::optional<std::size_t> find_index_by_id(const config::Json& configs, const std::string& id) {
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const auto found = configs[i].find("_id");
        if (found != configs[i].end() && found->is_string() && found->get<std::string>() == id) {
            return i;
        }
    }
    return std::nullopt;
}

QStringList table_row_texts(const config::Json& record) {
    const auto mapping = record.find("field_mapping");
    const std::size_t mappings = mapping != record.end() && mapping->is_object() ? mapping->size() : 0;
    const bool dynamic = record.contains("use_dynamic_table") && is_truthy(record.at("use_dynamic_table"));
    return {shown(record, "url", ""),
            shown(record, "method", "POST"),
            shown(record, "content_type", "application/json"),
            dynamic ? QString() : shown(record, "table_name", ""),
            shown(record, "limit", "0"),
            shown(record, "batch_mode", "single"),
            QString::number(mappings),
            shown(record, "interval_time", "0")};
}

}  // namespace mlv::editors
