// Stroke gestures on a 480 x 272 display: the border zones, the direction
// codes and the folding of circles, the names strokes get from pointer
// records, and the handlers the screen method GESTURE registers.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/screen/input/stroke_gestures.h"
#include "ui/screen/screen_atoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace stroke_gesture_test {

using input_test::POINTER_TEST;

// Sends strokes as pointer events to the recognizer of a screen and reads back the name each one
// got. Names come from the zones of the two end points and the direction codes between them, and a
// handler is then sought under that name. GESTURE calls go through a VARIANT stack as a script's
// would, and the recording handlers write their own name into log when they run. ReadSettings is
// what takes over the display size, the double-size switch and the configured borders, so a test
// that changes one of these must call it again. Directions, circle folding and the handler list
// are also checked on their own.
class StrokeGestureTest : public POINTER_TEST {
protected:
    void SetUp() override {
        POINTER_TEST::SetUp();
        VARIANT size;
        size.SetInt(480);
        screen->SetProperty(ATOM_SCREEN_W, size);
        size.SetInt(272);
        screen->SetProperty(ATOM_SCREEN_H, size);
        Strokes().ReadSettings(480, 272);
    }
    STROKE_GESTURE_RECOGNIZER& Strokes() { return *Input().GetStrokes(); }
    // A stroke through the points, pressed at the first and released at
    // the last; answers the name it got.
    std::string Stroke(const std::vector<std::pair<int32_t, int32_t>>& points) {
        // Needs at least one point. Only the points between the ends are sent as moves, so two
        // points make a press and a release; writing i + 1 < size keeps the unsigned comparison
        // from wrapping.
        Press(points.front().first, points.front().second);
        for (size_t i = 1; i + 1 < points.size(); ++i) Move(points[i].first, points[i].second);
        Release(points.back().first, points.back().second);
        return Strokes().GetLastName();
    }
    // Points every `step` pixels along a straight line (both ends in).
    static void Line(std::vector<std::pair<int32_t, int32_t>>& points, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t step) {
        // The longer of the two distances sets the number of points and also divides, so the ends
        // must differ. From x 10 to 470 by 25 the last regular point lies at 460, and the end is
        // then added by itself.
        const int32_t length = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t at = 0; at <= length; at += step) {
            points.emplace_back(x0 + (x1 - x0) * at / length, y0 + (y1 - y0) * at / length);
        }
        if (points.back() != std::make_pair(x1, y1)) points.emplace_back(x1, y1);
    }
    // GESTURE(name [, handler [, flag]]) on the screen.
    void Gesture(const char* name, DYNAMIC_OBJECT* handler = nullptr, int32_t flag = -1) {
        // Arguments go by position: a name alone removes the entry, and a flag makes sense only
        // after a handler. The default -1 leaves the flag out altogether, which is not the same as
        // passing 0.
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString(name);
        if (handler != nullptr) stack.AddObject(handler);
        if (flag >= 0) stack.AddEmpty()->SetInt(flag);
        Call(ATOM_SCREEN_GESTURE, stack);
    }
    void Handle(const char* name, int32_t flag = -1) {
        script_fakes::RECORDING_CALLABLE* handler = MakeFunction(name);
        Gesture(name, handler, flag);
        // Drops the reference from MakeFunction, so from here on the handler lives by its
        // registration alone.
        handler->Release();
    }
};

TEST_F(StrokeGestureTest, BordersFollowTheDisplay) {
    EXPECT_EQ(Strokes().GetBorderWidth(), 70);
    EXPECT_EQ(Strokes().GetBorderHeight(), 40);
    SetUiDoubleSize(true);
    Strokes().ReadSettings(480, 272);
    // The switch is global, so it is turned off right after the settings are read. The recognizer
    // keeps the borders it worked out, 140 by 80, until it reads them again.
    SetUiDoubleSize(false);
    EXPECT_EQ(Strokes().GetBorderWidth(), 140);
    EXPECT_EQ(Strokes().GetBorderHeight(), 80);
}

TEST_F(StrokeGestureTest, ZonesAndDirections) {
    const struct {
        int32_t x, y;
        char zone;
    } zones[] = {{0, 0, 'A'},     {240, 20, 'B'},  {479, 40, 'C'},  {70, 136, 'D'},  {240, 136, 'E'},
                 {410, 120, 'F'}, {10, 232, 'G'},  {205, 271, 'H'}, {470, 260, 'I'}, {71, 136, 0},
                 {240, 100, 0},   {276, 136, 0},   {240, 157, 0}};
    for (const auto& z : zones) {
        // With borders of 70 by 40, x 70 is still in the left column and 71 is not, while the
        // right column begins at 480 - 70 = 410. The middle zones are one border wide around the
        // centre: 205 lies in, 276 lies out.
        EXPECT_EQ(Strokes().ZoneOf(z.x, z.y), z.zone) << z.x << "," << z.y;
    }
    const struct {
        int32_t dx, dy, code;
    } directions[] = {{0, 10, 0}, {10, 10, 1}, {10, 0, 2}, {10, -10, 3}, {0, -10, 4},
                      {-10, -10, 5}, {-10, 0, 6}, {-10, 10, 7}, {0, 0, -1}};
    for (const auto& d : directions) {
        // Codes start at 0 for straight down and go on counter-clockwise as seen in steps of 45
        // degrees, with y growing downwards. No movement has no direction and gives -1.
        EXPECT_EQ(STROKE_GESTURE_RECOGNIZER::DirectionOf(100, 100, 100 + d.dx, 100 + d.dy), d.code)
            << d.dx << "," << d.dy;
    }
}

// The configured borders of 40 pixels on an 800 x 480 display.
TEST_F(StrokeGestureTest, ConfiguredBordersNameTheZonesOfALargerDisplay) {
    AddConfigText("[gestures]\nborder_width=40\nborder_height=40\n", 60);
    Strokes().ReadSettings(800, 480);
    const struct {
        int32_t x, y;
        char zone;
    } zones[] = {{0, 0, 'A'}, {800, 480, 'I'}, {0, 240, 'D'}, {400, 240, 'E'}, {800, 0, 'C'}, {200, 100, 0},
                 {420, 40, 'B'}, {421, 40, 0}, {760, 260, 'F'}, {41, 440, 0}};
    for (const auto& z : zones) {
        // The point (800, 480), just past the last pixel, still belongs to the corner. The middle
        // of 40 pixels around x 400 reaches 420 and not 421.
        EXPECT_EQ(Strokes().ZoneOf(z.x, z.y), z.zone) << z.x << "," << z.y;
    }
}

TEST_F(StrokeGestureTest, CirclesFold) {
    const struct {
        std::vector<int32_t> codes;
        std::vector<int32_t> folded;
    } cases[] = {
        {{2, 3, 4, 5, 6}, {9, 1}},
        {{6, 5, 4, 3, 2}, {9, 0}},
        {{6, 7, 1, 2, 3, 5}, {9, 1}},
        {{2, 3, 4, 5}, {2, 3, 4, 5}},
        {{1, 1, 2, 3, 4, 5, 6}, {1, 9, 1}},
        {{2, 3, 4, 5, 6, 1, 0}, {9, 1, 1, 0}},
        {{2, 3, 4, 5, 6, 1}, {9, 1, 1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Four steps one way round fold into 9, followed by 1 for rising codes or 0 for falling
        // ones; three steps stay as they are. A step may skip a code, as 7 to 1 does, but 6 to 1
        // is too far, so the codes after it remain. A repeated code does not join, which leaves
        // the first 1 of the fifth case standing.
        EXPECT_EQ(STROKE_GESTURE_RECOGNIZER::FoldCircles(c.codes), c.folded) << ::testing::PrintToString(c.codes);
    }
}

TEST_F(StrokeGestureTest, StrokesAreNamedByTheirZonesAndDirections) {
    std::vector<std::pair<int32_t, int32_t>> straight;
    Line(straight, 10, 136, 470, 136, 25);
    // Start zone D, end zone F, then the one direction, 2 for right.
    EXPECT_EQ(Stroke(straight), "DF2");

    // Right, then down, each leg over 80 pixels, from a point in no zone.
    std::vector<std::pair<int32_t, int32_t>> corner;
    Line(corner, 150, 80, 300, 80, 25);
    corner.emplace_back(305, 88);   // a wobble under 20 pixels
    Line(corner, 300, 80, 300, 220, 25);
    EXPECT_EQ(Stroke(corner), "20");

    // A counter-clockwise circle (as seen) that starts and ends in the centre.
    std::vector<std::pair<int32_t, int32_t>> circle;
    for (int32_t degrees = 0; degrees <= 360; degrees += 10) {
        const double turn = degrees * M_PI / 180.0;
        // Starts at (240, 136) in the centre zone and goes left and down first, so the direction
        // codes rise. That gives E for both ends and 9 with 1 for the circle.
        circle.emplace_back(int32_t(std::lround(240 - 60 * std::sin(turn))),
                            int32_t(std::lround(196 - 60 * std::cos(turn))));
    }
    EXPECT_EQ(Stroke(circle), "EE91");
}

TEST_F(StrokeGestureTest, ANameFindsItsHandlerOrAShorterForm) {
    std::vector<std::pair<int32_t, int32_t>> straight;
    Line(straight, 10, 136, 470, 136, 25);
    test_support::LOG_CAPTURE capture("kvui");
    Handle("D2");
    Handle("2");
    Stroke(straight);
    // The stroke is named "DF2", which has no handler. The form with only the start zone is found
    // before the bare direction, and just one handler runs.
    EXPECT_EQ(log, std::vector<std::string>{"D2"});
    EXPECT_EQ(capture.Count("kvui", 3, "HandleGesture D2"), 1) << capture.Dump();
    Gesture("D2");   // removes it
    log.clear();
    Stroke(straight);
    EXPECT_EQ(log, std::vector<std::string>{"2"});
    log.clear();
    EXPECT_TRUE(Strokes().HandleGesture("2"));
    EXPECT_FALSE(Strokes().HandleGesture("3")) << "no entry";
    // Neither "D3" nor its shorter form "3" is registered, so the search for shorter forms ends
    // without a handler.
    EXPECT_FALSE(Strokes().HandleGesture("D3"));
    EXPECT_EQ(log, std::vector<std::string>{"2"});
    EXPECT_EQ(Input().GetStrokeHandlers().GetCount(), 1u);
}

TEST_F(StrokeGestureTest, WhileTheUiIsDisabledOnlyMarkedHandlersRun) {
    Handle("AB1");
    Handle("AB2", 1);
    screen->SetUiEnabled(false);
    EXPECT_TRUE(Strokes().HandleGesture("AB1")) << "handled, though it did not run";
    EXPECT_TRUE(Strokes().HandleGesture("AB2"));
    screen->SetUiEnabled(true);
    EXPECT_EQ(log, std::vector<std::string>{"AB2"});
    // GESTURE again replaces the handler and its flag.
    Handle("AB2", 0);
    screen->SetUiEnabled(false);
    // The gesture still counts as handled, but the flag is 0 now and nothing runs: the single
    // "AB2" in the log is the one from before.
    EXPECT_TRUE(Strokes().HandleGesture("AB2"));
    screen->SetUiEnabled(true);
    EXPECT_EQ(log, std::vector<std::string>{"AB2"});
}

}  // namespace stroke_gesture_test

namespace stroke_gesture_test {

// The handler list: names match exactly, the first match wins, and a miss
// reports the end of the list; a new handler for a name replaces the old.
TEST(StrokeHandlerListTest, HandlersAreFoundByTheirExactName) {
    STROKE_HANDLERS handlers;
    handlers.Set("L", nullptr, false);
    handlers.Set("UR", nullptr, false);
    // Setting "L" again changes the entry in place, so it keeps index 0 and the count stays 2.
    handlers.Set("L", nullptr, true);
    ASSERT_EQ(handlers.GetCount(), 2u);
    const struct {
        const char* name;
        size_t index;
    } cases[] = {{"L", 0}, {"UR", 1}, {"ur", 2}, {"U", 2}, {"", 2}};
    for (const auto& c : cases) {
        // The start value 99 lies outside the list, so a search that failed to write the index
        // would show. A miss must write 2, the number of entries.
        size_t index = 99;
        const STROKE_HANDLERS::ENTRY* entry = FindHandlerByName(handlers.GetEntries(), c.name, &index);
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(entry != nullptr, c.index < 2) << c.name;
    }
    EXPECT_TRUE(handlers.Find("L")->runWhenDisabled);
    handlers.Remove("L");
    handlers.Remove("nothing");
    ASSERT_EQ(handlers.GetCount(), 1u);
    EXPECT_EQ(handlers.GetEntries()[0].name, "UR");
}

}  // namespace stroke_gesture_test
