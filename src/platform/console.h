#pragma once
// Standard output for a program built without a console of its own.

namespace mlv::platform {

// On Windows the program is a GUI program, so neither the window nor a start at logon
// opens a console; started from a command prompt, its lines go to that prompt's
// console unless they are already redirected. Elsewhere standard output is untouched.
void attach_parent_console();

}  // namespace mlv::platform
