#pragma once
// The rows a service refused, from the command line: --rejected N lists configuration
// N's rows set aside, --retry-rejected N sends them again, --discard-rejected N ID...
// removes some after a confirmation ("yes" on standard input, or --yes).

#include <optional>

namespace mlv::background {

// The exit status of the command given; nothing when none of its switches is there.
std::optional<int> run_rejected_command(int argc, char** argv);

}  // namespace mlv::background
