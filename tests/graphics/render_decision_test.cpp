/*
 * Checks when a frame is drawn, as ShouldRenderFrame decides it from the fields of a
 * RENDER_DECISION. A single variable is changed step by step and copied into the list of cases, so
 * a row keeps the changes made for the rows before it until the variable is set anew. Moving or
 * inserting a row can therefore change what the later ones test.
 */
#include "graphics/render_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Leaves renderWithoutFocus and the forcing fields at their defaults, so a frame is drawn here by
// the ordinary rule.
RENDER_DECISION InFront() {
    RENDER_DECISION d;
    d.hasMainWindowService = true;
    d.foregroundIsMainWindow = true;
    d.windowShown = true;
    d.applicationActive = true;
    return d;
}

TEST(RenderDecisionTest, FocusSettingsAndForcedFrames) {
    struct CASE {
        std::string name;
        RENDER_DECISION decision;
        bool draws;
    };
    std::vector<CASE> cases;
    RENDER_DECISION d = InFront();
    cases.push_back({"shown, active and in front", d, true});
    d.foregroundIsMainWindow = false;
    cases.push_back({"another window in front", d, false});
    d.pendingRender = true;
    cases.push_back({"in the background with a pending render", d, true});
    d = InFront();
    d.applicationActive = false;
    cases.push_back({"not active", d, false});
    d = InFront();
    d.renderWithoutFocus = 2;
    cases.push_back({"2: not even in front", d, false});
    d.force = true;
    cases.push_back({"2: not for the caller's force", d, false});
    d.lockForced = true;
    cases.push_back({"2: only forced by the lock", d, true});
    d = RENDER_DECISION();
    d.renderWithoutFocus = 1;
    cases.push_back({"1: also in the background", d, true});
    d.minimized = true;
    cases.push_back({"1: not minimised", d, false});
    d.lockForced = true;
    cases.push_back({"1: minimised but forced", d, true});
    d = RENDER_DECISION();
    d.renderOnce = true;
    cases.push_back({"0: the one frame after the focus loss", d, true});
    // Repeats InFront except for hasMainWindowService, so that field alone turns the result to
    // false.
    d = RENDER_DECISION();
    d.foregroundIsMainWindow = true;
    d.windowShown = true;
    d.applicationActive = true;
    cases.push_back({"0: no main window service", d, false});
    for (const CASE& c : cases) EXPECT_EQ(ShouldRenderFrame(c.decision), c.draws) << c.name;
}

}  // namespace
