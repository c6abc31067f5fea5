#pragma once
// installation.json: settings of this installation that the administrator edits by
// hand. Absent keys take the defaults below.

#include <string>
#include <vector>

namespace mlv::config {

class SetupLock;

struct InstallationSettings {
    std::string key_passphrase;                   // generated and written back when absent
    std::vector<std::string> resolver_endpoints;  // three IPv4 addresses, TCP port 53
    std::string resolution_host;                  // resolved through the system resolver
    std::string probe_url;                        // plain-HTTP GET expecting a 2xx
    int db_connect_timeout = 15;                  // seconds, database connect / login
    int db_query_timeout = 600;                   // seconds, one statement
    std::string admin_group = "sudo";             // POSIX administrators group
    std::string pam_service = "login";            // POSIX credential check service
    int http_answer_max_bytes = 1 << 20;          // an HR service's answer body read at most
    int http_request_deadline = 300;              // seconds, one request with its redirects, whole
    int http_retry_after_max = 3600;              // seconds, longest pause a service may ask for
    int month_drain_days = 3;                     // first days of a month that last month's table is read
    int log_max_bytes = 10 * 1024 * 1024;         // sync.log is rotated before it grows past this; 0 or less: never
    int log_backup_count = 5;                     // rotated files kept: sync.log.1 (newest) to sync.log.N
    int stall_warning_minutes = 30;               // failing that long with rows waiting is announced
    int future_tolerance_seconds = 86400;         // a cursor date later than now by more never moves a watermark
    int catch_up_seconds = 60;                    // full batches fetched and sent in turn this long; 0: one a run
};

// Reads installation.json from the configuration folder. A missing pass phrase is
// generated, written back (mode 0600 on POSIX) and returned. Values of the wrong
// JSON type take their defaults; keys this program does not know are kept in the
// file. A file that exists but cannot be read as a JSON object is left untouched:
// every setting takes its default and key_passphrase is empty.
// Throws std::runtime_error when a generated pass phrase cannot be written.
InstallationSettings load_installation_settings();

// The same, for a caller that already holds the set-up lock.
InstallationSettings load_installation_settings(const SetupLock& held);

// Reads installation.json and writes nothing: for callers that need the other settings.
// key_passphrase is always empty (read_key_passphrase gives it), so that the copies
// handed round and the cache keep no secret. Cheap enough to call for every run and
// every log entry: the file is parsed again only when its content changed.
InstallationSettings read_installation_settings();

// The pass phrase stored in installation.json, read now and written nowhere; empty when
// none can be read. The caller wipes it after use.
std::string read_key_passphrase();

}  // namespace mlv::config
