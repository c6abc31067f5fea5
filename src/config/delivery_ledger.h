#pragma once
// delivery_ledger.db: every row the HR services accepted, by configuration (_id) and
// source table, as a fingerprint with its cursor value and the time it was delivered.
// An SQLite file in WAL mode, readable by its owner only. Each source's history
// begins at the watermark that its first use found ("since"): rows below it were
// delivered before the ledger knew the source and are never read again.
// It also keeps the rows a service refused (a "rejected" status of the configuration's
// status_handling) until a retry delivers them or an administrator discards them.

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mlv::config {

inline constexpr const char* delivery_ledger_file = "delivery_ledger.db";
inline constexpr const char* delivery_journal_file = "delivery_ledger.journal";

struct LedgerEntry {
    std::string fingerprint;  // hexadecimal digits
    std::string cursor;       // the row's cursor value as a watermark is written
    // Where the cursor value lies on a number line (numbers, dates and date-times),
    // for pruning; nothing for texts and bytes.
    std::optional<double> position;
};

// A row a service refused, as it was sent. Holds no secret: a retry sends the body with
// the configuration's URL, method and headers as they are then.
struct RejectedRow {
    long long id = 0;  // given by the ledger; the administrator names rows by it
    std::string config_id;
    std::string source;
    std::string fingerprint;
    std::string cursor_column;  // empty when the configuration has no cursor
    std::string cursor;         // the row's cursor value as a watermark is written
    std::optional<double> position;
    std::string key_columns;  // "name=value, ..." of the row's first columns besides the cursor
    std::string body;         // exactly as sent
    std::string url;          // masked, for the list
    long status = 0;
    std::string answer;  // the answer's first 4 KB
    std::time_t rejected_at = 0;
};

class LedgerJournal;
struct JournalEntry;

class DeliveryLedger {
public:
    enum class Recording {
        direct,  // each record is a commit of its own
        // Records go to the journal beside the file (delivery_journal_file) and are folded
        // in by `fold`, when many wait, and when the ledger is closed. Only the process
        // that syncs the folder records so; it first folds a journal a killed run left.
        // While another ledger of the process journals (overlapping runs), records go
        // directly.
        journaled,
    };

    // Opens the file, creating it owner-only when missing. Throws std::runtime_error.
    explicit DeliveryLedger(const std::filesystem::path& file, Recording recording = Recording::direct);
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

    // Records delivered rows, one entry each, in one transaction or one journal write.
    void record(const std::string& config_id, const std::string& source, const std::vector<LedgerEntry>& entries,
                std::time_t now);

    // Removes the entries with a position below `below` (when given), and those without one whose
    // cursor is not `kept_cursor` (letter case and trailing blanks aside, as a
    // collation may count them equal) delivered before `old_before`. Returns how many went.
    long long prune(const std::string& config_id, const std::string& source, std::optional<double> below,
                    const std::string& kept_cursor, std::time_t old_before);

    long long entry_count(const std::string& config_id, const std::string& source);

    // Sets a refused row aside. The same row refused again (same fingerprint and body)
    // keeps its place and takes the new status, answer and time. Returns its id.
    long long set_aside(const RejectedRow& row);
    // A configuration's refused rows, in the order they were first refused.
    std::vector<RejectedRow> rejected_rows(const std::string& config_id);
    long long rejected_count(const std::string& config_id);
    // Records a new refusal of a row set aside.
    void refused_again(long long id, long status, const std::string& answer, std::time_t now);
    // Removes rows set aside by id, only the configuration's own; returns how many went.
    long long remove_rejected(const std::string& config_id, const std::vector<long long>& ids);
    // A row set aside that a retry delivered: recorded as delivered and removed, in one transaction.
    void deliver_rejected(const RejectedRow& row, std::time_t now);

    struct StatementCache;

private:
    std::optional<long long> source_id(const std::string& config_id, const std::string& source);
    // Takes the journal's records into the file in one transaction and empties the journal.
    void fold();
    // Takes `entries` in, the journal generation having reached `journaled` entries.
    void take_in(const std::vector<JournalEntry>& entries, const std::string& generation, long long journaled);
    void fold_left_journal(const std::filesystem::path& journal);

    sqlite3* db_ = nullptr;
    // The statements run for each row or request, prepared once (a row recorded per
    // request in one-by-one mode would otherwise prepare two statements each time).
    std::unique_ptr<StatementCache> statements_;
    // Sources are never removed: an id once found stays right.
    std::map<std::pair<std::string, std::string>, long long> source_ids_;
    std::unique_ptr<LedgerJournal> journal_;
    std::vector<JournalEntry> unfolded_;  // journaled, not yet in the file
    std::map<long long, std::map<std::string, long long>> unfolded_counts_;  // by source, by fingerprint
};

}  // namespace mlv::config
