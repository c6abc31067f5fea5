// verify_windows_login on POSIX: PAM through pam_wrapper and pam_matrix (a password
// file of fake credentials), group membership from the system's account database.
#include <security/pam_appl.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/child_process.h"
#include "support/temp_config_folder.h"

namespace {

using mlv::test::ChildResult;
using mlv::test::write_file;
using Json = nlohmann::ordered_json;

// Puts one folder per test behind the probe: write_service fills it with password files and PAM
// services, and login adds the installation settings and runs the probe against both. The services
// must be written before login is called, because the child reads them when it starts its check.
class PamLogin : public ::testing::Test {
protected:
    // A service whose accounts are `passdb` lines (user:password:allowed service).
    void write_service(const std::string& service, const std::string& passdb) {
        const auto passdb_file = folder_.root() / ("passdb-" + service);
        write_file(passdb_file, passdb);
        const auto module = std::string(MLV_PAM_MATRIX_MODULE) + " passdb=" + passdb_file.string();
        // The auth and account steps share one password file, so the password and the service an
        // account may use are both put to the test.
        write_file(folder_.root() / "services" / service,
                   "auth required " + module + "\naccount required " + module + "\n");
    }

    // Fake credentials for `service`; "bin" may only use another service.
    void add_service(const std::string& service) {
        // The four accounts differ on purpose: "ghost" has credentials but is meant to have no
        // system account, and "bin" has a good password for a service that is not this one.
        write_service(service, "daemon:Daemon pass;{1}:" + service +
                                   "\n"
                                   "root:Root-pass-2:" +
                                   service +
                                   "\n"
                                   "ghost:Ghost-pass-3:" +
                                   service +
                                   "\n"
                                   "bin:Bin-pass-4:another-service\n");
        // The fallback service PAM looks for knows nobody.
        write_service("other", "");
    }

    ChildResult login(const std::string& user, const std::string& password, const Json& settings) {
        Json installation = {{"key_passphrase", "PLATFORMTEST00001"}};
        // Values in `settings` win over the base ones, and an empty object leaves the group and
        // the service to their defaults.
        installation.update(settings);
        folder_.write_installation(installation);
        // getenv gives null when the variable is unset, which becomes empty text below; options
        // already set are kept in front of the added one.
        const char* asan = std::getenv("ASAN_OPTIONS");
        return mlv::test::run_child(
            {MLV_PLATFORM_PROBE, "login", user, password},
            {.environment = {{"LD_PRELOAD", MLV_PAM_WRAPPER_LIBRARY},
                             {"PAM_WRAPPER", "1"},
                             {"PAM_WRAPPER_SERVICE_DIR", (folder_.root() / "services").string()},
                             // No RTLD_DEEPBIND, which the sanitizer runtime refuses; pam_wrapper 1.1.4
                             // reads the second name.
                             {"PAM_WRAPPER_DISABLE_DEEPBIND", "1"},
                             {"UID_WRAPPER_DISABLE_DEEPBIND", "1"},
                             {"MARLEVO_CONFIG_DIR", folder_.path().string()},
                             {"LC_ALL", "C"},
                             // The preloaded wrapper comes before the sanitizer runtime.
                             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
             .errors_in_output = false});
    }

    // The child's configuration folder, with the PAM services beside it.
    mlv::test::TempConfigFolder folder_{{.installation = std::nullopt, .subfolder = "config", .set_env = false}};
};

// One sign-in and what the probe should print for it; `label` goes into the failure trace.
struct LoginCase {
    const char* label;
    const char* user;
    const char* password;
    const char* admin_group;
    const char* outcome;
    int pam_error;  // PAM_SUCCESS when no "[AUTH ERROR]" line is expected
};

// Credentials and membership are separate questions: "ghost" passes PAM and still ends as
// not_administrator, while the wrong password, which differs by one trailing blank, is refused and
// so shows that blanks are not trimmed. The root row expects administrator although the configured
// group is "daemon".
TEST_F(PamLogin, OutcomesFollowCredentialsAndTheConfiguredGroup) {
    const char* daemon_password = "Daemon pass;{1}";
    const LoginCase cases[] = {
        {"member of the group", "daemon", daemon_password, "daemon", "administrator", PAM_SUCCESS},
        {"outside the group", "daemon", daemon_password, "root", "not_administrator", PAM_SUCCESS},
        {"root account", "root", "Root-pass-2", "daemon", "administrator", PAM_SUCCESS},
        {"no system account", "ghost", "Ghost-pass-3", "daemon", "not_administrator", PAM_SUCCESS},
        {"wrong password", "daemon", "Daemon pass;{1} ", "daemon", "invalid_credentials", PAM_AUTH_ERR},
        {"unknown user", "nobody-here", daemon_password, "daemon", "invalid_credentials", PAM_AUTH_ERR},
        {"account not allowed here", "bin", "Bin-pass-4", "bin", "invalid_credentials", PAM_PERM_DENIED},
    };
    add_service("mlv-login");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = login(c.user, c.password,
                                  Json{{"pam_service", "mlv-login"}, {"admin_group", c.admin_group}});
        // A refusal by PAM puts one line with the library's own wording before the outcome. Taking
        // that wording from pam_strerror ties the check to the error code.
        const std::string auth_line = c.pam_error == PAM_SUCCESS
                                          ? ""
                                          : "[AUTH ERROR] " + std::string(pam_strerror(nullptr, c.pam_error)) + "\n";
        // The probe exits with 0 for a refused login too, so another status means that the run
        // itself went wrong.
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, auth_line + "outcome: " + c.outcome + "\n");
    }
}

// Neither setting is given here. The credentials exist under "login" alone and the fallback
// service knows nobody, so root gets in just when the default service is the one asked.
TEST_F(PamLogin, DefaultsAreTheLoginServiceAndTheSudoGroup) {
    add_service("login");
    EXPECT_EQ(login("root", "Root-pass-2", Json::object()).output, "outcome: administrator\n");
    EXPECT_EQ(login("daemon", "Daemon pass;{1}", Json::object()).output, "outcome: not_administrator\n");
}

}  // namespace
