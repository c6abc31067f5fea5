// The "Auto-start with Windows" checkbox and its start-up read.
#include <QCheckBox>

#include "shell/bottom_bar.h"
#include "shell_fixture.h"

namespace mlv::test {
namespace {

using AutostartTest = ShellTest;

// Builds one window for each registration state and checks that the box follows it.
TEST_F(AutostartTest, StartUpReadSetsTheBox) {
    for (const bool registered : {false, true}) {
        // Set before make_app(), because the window asks for the state while it starts.
        platform.autostart_on = registered;
        auto& window = make_app();
        EXPECT_EQ(window.bottom_bar()->autostart()->isChecked(), registered);
        // Setting the box from the stored state must not count as a click, or each start of the
        // program would write the registration again.
        EXPECT_TRUE(platform.autostart_requests.empty());
    }
}

// Each row clicks the box once and checks where the result goes: success to the pane, failure to a
// warning dialog.
TEST_F(AutostartTest, SuccessQueuesTheMessageAndFailureWarnsAndUnchecks) {
    const struct {
        bool start_checked;
        mlvutil::AutostartResult result;
        // After a failure the box is unchecked whatever it showed before. In the last row it
        // starts checked, the request to switch off is denied, and it still ends unchecked.
        bool checked_after;
        const char* dialog;  // nullptr: none
        const char* pane;
    } cases[] = {
        {false, {true, "Auto-start enabled."}, true, nullptr, "Auto-start enabled.\n"},
        {true, {true, "Auto-start disabled."}, false, nullptr, "Auto-start disabled.\n"},
        {false,
         {false, "Auto-start is only supported on Windows."},
         false,
         "Auto-start is only supported on Windows.",
         ""},
        {true, {false, "Failed to set auto-start: denied"}, false, "Failed to set auto-start: denied", ""},
    };
    for (const auto& c : cases) {
        platform.autostart_on = c.start_checked;
        platform.autostart_result = c.result;
        // The platform and dialogs objects outlive the window of each row, so what the previous
        // row recorded must be dropped first.
        platform.autostart_requests.clear();
        dialogs.shown.clear();
        auto& window = make_app();
        window.bottom_bar()->autostart()->click();

        // One click sends exactly one request, for the opposite of the starting state.
        ASSERT_EQ(platform.autostart_requests, std::vector<bool>{!c.start_checked});
        EXPECT_EQ(window.bottom_bar()->autostart()->isChecked(), c.checked_after) << c.result.message;
        EXPECT_EQ(pane(), QString::fromUtf8(c.pane));
        if (c.dialog == nullptr) {
            EXPECT_TRUE(dialogs.shown.empty());
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "warning");
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Marlevo HRMS Attendance Sync"));
        EXPECT_EQ(dialogs.shown[0].text, QString::fromUtf8(c.dialog));
    }
}

}  // namespace
}  // namespace mlv::test
