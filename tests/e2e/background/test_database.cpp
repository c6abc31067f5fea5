/*
 * Opens a connection to the test database for each call, sends a string of statements and reads
 * the answers before closing. A failure to connect or to run a statement throws with the message
 * from MySQL.
 */
#include "test_database.h"

#include <memory>
#include <stdexcept>

#include <mysql.h>

#include "support/service_env.h"

namespace mlv::test {

void execute_sql(const std::string& statements) {
    std::unique_ptr<MYSQL, decltype(&mysql_close)> db(mysql_init(nullptr), mysql_close);
    const std::string host = service_env("MLV_TEST_MYSQL_HOST");
    const std::string user = service_env("MLV_TEST_MYSQL_USER");
    const std::string password = service_env("MLV_TEST_MYSQL_PASSWORD");
    const std::string database = service_env("MLV_TEST_MYSQL_DATABASE");
    const unsigned port = static_cast<unsigned>(std::stoul(service_env("MLV_TEST_MYSQL_PORT")));
    // Without CLIENT_MULTI_STATEMENTS the server would reject a string holding more than one
    // statement.
    if (!mysql_real_connect(db.get(), host.c_str(), user.c_str(), password.c_str(), database.c_str(), port, nullptr,
                            CLIENT_MULTI_STATEMENTS)) {
        throw std::runtime_error(std::string("test database: ") + mysql_error(db.get()));
    }
    if (mysql_query(db.get(), statements.c_str()) != 0) {
        throw std::runtime_error(std::string("test database: ") + mysql_error(db.get()));
    }
    // mysql_query reports only the first statement's error. A later one ends this loop just as the
    // last result does, and mysql_errno tells the two apart.
    do {
        if (MYSQL_RES* result = mysql_store_result(db.get())) mysql_free_result(result);
    } while (mysql_next_result(db.get()) == 0);
    if (mysql_errno(db.get()) != 0) throw std::runtime_error(std::string("test database: ") + mysql_error(db.get()));
}

}  // namespace mlv::test
