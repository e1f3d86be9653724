// The style facade's media values and its watcher of the screen's models.
#include "ui/description/css_facade.h"

#include "basic/atom_table.h"
#include "databind/value_models.h"
#include "tests/kvcore/gui_double_base.h"

#include <gtest/gtest.h>

#include <string>

namespace css_facade_media_test {
namespace {

class TURNING_GUI final : public GUI_DOUBLE_BASE {
public:
    bool CanRotateDynamically() override { return true; }
    int32_t GetCurrentOrientationMode() override { return 1; }
};

// "orientation" and "MODE" keep the fixed ids that conditions compiled
// anywhere name them by, and so do the display modes.
TEST(CssFacadeMedia, MediaValuesStandUnderTheirFixedAtoms) {
    EXPECT_EQ(GetGlobalAtomTable()->GetId("orientation", 11, true, false), ATOM_CSS_ORIENTATION);
    EXPECT_EQ(ATOM_CSS_ORIENTATION, 784u);
    EXPECT_EQ(GetGlobalAtomTable()->GetId("MODE", 4, true, false), ATOM_CSS_MODE);
    EXPECT_EQ(ATOM_CSS_MODE, 617u);
    EXPECT_EQ(GetGlobalAtomTable()->GetId("m1", 2, true, false), 774u);
    EXPECT_EQ(GetGlobalAtomTable()->GetId("m10", 3, true, false), 783u);

    TURNING_GUI gui;
    INT_VALUE_MODEL orientation;
    orientation.Set(2);
    INT_VALUE_MODEL mode;
    mode.Set(3);
    CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    const VARIANT* byOrientation = facade.GetMediaValues().GetValue(ATOM_CSS_ORIENTATION);
    const VARIANT* byMode = facade.GetMediaValues().GetValue(ATOM_CSS_MODE);
    ASSERT_NE(byOrientation, nullptr);
    ASSERT_NE(byMode, nullptr);
    EXPECT_EQ(byOrientation->GetModel(), &orientation);
    EXPECT_EQ(byMode->GetModel(), &mode);
}

// A change of a watched model only marks the conditions for deciding
// again: the active rules stay as they are until the facade reapplies.
TEST(CssFacadeMedia, TheWatchersUpdateOnlyMarksTheChange) {
    TURNING_GUI gui;
    INT_VALUE_MODEL orientation;
    orientation.Set(1);
    INT_VALUE_MODEL mode;
    mode.Set(1);
    CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    const std::string text = "@media portrait { N { V: 1 } }";
    facade.ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
    CSS_RULE_GROUP& block = facade.GetRootGroup().GetChild(0).GetChild(0);
    ASSERT_TRUE(block.IsActive());
    EXPECT_FALSE(facade.IsReevaluationRequested());

    orientation.Set(2);
    EXPECT_TRUE(facade.IsReevaluationRequested());
    EXPECT_TRUE(block.IsActive()) << "nothing decided at the change";
    facade.Reapply();
    EXPECT_FALSE(facade.IsReevaluationRequested());
    EXPECT_FALSE(block.IsActive());
}

}  // namespace
}  // namespace css_facade_media_test
