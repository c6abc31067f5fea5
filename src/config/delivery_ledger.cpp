#include "config/delivery_ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "config/ledger_journal.h"
#include "platform/file_writes.h"
#include "platform/hex_text.h"

namespace mlv::config {
namespace {

// Each source's entries sit together, found by fingerprint; the fingerprint is kept as
// its 16 bytes to keep the file small.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS sources (
  id INTEGER PRIMARY KEY, config_id TEXT NOT NULL, source TEXT NOT NULL, since TEXT NOT NULL,
  started_at INTEGER NOT NULL, UNIQUE (config_id, source));
CREATE TABLE IF NOT EXISTS delivered (
  source_id INTEGER NOT NULL, fingerprint BLOB NOT NULL, cursor TEXT NOT NULL, position REAL,
  delivered_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS delivered_by_fingerprint ON delivered (source_id, fingerprint);
CREATE TABLE IF NOT EXISTS rejected (
  id INTEGER PRIMARY KEY AUTOINCREMENT, config_id TEXT NOT NULL, source TEXT NOT NULL, fingerprint TEXT NOT NULL,
  cursor_column TEXT NOT NULL, cursor TEXT NOT NULL, position REAL, key_columns TEXT NOT NULL,
  body BLOB NOT NULL, url TEXT NOT NULL, status INTEGER NOT NULL, answer BLOB NOT NULL,
  rejected_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS rejected_by_config ON rejected (config_id, source, fingerprint);
CREATE TABLE IF NOT EXISTS journal_folds (generation TEXT PRIMARY KEY, entries INTEGER NOT NULL);
)";

// Journaled records taken in at once, at most: a long drain folds as it goes.
constexpr std::size_t fold_threshold = 20000;

// Busy readers (a preview) hold a write back this long at most.
constexpr int busy_timeout_ms = 10000;

// Reads the connection's latest error, so call it before another SQLite call replaces the message.
// The handle is null when SQLite could not allocate one.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("Delivery ledger: " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no memory"));
}

// Turns the hexadecimal text into raw bytes: "0aff" becomes the two bytes 0x0a and 0xff. The
// delivered table stores these bytes but the rejected table stores the text, so a query must bind
// the form its table holds.
std::string fingerprint_bytes(const std::string& hex) {
    auto bytes = platform::hex_bytes(hex);
    if (!bytes) throw std::invalid_argument("Delivery ledger: a fingerprint is not hexadecimal");
    return std::move(*bytes);
}

}  // namespace

// Owns the statements that are prepared once and used again. It must be destroyed while the
// connection is still open.
struct DeliveryLedger::StatementCache {
    std::map<const char*, sqlite3_stmt*> prepared;  // by the address of a literal
    ~StatementCache() {
        for (const auto& [sql, statement] : prepared) sqlite3_finalize(statement);
    }
};

namespace {

// A prepared statement for the length of a scope: finalized at the end, or reset and kept when it
// came from the cache. Parameters count from 1 and columns from 0. Two live objects on the same
// cached literal would share one cursor and one set of values, so a cached statement must not be
// used inside its own loop.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail(db, "cannot prepare");
    }
    // One of the cache's statements, left reset for its next use.
    Statement(DeliveryLedger::StatementCache& cache, sqlite3* db, const char* sql) : db_(db), kept_(true) {
        // A reference into the map, so the prepare below fills the cache entry itself. The key is
        // the pointer and not the SQL text, so pass literals and no reused buffer.
        sqlite3_stmt*& prepared = cache.prepared[sql];
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long and used
        // many times.
        if (prepared == nullptr && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) !=
                                       SQLITE_OK) {
            // Takes the null entry out before the throw, so the cache holds nothing but prepared
            // statements.
            cache.prepared.erase(sql);
            fail(db, "cannot prepare");
        }
        statement_ = prepared;
    }
    ~Statement() {
        // A cached query left standing on a row would keep its read open, so the reset cannot wait
        // for the next use.
        if (kept_) reset();
        else sqlite3_finalize(statement_);
    }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int at, const std::string& text) {
        check(sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as the result of
    // fingerprint_bytes may be gone before the step.
    Statement& bind_blob(int at, const std::string& bytes) {
        check(sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int at, long long number) {
        check(sqlite3_bind_int64(statement_, at, number));
        return *this;
    }
    // An empty optional is stored as NULL, which marks an entry without a numeric position; prune
    // treats those by age.
    Statement& bind(int at, std::optional<double> number) {
        check(number ? sqlite3_bind_double(statement_, at, *number) : sqlite3_bind_null(statement_, at));
        return *this;
    }

    // True while a row is there.
    bool step() {
        // Anything but a row or the end throws, including a lock that is still held when the busy
        // timeout runs out.
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) fail(db_, "cannot run a statement");
        return false;
    }
    void reset() {
        // The result is ignored: it repeats the error of the last step, which step has already
        // thrown.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    long long number(int column) const { return sqlite3_column_int64(statement_, column); }
    // SQLite would hand out a NULL as 0.0, a valid position, so the type is asked first.
    std::optional<double> optional_number(int column) const {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(statement_, column);
    }
    // The length comes from SQLite, so zero bytes inside a body survive. An empty blob comes back
    // as a null pointer and is read as an empty string, as is a NULL.
    std::string bytes(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return data != nullptr ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                               : std::string();
    }
    std::string text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }

private:
    void check(int result) {
        if (result != SQLITE_OK) fail(db_, "cannot bind a value");
    }

    sqlite3* db_;
    bool kept_ = false;
    sqlite3_stmt* statement_ = nullptr;
};

// Runs every statement in `sql`, which may hold several, as the schema does. The message belongs
// to SQLite and is copied before it is freed.
void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("Delivery ledger: ") + message);
    }
}

// A new ledger opened by two runs at once is switched to WAL by both; SQLite refuses one
// of two such switches at once without waiting (the waits could deadlock), so the one
// refused tries again, for as long as a busy write would wait. The mode is kept in the
// file: a ledger in WAL already is left as it is.
void use_wal(sqlite3* db) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
    for (;;) {
        const int result = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) return;
        if ((result & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            fail(db, "cannot use a write-ahead log");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Commits when `commit` is called, rolls back otherwise. A writing transaction takes
// the write lock at once; a reading one reads one snapshot with one lock, where each
// statement on its own would take and release the WAL's read lock (fcntl calls) anew.
class Transaction {
public:
    enum class Kind { write, read };
    // Transactions do not nest: a BEGIN inside another one fails. Helpers such as insert_entries,
    // known_source and refused_again therefore open none and rely on their caller's.
    explicit Transaction(sqlite3* db, Kind kind = Kind::write) : db_(db) {
        execute(db_, kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    }
    ~Transaction() {
        // Also the way out for an early return or an exception. The result is ignored, since
        // SQLite may already have rolled back by itself and a destructor must not throw.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        execute(db_, "COMMIT");
        // Set after the COMMIT has succeeded, so a failed one is still rolled back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// Expects an open transaction. It does not look for duplicates: a fingerprint delivered twice
// makes two rows, and delivered_counts relies on that.
void insert_entries(DeliveryLedger::StatementCache& cache, sqlite3* db, const std::vector<JournalEntry>& rows) {
    Statement insert(cache, db,
                     "INSERT INTO delivered (source_id, fingerprint, cursor, position, delivered_at) "
                     "VALUES (?, ?, ?, ?, ?)");
    // In the order of the fingerprint index: one pass through its pages instead of a
    // jump to a random page for each row.
    std::vector<std::tuple<long long, std::string, const JournalEntry*>> ordered;
    ordered.reserve(rows.size());
    for (const JournalEntry& row : rows)
        ordered.emplace_back(row.source_id, fingerprint_bytes(row.entry.fingerprint), &row);
    // Sorts by source id and then by fingerprint bytes, the columns of the index. The pointers
    // lead back into `rows`, which must stay unchanged meanwhile.
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [source, bytes, row] : ordered) {
        insert.bind(1, source)
            .bind_blob(2, bytes)
            .bind(3, row->entry.cursor)
            .bind(4, row->entry.position)
            .bind(5, static_cast<long long>(row->delivered_at));
        insert.step();
        insert.reset();
    }
}

// The whole batch gets one delivery time, which prune later compares for entries without a
// position.
std::vector<JournalEntry> stamped(long long source, const std::vector<LedgerEntry>& entries, std::time_t now) {
    std::vector<JournalEntry> rows;
    rows.reserve(entries.size());
    for (const LedgerEntry& entry : entries) rows.push_back({source, entry, now});
    return rows;
}

}  // namespace

DeliveryLedger::DeliveryLedger(const std::filesystem::path& file, Recording recording)
    : statements_(std::make_unique<StatementCache>()) {
    // Created empty and owner-only before SQLite opens it; its WAL and shared-memory
    // files take the same access.
    platform::append(file, "", platform::FileAccess::owner_only);
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string error = db_ != nullptr ? sqlite3_errmsg(db_) : "no memory";
        sqlite3_close(db_);
        throw std::runtime_error("Delivery ledger: cannot open " + file.string() + ": " + error);
    }
    try {
        sqlite3_busy_timeout(db_, busy_timeout_ms);
        // WAL without a flush per commit: a crash of the program loses nothing (a commit
        // is in the WAL file once it returns); a power cut may lose the last commits.
        // Their rows were delivered: read again (behind a watermark saved before the cut,
        // or inside the look back) they are sent again, never lost, and a watermark saved
        // after them skips nothing undelivered. A flush per commit would cost one-by-one
        // delivery a disk flush per row; the WAL is flushed at each checkpoint. A backlog's
        // batch rewrites most pages of the fingerprint index, so checkpoints come every
        // 16 MB of WAL rather than 4 MB: each page reaches the file once for several
        // batches. The WAL goes when the ledger is closed.
        use_wal(db_);
        execute(db_, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=4000;");
        execute(db_, schema);
        if (recording == Recording::journaled) {
            const std::filesystem::path journal = file.parent_path() / delivery_journal_file;
            journal_ = LedgerJournal::claim(journal);
            if (journal_) {
                fold_left_journal(journal);
                journal_->start();
            }
        }
    } catch (...) {
        statements_.reset();
        sqlite3_close(db_);
        throw;
    }
}

DeliveryLedger::~DeliveryLedger() {
    try {
        fold();
    } catch (const std::exception&) {
        // The journal keeps the records: the next run takes them in.
    }
    statements_.reset();  // finalized first: a connection with statements left does not close
    sqlite3_close(db_);
}

// Commits the entries together with a note of how many of the journal's entries the database now
// holds, so a crash leaves both or neither. `journaled` is that total and not the size of
// `entries`: with 500 in the journal and 200 taken in before, `entries` has 300 and `journaled` is
// 500.
void DeliveryLedger::take_in(const std::vector<JournalEntry>& entries, const std::string& generation,
                             long long journaled) {
    Transaction transaction(db_);
    // Notes on other generations are dropped, so the table keeps one row at most.
    Statement forget(*statements_, db_, "DELETE FROM journal_folds WHERE generation <> ?");
    forget.bind(1, generation);
    forget.step();
    insert_entries(*statements_, db_, entries);
    Statement note(*statements_, db_, "INSERT OR REPLACE INTO journal_folds (generation, entries) VALUES (?, ?)");
    note.bind(1, generation).bind(2, journaled);
    note.step();
    transaction.commit();
}

// Takes in what an earlier run journaled but did not fold. The note in journal_folds says how many
// entries of this generation are in already; no note means none.
void DeliveryLedger::fold_left_journal(const std::filesystem::path& journal) {
    JournalContents left = read_journal(journal);
    if (left.generation.empty()) return;
    Statement folded(db_, "SELECT entries FROM journal_folds WHERE generation = ?");
    folded.bind(1, left.generation);
    const long long taken = folded.step() ? folded.number(0) : 0;
    const auto journaled = static_cast<long long>(left.entries.size());
    // Everything is in: the earlier run ended after its commit but before the journal was started
    // afresh.
    if (journaled <= taken) return;
    // The journal is in the order of writing, so the entries already taken in are the first ones:
    // with 500 journaled and 200 taken, the last 300 remain.
    left.entries.erase(left.entries.begin(), left.entries.begin() + static_cast<std::ptrdiff_t>(taken));
    take_in(left.entries, left.generation, journaled);
}

// The order matters: commit, then clear the memory, then restart the journal. If take_in throws,
// memory and journal both keep the entries for a later try. If the program ends before the
// restart, the note written by take_in stops the next run from counting them twice.
void DeliveryLedger::fold() {
    if (!journal_ || unfolded_.empty()) return;
    take_in(unfolded_, journal_->generation(), static_cast<long long>(unfolded_.size()));
    unfolded_.clear();
    unfolded_counts_.clear();
    journal_->restart();
}

// Remembers ids that were found, which is sound because no method here deletes a source. A miss is
// not remembered, since the source may be added later.
std::optional<long long> DeliveryLedger::source_id(const std::string& config_id, const std::string& source) {
    const auto known = source_ids_.find({config_id, source});
    if (known != source_ids_.end()) return known->second;
    Statement find(*statements_, db_, "SELECT id FROM sources WHERE config_id = ? AND source = ?");
    find.bind(1, config_id).bind(2, source);
    if (!find.step()) return std::nullopt;
    source_ids_[{config_id, source}] = find.number(0);
    return find.number(0);
}

// No value means that the ledger has not met the source, which differs from a history that begins
// at an empty text.
std::optional<std::string> DeliveryLedger::history_since(const std::string& config_id, const std::string& source) {
    Statement find(db_, "SELECT since FROM sources WHERE config_id = ? AND source = ?");
    find.bind(1, config_id).bind(2, source);
    return find.step() ? std::optional(find.text(0)) : std::nullopt;
}

// Starts a source's history once, with entries taken over from elsewhere; for a source already
// known it changes nothing.
void DeliveryLedger::begin_history(const std::string& config_id, const std::string& source, const std::string& since,
                                   const std::vector<LedgerEntry>& taken_over, std::time_t now) {
    Transaction transaction(db_);
    // Asked inside the write transaction, so no other process can add the source between the
    // question and the insert. The return rolls back a transaction that wrote nothing.
    if (source_id(config_id, source)) return;
    Statement insert(db_, "INSERT INTO sources (config_id, source, since, started_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, config_id).bind(2, source).bind(3, since).bind(4, static_cast<long long>(now));
    insert.step();
    // `id` is an INTEGER PRIMARY KEY and so the rowid. It is read before insert_entries runs,
    // whose own inserts would replace it.
    insert_entries(*statements_, db_, stamped(sqlite3_last_insert_rowid(db_), taken_over, now));
    transaction.commit();
}

// Adds up rows set aside, rows in the database and entries still in memory: 1, 2 and 1 give 4. A
// fingerprint found nowhere is missing from the result instead of standing at 0. Pass each
// fingerprint once, as a repeated one has its delivered entries added again.
std::map<std::string, long long> DeliveryLedger::delivered_counts(const std::string& config_id,
                                                                  const std::string& source,
                                                                  const std::vector<std::string>& fingerprints) {
    // Rows set aside count as handled: read again, they are neither sent nor set aside twice.
    std::map<std::string, long long> counts;
    Transaction transaction(db_, Transaction::Kind::read);
    // Most sources have none set aside: one question spares a look-up per row.
    Statement any_aside(*statements_, db_, "SELECT EXISTS (SELECT 1 FROM rejected WHERE config_id = ? AND source = ?)");
    // This table holds the source as text, so rows set aside are found even when the source has no
    // id yet.
    any_aside.bind(1, config_id).bind(2, source);
    if (any_aside.step() && any_aside.number(0) != 0) {
        Statement aside(*statements_, db_,
                        "SELECT COUNT(*) FROM rejected WHERE config_id = ? AND source = ? AND fingerprint = ?");
        for (const std::string& fingerprint : fingerprints) {
            aside.bind(1, config_id).bind(2, source).bind(3, fingerprint);
            if (aside.step() && aside.number(0) > 0) counts[fingerprint] = aside.number(0);
            aside.reset();
        }
    }
    const auto id = source_id(config_id, source);
    if (id) {
        Statement count(*statements_, db_, "SELECT COUNT(*) FROM delivered WHERE source_id = ? AND fingerprint = ?");
        for (const std::string& fingerprint : fingerprints) {
            count.bind(1, *id).bind_blob(2, fingerprint_bytes(fingerprint));
            if (count.step() && count.number(0) > 0) counts[fingerprint] += count.number(0);
            count.reset();
        }
        // Entries not folded yet are invisible to the query above. Without this a row delivered a
        // moment ago would look new.
        const auto journaled = unfolded_counts_.find(*id);
        if (journaled != unfolded_counts_.end())
            for (const std::string& fingerprint : fingerprints) {
                const auto found = journaled->second.find(fingerprint);
                if (found != journaled->second.end()) counts[fingerprint] += found->second;
            }
    }
    transaction.commit();
    return counts;
}

namespace {

// The source's id, its history begun at `cursor` when the ledger did not know it; inside a transaction.
long long known_source(sqlite3* db, std::optional<long long> id, const std::string& config_id,
                       const std::string& source, const std::string& cursor, std::time_t now) {
    // An id that is already known costs no write. The caller looks it up, through the cache where
    // it can.
    if (id) return *id;
    // A source first met while delivering begins where its first row lies.
    Statement insert(db, "INSERT INTO sources (config_id, source, since, started_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, config_id).bind(2, source).bind(3, cursor).bind(4, static_cast<long long>(now));
    insert.step();
    return sqlite3_last_insert_rowid(db);
}

}  // namespace

// Books delivered rows. With a journal the database is touched just for a new source and at a
// fold; without one, each call is a transaction of its own.
void DeliveryLedger::record(const std::string& config_id, const std::string& source,
                            const std::vector<LedgerEntry>& entries, std::time_t now) {
    // The code below takes the first entry's cursor, so there must be at least one.
    if (entries.empty()) return;
    if (journal_) {
        auto id = source_id(config_id, source);
        if (!id) {
            // A new source goes into the database at once, because the journal's entries refer to
            // it by its id.
            Transaction transaction(db_);
            id = known_source(db_, id, config_id, source, entries.front().cursor, now);
            transaction.commit();
            // Cached after the commit, so that a rolled back insert leaves no id behind in memory.
            source_ids_[{config_id, source}] = *id;
        }
        // The journal comes first: if the append throws, the counts in memory do not claim entries
        // that were not written.
        journal_->append(*id, entries, now);
        for (const LedgerEntry& entry : entries) {
            unfolded_.push_back({*id, entry, now});
            ++unfolded_counts_[*id][entry.fingerprint];
        }
        // Checked after the whole batch: 19,990 waiting entries and a batch of 50 make one fold of
        // 20,040.
        if (unfolded_.size() >= fold_threshold) fold();
        return;
    }
    // The source and its entries share the transaction, so a failure leaves neither.
    Transaction transaction(db_);
    const long long id = known_source(db_, source_id(config_id, source), config_id, source, entries.front().cursor, now);
    insert_entries(*statements_, db_, stamped(id, entries, now));
    transaction.commit();
}

// Removes old entries by two rules: those with a position when they lie below `below`, those
// without one by their age. It works on the database alone; entries still waiting in memory stay.
// Returns the number of rows removed.
long long DeliveryLedger::prune(const std::string& config_id, const std::string& source, std::optional<double> below,
                                const std::string& kept_cursor, std::time_t old_before) {
    const auto id = source_id(config_id, source);
    if (!id) return 0;
    Transaction transaction(db_);
    long long removed = 0;
    // Without a bound the entries that have a position are all kept. The bound itself stays too:
    // for 100, an entry at 99.5 goes and one at 100 remains.
    if (below) {
        Statement remove(db_, "DELETE FROM delivered WHERE source_id = ? AND position IS NOT NULL AND position < ?");
        remove.bind(1, *id).bind(2, below);
        remove.step();
        removed += sqlite3_changes(db_);
    }
    // Entries at the kept cursor stay however old they are. Letter case and trailing spaces do not
    // count, so "ABC " and "abc" are the same cursor.
    Statement remove(db_,
                     "DELETE FROM delivered WHERE source_id = ? AND position IS NULL AND delivered_at < ? "
                     "AND rtrim(lower(cursor)) <> rtrim(lower(?))");
    remove.bind(1, *id).bind(2, static_cast<long long>(old_before)).bind(3, kept_cursor);
    remove.step();
    // sqlite3_changes tells of the latest statement alone, so it is read after each DELETE.
    removed += sqlite3_changes(db_);
    transaction.commit();
    return removed;
}

// Counts deliveries and not distinct fingerprints, with the entries still in memory included and
// the rows set aside left out.
long long DeliveryLedger::entry_count(const std::string& config_id, const std::string& source) {
    const auto id = source_id(config_id, source);
    if (!id) return 0;
    Statement count(db_, "SELECT COUNT(*) FROM delivered WHERE source_id = ?");
    count.bind(1, *id);
    long long entries = count.step() ? count.number(0) : 0;
    const auto journaled = unfolded_counts_.find(*id);
    if (journaled != unfolded_counts_.end())
        for (const auto& [fingerprint, times] : journaled->second) entries += times;
    return entries;
}


// Keeps a refused row, or renews the one already kept when fingerprint and body are both the same.
// A changed body under the same fingerprint becomes a row of its own.
long long DeliveryLedger::set_aside(const RejectedRow& row) {
    Transaction transaction(db_);
    Statement find(db_, "SELECT id FROM rejected WHERE config_id = ? AND source = ? AND fingerprint = ? AND body = ?");
    // The body is bound as a blob, as it is stored: SQLite does not treat a text and a blob as
    // equal, even with the same bytes.
    find.bind(1, row.config_id).bind(2, row.source).bind(3, row.fingerprint).bind_blob(4, row.body);
    if (find.step()) {
        const long long id = find.number(0);
        // Runs inside this transaction, so the look-up and the update see the same state.
        refused_again(id, row.status, row.answer, row.rejected_at);
        transaction.commit();
        return id;
    }
    Statement insert(db_,
                     "INSERT INTO rejected (config_id, source, fingerprint, cursor_column, cursor, position, "
                     "key_columns, body, url, status, answer, rejected_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.config_id)
        .bind(2, row.source)
        .bind(3, row.fingerprint)
        .bind(4, row.cursor_column)
        .bind(5, row.cursor)
        .bind(6, row.position)
        .bind(7, row.key_columns)
        .bind_blob(8, row.body)
        .bind(9, row.url)
        .bind(10, static_cast<long long>(row.status))
        .bind_blob(11, row.answer)
        .bind(12, static_cast<long long>(row.rejected_at));
    insert.step();
    const long long id = sqlite3_last_insert_rowid(db_);
    transaction.commit();
    return id;
}

// Ordered by id, the order in which the rows were first set aside. A row refused again keeps its
// id and so its place.
std::vector<RejectedRow> DeliveryLedger::rejected_rows(const std::string& config_id) {
    Statement select(db_,
                     "SELECT id, source, fingerprint, cursor_column, cursor, position, key_columns, body, url, status, "
                     "answer, rejected_at FROM rejected WHERE config_id = ? ORDER BY id");
    select.bind(1, config_id);
    std::vector<RejectedRow> rows;
    while (select.step()) {
        RejectedRow row;
        row.id = select.number(0);
        row.config_id = config_id;
        row.source = select.text(1);
        row.fingerprint = select.text(2);
        row.cursor_column = select.text(3);
        row.cursor = select.text(4);
        row.position = select.optional_number(5);
        row.key_columns = select.text(6);
        row.body = select.bytes(7);
        row.url = select.text(8);
        row.status = static_cast<long>(select.number(9));
        row.answer = select.bytes(10);
        row.rejected_at = static_cast<std::time_t>(select.number(11));
        rows.push_back(std::move(row));
    }
    return rows;
}

long long DeliveryLedger::rejected_count(const std::string& config_id) {
    Statement count(db_, "SELECT COUNT(*) FROM rejected WHERE config_id = ?");
    count.bind(1, config_id);
    return count.step() ? count.number(0) : 0;
}

// Replaces the last answer and its time and leaves the row itself alone. An id that is no longer
// there changes nothing and raises no error.
void DeliveryLedger::refused_again(long long id, long status, const std::string& answer, std::time_t now) {
    Statement update(db_, "UPDATE rejected SET status = ?, answer = ?, rejected_at = ? WHERE id = ?");
    update.bind(1, static_cast<long long>(status)).bind_blob(2, answer).bind(3, static_cast<long long>(now)).bind(4, id);
    update.step();
}

// The config_id in the condition keeps one configuration from removing another's rows. An unknown
// or repeated id adds nothing to the returned count.
long long DeliveryLedger::remove_rejected(const std::string& config_id, const std::vector<long long>& ids) {
    Transaction transaction(db_);
    Statement remove(db_, "DELETE FROM rejected WHERE config_id = ? AND id = ?");
    long long removed = 0;
    for (const long long id : ids) {
        remove.bind(1, config_id).bind(2, id);
        remove.step();
        removed += sqlite3_changes(db_);
        remove.reset();
    }
    transaction.commit();
    return removed;
}

// Moves a row from the rejected to the delivered table in one transaction, so a crash leaves it in
// exactly one of them and delivered_counts gives the same number before and after.
void DeliveryLedger::deliver_rejected(const RejectedRow& row, std::time_t now) {
    Transaction transaction(db_);
    // Without a cursor the configuration keeps no history to record it in.
    if (!row.cursor_column.empty()) {
        const long long source =
            known_source(db_, source_id(row.config_id, row.source), row.config_id, row.source, row.cursor, now);
        // Written straight to the database even when the ledger has a journal, because the entry
        // must be committed together with the DELETE below.
        insert_entries(*statements_, db_, {JournalEntry{source, LedgerEntry{row.fingerprint, row.cursor, row.position}, now}});
    }
    Statement remove(db_, "DELETE FROM rejected WHERE id = ?");
    remove.bind(1, row.id);
    remove.step();
    transaction.commit();
}

}  // namespace mlv::config
