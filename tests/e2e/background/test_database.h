#pragma once
// Statements against the test MariaDB server, for setting up and changing tables.

#include <string>

namespace mlv::test {

// Runs one or more statements (separated by ';') as the test user on the test database.
void execute_sql(const std::string& statements);

}  // namespace mlv::test
