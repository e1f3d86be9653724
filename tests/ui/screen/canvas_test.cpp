// CANVAS: points and lines of a stroke, taps, points dropped, exact undo
// (also after a cancelled press), hiding and clearing, and what it tells
// the soft keyboard, with the delayed event on a fake clock.
#include "basic/atom_table.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/screen/button_test_support.h"
#include "tests/ui/screen/recording_keyboard.h"
#include "ui/elements/canvas/canvas.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace canvas_test {
namespace {

using input_text_test::RECORDING_KEYBOARD;
using input_text_test::RECORDING_KEYBOARD_FACTORY;
using STRINGS = std::vector<std::string>;

// The canvas's box: at (10, 10), 60 x 40 pixels.
constexpr int32_t LEFT = 10;
constexpr int32_t TOP = 10;

// Lends the canvas the fake main thread's timers, so that RunUntil decides when the delayed event
// comes. Fire rearms this timer like the others, so it stops only when its holder is released.
class THREAD_TIMERS : public INPUTTEXT_TIMERS {
public:
    explicit THREAD_TIMERS(button_test::FAKE_MAIN_THREAD& thread) : thread_(thread) {}
    CALLBACK_HOLDER StartOneShot(TIMER_CALLBACK* callback, uint32_t delayMs) override {
        return thread_.AddTimer(callback, TIMER_SPEC{delayMs, 3, nullptr});
    }

private:
    button_test::FAKE_MAIN_THREAD& thread_;
};

class CanvasTest : public button_test::BUTTON_TEST {
protected:
    // Makes the recording keyboard the preferred soft key manager, which is what SetUp acquires
    // and what the cast in Sent relies on.
    void RegisterServices() override {
        BUTTON_TEST::RegisterServices();
        const IMPL_ENTRY entries[] = {{&keyboardFactory_, &ISOFTKEYMANAGER::NAME(), "RECORDING_KEYBOARD", 0}};
        repository_->RegisterImplementations(&executable_, entries, 1);
        repository_->RegisterFactories(entries, 1);
        repository_->PreferImplementation(ISOFTKEYMANAGER::NAME(), "RECORDING_KEYBOARD");
    }
    void SetUp() override {
        BUTTON_TEST::SetUp();
        ASSERT_TRUE(keyboard_.Acquire());
    }
    void TearDown() override {
        keyboard_.Release();
        BUTTON_TEST::TearDown();
    }

    // Positions a canvas at (LEFT, TOP) and gives it the fake timers before a stroke can schedule
    // anything. The tests call UpdateFocusHighlight again after OnHide has dropped the drawing.
    CANVAS* AddCanvas(int32_t width = 60, int32_t height = 40) {
        CANVAS* canvas = Place(new CANVAS(layer), LEFT, TOP, width, height);
        canvas->SetTimers(&timers_);
        canvas->UpdateFocusHighlight();
        return canvas;
    }
    STRINGS& Sent() { return static_cast<RECORDING_KEYBOARD*>(keyboard_.Get())->sent; }
    // Canvas coordinates.
    static void Down(CANVAS& canvas, int32_t x, int32_t y) { canvas.OnPointerDown(LEFT + x, TOP + y); }
    static void Move(CANVAS& canvas, int32_t x, int32_t y) { canvas.OnPointerMove(LEFT + x, TOP + y); }
    static void Up(CANVAS& canvas, int32_t x, int32_t y) { canvas.OnPointerUp(LEFT + x, TOP + y); }
    static void Stroke(CANVAS& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Down(canvas, x0, y0);
        Move(canvas, x1, y1);
        Up(canvas, x1, y1);
    }
    // Copies the ink, one byte a pixel, so that a later state can be compared with it; without a
    // plane the copy is empty.
    static std::vector<uint8_t> Plane(const CANVAS& canvas) {
        const INK_PLANE plane = canvas.GetPlane();
        if (plane.bytes == nullptr) return {};
        return std::vector<uint8_t>(plane.bytes, plane.bytes + size_t(plane.width * plane.height));
    }
    // Rows follow one another without padding: (20, 20) in a plane 60 wide is byte 20 * 60 + 20 =
    // 1220. The canvas must have a plane here.
    static uint8_t Ink(const CANVAS& canvas, int32_t x, int32_t y) {
        const INK_PLANE plane = canvas.GetPlane();
        return plane.bytes[size_t(y * plane.width + x)];
    }
    static int32_t Inked(const CANVAS& canvas) {
        const std::vector<uint8_t> bytes = Plane(canvas);
        return int32_t(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
    }
    static size_t Points(const CANVAS& canvas) { return canvas.GetStrokes().back()->points.size(); }

private:
    RECORDING_KEYBOARD_FACTORY keyboardFactory_;
    SERVICE_REF<ISOFTKEYMANAGER> keyboard_;
    THREAD_TIMERS timers_{thread};
};

TEST_F(CanvasTest, AStrokeJoinsItsPointsWithInk) {
    CANVAS* canvas = AddCanvas();
    EXPECT_EQ(canvas->GetPen().size, 4);
    Down(*canvas, 5, 5);
    EXPECT_EQ(Inked(*canvas), 0) << "the first point paints nothing";
    Move(*canvas, 8, 5);
    EXPECT_EQ(Points(*canvas), 1u) << "3 pixels from the last point is too near";
    Move(*canvas, 15, 5);
    EXPECT_EQ(Points(*canvas), 2u);
    for (int32_t x = 5; x <= 15; ++x) EXPECT_EQ(Ink(*canvas, x, 5), 32) << x;
    EXPECT_EQ(Ink(*canvas, 30, 5), 0);
    // The points span x 5 to 15 at y 5; 2 pixels, half the pen of 4, are added on each side,
    // giving 3 to 17 and 3 to 7.
    const INK_BOX box = canvas->GetStrokeBox();
    EXPECT_EQ((std::vector<int32_t>{box.x0, box.y0, box.x1, box.y1}), (std::vector<int32_t>{3, 3, 17, 7}))
        << "the points widened by the stroke width";
    // Both points lie far from (15, 5), so it is the edge that drops them, not the distance: x is
    // -4 in one, and y is 45 with a height of 40 in the other.
    Move(*canvas, -4, 5);
    Move(*canvas, 5, 45);
    EXPECT_EQ(Points(*canvas), 2u) << "moves outside the canvas are dropped";
    Up(*canvas, 15, 5);
    EXPECT_TRUE(canvas->GetStrokes().back()->encoded);
}

TEST_F(CanvasTest, ATapDrawsOneDotAndAStrokeKeepsAtMostItsMaximumOfPoints) {
    CANVAS* canvas = AddCanvas();
    Down(*canvas, 20, 20);
    Up(*canvas, 20, 20);
    EXPECT_EQ(Inked(*canvas), 16) << "one stamp of the 4 x 4 pen";
    EXPECT_EQ(Ink(*canvas, 20, 20), 32);

    Down(*canvas, 10, 10);
    // Each move goes 10 pixels, enough to count as a new point. The press and 170 moves offer 171
    // points, of which 160 are kept.
    for (int32_t i = 0; i < 170; ++i) Move(*canvas, i % 2 == 0 ? 20 : 10, 10);
    EXPECT_EQ(Points(*canvas), 160u);
    EXPECT_EQ(canvas->maxStrokePoints, 160);
}

TEST_F(CanvasTest, UndoRestoresThePlaneByteForByte) {
    CANVAS* canvas = AddCanvas();
    Stroke(*canvas, 5, 5, 30, 20);
    const std::vector<uint8_t> afterFirst = Plane(*canvas);
    // Where the strokes cross, both have laid ink, so the undo has to bring back the first
    // stroke's values there and not just blank the pixels.
    Stroke(*canvas, 5, 20, 30, 5);   // crosses the first
    EXPECT_NE(Plane(*canvas), afterFirst);
    canvas->Undo();
    EXPECT_EQ(Plane(*canvas), afterFirst);
    canvas->Undo();
    EXPECT_EQ(Inked(*canvas), 0);
    canvas->Undo();
    EXPECT_EQ(Inked(*canvas), 0) << "nothing left to undo";

    // Ink in the last column and row is undone too.
    Stroke(*canvas, 59, 39, 50, 39);
    // (59, 39) is the last pixel of the 60 x 40 plane, where the pen meets both the right and the
    // bottom edge.
    EXPECT_GT(Ink(*canvas, 59, 39), 0);
    canvas->Undo();
    EXPECT_EQ(Inked(*canvas), 0);

    // A press that is cancelled, and one whose release never came before
    // the next press, are closed as at their release.
    Stroke(*canvas, 40, 5, 55, 35);
    const std::vector<uint8_t> kept = Plane(*canvas);
    Down(*canvas, 40, 35);
    Move(*canvas, 55, 5);
    canvas->OnPointerCancel(0, 0);
    Down(*canvas, 45, 10);
    Move(*canvas, 45, 30);
    Down(*canvas, 50, 10);
    Move(*canvas, 50, 30);
    Up(*canvas, 50, 30);
    // The four are the kept stroke, the cancelled one, the one without a release and the last;
    // three undos leave the first.
    ASSERT_EQ(canvas->GetStrokes().size(), 4u);
    for (int32_t i = 0; i < 3; ++i) canvas->Undo();
    EXPECT_EQ(Plane(*canvas), kept);
}

TEST_F(CanvasTest, HidingAndClearingLeaveAnEmptyCanvas) {
    CANVAS* canvas = AddCanvas();
    Set(*canvas, ATOM_EL_COLOR, Int(0xF800));
    Stroke(*canvas, 5, 5, 30, 20);
    canvas->OnHide();
    EXPECT_EQ(canvas->GetDrawing(), nullptr);
    canvas->UpdateFocusHighlight();
    EXPECT_EQ(Inked(*canvas), 0);
    canvas->Undo();
    EXPECT_EQ(Inked(*canvas), 0) << "the strokes went with the drawing";

    Set(*canvas, InternStatic("AUTOINSERTDELAY"), Int(2000));
    Stroke(*canvas, 5, 5, 30, 20);
    KVBITMAP* bitmap = canvas->GetDrawing()->GetBitmap();
    const uint16_t* colours = bitmap->GetColorPlane();
    ASSERT_NE(colours, nullptr);
    // Pixel 0 lies outside the stroke, so the colour plane holds the colour even where there is no
    // ink. It was set before OnHide, so it also outlasts the loss of the drawing.
    EXPECT_EQ(colours[0], 0xF800) << "the ink's colour is the element's";
    ASSERT_TRUE(canvas->HasPendingEvent());
    Sent().clear();
    canvas->Clear();
    EXPECT_EQ(Inked(*canvas), 0);
    EXPECT_FALSE(canvas->HasPendingEvent());
    thread.RunUntil(thread.now + 5000);
    EXPECT_TRUE(Sent().empty()) << "clearing tells the keyboard nothing";
}

TEST_F(CanvasTest, TheSoftKeyboardHearsOfStrokesAndPauses) {
    // In each case the stroke sends chkbuff at once. compose follows directly if autoCompose is
    // on, else it waits for the pause and comes ahead of the delayed event.
    const struct {
        const char* what;
        int32_t delay;
        bool autoCompose;
        STRINGS afterStroke;
        STRINGS afterPause;
    } cases[] = {
        {"no delayed event", 0, true, {"chkbuff", "compose"}, {}},
        {"composing at the pause", 2000, false, {"chkbuff"}, {"compose", "canvas_delayed_event"}},
        {"composing after the stroke", 2000, true, {"chkbuff", "compose"}, {"canvas_delayed_event"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CANVAS* canvas = AddCanvas();
        Set(*canvas, InternStatic("AUTOINSERTDELAY"), Int(c.delay));
        canvas->AutoCompose().Set(c.autoCompose);
        Sent().clear();
        Stroke(*canvas, 5, 5, 30, 20);
        EXPECT_EQ(Sent(), c.afterStroke);
        Sent().clear();
        // 1999 ms and then 1 more put the clock on either side of the 2000 ms delay, so an early
        // event fails as well as a missing one.
        thread.RunUntil(thread.now + 1999);
        EXPECT_TRUE(Sent().empty());
        thread.RunUntil(thread.now + 1);
        EXPECT_EQ(Sent(), c.afterPause);
        // Cancels the event, since the cases share one clock and one keyboard and a leftover timer
        // would send into the next case.
        canvas->Clear();
    }
}

TEST_F(CanvasTest, APressOrLostFocusWithinTheDelayCancelsIt) {
    CANVAS* canvas = AddCanvas();
    Set(*canvas, InternStatic("AUTOINSERTDELAY"), Int(2000));
    Stroke(*canvas, 5, 5, 30, 20);
    thread.RunUntil(thread.now + 1500);
    // Counted from the stroke, the press at 1500 comes before the event due at 2000. The pen is
    // still down at 2500, and the release then sets a new due time of 4500, which the last two
    // runs approach as 4499 and 4500.
    Down(*canvas, 5, 30);
    EXPECT_FALSE(canvas->HasPendingEvent());
    Move(*canvas, 30, 30);
    thread.RunUntil(thread.now + 1000);
    Up(*canvas, 30, 30);
    Sent().clear();
    thread.RunUntil(thread.now + 1999);
    EXPECT_TRUE(Sent().empty()) << "the release scheduled it anew";
    thread.RunUntil(thread.now + 1);
    EXPECT_EQ(Sent(), (STRINGS{"canvas_delayed_event"}));

    Stroke(*canvas, 5, 5, 30, 20);
    canvas->OnFocusChanged(false);
    EXPECT_FALSE(canvas->HasPendingEvent());
    Sent().clear();
    thread.RunUntil(thread.now + 5000);
    EXPECT_TRUE(Sent().empty());

    canvas->Undo();
    EXPECT_EQ(Sent(), (STRINGS{"compose"})) << "an undo composes again";
}

TEST_F(CanvasTest, DontAbuseKeyManagerSendsNoCompose) {
    CANVAS* canvas = AddCanvas();
    Set(*canvas, InternStatic("DONTABUSEKEYMANAGER"), VARIANT());
    // Set without a value, the property makes the delay negative, which turns off the delayed
    // event along with compose; the number 0 brings back 2000 and autoCompose.
    EXPECT_LT(canvas->GetDelay(), 0);
    Stroke(*canvas, 5, 5, 30, 20);
    canvas->Undo();
    thread.RunUntil(thread.now + 5000);
    EXPECT_EQ(Sent(), (STRINGS{"chkbuff"}));
    Set(*canvas, InternStatic("DONTABUSEKEYMANAGER"), Int(0));
    EXPECT_EQ(canvas->GetDelay(), 2000);
    EXPECT_TRUE(canvas->AutoCompose().Get());
}

// Every entry of the canvas's table, in its order, with the values it
// reads: the delay kept, and whether the keyboard composes by itself.
TEST_F(CanvasTest, EveryTableEntryTakesItsValue) {
    // value is a function because Set releases the value it is given, so each case makes its own
    // when it runs.
    const struct CASE {
        const char* name;
        VARIANT (*value)();
        int32_t delay;
        bool autoCompose;
    } cases[] = {
        {"AUTOINSERTDELAY", [] { return Int(500); }, 500, true},
        {"AUTOINSERTDELAY", [] { return Text("500"); }, CANVAS::DEFAULT_DELAY_MS, true},
        {"DONTABUSEKEYMANAGER", [] { return VARIANT(); }, -CANVAS::DEFAULT_DELAY_MS, false},
        {"DONTABUSEKEYMANAGER", [] { return Int(0); }, CANVAS::DEFAULT_DELAY_MS, true},
    };
    const PROPERTY_TABLE<CANVAS>& table = CANVAS::Properties();
    ASSERT_EQ(2u, table.GetCount());
    // Enters the names in the global atom table, so that the loop can find them before this test
    // has made a canvas.
    EnterCanvasAtoms();
    for (size_t i = 0; i < table.GetCount(); ++i) {
        EXPECT_EQ(GetGlobalAtomTable()->Find(table.At(i).name), table.AtomOf(i)) << "entered before any canvas";
    }
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CANVAS* canvas = AddCanvas();
        const PROPERTY<CANVAS>* entry = table.Find(GetGlobalAtomTable()->Find(c.name));
        ASSERT_NE(entry, nullptr);
        // The text "500" is accepted too, yet the delay stays at its default, as the text is not
        // converted to a number.
        EXPECT_TRUE(Set(*canvas, GetGlobalAtomTable()->Find(c.name), c.value()));
        EXPECT_EQ(c.delay, canvas->GetDelay());
        EXPECT_EQ(c.autoCompose, canvas->AutoCompose().Get());
    }
}

TEST_F(CanvasTest, AReleasedOrHiddenCanvasLeavesTheMapExclusionList) {
    // Both ways out have to give up the exclusion area and the drawing, so each runs on a canvas
    // of its own.
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "hidden");
        CANVAS* canvas = AddCanvas();
        canvas->SetStateBits(COMMON::OVERMAPLAYER);
        screen->UpdateMapExclusionAreas(canvas);
        // Asserted first, since the check after the release or hide would prove nothing if the
        // canvas had never been listed.
        ASSERT_TRUE(link.IsInMapExclusionList(*canvas));
        Stroke(*canvas, 5, 5, 30, 20);
        ASSERT_NE(canvas->GetDrawing(), nullptr);
        if (release) {
            canvas->ReleaseResources();
        } else {
            canvas->OnHide();
        }
        EXPECT_FALSE(link.IsInMapExclusionList(*canvas));
        EXPECT_EQ(canvas->GetDrawing(), nullptr);
    }
}

TEST_F(CanvasTest, ACanvasWithoutASizeDrawsNothing) {
    CANVAS* canvas = Place(new CANVAS(layer), LEFT, TOP, -1, -1);
    canvas->UpdateFocusHighlight();
    EXPECT_EQ(canvas->GetDrawing(), nullptr);
    Stroke(*canvas, 5, 5, 30, 20);
    // Without a drawing the press does not even start a stroke, so there is nothing to undo later.
    EXPECT_TRUE(canvas->GetStrokes().empty());
    EXPECT_EQ(canvas->GetDrawing(), nullptr);
}

}  // namespace
}  // namespace canvas_test
