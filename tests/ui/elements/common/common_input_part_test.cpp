// The input part on its own: a dispatched event becomes the operation of
// its kind through the element, so a kind's own answers decide what the
// dispatcher hears; pressing keeps to the state word's pressed flag.
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/common/common_input.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common_input_part_test {
namespace {

using element_test::MakeLayer;

// A kind that notes the operations it is asked for and answers `answer`.
class NOTING_ELEMENT : public COMMON {
public:
    using COMMON::COMMON;
    // The pointer and key operations all pass through Note, so one log shows which operation the
    // input part chose and with which arguments.
    int32_t OnPointerDown(int32_t x, int32_t y) override { return Note("down", x, y); }
    int32_t OnPointerMove(int32_t x, int32_t y) override { return Note("move", x, y); }
    int32_t OnPointerCancel(int32_t x, int32_t y) override { return Note("cancel", x, y); }
    int32_t OnPointerUp(int32_t x, int32_t y) override { return Note("up", x, y); }
    // The suppress flag is an output argument the caller reads next to the answer. It is written
    // from the case before returning, so the two can be varied apart. The spare argument is not
    // logged, and the fixed zeros make the entry read "long 0 0".
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t /*spare*/) override {
        *suppressRelease = suppress;
        return Note("long", 0, 0);
    }
    int32_t OnKeyDown(uint32_t key, uint32_t raw) override { return Note("keydown", int32_t(key), int32_t(raw)); }
    int32_t OnKeyUp(uint32_t key, uint32_t raw) override { return Note("keyup", int32_t(key), int32_t(raw)); }
    // The count goes up before the base's own update runs, so the element still behaves as a plain
    // COMMON while the number of updates can be read.
    void UpdatePhase() override {
        ++phaseUpdates;
        COMMON::UpdatePhase();
    }

    // Appends one entry of the form "down 15 8" and returns the configured answer, so an operation
    // leaves its trace whether it is accepted or refused.
    int32_t Note(const char* what, int32_t a, int32_t b) {
        log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
        return answer;
    }

    std::vector<std::string> log;
    // Returned by every noted operation. A nonzero answer means the kind took the event, zero that
    // it refused.
    int32_t answer = 0;
    uint8_t suppress = 0;
    // Grows over the element's whole life and is not reset between steps, so expectations against
    // it are running totals.
    int32_t phaseUpdates = 0;
};

// The event is handed straight to the input part with no dispatcher in between, so the phase has
// to be set here. The point 15, 8 uses two different numbers so that swapped coordinates would
// show in the log.
std::unique_ptr<UI_EVENT> Pointer(uint32_t type, uint32_t phase = UI_EVENT::PHASE_TARGET) {
    auto event = std::make_unique<POINTER_EVENT>(type, UI_EVENT::POINTER_FLAGS, 15, 8);
    event->SetPhase(phase);
    return event;
}

// Runs one event per case through a new element and compares two results: the operations logged
// and whether the event was canceled. An answer of 1 cancels a key event but not a press, move or
// release. A long click is canceled when the answer and the suppress flag are both nonzero: 1 with
// 0 and 0 with 1 leave it alone, 1 with 1 cancels it.
TEST(CommonInputPart, EventsBecomeTheKindsOperationsAndItsAnswerCancels) {
    using EVENT_MAKER = std::function<std::unique_ptr<UI_EVENT>()>;
    struct CASE {
        const char* what;
        // A maker rather than a finished event, because handling may cancel the event and a
        // unique_ptr cannot be copied out of the const table.
        EVENT_MAKER make;
        int32_t answer;
        uint8_t suppress;
        // The exact entries expected, in order. An empty list means that no operation may be
        // reached at all, as in the capture phase or for a key type carried by a plain UI_EVENT.
        std::vector<std::string> log;
        bool canceled;
    };
    const CASE cases[] = {
        {"a press at the local point", [] { return Pointer(UI_EVENT_PRESS); }, 1, 0, {"down 15 8"}, false},
        {"a move", [] { return Pointer(UI_EVENT_MOVE); }, 1, 0, {"move 15 8"}, false},
        {"a release", [] { return Pointer(UI_EVENT_RELEASE); }, 1, 0, {"up 15 8"}, false},
        {"a cancel", [] { return Pointer(UI_EVENT_CANCEL); }, 0, 0, {"cancel 15 8"}, false},
        {"a bubbling press", [] { return Pointer(UI_EVENT_PRESS, UI_EVENT::PHASE_BUBBLING); }, 0, 0, {"down 15 8"},
         false},
        {"nothing in the capture phase", [] { return Pointer(UI_EVENT_PRESS, UI_EVENT::PHASE_CAPTURE); }, 1, 0, {},
         false},
        {"a voice release without its handler is a release",
         [] {
             // The voice activation alone must not swallow the event: NOTING_ELEMENT sets up no
             // voice handler, so the release still has to arrive at OnPointerUp with its point.
             auto event = Pointer(UI_EVENT_RELEASE);
             event->SetActivationType(UI_EVENT::ACTIVATION_VOICE);
             return event;
         },
         0, 0, {"up 15 8"}, false},
        {"a long click that keeps the release", [] { return Pointer(UI_EVENT_LONGCLICK); }, 1, 0, {"long 0 0"}, false},
        {"a long click that suppresses the release", [] { return Pointer(UI_EVENT_LONGCLICK); }, 1, 1, {"long 0 0"},
         true},
        {"a refused long click", [] { return Pointer(UI_EVENT_LONGCLICK); }, 0, 1, {"long 0 0"}, false},
        {"a key taken", [] { return std::make_unique<KEY_EVENT>(UI_EVENT_KEYDOWN, 7, 70); }, 1, 0, {"keydown 7 70"},
         true},
        {"a key refused", [] { return std::make_unique<KEY_EVENT>(UI_EVENT_KEYUP, 7, 70); }, 0, 0, {"keyup 7 70"},
         false},
        {"a key event not of the key class",
         [] { return std::make_unique<UI_EVENT>(UI_EVENT_KEYDOWN, UI_EVENT::POINTER_FLAGS); }, 1, 0, {}, false},
    };
    for (const CASE& c : cases) {
        // Each case gets its own layer and element, so the log starts empty and no state is
        // carried over from the case before.
        KVUI_LAYER* layer = MakeLayer(200, 100);
        auto* element = new NOTING_ELEMENT(layer);
        layer->AddChild(element);
        element->answer = c.answer;
        element->suppress = c.suppress;
        std::unique_ptr<UI_EVENT> event = c.make();
        // The input part is a temporary built around the element, so whatever must outlast this
        // call has to be stored in the element or the event.
        COMMON_INPUT(*element).HandleEvent(*event);
        EXPECT_EQ(element->log, c.log) << c.what;
        EXPECT_EQ(event->IsCanceled(), c.canceled) << c.what;
        // The element was added as a child and is not released by itself here. Its log is
        // therefore read before the layer goes.
        layer->Release();
    }
}

// Selects and deselects repeatedly and counts the phase updates. Selecting twice leaves the count
// at 1, deselecting twice at 2, and the next select brings it to 3, so a repeated call must not
// update the phase again.
TEST(CommonInputPart, PressingChangesOnlyWhatIsNotSoAlready) {
    const struct {
        bool select;
        bool pressed;
        // The total since the element was made, not the number of updates in this step.
        int32_t phaseUpdates;
    } steps[] = {
        {true, true, 1}, {true, true, 1}, {false, false, 2}, {false, false, 2}, {true, true, 3},
    };
    KVUI_LAYER* layer = MakeLayer(200, 100);
    auto* element = new NOTING_ELEMENT(layer);
    layer->AddChild(element);
    int32_t step = 0;
    for (const auto& s : steps) {
        if (s.select) {
            // A new COMMON_INPUT is made for each step, so the second Select can know that the
            // element is pressed already just from the element's state word.
            COMMON_INPUT(*element).Select();
        } else {
            COMMON_INPUT(*element).Deselect();
        }
        EXPECT_EQ((element->GetState() & COMMON::PRESSED) != 0, s.pressed) << "step " << step;
        EXPECT_EQ(element->phaseUpdates, s.phaseUpdates) << "step " << step;
        ++step;
    }
    layer->Release();
}

}  // namespace
}  // namespace common_input_part_test
