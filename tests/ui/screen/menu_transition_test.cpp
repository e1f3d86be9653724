// Menu page transitions on their own: the eased slide, the frame count from
// the longest slide and the speed, and the order in which steps run.
#include "ui/screen/animation/menu_transition.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace menu_transition_test {
namespace {

// Records each application as "<label><remaining>/<total>".
class RECORDING_STEP : public MENU_STEP {
public:
    // The base class gets a layer group of its own that no test looks at. The log is only pointed
    // to, so it has to outlive the transition that owns this step.
    RECORDING_STEP(std::vector<std::string>* log, std::string label, bool first)
        : MENU_STEP(std::make_shared<LAYER_GROUP>()), log_(log), label_(std::move(label)), first_(first) {}
    // Leaves the third argument unused, so a null there makes no difference to this step. With the
    // label "z" and 40 of 40 frames left, the entry reads "z40/40".
    void Apply(int32_t remaining, int32_t total, int32_t*) override {
        log_->push_back(label_ + std::to_string(remaining) + "/" + std::to_string(total));
    }
    bool GoesFirst() const override { return first_; }

private:
    std::vector<std::string>* log_;
    std::string label_;
    bool first_;
};

TEST(MenuTransitionTest, ASlideStartsAtItsStartOvershootsByUpToEightPercentAndEndsOnTheTarget) {
    const struct {
        int32_t start;
        int32_t target;
        int32_t frames;
    } cases[] = {{0, 320, 32}, {320, 0, 32}, {-100, 100, 20}, {50, 1050, 100}};
    for (const auto& c : cases) {
        auto group = std::make_shared<LAYER_GROUP>(c.start);
        MENU_MOVE_STEP step(group, c.start, c.target);
        const int32_t distance = c.target - c.start;
        // Holds the x furthest along the direction of the slide, so after the loop it shows how
        // far the group went past the target before it came back.
        int32_t furthest = c.start;
        for (int32_t remaining = c.frames; remaining >= 1; --remaining) {
            // Set anew for each frame, so the comparison below sees what this one call reported
            // and not a value left by an earlier frame.
            int32_t minX = INT_MAX;
            step.Apply(remaining, c.frames, &minX);
            EXPECT_EQ(minX, group->GetX());
            if (remaining == c.frames) {
                EXPECT_NEAR(group->GetX(), c.start, 1) << "first frame";
            }
            const int32_t travelled = group->GetX() - c.start;
            // Which value is further depends on the direction: from 320 to 0 the distance is -320,
            // and a smaller travelled value lies further on.
            if ((distance > 0 && travelled > furthest - c.start) || (distance < 0 && travelled < furthest - c.start)) {
                furthest = group->GetX();
            }
        }
        EXPECT_EQ(group->GetX(), c.target) << "the last frame sets the target exactly";
        // Dividing by the signed distance gives a positive share in both directions: a furthest x
        // of -16 on the way from 320 to 0 gives -16 / -320 = 0.05.
        const double overshoot = double(furthest - c.target) / double(distance);
        EXPECT_GT(overshoot, 0.0) << c.start << "->" << c.target << " passes the target";
        // The added 1 / |distance| allows one pixel for rounding: the limit is 25.6 + 1 pixels
        // over a distance of 320, and 80 + 1 over 1000.
        EXPECT_LE(overshoot, 0.08 + 1.0 / std::abs(distance)) << c.start << "->" << c.target;
    }
    // Half way in, a 320-pixel slide is already past three quarters.
    EXPECT_GT(MenuEasedX(0, 320, 16, 32), 240);
}

TEST(MenuTransitionTest, FramesFollowTheLongestSlideAndTheSpeed) {
    // The expected counts fit distance * 20 / speed, rounded down: 320 * 20 / 200 = 32, 100 * 20 /
    // 1000 = 2, and 5 * 20 / 200 = 0.5 becomes 0. A speed of 0 also gives 0 frames.
    const struct {
        std::vector<std::pair<int32_t, int32_t>> moves;
        int32_t speed;
        int32_t frames;
    } cases[] = {
        {{{0, 320}}, 200, 32},
        {{{0, 320}, {320, 0}, {10, 20}}, 200, 32},
        {{{0, 100}}, 0, 0},
        {{{0, 100}}, 1000, 2},
        {{{0, 5}}, 200, 0},
        {{}, 200, 0},
    };
    for (const auto& c : cases) {
        MENU_TRANSITION transition;
        for (const auto& move : c.moves) transition.AddMove(std::make_shared<LAYER_GROUP>(), move.first, move.second);
        if (c.moves.empty()) transition.AddHide(std::make_shared<LAYER_GROUP>());
        // Has to follow the moves, because the count is taken from the slides added so far.
        transition.SetFrames(c.speed);
        EXPECT_EQ(transition.GetRemaining(), c.frames) << c.speed;
        EXPECT_EQ(transition.GetTotal(), c.frames) << c.speed;
        // Applied once per frame with remaining N down to 1; 0 frames once.
        int32_t advances = 0;
        while (!transition.Advance(false, nullptr)) ++advances;
        // The loop does not count the call that returns true, hence the + 1: 32 frames give 31
        // false answers and then a true one.
        EXPECT_EQ(advances + 1, std::max(c.frames, 1)) << c.speed;
    }
}

TEST(MenuTransitionTest, AtTheEndHideDeactivateAndActivateRunFirstInReverseThenTheOthersInOrder) {
    std::vector<std::string> log;
    MENU_TRANSITION transition;
    transition.Add(std::make_unique<RECORDING_STEP>(&log, "move", false));
    transition.Add(std::make_unique<RECORDING_STEP>(&log, "hide", true));
    transition.Add(std::make_unique<RECORDING_STEP>(&log, "page", false));
    transition.Add(std::make_unique<RECORDING_STEP>(&log, "activate", true));
    transition.SetFrames(0);
    EXPECT_TRUE(transition.Advance(false, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"activate0/0", "hide0/0", "move0/0", "page0/0"}));

    // Finishing applies the last frame at once, whatever is left.
    log.clear();
    // 400 pixels at speed 200 make 40 frames. The recording step has no distance of its own and
    // shares the count set by the move.
    MENU_TRANSITION sliding;
    sliding.AddMove(std::make_shared<LAYER_GROUP>(), 0, 400);
    sliding.Add(std::make_unique<RECORDING_STEP>(&log, "z", false));
    sliding.SetFrames(200);
    EXPECT_FALSE(sliding.Advance(false, nullptr));
    EXPECT_TRUE(sliding.Advance(true, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"z40/40", "z0/40"}));
}

}  // namespace
}  // namespace menu_transition_test
