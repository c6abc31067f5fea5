/*
 * Starts a program with posix_spawn, feeds its standard input through a pipe and collects its
 * output in a temporary file. The constructor returns once the input is written and the pipe
 * closed; wait_exit() then polls for the end and keeps the status. Because output goes to a file,
 * a child that writes a lot cannot block on a full pipe while its input is still being written.
 * The destructor kills a child that has not been reaped and removes the file. run_child() wraps
 * these steps for programs that run to their end.
 */
#pragma once
// A program run as a child process (POSIX), with its own environment and standard
// input, and its output kept in a temporary file that can be read while it runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace mlv::test {

struct ChildOptions {
    // Replaces or adds variables of this process's environment; an empty value removes one.
    std::map<std::string, std::string> environment{};
    // The whole of its standard input.
    std::string input{};
    // Whether its standard error goes into the output too, or to the test's own.
    bool errors_in_output = true;
};

struct ChildResult {
    int exit_status = -1;  // 128 + the signal when one ended it
    std::string output;
};

class ChildProcess {
public:
    // argv[0] is the program's path.
    explicit ChildProcess(std::vector<std::string> argv, const ChildOptions& options = {}) {
        std::random_device random;
        // The process id and a random number keep the files of parallel test programs, and of
        // several children in one test, apart.
        output_file_ = std::filesystem::temp_directory_path() /
                       ("mlv-child-" + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".out");
        std::vector<std::string> variables = merged_environment(options.environment);
        // These pointers refer to the strings in `argv` and `variables`, so both vectors must stay
        // unchanged until posix_spawn has returned.
        std::vector<char*> argument_pointers = pointers(argv);
        std::vector<char*> variable_pointers = pointers(variables);

        int input[2];
        if (::pipe(input) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[0]);
        // The child must not keep the writing end: while any copy of it is open, reading standard
        // input would not reach the end of file.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The actions run in the order they were added, so standard output is already the file
        // here. Duplicating it lets both streams share one file position, and neither overwrites
        // the other.
        if (options.errors_in_output) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = ::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, argument_pointers.data(),
                                          variable_pointers.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        // posix_spawn returns the error number itself, so that is what goes into the exception,
        // not errno.
        if (spawned != 0) {
            ::close(input[1]);
            throw std::system_error(spawned, std::generic_category(), "posix_spawn " + argv.front());
        }
        // A pipe may take part of the data, so writing goes on from `written`. An interrupted
        // write is tried again and another error ends the loop. Closing the pipe afterwards tells
        // the child that its input is complete.
        for (std::size_t written = 0; written < options.input.size();) {
            const ssize_t count = ::write(input[1], options.input.data() + written, options.input.size() - written);
            if (count < 0 && errno != EINTR) break;
            if (count > 0) written += static_cast<std::size_t>(count);
        }
        ::close(input[1]);
    }

    ~ChildProcess() {
        // With a status stored the child has been reaped and its id may already belong to another
        // process, so it is not signalled. Otherwise it is killed and waited for, which leaves no
        // zombie.
        if (!status_) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        }
        std::error_code ignored;
        std::filesystem::remove(output_file_, ignored);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Use it before wait_exit() has returned a status; after that the process id may have been
    // reused.
    void signal(int number) const { ::kill(pid_, number); }

    // The exit status, or nullopt when the process has not ended within `timeout`.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Checks at least once, even with a zero timeout, and then about every 20 ms. A stored
        // status is returned at once, because a child can be reaped only once.
        while (!status_) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                // A normal exit gives its own code, and a signal gives 128 plus its number, as
                // shells report it: SIGKILL, 9, becomes 137.
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else if (std::chrono::steady_clock::now() > deadline) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return status_;
    }

    // Everything written so far.
    std::string output() const {
        // Opened anew on each call, so it reads from the start and includes what the child has
        // written since the last one.
        std::ifstream in(output_file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::vector<std::string> merged_environment(const std::map<std::string, std::string>& changes) {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". An entry
            // without '=' is kept as a name with an empty value.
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
        for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
        return entries;
    }

    // Builds the null-terminated array that posix_spawn expects. It takes the strings by reference
    // because the result points into their buffers and owns nothing.
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    pid_t pid_ = -1;
    std::filesystem::path output_file_;
    std::optional<int> status_;
};

// Runs a program to its end; throws when it takes longer than `timeout`.
inline ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ChildProcess child(argv, options);
    const std::optional<int> status = child.wait_exit(timeout);
    // Throwing here destroys `child`, which kills the program that is still running.
    if (!status) throw std::runtime_error(argv.front() + " did not end in time");
    // The output is read before `child` is destroyed, since its destructor removes the file.
    return {*status, child.output()};
}

}  // namespace mlv::test
