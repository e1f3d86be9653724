// The elements' tests: a screen that records what elements ask of it, and
// UI error reports captured for the time of a test; the owner layers and
// the right-to-left language come from the UI tests' shared helpers.
#pragma once

#include "basic/slots.h"
#include "tests/ui/support/language_direction.h"
#include "tests/ui/support/layer_canvas.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {
class TempDir;
}

namespace element_test {

// Records style sessions as "open <code>", "apply <name atom> state <node
// state>", "close".
class RECORDING_SCREEN : public ELEMENT_SCREEN {
public:
    RECORDING_SCREEN();
    ~RECORDING_SCREEN() override;

    ELEMENT_STYLE_SESSION* OpenStyleSession(uint32_t stateChange) override;
    void UpdateMapExclusionArea(COMMON& element) override;
    bool IsInMapExclusionList(const COMMON& element) override;
    void LeaveMapExclusionList(COMMON& element) override;
    const FOCUS_SETTINGS& GetFocusSettings() override { return focus; }
    void TakeFocusFrom(COMMON& element) override;
    void ForgetPressedElement(COMMON& element) override;
    // Logged as "setfocus <name atom>" and "hit <name atom>".
    void SetFocusTo(COMMON& element) override;
    void SimulateHit(COMMON& element) override;

    // The style state codes of the sessions opened, in order.
    std::vector<uint32_t> sessions;
    std::vector<std::string> log;
    std::vector<const COMMON*> mapAreas;
    FOCUS_SETTINGS focus;
    bool hasStyleFacade = true;

private:
    ELEMENT_SCREEN* previous_;
};

using ui_test::LANGUAGE_DIRECTION;
using ui_test::MakeLayer;

// A new element in the layer (the layer holds its reference), under the
// parent when given (attached to it as the element factory does).
COMMON* AddElement(KVUI_LAYER& layer, COMMON* parent = nullptr);

// UI error reports for the time of a test: they append to their log in a
// temporary current folder, and the boxes they show are recorded (and
// answered with Ignore).
class UI_ERROR_CAPTURE {
public:
    UI_ERROR_CAPTURE();
    ~UI_ERROR_CAPTURE();

    std::vector<std::u16string> boxes;

private:
    std::unique_ptr<testing_support::TempDir> folder_;
    std::filesystem::path previousFolder_;
    MESSAGE_BOX_FULL_HOOK previousHook_;
};

}  // namespace element_test
