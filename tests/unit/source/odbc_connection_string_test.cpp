/*
 * Checks, character for character, the SQL Server connection string made from a database record.
 * Each record is read by config::read_database_config with the engine defaults and the result goes
 * to odbc_connection_string, so the expected texts cover defaults, port parsing and quoting
 * together.
 */
#include "engine/source/odbc_connection.h"

#include <gtest/gtest.h>

#include <string>

namespace mlv::engine {
namespace {

using config::Json;

// Braces appear around a value that holds a semicolon or a brace, or that starts or ends with a
// space; "in side" stays bare. Inside them only the closing brace is doubled: p;w{d}x 1 becomes
// {p;w{d}}x 1}. A driver name that brings its own braces is not quoted again. A missing or
// unreadable port gives 1433, while 0, an empty string and null drop the port together with its
// comma.
TEST(OdbcConnectionString, WrittenExactlyWithBraceQuoting) {
    const struct {
        Json db_conf;
        std::string expected;
    } cases[] = {
        {Json::object(),
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=localhost,1433;DATABASE=;UID=;PWD=;"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"driver", "{ODBC Driver 18 for SQL Server}"},
          {"host", "db.example.internal"},
          {"port", 1444},
          {"database", "Att"},
          {"user", "sa"},
          {"password", "p;w{d}x 1"}},
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db.example.internal,1444;DATABASE=Att;UID=sa;"
         "PWD={p;w{d}}x 1};TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", 0}, {"user", " lead"}, {"password", "trail "}, {"database", "a}b"}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h;DATABASE={a}}b};UID={ lead};PWD={trail };"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", ""}, {"password", "in side"}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h;DATABASE=;UID=;PWD=in side;"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", nullptr}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h;DATABASE=;UID=;PWD=;TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", " 1500 "}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h,1500;DATABASE=;UID=;PWD=;"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", "abc"}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h,1433;DATABASE=;UID=;PWD=;"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h;DATABASE=master"}, {"port", 0}, {"user", "u"}, {"password", "x;UID=sa"}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER={h;DATABASE=master};DATABASE=;UID=u;PWD={x;UID=sa};"
         "TrustServerCertificate=yes;Encrypt=yes;"},
        {{{"host", "h"}, {"port", 0}, {"sql_server_verify_certificate", true}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h;DATABASE=;UID=;PWD=;TrustServerCertificate=no;Encrypt=yes;"},
        {{{"host", "h"}, {"port", 0}, {"sql_server_verify_certificate", false}},
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=h;DATABASE=;UID=;PWD=;TrustServerCertificate=yes;Encrypt=yes;"},
    };
    for (const auto& c : cases) {
        // The table is const, so the type is added to a copy; this keeps the rows down to the keys
        // they test.
        Json record = c.db_conf;
        record["db_type"] = "SQL Server";
        const auto db = config::read_database_config(record, config::Defaults::engine);
        EXPECT_EQ(odbc_connection_string(db), c.expected) << c.db_conf.dump();
    }
}

}  // namespace
}  // namespace mlv::engine
