// The program's start with its configuration folder. Runs use --background with
// auto sync off, which ends at once, and loopback probe endpoints.

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun run_program(const fs::path& config_dir) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "marlevo-sync";
    ::setenv("MARLEVO_CONFIG_DIR", config_dir.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string command = program.string() + " --background 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mlv-start-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(ProgramStart, AFolderThatCannotBeCreatedEndsTheProgramWithAMessage) {
    std::ofstream(root_ / "plain-file") << "x";
    const ProgramRun run = run_program(root_ / "plain-file" / "MarlevoSync");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Cannot create the configuration folder"), std::string::npos) << run.output;
}

TEST_F(ProgramStart, AnExistingFolderIsUsedAsItIs) {
    const fs::path folder = root_ / "MarlevoSync";
    fs::create_directories(folder);
    std::ofstream(folder / "installation.json")
        << R"({"resolver_endpoints": ["127.0.0.1", "127.0.0.1", "127.0.0.1"], "resolution_host": "localhost",
              "probe_url": "http://127.0.0.1:9/generate_204"})";
    const ProgramRun run = run_program(folder);
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
