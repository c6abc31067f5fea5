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
    // Connect only over TLS, verifying the server's certificate and name.
    bool require_tls = false;
    // The CA certificates (PEM) to verify it against; empty: the system's.
    std::string tls_ca_file;
};

// Connects over TCP with character set utf8mb4, prepared statements and typed
// results. Throws std::runtime_error with the client's message (with TLS required,
// also when the server offers no TLS or its certificate does not verify).
std::unique_ptr<Connection> open_mysql(const MySqlTarget& target, const Timeouts& timeouts);

}  // namespace mlv::engine
