#pragma once
// Statements against the test MariaDB server (tests/support/service_env.h), for
// setting up and changing tables. Link PkgConfig::MARIADB.

#include <memory>
#include <stdexcept>
#include <string>

#include <mysql.h>

#include "service_env.h"

namespace mlv::test {

struct CloseMariadb {
    void operator()(MYSQL* connection) const { mysql_close(connection); }
};

using MariadbConnection = std::unique_ptr<MYSQL, CloseMariadb>;

// A connection as the test user to the test database that takes several statements at once.
inline MariadbConnection connect_test_mariadb() {
    MariadbConnection db(mysql_init(nullptr));
    if (mysql_real_connect(db.get(), service_env("MLV_TEST_MYSQL_HOST").c_str(),
                           service_env("MLV_TEST_MYSQL_USER").c_str(), service_env("MLV_TEST_MYSQL_PASSWORD").c_str(),
                           service_env("MLV_TEST_MYSQL_DATABASE").c_str(),
                           static_cast<unsigned>(std::stoul(service_env("MLV_TEST_MYSQL_PORT"))), nullptr,
                           CLIENT_MULTI_STATEMENTS) == nullptr) {
        throw std::runtime_error(std::string("test MariaDB: ") + mysql_error(db.get()));
    }
    return db;
}

// Runs one or more statements (separated by ';') on one connection; throws on the first failure.
inline void execute_sql(const std::string& statements) {
    const MariadbConnection db = connect_test_mariadb();
    if (mysql_real_query(db.get(), statements.data(), statements.size()) != 0) {
        throw std::runtime_error("test MariaDB: " + statements + ": " + mysql_error(db.get()));
    }
    do {
        if (MYSQL_RES* result = mysql_store_result(db.get())) mysql_free_result(result);
    } while (mysql_next_result(db.get()) == 0);
    if (mysql_errno(db.get()) != 0) {
        throw std::runtime_error("test MariaDB: " + statements + ": " + mysql_error(db.get()));
    }
}

}  // namespace mlv::test
