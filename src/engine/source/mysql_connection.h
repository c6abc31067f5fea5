#pragma once
// MySQL and MariaDB servers through MariaDB Connector/C.

#include <memory>
#include <string>

#include "config/database_defaults.h"
#include "engine/source/connection.h"

namespace mlv::engine {

struct MySqlTarget {
    std::string host;
    unsigned int port = config::mysql_default_port;
    std::string user;
    std::string password;
    std::string database;  // empty opens none
};

// Connects over TCP with character set utf8mb4, prepared statements and typed
// results. Throws std::runtime_error with the client's message.
std::unique_ptr<Connection> open_mysql(const MySqlTarget& target, const Timeouts& timeouts);

}  // namespace mlv::engine
