#pragma once
// XDG autostart entries (Desktop Entry files) written and read by this program.

#include <string>
#include <string_view>

namespace mlv::platform {

// An application entry named `name` that runs `command`, a command line whose words
// are already quoted as the Exec key wants.
std::string autostart_entry_text(std::string_view name, std::string_view command);

// Whether an entry's text starts something at logon: its [Desktop Entry] group has a
// non-empty Exec and is not Hidden.
bool entry_starts_program(std::string_view text);

}  // namespace mlv::platform
