#pragma once
// The database tab's form as a DatabaseConfig whose credentials are still in clear,
// so that the caller can protect them on its own thread.

#include "config/json_file.h"

namespace mlv::editors {
class DatabaseDetailsTab;
}

namespace mlv::shell {

// The tab's export without the protection step; UI thread only. Throws
// std::invalid_argument when the port is neither empty nor a whole number.
config::Json read_db_form(const editors::DatabaseDetailsTab& tab);

// Protects `user` and `password` of a record made by read_db_form, in place.
// Throws std::runtime_error when the data key is unavailable.
void protect_credentials(config::Json& record);

}  // namespace mlv::shell
