#pragma once
// installation.json: settings of this installation that the administrator edits by
// hand. Absent keys take the defaults below.

#include <string>
#include <vector>

namespace mlv::config {

struct InstallationSettings {
    std::string key_passphrase;                    // generated and written back when absent
    std::vector<std::string> resolver_endpoints;   // three IPv4 addresses, TCP port 53
    std::string resolution_host;                   // resolved through the system resolver
    std::string probe_url;                         // plain-HTTP GET expecting a 2xx
    int db_connect_timeout = 15;                   // seconds, database connect / login
    int db_query_timeout = 600;                    // seconds, one statement
    std::string admin_group = "sudo";              // POSIX administrators group
    std::string pam_service = "login";             // POSIX credential check service
};

// Reads installation.json from the configuration folder. A missing pass phrase is
// generated, written back (mode 0600 on POSIX) and returned.
InstallationSettings load_installation_settings();

}  // namespace mlv::config
