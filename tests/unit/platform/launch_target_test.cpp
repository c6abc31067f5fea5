// Launch targets and the XDG autostart entries that carry them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop_entry.h"
#include "platform/launch_target.h"

// POSIX shell quoting and freedesktop entries; neither is built for Windows.
#ifndef _WIN32
namespace {

struct QuotingCase {
    const char* program;
    bool build_tree;
    const char* target;  // the launch target
    const char* exec;    // the Exec line of its autostart entry
};

TEST(LaunchTarget, QuotesTheProgramForCommandLinesAndEntries) {
    const QuotingCase cases[] = {
        {"/opt/marlevo/sync", false, R"("/opt/marlevo/sync")", R"(Exec="/opt/marlevo/sync")"},
        {"/opt/My Programs/sync", false, R"("/opt/My Programs/sync")", R"(Exec="/opt/My Programs/sync")"},
        {"/src/build/bin/sync", true, R"("/src/build/bin/sync" --background)",
         R"(Exec="/src/build/bin/sync" --background)"},
        // Quoting escapes " ` $ \ with a backslash; the entry then doubles every
        // backslash and every percent sign.
        {"/opt/a\"b`c$d\\e/sync", false, R"("/opt/a\"b\`c\$d\\e/sync")", R"(Exec="/opt/a\\"b\\`c\\$d\\\\e/sync")"},
        {"/opt/100% sure/sync", false, R"("/opt/100% sure/sync")", R"(Exec="/opt/100%% sure/sync")"},
        {"/opt/two\nlines/sync", false, "\"/opt/two\nlines/sync\"", R"(Exec="/opt/two\nlines/sync")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto target = mlv::platform::launch_target_for(c.program, c.build_tree);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(mlv::platform::autostart_entry_text("VariDizuVuv", target),
                  std::string("[Desktop Entry]\nType=Application\nName=VariDizuVuv\n") + c.exec + "\n");
    }
}

TEST(DesktopEntry, StartsAProgramOnlyWithACommandThatIsNotHidden) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"[Desktop Entry]\nType=Application\nExec=\n", false},
        {"[Desktop Entry]\nExec=   \t\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"[Other Group]\nExec=/bin/true\n[Desktop Entry]\nType=Application\n", false},
        {"[Desktop Entry]\nExec=/bin/true\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/bin/true\nHidden=false\n", true},
        {"# note\n[Desktop Entry]\r\nType=Application\r\nExec = \"/opt/x y/sync\"\r\n", true},
        {"[Desktop Entry]\nExec=/bin/true\n[Desktop Action New]\nExec=\n", true},
    };
    for (const auto& [text, starts] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mlv::platform::entry_starts_program(text), starts);
    }
}

}  // namespace
#else
namespace {

// The Run key's value: the path in double quotes (file names cannot hold one) and
// nothing escaped inside, as the system splits it; text in UTF-8.
TEST(LaunchTarget, QuotesTheProgramForTheRunKey) {
    const struct {
        const wchar_t* program;
        bool build_tree;
        const char* target;
    } cases[] = {
        {L"C:\\Marlevo\\marlevo-sync.exe", false, R"("C:\Marlevo\marlevo-sync.exe")"},
        {L"C:\\Program Files\\Marlevo Sync\\marlevo-sync.exe", false,
         R"("C:\Program Files\Marlevo Sync\marlevo-sync.exe")"},
        {L"D:\\src\\build\\bin\\marlevo-sync.exe", true, R"("D:\src\build\bin\marlevo-sync.exe" --background)"},
        // Kept as they are: the value is not expanded and no shell reads it.
        {L"C:\\100% sure & ready\\a^b\\marlevo-sync.exe", false, R"("C:\100% sure & ready\a^b\marlevo-sync.exe")"},
        {L"\\\\server\\share\\Zo\u00eb \u65e5\u672c\\marlevo-sync.exe", false,
         "\"\\\\server\\share\\Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\\marlevo-sync.exe\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(mlv::platform::launch_target_for(std::filesystem::path(c.program), c.build_tree), c.target);
    }
}

}  // namespace
#endif
