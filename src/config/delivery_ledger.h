#pragma once
// delivery_ledger.db: every row the HR services accepted, by configuration (_id) and
// source table, as a fingerprint with its cursor value and the time it was delivered.
// An SQLite file in WAL mode, readable by its owner only. Each source's history
// begins at the watermark that its first use found ("since"): rows below it were
// delivered before the ledger knew the source and are never read again.

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mlv::config {

inline constexpr const char* delivery_ledger_file = "delivery_ledger.db";

struct LedgerEntry {
    std::string fingerprint;  // hexadecimal digits
    std::string cursor;       // the row's cursor value as a watermark is written
    // Where the cursor value lies on a number line (numbers, dates and date-times),
    // for pruning; nothing for texts and bytes.
    std::optional<double> position;
};

class DeliveryLedger {
public:
    // Opens the file, creating it owner-only when missing. Throws std::runtime_error.
    explicit DeliveryLedger(const std::filesystem::path& file);
    ~DeliveryLedger();
    DeliveryLedger(const DeliveryLedger&) = delete;
    DeliveryLedger& operator=(const DeliveryLedger&) = delete;

    // Where the history of a source begins; nothing when the ledger does not know it.
    std::optional<std::string> history_since(const std::string& config_id, const std::string& source);

    // Starts the history of a source at `since` with the entries it takes over, in one
    // transaction; a source already known keeps its history.
    void begin_history(const std::string& config_id, const std::string& source, const std::string& since,
                       const std::vector<LedgerEntry>& taken_over, std::time_t now);

    // How many times each of `fingerprints` was delivered from the source (absent: never).
    std::map<std::string, long long> delivered_counts(const std::string& config_id, const std::string& source,
                                                      const std::vector<std::string>& fingerprints);

    // Records delivered rows, one entry each, in one transaction.
    void record(const std::string& config_id, const std::string& source, const std::vector<LedgerEntry>& entries,
                std::time_t now);

    // Removes the entries with a position below `below` (when given), and those without one whose
    // cursor is not `kept_cursor` (letter case and trailing blanks aside, as a
    // collation may count them equal) delivered before `old_before`. Returns how many went.
    long long prune(const std::string& config_id, const std::string& source, std::optional<double> below,
                    const std::string& kept_cursor, std::time_t old_before);

    long long entry_count(const std::string& config_id, const std::string& source);

private:
    std::optional<long long> source_id(const std::string& config_id, const std::string& source);

    sqlite3* db_ = nullptr;
};

}  // namespace mlv::config
