#pragma once
// URL syntax check for a configuration's target address.

#include <QString>

namespace mlv::editors {

// True for a well-formed absolute http or https URL with a host.
bool is_valid_url(const QString& url);

}  // namespace mlv::editors
