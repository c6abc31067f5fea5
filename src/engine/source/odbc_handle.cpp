/*
 * Converts text between UTF-8 and UTF-16 and turns failed ODBC calls into exceptions. A call's
 * status goes to check, which throws what failure joins from the records that diagnostics reads
 * off the same handle; those records pass through to_utf8 on the way. ODBC keeps a handle's
 * records only until the next call on it, so check has to come directly after the call it judges.
 */
#include "engine/source/odbc_handle.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mlv::engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at `at`, advancing `at` past it; a malformed sequence
// gives U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    char32_t value = 0;
    // The smallest value that needs a sequence of this length. It exposes overlong forms: C0 80
    // decodes to 0, below 0x80, and is refused.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    // A sequence cut off by the end of the text gives up only its lead byte, so E2 82 at the end
    // becomes two U+FFFD.
    if (at + extra >= text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            // The byte that broke the sequence is decoded afresh on the next call: C3 41 gives
            // U+FFFD and then "A".
            ++at;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += extra + 1;
    return value;
}

// Expects a code point up to 0x10FFFF that is no surrogate; to_utf8 replaces unpaired ones before
// calling.
void append_utf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::vector<SQLWCHAR> to_wide(std::string_view utf8) {
    std::vector<SQLWCHAR> out;
    // Enough for any input, since no byte yields more than one unit: four bytes make at most a
    // pair.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t value = next_code_point(utf8, at);
        if (value < 0x10000) {
            out.push_back(static_cast<SQLWCHAR>(value));
        } else {
            // U+1F600 leaves offset 0xF600, written as D83D DE00.
            const char32_t offset = value - 0x10000;
            out.push_back(static_cast<SQLWCHAR>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<SQLWCHAR>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::string to_utf8(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = text[i];
        if (is_high_surrogate(unit) && i + 1 < length && is_low_surrogate(text[i + 1])) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
        // The destructor does not run when a constructor throws, so nothing is freed for a failed
        // allocation.
        handle_ = SQL_NULL_HANDLE;
        throw std::runtime_error("ODBC: cannot allocate a handle");
    }
}

std::unique_ptr<OdbcHandle> odbc_environment() {
    auto environment = std::make_unique<OdbcHandle>(SQL_HANDLE_ENV, nullptr);
    // ODBC requires the version to be set before a connection is allocated under the environment.
    // The attribute is an integer carried in the pointer argument itself.
    environment->check(
        SQLSetEnvAttr(environment->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    return environment;
}

// ODBC wants children freed before their parent, so an environment must outlive its connections
// and a connection its statements.
OdbcHandle::~OdbcHandle() { SQLFreeHandle(type_, handle_); }

std::vector<std::string> OdbcHandle::diagnostics() const {
    std::vector<std::string> records;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(512);
        SQLSMALLINT length = 0;
        SQLRETURN status = SQLGetDiagRecW(type_, handle_, record, state, &native, message.data(),
                                          static_cast<SQLSMALLINT>(message.size()), &length);
        // The reported length is that of the whole message without its terminator. A message of
        // 600 characters does not fit 512, so the same record is read again into 601; reading a
        // record does not remove it.
        if (status == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
            message.resize(static_cast<std::size_t>(length) + 1);
            status = SQLGetDiagRecW(type_, handle_, record, state, &native, message.data(),
                                    static_cast<SQLSMALLINT>(message.size()), &length);
        }
        // The normal end is SQL_NO_DATA after the last record. An error ends the loop too, which
        // keeps failure from throwing while it builds its text.
        if (!SQL_SUCCEEDED(status)) {
            break;
        }
        // Keeps the read inside the buffer should the length still exceed it.
        const std::size_t shown = std::min(static_cast<std::size_t>(length), message.size() - 1);
        records.push_back("[" + to_utf8(state, 5) + "] " + to_utf8(message.data(), shown));
    }
    return records;
}

std::runtime_error OdbcHandle::failure() const {
    std::string text;
    for (const std::string& record : diagnostics()) {
        text += (text.empty() ? "" : "; ") + record;
    }
    return std::runtime_error(text.empty() ? "ODBC call failed without a diagnostic" : text);
}

void OdbcHandle::check(SQLRETURN status) const {
    if (!SQL_SUCCEEDED(status)) {
        throw failure();
    }
}

}  // namespace mlv::engine
