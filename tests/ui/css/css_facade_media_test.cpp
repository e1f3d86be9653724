// The style facade's media values and its watcher of the screen's models.
#include "ui/description/styles/css_facade.h"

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

// Between Reapply and the end of the restyle that follows it the watcher
// hears nothing; EndRestyle attaches it again and purges the index: a
// switched-on rule stays as an ordinary one, a rule left to reset goes.
TEST(CssFacadeMedia, TheWatcherRestsFromReapplyToTheEndOfTheRestyle) {
    TURNING_GUI gui;
    INT_VALUE_MODEL orientation;
    orientation.Set(1);
    INT_VALUE_MODEL mode;
    mode.Set(1);
    CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    const std::string text = "N { V: 1 } M { V: 2 }";
    facade.ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
    CSS_RULE_GROUP& sheet = facade.GetRootGroup().GetChild(0);
    ASSERT_EQ(sheet.GetRuleCount(), 2);

    orientation.Set(2);
    ASSERT_TRUE(facade.IsReevaluationRequested()) << "attached after the style text";
    facade.Reapply();
    orientation.Set(1);
    EXPECT_FALSE(facade.IsReevaluationRequested()) << "detached during the restyle";

    sheet.GetRule(0).SetEvaluationBits(3);
    sheet.GetRule(1).SetEvaluationBits(1);
    facade.EndRestyle();
    EXPECT_EQ(sheet.GetRule(0).EvaluationBits(), 2);
    EXPECT_EQ(sheet.GetRule(1).EvaluationBits(), 0);
    PARSE_NODE node{};
    for (const auto& [tag, matches] : {std::pair<const char*, int32_t>{"N", 1}, {"M", 0}}) {
        node.tag = GetGlobalAtomTable()->GetId(tag, 1, true, false);
        CSS_STYLE_RESULT result;
        EXPECT_EQ(facade.CollectMatchingRules(node, result), matches) << tag;
    }
    orientation.Set(2);
    EXPECT_TRUE(facade.IsReevaluationRequested()) << "attached again";
}

// A turn of the display between two restyles: Reapply switches the block
// that now holds on (applied in full by the restyle) and the block that
// no longer holds off (still collected, to reset what it set); EndRestyle
// leaves the first an ordinary rule and drops the second from the index.
// Rules just read are ordinary until the next Reapply switches them on
// for the UI built before them.
TEST(CssFacadeMedia, ATurnSwitchesOneBlockOnAndTheOtherOffForOneRestyle) {
    TURNING_GUI gui;
    INT_VALUE_MODEL orientation;
    orientation.Set(1);
    INT_VALUE_MODEL mode;
    mode.Set(1);
    CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    const std::string text = "@media portrait { P { V: 1 } } @media landscape { L { V: 2 } }";
    facade.ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
    CSS_RULE_GROUP& portrait = facade.GetRootGroup().GetChild(0).GetChild(0);
    CSS_RULE_GROUP& landscape = facade.GetRootGroup().GetChild(0).GetChild(1);
    ASSERT_EQ(portrait.GetRuleCount(), 1);
    ASSERT_EQ(landscape.GetRuleCount(), 1);
    PARSE_NODE node{};
    auto matches = [&](const char* tag) {
        node.tag = GetGlobalAtomTable()->GetId(tag, 1, true, false);
        CSS_STYLE_RESULT result;
        return facade.CollectMatchingRules(node, result);
    };
    const struct {
        const char* step;
        int32_t orientation;
        bool endRestyle;
        uint16_t portraitBits, landscapeBits;
        int32_t portraitMatches, landscapeMatches;
    } steps[] = {
        {"read", 1, false, 2, 0, 1, 0},
        {"first restyle", 1, false, 3, 0, 1, 0},
        {"its end", 1, true, 2, 0, 1, 0},
        {"turned", 2, false, 1, 3, 1, 1},
        {"turned, its end", 2, true, 0, 2, 0, 1},
        {"turned back", 1, false, 3, 1, 1, 1},
        {"turned back, its end", 1, true, 2, 0, 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.step != std::string("read")) {
            orientation.Set(step.orientation);
            if (step.endRestyle) {
                facade.EndRestyle();
            } else {
                facade.Reapply();
            }
        }
        EXPECT_EQ(portrait.GetRule(0).EvaluationBits(), step.portraitBits);
        EXPECT_EQ(landscape.GetRule(0).EvaluationBits(), step.landscapeBits);
        EXPECT_EQ(matches("P"), step.portraitMatches);
        EXPECT_EQ(matches("L"), step.landscapeMatches);
    }
}

}  // namespace
}  // namespace css_facade_media_test
