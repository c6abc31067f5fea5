/*
 * Scans a statement once from left to right, without parsing its grammar. Each turn of the loop in
 * outline_of consumes one blank, comment, quoted piece, word or symbol, the helpers returning the
 * position just after it. Blanks, semicolons and comments start the next turn before the end is
 * recorded, so trailing ones are left off while those between words stay within the length.
 */
#include "engine/source/statement_outline.h"

#include "engine/text/letter_case.h"

namespace mlv::engine {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Bytes of UTF-8 sequences count as letters: names may hold them.
bool is_word_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '@' || byte >= 0x80;
}

// MySQL reads "--" as a comment only before a blank, a control character or the end.
bool starts_line_comment(std::string_view text, std::size_t at, Dialect dialect) {
    if (dialect == Dialect::mysql && text[at] == '#') return true;
    // compare shortens the range at the end of the text, so a single last "-" is simply unequal.
    if (text.compare(at, 2, "--") != 0) return false;
    if (dialect == Dialect::sql_server || at + 2 == text.size()) return true;
    const auto next = static_cast<unsigned char>(text[at + 2]);
    return next <= ' ' || next == 0x7f;
}

// The position after the quoted text starting at `at`, whose closing character,
// doubled, stands for itself.
std::size_t after_quoted(std::string_view text, std::size_t at, char close, bool backslash_escapes) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        // Steps over the escaped character, so that \' does not close the string.
        if (backslash_escapes && text[i] == '\\') {
            ++i;
        } else if (text[i] == close) {
            // In 'it''s' the doubled quote is stepped over and the last one closes.
            if (i + 1 < text.size() && text[i + 1] == close) {
                ++i;
            } else {
                return i + 1;
            }
        }
    }
    return text.size();
}

std::size_t after_comment(std::string_view text, std::size_t at) {
    const auto close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
}

std::size_t after_line(std::string_view text, std::size_t at) {
    const auto end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace

Outline outline_of(std::string_view text, Dialect dialect) {
    const bool mysql = dialect == Dialect::mysql;
    Outline outline;
    int depth = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (is_blank(c) || c == ';') {
            ++at;
            continue;
        }
        if (starts_line_comment(text, at, dialect)) {
            at = after_line(text, at);
            continue;
        }
        if (text.compare(at, 2, "/*") == 0) {
            at = after_comment(text, at);
            continue;
        }
        if (c == '\'' || c == '"' || (mysql && c == '`')) {
            // A backslash within backticks is an ordinary character.
            at = after_quoted(text, at, c, mysql && c != '`');
        } else if (!mysql && c == '[') {
            at = after_quoted(text, at, ']', false);
        } else if (is_word_char(c)) {
            const std::size_t start = at;
            while (at < text.size() && is_word_char(text[at])) ++at;
            // Words in parentheses are dropped, so a TOP or ORDER BY of a subquery does not count
            // for the outer statement.
            if (depth == 0) outline.words.push_back(upper_case(std::string(text.substr(start, at - start))));
        } else {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            ++at;
        }
        // Reached only after real text: "SELECT 1 ; -- x" ends at 8.
        outline.end = at;
    }
    return outline;
}

}  // namespace mlv::engine
