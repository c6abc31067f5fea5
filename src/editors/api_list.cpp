#include "editors/api_list.h"

#include "config/records.h"
#include "editors/form_text.h"

namespace mlv::editors {

config::Json configs_from_stored(const config::Json& data) {
    config::Json configs = config::Json::array();
    for (config::Json& record : config::read_api_config_sequence(data)) configs.push_back(std::move(record));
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
    const config::ApiConfig shown = config::read_api_config(record, config::Defaults::engine);
    return {to_qstring(shown.url),
            to_qstring(shown.method),
            to_qstring(shown.content_type),
            shown.use_dynamic_table ? QString() : to_qstring(shown.table_name),
            form_text(shown.limit),
            to_qstring(shown.batch_mode),
            QString::number(shown.field_mapping.size()),
            form_text(shown.interval_time)};
}

}  // namespace mlv::editors
