/*
 * Turns the database form into a JSON record, then encrypts its credentials in a separate step.
 * The second function relies on the first having stored both credentials as strings.
 */
#include "shell/db_form_record.h"

#include <stdexcept>

#include <QLineEdit>

#include "config/protection.h"
#include "editors/choice_box.h"
#include "editors/db_details_tab.h"
#include "editors/form_text.h"

namespace mlv::shell {

config::Json read_db_form(const editors::DatabaseDetailsTab& tab) {
    const auto& form = tab.form();
    const QString port_text = form.port->text();
    long long port = 0;
    // An empty field leaves the port at 0 and "3306" becomes the number 3306; a text such as "33x"
    // throws before a record is built.
    if (!port_text.isEmpty()) {
        const auto number = editors::read_whole_number(port_text);
        if (!number) throw std::invalid_argument("invalid port number: '" + editors::to_std(port_text) + "'");
        port = *number;
    }
    config::Json record = config::Json::object();
    record["db_type"] = editors::to_std(form.db_type->text());
    record["host"] = editors::to_std(form.host->text().trimmed());
    record["port"] = port;
    record["user"] = editors::to_std(form.user->text().trimmed());
    // Not trimmed like the host and user, since spaces can belong to a password.
    record["password"] = editors::to_std(form.password->text());
    record["database"] = editors::to_std(form.database->text().trimmed());
    record["driver"] = editors::to_std(form.driver->text().trimmed());
    return record;
}

void protect_credentials(config::Json& record) {
    for (const char* key : {"user", "password"}) {
        // get throws if the value is not a string, which includes the null that operator[] inserts
        // for a missing key.
        record[key] = mlvutil::encrypt_value(record[key].get<std::string>());
    }
}

}  // namespace mlv::shell
