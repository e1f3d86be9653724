/*
 * Gives element tests a screen that turns the calls elements make into log lines, a helper that
 * builds elements in a layer, and a guard that collects the texts of message boxes. The screen and
 * the guard install themselves when constructed and put back what they replaced when destroyed. A
 * style session writes to the log of the screen that opened it, so opening, applying and closing
 * can be checked as one sequence.
 */
#include "tests/ui/elements/element_test_support.h"

#include "tests/support/test_support.h"
#include "ui/description/parse_node.h"

#include <memory>

namespace element_test {
namespace {

class RECORDING_SESSION : public ELEMENT_STYLE_SESSION {
public:
    explicit RECORDING_SESSION(std::vector<std::string>* log) : log_(log) {}
    // The line is written when the session is deleted, so the log shows where its user ended it;
    // the screen owning the log must outlive the session.
    ~RECORDING_SESSION() override { log_->push_back("close"); }
    void ApplyMerged(PARSE_NODE& node, COMMON& element) override {
        log_->push_back("apply " + std::to_string(element.GetNameAtom()) + " state " + std::to_string(node.state));
    }

private:
    std::vector<std::string>* log_;
};

UI_ERROR_CAPTURE* g_errorCapture = nullptr;

// A plain function has no object to write to, so it finds the running capture through
// g_errorCapture and drops the text when there is none.
int32_t RecordBox(const char16_t* text, const char16_t* /*caption*/, uint32_t /*style*/) {
    if (g_errorCapture != nullptr) g_errorCapture->boxes.push_back(text);
    return 5;   // Ignore
}

}  // namespace

// previous_ is declared last, so the log and the lists already exist when the screen becomes
// reachable.
RECORDING_SCREEN::RECORDING_SCREEN() : previous_(SetElementScreen(this)) {}

RECORDING_SCREEN::~RECORDING_SCREEN() { SetElementScreen(previous_); }

ELEMENT_STYLE_SESSION* RECORDING_SCREEN::OpenStyleSession(uint32_t stateChange) {
    if (!hasStyleFacade) return nullptr;
    sessions.push_back(stateChange);
    log.push_back("open " + std::to_string(stateChange));
    return new RECORDING_SESSION(&log);
}

void RECORDING_SCREEN::UpdateMapExclusionArea(COMMON& element) {
    log.push_back("map " + std::to_string(element.GetNameAtom()));
}

bool RECORDING_SCREEN::IsInMapExclusionList(const COMMON& element) {
    for (const COMMON* listed : mapAreas) {
        if (listed == &element) return true;
    }
    return false;
}

void RECORDING_SCREEN::LeaveMapExclusionList(COMMON& element) {
    // Only the first match goes: an element listed twice stays listed once. Returning at once
    // matters, because erase invalidates the iterator.
    for (auto it = mapAreas.begin(); it != mapAreas.end(); ++it) {
        if (*it == &element) {
            mapAreas.erase(it);
            return;
        }
    }
}

void RECORDING_SCREEN::TakeFocusFrom(COMMON& element) {
    log.push_back("unfocus " + std::to_string(element.GetNameAtom()));
    element.HideFocus();
}

void RECORDING_SCREEN::ForgetPressedElement(COMMON& /*element*/) {}

void RECORDING_SCREEN::SetFocusTo(COMMON& element) { log.push_back("setfocus " + std::to_string(element.GetNameAtom())); }

void RECORDING_SCREEN::SimulateHit(COMMON& element) { log.push_back("hit " + std::to_string(element.GetNameAtom())); }

COMMON* AddElement(KVUI_LAYER& layer, COMMON* parent) {
    auto* element = new COMMON(&layer);
    if (parent != nullptr) {
        element->SetParent(parent);
        element->AttachToElement(parent);
        parent->OnChildAdded(element);
    }
    layer.AddChild(element);
    return element;
}

UI_ERROR_CAPTURE::UI_ERROR_CAPTURE()
    : folder_(std::make_unique<testing_support::TempDir>()),
      previousFolder_(std::filesystem::current_path()),
      previousHook_(nullptr) {
    std::filesystem::current_path(folder_->path());
    g_errorCapture = this;
    previousHook_ = SetMessageBoxFullHook(&RecordBox);
}

UI_ERROR_CAPTURE::~UI_ERROR_CAPTURE() {
    SetMessageBoxFullHook(previousHook_);
    // The pointer goes back to null, not to an earlier capture, so two captures must not overlap.
    g_errorCapture = nullptr;
    // Members are destroyed after this body, so the process has left the temporary folder before
    // folder_ goes.
    std::filesystem::current_path(previousFolder_);
}

}  // namespace element_test
