/*
 * Judges an SQL text by its words, without parsing it. The checks run on a trimmed, lower-case
 * copy and stop at the first that fails, whose message is returned; the caller's text is not
 * changed.
 */
#include "editors/safe_select.h"

#include <array>

namespace mlvutil {
namespace {

// Checked in this order; the first one found is named.
constexpr std::array forbidden_keywords = {"insert", "update",  "delete", "drop",  "alter", "truncate",
                                           "exec",   "execute", "merge",  "grant", "revoke"};

// The underscore counts as part of a word, so a column named update_time does not match "update".
bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool contains_word(const QString& text, const QString& word) {
    // A hit inside a longer word does not end the search. In "updated, update" the hit at 0 is
    // followed by 'd' and skipped; the one at 9 ends the text and counts.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        const bool open_before = at == 0 || !is_word_char(text[at - 1]);
        const bool open_after = end == text.size() || !is_word_char(text[end]);
        if (open_before && open_after) {
            return true;
        }
    }
    return false;
}

}  // namespace

SqlCheck is_safe_select_query(const QString& sql) {
    if (sql.isEmpty()) {
        return {false, QStringLiteral("Empty SQL")};
    }
    const QString lowered = sql.trimmed().toLower();
    if (!lowered.startsWith(QStringLiteral("select"))) {
        return {false, QStringLiteral("Only SELECT queries are allowed")};
    }
    for (const char* keyword : forbidden_keywords) {
        const QString word = QString::fromLatin1(keyword);
        if (contains_word(lowered, word)) {
            return {false, QStringLiteral("Forbidden keyword detected: ") + word};
        }
    }
    if (lowered.contains(u';')) {
        return {false, QStringLiteral("Multiple SQL statements are not allowed")};
    }
    return {true, QStringLiteral("OK")};
}

}  // namespace mlvutil
