// is_admin on POSIX: root, or a process holding the configured administrators group.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/admin_check.h"
#include "scratch_dir.h"
#include "support/child_process.h"
#include "support/temp_config_folder.h"

namespace {

TEST(IsAdmin, RootIsAnAdministrator) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs as root only";
    }
    EXPECT_TRUE(mlvutil::is_admin({"no-such-group", "login"}));
}

struct GroupCase {
    const char* label;
    const char* extra_group;  // the process's one supplementary group, if any
    const char* admin_group;  // the configured group, or nullptr for the default
    bool admin;
};

// The probe leaves root for the "daemon" account (primary group "daemon").
TEST(IsAdmin, OtherUsersNeedTheConfiguredGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "switching to another user needs root";
    }
    const GroupCase cases[] = {
        {"primary group", nullptr, "daemon", true},
        {"not a member", nullptr, "root", false},
        {"supplementary group, default setting", "sudo", nullptr, true},
        {"supplementary group elsewhere", "sudo", "root", false},
        {"no such group", nullptr, "mlv-no-such-group", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nlohmann::ordered_json settings = {{"key_passphrase", "PLATFORMTEST00001"}};
        if (c.admin_group != nullptr) {
            settings["admin_group"] = c.admin_group;
        }
        const mlv::test::TempConfigFolder dir({.installation = settings, .set_env = false});
        chmod(dir.path().c_str(), 0755);
        std::vector<std::string> argv = {MLV_PLATFORM_PROBE, "is_admin", "--as", "daemon"};
        if (c.extra_group != nullptr) {
            argv.insert(argv.end(), {"--with-group", c.extra_group});
        }
        const auto result = mlv::test::run_child(
            argv, {.environment = {{"MARLEVO_CONFIG_DIR", dir.path().string()}}, .errors_in_output = false});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, std::string("is_admin: ") + (c.admin ? "true" : "false") + "\n");
    }
}

}  // namespace
