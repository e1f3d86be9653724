// A turn of the display: the screen tells its listeners that the turn
// begins, applies the style sheets again, runs the mode's and the change's
// scripts, and tells that the turn ended; without a reported orientation
// nothing happens.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/styles/css_facade.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/layers/vector_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orientation_change_test {
namespace {

// Logs every write of its width.
class WIDTH_LOGGING_ELEMENT : public COMMON {
public:
    WIDTH_LOGGING_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log) : COMMON(layer), log_(log) {}
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        if (member == GetGlobalAtomTable()->GetId("W", 1, true, false)) log_->push_back("W=" + std::to_string(value.AsInt()));
        return COMMON::SetProperty(member, value);
    }

private:
    std::vector<std::string>* log_;
};

void SwitchRulesOn(CSS_RULE_GROUP& group) {
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(3);
    for (int32_t i = 0; i < group.GetChildCount(); ++i) SwitchRulesOn(group.GetChild(i));
}

class OrientationChangeTest : public input_test::INPUT_TEST {
protected:
    // A named script function in the UI's global namespace.
    void AddScript(const char* name) {
        script_fakes::RECORDING_CALLABLE* function = MakeFunction(name);
        function->SetNameAtom(Atom(name));
        screen->GetGlobalNamespace()->AddChild(function);   // takes the reference
    }
};

TEST_F(OrientationChangeTest, ATurnRestylesAndRunsTheModeScriptsBetweenItsTwoEvents) {
    ICSSPARSER* sheets = screen->GetStyleSheets();
    ASSERT_NE(sheets, nullptr);
    const std::string style = "N { W: 7 }";
    sheets->ReadStyleText(style.data(), int32_t(style.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
    VECTOR_LAYER* layer = ShownVector(10);
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("N");
    auto* element = new WIDTH_LOGGING_ELEMENT(layer, &log);
    layer->AddChild(element);
    element->SetDescriptionNode(node);

    Listen(screen.get(), UI_EVENT_ORIENTATION_CHANGE_BEGIN, false, "begin");
    Listen(screen.get(), UI_EVENT_ORIENTATION_CHANGE_ENDED, false, "ended");
    AddScript("sc_on_mode_m4");
    AddScript("sc_on_mode_m2");
    AddScript("sc_on_mode_change");
    CSS_CONTEXT parts{};

    // No orientation reported: nothing at all.
    gui->orientationMode = 0;
    sheets->GetParts(parts);
    SwitchRulesOn(parts.facade->GetRootGroup());
    screen->OnOrientationChanged(nullptr);
    EXPECT_TRUE(log.empty()) << log.front();

    gui->orientationMode = 4;
    screen->OnOrientationChanged(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"begin@2", "W=7", "sc_on_mode_m4", "sc_on_mode_change", "ended@2"}));

    // Missing scripts are passed over.
    log.clear();
    screen->GetGlobalNamespace()->RemoveChild(screen->GetGlobalNamespace()->FindOwnChild(Atom("sc_on_mode_change")));
    gui->orientationMode = 2;
    screen->OnOrientationChanged(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"begin@2", "sc_on_mode_m2", "ended@2"}));
    layer->ReleaseChildren();
}

}  // namespace
}  // namespace orientation_change_test
