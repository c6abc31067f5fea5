#pragma once
// The built program as a child process, with its own environment and captured output.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mlv::test {

class ProgramProcess {
public:
    ProgramProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::filesystem::path& output_file,
                   const std::string& stdin_text = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    void signal(int sig);
    pid_t pid() const { return pid_; }
    // The exit status, or nullopt when the process had not ended in time.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path output_file_;
    std::optional<int> status_;
};

// Runs a program to its end and gives (exit status, standard output).
std::pair<int, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env,
                                        const std::string& stdin_text = {});

}  // namespace mlv::test
