#pragma once
// delivery_ledger.journal: the rows accepted since the delivery ledger last took them
// in, one line each, appended as each request is accepted. An append is one write,
// where a ledger commit costs a dozen system calls and two page writes: one-by-one
// delivery records each request at once for the price of the write. The ledger folds
// the journal in once per drain, and a journal left by a killed process at its next
// opening. The journal's first line names its generation; the ledger keeps with its
// entries how many of that generation it took in, so a fold cut off before the journal
// was emptied is harmless to repeat.

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/delivery_ledger.h"
#include "platform/file_writes.h"

namespace mlv::config {

struct JournalEntry {
    long long source_id = 0;
    LedgerEntry entry;
    std::time_t delivered_at = 0;
};

struct JournalContents {
    std::string generation;  // empty: no journal, or one emptied before its first line
    std::vector<JournalEntry> entries;
};

// What a journal file holds, up to its first incomplete or damaged line (a power cut
// may leave one); nothing when it is missing. Throws std::runtime_error when it cannot be read.
JournalContents read_journal(const std::filesystem::path& file);

class LedgerJournal {
public:
    // The journal of `file` for one ledger, or nothing while another ledger of this
    // process has it. Runs of one process may overlap (continuous sync and Run Once Now):
    // a run that took in or emptied a journal whose records another run still holds
    // unfolded would count them twice or drop them from the file, so it records directly.
    static std::unique_ptr<LedgerJournal> claim(const std::filesystem::path& file);
    ~LedgerJournal();
    LedgerJournal(const LedgerJournal&) = delete;
    LedgerJournal& operator=(const LedgerJournal&) = delete;

    // Opens the file for appending (created owner-only) and starts a new generation, once
    // what a killed run left in it has been taken in.
    void start();
    void append(long long source_id, const std::vector<LedgerEntry>& entries, std::time_t now);
    // Empties the file and starts a new generation.
    void restart();
    const std::string& generation() const { return generation_; }

private:
    explicit LedgerJournal(std::filesystem::path path);

    std::filesystem::path path_;
    std::optional<platform::AppendFile> file_;
    std::string generation_;
};

}  // namespace mlv::config
