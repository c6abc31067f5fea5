#pragma once
// Configuration files that several processes read and write (a window, background
// mode, an administrator's editor): each process remembers what it last read or
// wrote, so that it re-reads only what someone else changed and writes only the
// changes it made itself.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/json_file.h"

namespace mlv::config {

// A file written whole by its last writer (db_config.json).
class SharedJsonFile {
public:
    explicit SharedJsonFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The file's value (`fallback` when there is none); nullopt when its text is the
    // one this process last read or wrote.
    std::optional<Json> load_if_changed(const Json& fallback);
    // save_json. Throws std::runtime_error.
    void save(const Json& value);

private:
    std::filesystem::path path_;
    std::optional<std::string> seen_;
};

// api_config.json. Reads give every configuration a lasting _id (written back when
// the file lacked one), since changes are matched by it; writes merge into the file
// as it is then. Reads and writes hold the folder's write lock; one that another
// process holds for longer than 10 s fails the read or write with std::runtime_error
// and a line naming that process in sync.log and the window's status pane.
class SharedApiConfigs {
public:
    explicit SharedApiConfigs(std::filesystem::path path) : path_(std::move(path)) {}

    // The configuration sequence of the file.
    std::vector<Json> load();
    // When the file changed since this process last read or wrote it: `mine` (a
    // changed copy of what it read or wrote then) with the file's changes; otherwise,
    // and while the file holds text that is not JSON, nullopt.
    std::optional<std::vector<Json>> refresh(const std::vector<Json>& mine);
    // Writes the changes of `mine` (as above) into the file as it is now; gives the
    // sequence written. Throws std::runtime_error, also when the file holds text that
    // is not JSON and was not so when last read.
    std::vector<Json> save(const std::vector<Json>& mine);

private:
    struct Read {
        std::string text;
        std::optional<Json> stored;  // complete_api_configs; nullopt when the text is not JSON
        bool ids_lasting = true;     // every configuration had its _id in the file
    };
    Read read() const;
    // Takes `read` as the file last seen, writing back the ids it lacked when it can.
    void accept(const Read& read);
    void remember(const Json& stored);

    std::filesystem::path path_;
    std::optional<std::string> seen_;
    std::vector<Json> seen_sequence_;
};

}  // namespace mlv::config
