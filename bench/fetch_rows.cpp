// Fetching 9,998 rows of six mixed columns from the test MariaDB: the row source's
// MySQL connection against the mariadb command-line client reading the same rows
// (the target is at most 1.2 times the client's time), and the whole _fetch_rows
// call, which also unprotects the stored credentials. Needs the MLV_TEST_MYSQL_*
// variables of scripts/services.

#include <fcntl.h>
#include <mysql.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/installation.h"
#include "config/protection.h"
#include "engine/logger.h"
#include "engine/source/fetch_rows.h"
#include "engine/source/mysql_connection.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// inherits the environment of this process.
extern char** environ;

namespace {

using namespace mlv;

// This count must agree with the LIMIT in kStatement and with the sequence table that fills
// bench_rows, or the row checks in the benchmarks fail.
constexpr int kRows = 9998;
const std::string kStatement = "SELECT * FROM `bench_rows` LIMIT 9998";

// A missing variable stops the run with a hint instead of passing an empty host or user on to the
// connection.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        throw std::runtime_error(std::string(name) + " is not set: source the env file of scripts/services");
    }
    return value;
}

engine::MySqlTarget target() {
    return {.host = env("MLV_TEST_MYSQL_HOST"),
            .port = static_cast<unsigned int>(std::stoi(env("MLV_TEST_MYSQL_PORT"))),
            .user = env("MLV_TEST_MYSQL_USER"),
            .password = env("MLV_TEST_MYSQL_PASSWORD"),
            .database = env("MLV_TEST_MYSQL_DATABASE"),
            .require_tls = false,
            .tls_ca_file = {}};
}

// Owns the temporary folder and prepares what the benchmarks share: the configuration folder
// variable, the client's option file and the table. Its constructor must have run before any of
// them is used.
class Setup {
public:
    Setup() {
        folder_ = std::filesystem::temp_directory_path() / ("mlv-bench-fetch-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // Set before any credential is protected, so that the benchmark works in its own folder
        // and not in the user's configuration.
        setenv("MARLEVO_CONFIG_DIR", folder_.c_str(), 1);
        const engine::MySqlTarget where = target();
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a client reads it. The quotes around the password keep a # in it from starting a
        // comment.
        std::ofstream(folder_ / "client.cnf") << "[client]\nhost=" << where.host << "\nport=" << where.port
                                              << "\nuser=" << where.user << "\npassword=\"" << where.password << "\"\n";
        make_table(where);
    }
    // Removes the folder at exit; the table stays in the database until the next setup drops it.
    ~Setup() { std::filesystem::remove_all(folder_); }

    // The client accepts --defaults-file only as its first option, so callers must put this
    // straight after the program name. It also keeps the password off the command line.
    std::string client_options() const { return "--defaults-file=" + (folder_ / "client.cnf").string(); }

private:
    static void make_table(const engine::MySqlTarget& where) {
        MYSQL* connection = mysql_init(nullptr);
        // The order matters: the drop lets the create succeed on a repeated run. seq_1_to_9998 is
        // a virtual table of MariaDB's Sequence engine. Its row 7 becomes EMP00007,
        // 08:00:07.000007, 8.75 and ratio 1.
        const char* statements[] = {
            "DROP TABLE IF EXISTS bench_rows",
            "CREATE TABLE bench_rows (id INT PRIMARY KEY, emp_code VARCHAR(16), punch DATETIME(6), "
            "amount DECIMAL(10,2), ratio DOUBLE, note VARCHAR(64)) CHARACTER SET utf8mb4",
            "INSERT INTO bench_rows SELECT seq, CONCAT('EMP', LPAD(seq % 500, 5, '0')), "
            "'2024-05-01 08:00:00' + INTERVAL seq SECOND + INTERVAL seq % 1000 MICROSECOND, seq * 1.25, "
            "seq / 7, CONCAT('punch note ', seq, ' été') FROM seq_1_to_9998",
        };
        if (mysql_real_connect(connection, where.host.c_str(), where.user.c_str(), where.password.c_str(),
                               where.database.c_str(), where.port, nullptr, 0) == nullptr) {
            throw std::runtime_error(mysql_error(connection));
        }
        for (const char* statement : statements) {
            // Each call sends one statement. None of the three returns a result set, so the next
            // can follow without fetching anything first.
            if (mysql_query(connection, statement) != 0) {
                throw std::runtime_error(mysql_error(connection));
            }
        }
        mysql_close(connection);
    }

    std::filesystem::path folder_;
};

const Setup& setup() {
    // Built on the first call and shared afterwards, so the table is filled once per process
    // however many benchmarks run.
    static const Setup instance;
    return instance;
}

class QuietLogger : public engine::Logger {
public:
    void log(const std::string&) override {}
};

void BM_row_source_connection(benchmark::State& state) {
    // The comma operator runs setup() for its effect, making the table exist, and then keeps the
    // value of target().
    const engine::MySqlTarget where = (setup(), target());
    for (auto _ : state) {
        // The connection is opened inside the timed loop because the command-line client also
        // connects anew for each run.
        const auto connection = engine::open_mysql(where, engine::Timeouts{});
        engine::SilentLogger silent;
        const engine::Rows rows = connection->query(kStatement, {}, silent);
        if (rows.size() != kRows) {
            state.SkipWithError("wrong row count");
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_row_source_connection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_mariadb_client(benchmark::State& state) {
    const std::string options = setup().client_options();
    std::vector<std::string> arguments{"mariadb", options, "--batch", "-e", kStatement, env("MLV_TEST_MYSQL_DATABASE")};
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must therefore neither change nor go away
    // while children are being spawned. The null pointer added below ends the list, as exec
    // requires.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to /dev/null, so the client still formats the rows but no terminal or pipe
        // slows it down.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, "mariadb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // The order of the tests matters: child is valid only if the spawn succeeded, status only
        // after waitpid returned that child, and the exit code only after a normal exit.
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mariadb client failed");
            break;
        }
    }
}
// The work happens in a child process, whose CPU time is not counted for this thread, so the
// comparison needs wall-clock time.
BENCHMARK(BM_mariadb_client)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_fetch_rows(benchmark::State& state) {
    // Must come before encrypt_value below, because it points MARLEVO_CONFIG_DIR at the temporary
    // folder.
    setup();
    const engine::MySqlTarget where = target();
    const config::Json db_conf{{"db_type", "MySQL"},
                               {"host", where.host},
                               {"port", where.port},
                               {"user", mlvutil::encrypt_value(where.user)},
                               {"password", mlvutil::encrypt_value(where.password)},
                               {"database", where.database}};
    const config::Json api_conf{{"table_name", "bench_rows"}, {"limit", kRows}};
    QuietLogger log;
    for (auto _ : state) {
        // read_api_config is called within the timed loop, so its cost is part of this figure.
        const engine::Rows rows = engine::_fetch_rows(db_conf,
                                                      config::read_api_config(api_conf, config::Defaults::engine),
                                                      api_conf, log, {}, engine::Date{2024, 5, 17});
        if (rows.size() != kRows) {
            state.SkipWithError("wrong row count");
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_fetch_rows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
