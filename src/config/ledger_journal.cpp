/*
 * Turns accepted ledger rows into text lines and back. A ledger claims the file, reads what an
 * earlier run left with read_journal, then calls start, which empties the file, and from then on
 * append. Claims live in one set shared by the whole process under a mutex, while each journal
 * object keeps its own open file and generation.
 */
#include "config/ledger_journal.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/hex_text.h"
#include "platform/secure_random.h"

namespace mlv::config {
namespace {

// "<tag> <generation>", then per row "<source> <fingerprint> <position|-> <delivered at> <cursor in hex|->".
constexpr std::string_view header_tag = "marlevo-ledger-journal-1";
constexpr std::string_view none = "-";

// The journal files that ledgers of this process hold.
std::mutex held_mutex;
std::set<std::filesystem::path> held_journals;

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" ends early and is refused, as are a leading blank or plus sign.
template <typename Number>
std::optional<Number> number_in(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// Two blanks in a row give an empty field, which keeps later fields from sliding into its place; a
// single blank at the end adds none.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

// "7 ab12 - 1700000000 6162" reads as source 7, no position and the cursor "ab". The fingerprint
// is only checked to be hex and stays in its text form.
std::optional<JournalEntry> entry_in(std::string_view line) {
    const auto fields = fields_of(line);
    if (fields.size() != 5) return std::nullopt;
    JournalEntry read;
    const auto source = number_in<long long>(fields[0]);
    const auto at = number_in<long long>(fields[3]);
    const auto cursor = fields[4] == none ? std::optional<std::string>("") : platform::hex_bytes(fields[4]);
    if (!source || !at || !cursor || fields[1].empty() || !platform::hex_bytes(fields[1])) return std::nullopt;
    read.source_id = *source;
    read.delivered_at = static_cast<std::time_t>(*at);
    read.entry.fingerprint = std::string(fields[1]);
    read.entry.cursor = *cursor;
    if (fields[2] != none) {
        read.entry.position = number_in<double>(fields[2]);
        if (!read.entry.position) return std::nullopt;
    }
    return read;
}

void append_position(std::string& line, const std::optional<double>& position) {
    if (!position) {
        line += none;
        return;
    }
    // The shortest form of a double takes at most 24 characters and reads back through from_chars
    // as the same value, whatever the locale.
    char digits[32];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), *position);
    line.append(digits, error == std::errc() ? end : digits);
}

}  // namespace

JournalContents read_journal(const std::filesystem::path& file) {
    JournalContents contents;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (std::filesystem::exists(file)) throw std::runtime_error("Delivery ledger: cannot read " + file.string());
        return contents;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::string_view rest(text);
    bool first = true;
    // Only text closed by a line break counts as a line, so a row cut off in mid-write is left out
    // even if its fields look whole.
    for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            const auto fields = fields_of(line);
            if (fields.size() != 2 || fields[0] != header_tag || fields[1].empty()) break;
            contents.generation = std::string(fields[1]);
            first = false;
            continue;
        }
        auto entry = entry_in(line);
        // Rows after a damaged one are dropped too, so the entries are an unbroken run from the
        // file's start and a count of them stays meaningful.
        if (!entry) break;
        contents.entries.push_back(std::move(*entry));
    }
    return contents;
}

std::unique_ptr<LedgerJournal> LedgerJournal::claim(const std::filesystem::path& file) {
    const std::lock_guard lock(held_mutex);
    // The normalised path is the key, so "a/./b" and "a/b" claim the same journal; the destructor
    // erases by that same form.
    if (!held_journals.insert(file.lexically_normal()).second) return nullptr;
    return std::unique_ptr<LedgerJournal>(new LedgerJournal(file.lexically_normal()));
}

LedgerJournal::LedgerJournal(std::filesystem::path path) : path_(std::move(path)) {}

LedgerJournal::~LedgerJournal() {
    // The file is closed before the claim is given up, so the next claimant in this process never
    // overlaps with this open file.
    file_.reset();
    const std::lock_guard lock(held_mutex);
    held_journals.erase(path_);
}

void LedgerJournal::start() {
    file_.emplace(path_);
    restart();
}

void LedgerJournal::restart() {
    file_->clear();
    generation_ = platform::random_hex(16);
    // A process killed between the emptying and this line leaves an empty file, which reads as no
    // generation and no entries.
    file_->append(std::string(header_tag) + ' ' + generation_ + '\n');
}

// Needs start to have run, since file_ is empty until then. Fingerprints are written as they are
// and must be hex for entry_in to accept them; cursors go through hex, so blanks or line breaks in
// them cannot split a row.
void LedgerJournal::append(long long source_id, const std::vector<LedgerEntry>& entries, std::time_t now) {
    std::string lines;
    for (const LedgerEntry& entry : entries) {
        lines += std::to_string(source_id);
        lines += ' ';
        lines += entry.fingerprint;
        lines += ' ';
        append_position(lines, entry.position);
        lines += ' ';
        lines += std::to_string(static_cast<long long>(now));
        lines += ' ';
        lines += entry.cursor.empty() ? std::string(none) : platform::hex_text(entry.cursor);
        lines += '\n';
    }
    file_->append(lines);
}

}  // namespace mlv::config
