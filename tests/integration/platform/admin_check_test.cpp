// is_admin on POSIX: root, or a process holding the configured administrators group.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/admin_check.h"

namespace {

TEST(IsAdmin, RootIsAnAdministrator) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs as root only";
    }
    EXPECT_TRUE(mlvutil::is_admin());
}

struct GroupCase {
    const char* label;
    const char* extra_group;  // the process's one supplementary group, if any
    const char* settings;     // installation.json beside the pass phrase
    bool admin;
};

// The probe leaves root for the "daemon" account (primary group "daemon").
TEST(IsAdmin, OtherUsersNeedTheConfiguredGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "switching to another user needs root";
    }
    const GroupCase cases[] = {
        {"primary group", nullptr, R"("admin_group": "daemon")", true},
        {"not a member", nullptr, R"("admin_group": "root")", false},
        {"supplementary group, default setting", "sudo", "", true},
        {"supplementary group elsewhere", "sudo", R"("admin_group": "root")", false},
        {"no such group", nullptr, R"("admin_group": "mlv-no-such-group")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mlv::test::ScratchDir dir;
        chmod(dir.path().c_str(), 0755);
        mlv::test::write_file(
            dir.path() / "installation.json",
            std::string(R"({"key_passphrase": "PLATFORMTEST00001")") + (*c.settings ? ", " : "") + c.settings + "}");
        std::vector<std::string> argv = {MLV_PLATFORM_PROBE, "is_admin", "--as", "daemon"};
        if (c.extra_group != nullptr) {
            argv.insert(argv.end(), {"--with-group", c.extra_group});
        }
        const auto result = mlv::test::run_child(argv, {{"MARLEVO_CONFIG_DIR", dir.path().string()}});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, std::string("is_admin: ") + (c.admin ? "true" : "false") + "\n");
    }
}

}  // namespace
