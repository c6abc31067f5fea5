#pragma once
// Typed readings of the three configuration records. The records themselves stay
// nlohmann::ordered_json objects (key order and unknown keys survive); a reading
// takes each listed field from the record, or its default when the key is absent
// or holds a value of the wrong JSON type. The engine's defaults and the editing
// forms' defaults differ for several fields.

#include <string>
#include <vector>

#include "config/json_file.h"

namespace mlv::config {

enum class Defaults { engine, editor };

// Fields read by the whole-number reading (port, timeout, limit, interval_time)
// are handed over exactly as stored, whatever their JSON type; the default only
// stands in for an absent key.

// db_config.json.
struct DatabaseConfig {
    std::string db_type;   // engine: "" (unsupported) when absent; editor: "MySQL"
    std::string host;      // "localhost"
    Json port;             // engine: 3306 for MySQL, 1433 for SQL Server; editor: 3306
    std::string user;      // protected value
    std::string password;  // protected value
    std::string database;  // ""
    std::string driver;    // "{ODBC Driver 17 for SQL Server}"
    // Off unless set by hand: MySQL connects only over TLS, verifying the server's
    // certificate (against mysql_tls_ca_file when given, the system's CAs otherwise).
    bool mysql_require_tls = false;
    std::string mysql_tls_ca_file;  // ""
    // Off unless set by hand: the SQL Server driver verifies the server's certificate.
    bool sql_server_verify_certificate = false;
};

// One element of api_config.json.
struct ApiConfig {
    std::string url;
    std::string method;
    bool verify_ssl = true;
    std::string content_type;
    Json timeout;
    std::string batch_mode;
    std::string array_field;
    std::string published;
    std::string headers;
    std::string table_name;
    std::string custom_sql;
    Json limit;
    Json field_mapping;  // always an object
    Json interval_time;
    Json last_run_filters;  // always an object
    bool use_dynamic_table = false;
    std::string table_pattern;
    std::string target_month;
    std::string id;  // the record's "_id"
    // Checked by delivery when it reads its settings, so that one it cannot use fails
    // the delivery, not the run: null when absent.
    Json status_handling;
    std::string idempotency_header;
    Json auth;
};

// auto_config.json.
struct AutoConfig {
    bool auto_enabled = false;
    Json interval_min;  // a number as stored; 5 when absent
};

// A record that is not a JSON object reads as an empty one.
DatabaseConfig read_database_config(const Json& record, Defaults defaults);
ApiConfig read_api_config(const Json& record, Defaults defaults);
AutoConfig read_auto_config(const Json& record);

// A fresh auto_config.json record; interval_min is stored with a fraction part.
Json make_auto_config(bool auto_enabled, double interval_min);

// api_config.json's value as an array: an array as it is, a non-empty object as an
// array of one, an empty one for anything else. Each object element lacking them gets
// "verify_ssl": true and then a fresh "_id" (also in place of a non-text or repeated
// one), after its existing keys; elements that are not objects stay where they are.
Json complete_api_configs(const Json& stored);

// The configuration sequence held by api_config.json's value: the object elements of
// complete_api_configs.
std::vector<Json> read_api_config_sequence(const Json& stored);

// A fresh configuration identity: a random version-4 UUID, 36 lower-case characters.
std::string new_config_id();

}  // namespace mlv::config
