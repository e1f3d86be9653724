// The double-tap recogniser: one or two fingers by the last two releases of
// the first two fingers, over 32-bit ticks that may wrap; and the delivery
// of a recogniser's queued events.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/gestures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace gestures_test {

using input_test::INPUT_TEST;

// Tests the recogniser more directly than whole finger input would: releases go straight in
// through RecordRelease with chosen times, and the listener on the screen collects the reported
// finger counts in taps.
class GesturesTest : public INPUT_TEST {
protected:
    // The finger counts of the double taps the screen heard.
    std::vector<int32_t> ListenForDoubleTaps() {
        Input().AddEventListener(
            screen.get(), UI_EVENT_GESTURE_DOUBLETAP,
            std::make_unique<input_test::FUNCTION_LISTENER>(
                [this](UI_EVENT& event) {
                    VARIANT fingers;
                    // A failed assertion leaves only this lambda, so an event without the value
                    // adds nothing to taps and the later comparison fails as well.
                    ASSERT_TRUE(event.GetProperty(Atom("num_fingers"), fingers));
                    taps.push_back(fingers.GetInt());
                },
                this),
            false);
        return taps;
    }
    // Filled by the listener as events arrive. The tests read this member and clear it between
    // cases.
    std::vector<int32_t> taps;
};

TEST_F(GesturesTest, DoubleTapsCountTheFingers) {
    struct RELEASE {
        int32_t finger;
        uint32_t time;
        int32_t x;
        int32_t y;
    };
    // Adding 1000 gives a tick 24 before the wrap, while 1100 lands at 76 after it. Finger 0's two
    // releases thus sit on opposite sides, and their gap of 800 comes out right only with unsigned
    // 32-bit subtraction.
    const uint32_t straddle = 0xFFFFFC00u;   // 1024 ms before the counter wraps
    const struct {
        const char* what;
        uint32_t base;
        std::vector<RELEASE> releases;
        // In the two-finger rows, finger 0's second release at 1800 must report nothing, as finger
        // 1 was lifted only 700 earlier and may still tap again; its release at 1900 completes the
        // pair. In the one-finger row the other release is 4600 old and no longer matters. Gaps of
        // 600 and 800 qualify and 1000 does not.
        std::vector<int32_t> taps;
    } cases[] = {
        {"two fingers", 0, {{0, 1000, 100, 100}, {1, 1100, 200, 100}, {0, 1800, 105, 100}, {1, 1900, 200, 110}}, {2}},
        {"two fingers across the wrap", straddle,
         {{0, 1000, 100, 100}, {1, 1100, 200, 100}, {0, 1800, 105, 100}, {1, 1900, 200, 110}}, {2}},
        {"one finger, long after the other's release", 0,
         {{1, 1000, 200, 100}, {0, 5000, 100, 100}, {0, 5600, 110, 110}}, {1}},
        {"a 30-pixel move", 0, {{1, 1000, 200, 100}, {0, 5000, 100, 100}, {0, 5600, 130, 100}}, {}},
        {"too slow", 0, {{1, 1000, 200, 100}, {0, 5000, 100, 100}, {0, 6000, 100, 100}}, {}},
        {"a third finger does not count", 0, {{2, 1000, 100, 100}, {2, 1100, 100, 100}}, {}},
    };
    ListenForDoubleTaps();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        taps.clear();
        test_support::LOG_CAPTURE capture("kvui");
        // Built anew for each row so that no release history carries over. It is not added to the
        // manager.
        DOUBLETAP_GESTURE gesture(Input(), screen.get());
        for (const RELEASE& release : c.releases) {
            gesture.RecordRelease(release.finger, c.base + release.time, release.x, release.y);
        }
        // No tick runs before this check, so a double tap is reported from within RecordRelease.
        EXPECT_EQ(taps, c.taps);
        if (!c.taps.empty()) {
            const std::string line = std::to_string(c.taps[0]) + " finger(s) double tap.";
            EXPECT_EQ(capture.Count("kvui", 3, line), 1) << capture.Dump();
        }
    }
}

TEST_F(GesturesTest, TheResetRecordsNeverQualify) {
    ListenForDoubleTaps();
    DOUBLETAP_GESTURE gesture(Input(), screen.get());
    // Called without any release, so it sees only the records left by construction. The second
    // call below does the same for those left by Reset, after a real release at 5000.
    gesture.Evaluate();
    gesture.RecordRelease(0, 5000, 0, 0);
    gesture.Reset();
    gesture.Evaluate();
    EXPECT_TRUE(taps.empty());
}

TEST_F(GesturesTest, QueuedEventsAreDeliveredInOrderOnTheTick) {
    VECTOR_LAYER* layer = ShownVector(10);
    std::vector<uint32_t> heard;
    Input().AddEventListener(layer, 0, std::make_unique<input_test::FUNCTION_LISTENER>(
                                           [&](UI_EVENT& event) { heard.push_back(event.type); }, this),
                             false);
    // Add takes over the held object and returns a plain pointer, which the test uses to queue
    // events directly without any finger input.
    GESTURE_RECOGNIZER* recognizer =
        Input().GetGestures().Add(MakeHeld<GESTURE_RECOGNIZER>(Input(), layer));
    recognizer->QueueEvent(std::make_unique<GESTURE_EVENT>(UI_EVENT_GESTURE_PINCH, nullptr));
    recognizer->QueueEvent(std::make_unique<GESTURE_EVENT>(UI_EVENT_GESTURE_ROTATE, nullptr));
    EXPECT_TRUE(heard.empty());
    // The screen's frame delivers them.
    const TIMER_PAYLOAD frame{0, 1, nullptr};
    screen->Tick(frame);
    EXPECT_EQ(heard, (std::vector<uint32_t>{UI_EVENT_GESTURE_PINCH, UI_EVENT_GESTURE_ROTATE}));
    // Delivery empties the queue, which is why the second tick has nothing to repeat.
    EXPECT_EQ(recognizer->GetQueuedCount(), 0);
    screen->Tick(frame);
    EXPECT_EQ(heard.size(), 2u) << "delivered once";
}

}  // namespace gestures_test
