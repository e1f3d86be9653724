/*
 * Checks that display orientation requests are refused with DISP_CHANGE_BADMODE unless a hook is
 * installed to answer them. The hook is process-wide, so the test that sets it clears it again.
 */
#include "platform/display_settings.h"

#include <gtest/gtest.h>

namespace {

// Linux cannot tell how the screen is turned: both questions are refused
// and the record keeps what it held.
TEST(DisplaySettings, OrientationsCannotBeReportedOnLinux) {
    for (uint32_t question : {platform::DM_DISPLAYQUERYORIENTATION, platform::DM_DISPLAYORIENTATION}) {
        platform::DISPLAY_MODE mode;
        mode.fields = question;
        // A marker, not an orientation: finding it unchanged proves that the refusal wrote
        // nothing.
        mode.displayOrientation = 77;
        EXPECT_EQ(platform::ChangeDisplaySettingsEx(&mode, platform::CDS_TEST), platform::DISP_CHANGE_BADMODE);
        EXPECT_EQ(mode.displayOrientation, 77u);
    }
}

TEST(DisplaySettings, AHookAnswersWhileInstalled) {
    platform::SetDisplaySettingsHook([](platform::DISPLAY_MODE* mode, uint32_t) {
        mode->displayOrientation = platform::DMDO_90;
        return platform::DISP_CHANGE_SUCCESSFUL;
    });
    platform::DISPLAY_MODE mode;
    mode.fields = platform::DM_DISPLAYORIENTATION;
    EXPECT_EQ(platform::ChangeDisplaySettingsEx(&mode, platform::CDS_TEST), platform::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.displayOrientation, platform::DMDO_90);
    // Clearing the hook brings the refusal back, although mode still holds the answer from the
    // earlier call.
    platform::SetDisplaySettingsHook(nullptr);
    EXPECT_EQ(platform::ChangeDisplaySettingsEx(&mode, platform::CDS_TEST), platform::DISP_CHANGE_BADMODE);
}

}  // namespace
