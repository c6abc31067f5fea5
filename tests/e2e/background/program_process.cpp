/*
 * Starts a program with fork and execve and collects its output through a file and its exit status
 * through waitpid. The constructor launches the child; wait_exit() polls until it ends and stores
 * the status, which also marks the pid as reaped. The destructor kills a child whose status was
 * never collected. run_program() puts these steps in order for a run to the end.
 */
#include "program_process.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mlv::test {

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, const std::filesystem::path& output_file,
                               const std::string& stdin_text)
    : output_file_(output_file) {
    int in_pipe[2];
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An inherited entry is left out when env names the same variable, so the child sees only
        // the value given.
        if (!env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    // Holds pointers into env_text, so this must come after its last push_back, which could move
    // the strings.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in_pipe[0], 0);
        dup2(out, 1);
        dup2(out, 2);
        // With its own copy of the write end open, the child would never read end of file on its
        // input.
        close(in_pipe[1]);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; _exit skips the exit handlers inherited from the parent.
        _exit(127);
    }
    close(in_pipe[0]);
    if (!stdin_text.empty()) {
        [[maybe_unused]] const auto written = write(in_pipe[1], stdin_text.data(), stdin_text.size());
    }
    close(in_pipe[1]);
}

ProgramProcess::~ProgramProcess() {
    // Once the exit is collected the pid may belong to another process, so it is not signalled.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramProcess::signal(int sig) { kill(pid_, sig); }

std::optional<int> ProgramProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // A death by signal is reported as 128 plus the signal's number: SIGKILL, 9, gives
            // 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::string ProgramProcess::output() const {
    std::ifstream in(output_file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::pair<int, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env, const std::string& stdin_text) {
    const auto out = std::filesystem::temp_directory_path() /
                     ("mlv-run-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()) + ".out");
    ProgramProcess process(program, args, env, out, stdin_text);
    const auto status = process.wait_exit(std::chrono::seconds(60));
    std::string text = process.output();
    // Removed before the throw, so a time-out leaves no file; the destructor then kills the child.
    std::filesystem::remove(out);
    if (!status) throw std::runtime_error(program + " did not end within 60 s");
    return {*status, text};
}

}  // namespace mlv::test
