/*
 * Builds the text of an autostart entry and reads such text back to decide whether it starts a
 * program. Writing escapes the name and the command and joins them into one group; reading scans
 * the whole text once for each key it wants. The scan hands out views into the caller's text, so
 * that text must outlive them.
 */
#include "platform/desktop_entry.h"

#include <optional>

namespace mlv::platform {

namespace {

// The general rules for string values.
std::string escaped(std::string_view text) {
    std::string value;
    for (char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// Exec reserves % for field codes; the string rules then double every backslash of
// the command's quoting.
std::string exec_value(std::string_view command) {
    // The command "/a\$b" 5% becomes "/a\$b" 5%% here and "/a\\$b" 5%% after escaped().
    std::string literal;
    for (char c : command) {
        literal += c;
        if (c == '%') {
            literal += '%';
        }
    }
    return escaped(literal);
}

std::string_view trimmed(std::string_view text) {
    // Carriage return counts as a blank so that lines ending in CR LF parse too.
    constexpr std::string_view blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    // For a blank text, first is npos, and substr would throw on it.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The value of `key` in the [Desktop Entry] group, if present.
std::optional<std::string_view> entry_value(std::string_view text, std::string_view key) {
    bool in_entry = false;
    std::optional<std::string_view> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (in_entry && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key) {
            // The scan goes on after a match, so the last of several equal keys wins.
            found = trimmed(line.substr(equals + 1));
        }
    }
    return found;
}

}  // namespace

std::string autostart_entry_text(std::string_view name, std::string_view command) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += escaped(name);
    text += "\nExec=";
    text += exec_value(command);
    text += "\n";
    return text;
}

bool entry_starts_program(std::string_view text) {
    const auto exec = entry_value(text, "Exec");
    // A missing Hidden compares unequal to "true", so an entry without that key still counts as
    // starting.
    return exec && !exec->empty() && entry_value(text, "Hidden") != "true";
}

}  // namespace mlv::platform
