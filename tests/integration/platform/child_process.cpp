/*
 * Runs a program to its end with a changed environment and returns its standard output and exit
 * status; beside it stand a temporary folder and whole-file reads and writes. run_child merges the
 * variables, turns both lists into null-ended pointer arrays, spawns the child with its output on
 * a pipe, reads that pipe to its end and then waits. Reading comes before waiting because a child
 * that fills the pipe would otherwise block and never exit.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace mlv::test {

namespace {

// Each entry is split at its first '=', so "A=b=c" gives A the value "b=c". An inherited variable
// that is empty stays, since removal looks at `changes` alone.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The result points into `texts`, which must outlive it and stay unchanged. The null at the end
// marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    auto arguments = argv;
    auto variables = merged_environment(environment);
    auto argument_pointers = pointers(arguments);
    auto variable_pointers = pointers(variables);

    int out[2];
    if (pipe(out) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy onto standard output must come before the closes, which drop the child's spare pipe
    // ends.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, and takes the first argument
    // as a path without searching PATH.
    const int spawned = posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr, argument_pointers.data(),
                                    variable_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept a write end open, the read loop below would never see the end of the
    // output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::system_error(spawned, std::generic_category(), "posix_spawn " + argv.front());
    }

    ChildResult result;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(out[0], buffer, sizeof buffer)) != 0) {
        if (count > 0) {
            result.output.append(buffer, static_cast<size_t>(count));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ScratchDir::ScratchDir() {
    std::string pattern = "/tmp/mlv-platform-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace mlv::test
