#include "graphics/core/sprite_animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"

namespace sprite_animation_test {

namespace {

SPRITE_ANIMATION Sequence(const char* name, int32_t speed, const char* intro, const char* loop, const char* outro) {
    SPRITE_ANIMATION sequence;
    sequence.name = CSTRING::ConstructCopy(name);
    sequence.speed = speed;
    sequence.texts[0] = CSTRING::ConstructCopy(intro);
    sequence.texts[1] = CSTRING::ConstructCopy(loop);
    sequence.texts[2] = CSTRING::ConstructCopy(outro);
    return sequence;
}

// A sprite over an 8-frame strip (frame height 1) the test owns, with the
// sequences "walk" (AB / CD / E, speed 1), "jump" (F / - / G, speed 0),
// "once" (intro H only) and "spin" (loop ABCD, speed 1).
class SpriteAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmap_.CreateColor(1, 8, 0);
        GiveImage();
    }
    void GiveImage() {
        sprite_.SetBitmap(&bitmap_, false, false);
        sprite_.SetFrameHeight(1);
        SPRITE_ANIMATION entries[] = {
            Sequence("walk", 1, "AB", "CD", "E"),
            Sequence("jump", 0, "F", nullptr, "G"),
            Sequence("once", 1, "H", nullptr, nullptr),
            Sequence("spin", 1, nullptr, "ABCD", nullptr),
        };
        sprite_.GetImage()->animations = MakeAnimationTable(std::begin(entries), std::end(entries));
    }
    // The frames shown over calls of dt each, as letters; '1' where a call
    // answered 1.
    std::string Play(int calls, uint32_t dt = 1) {
        std::string shown;
        for (int i = 0; i < calls; ++i) {
            if (sprite_.AdvanceAnimation(dt) == 1) shown += '1';
            shown += static_cast<char>('A' + sprite_.GetFrameIndex());
        }
        return shown;
    }

    KVBITMAP bitmap_;
    LAYER_SPRITE sprite_;
};

TEST_F(SpriteAnimationTest, TheTableTakesTheEntriesOver) {
    const std::vector<SPRITE_ANIMATION>& table = sprite_.GetImage()->animations;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_STREQ(table[0].name.GetText(), "walk");
    EXPECT_STREQ(table[0].texts[2].GetText(), "E");
    EXPECT_EQ(table[1].texts[1].GetLength(), 0);
    EXPECT_TRUE(MakeAnimationTable(nullptr, nullptr).empty());
}

TEST_F(SpriteAnimationTest, IntroLoopsUntilStoppedThenTheOutroEnds) {
    sprite_.StartAnimation("walk");
    EXPECT_EQ(sprite_.GetFrameIndex(), 0);  // the first frame at once
    EXPECT_EQ(Play(11), "ABBCCDDCCDD");
    sprite_.StopAnimation();
    // The pass in progress ends; E lasts 2 units; the call past it answers 1
    // and the last frame stays.
    EXPECT_EQ(Play(4), "EE1EE");
    EXPECT_EQ(sprite_.GetAnimationState()->current, SPRITE_ANIMATION_STATE::NONE);
    EXPECT_EQ(sprite_.AdvanceAnimation(5), 0);
}

TEST_F(SpriteAnimationTest, AQueuedSequenceFollowsTheOutroAndThenLoops) {
    sprite_.StartAnimation("walk");
    EXPECT_EQ(Play(4), "ABBC");
    sprite_.StartAnimation("jump");
    // walk finishes "CD" and E, then jump's F (1 unit), no loop, G (1 unit).
    EXPECT_EQ(Play(7), "CDDEEFG");
    EXPECT_EQ(Play(1), "1G");

    // A queued looping sequence keeps looping once it runs.
    sprite_.StartAnimation("once");
    sprite_.StartAnimation("spin");
    EXPECT_EQ(Play(10), "HAABBCCDDA");
}

TEST_F(SpriteAnimationTest, EdgeCasesOfTime) {
    // An intro-only sequence ends right after its frame had its full time.
    sprite_.StartAnimation("once");
    EXPECT_EQ(Play(2), "H1H");

    // A long step wraps inside the loop (4 frames x step 2): 1000 - 8 wraps
    // to 0 (frame A), 1003 - 8 to 3 (frame B).
    sprite_.StartAnimation("spin");
    EXPECT_EQ(sprite_.AdvanceAnimation(1000), 0);
    EXPECT_EQ(sprite_.GetFrameIndex(), 0);
    EXPECT_LT(sprite_.GetAnimationState()->elapsed, 8u);
    EXPECT_EQ(Play(1, 1003), "B");

    // Time without an image is caught up when one is back.
    sprite_.ReleaseImage();
    EXPECT_EQ(sprite_.AdvanceAnimation(3), 0);
    EXPECT_EQ(sprite_.GetAnimationState()->pending, 3u);
    GiveImage();
    // 3 + 3 units into the pass: frame D.
    EXPECT_EQ(Play(1, 0), "D");
    EXPECT_EQ(sprite_.GetAnimationState()->pending, 0u);
}

TEST_F(SpriteAnimationTest, UnknownNamesOnlyClearTheQueue) {
    sprite_.StartAnimation("walk");
    sprite_.StartAnimation("jump");
    sprite_.StartAnimation("Walk");  // names compare exactly
    EXPECT_EQ(sprite_.GetAnimationState()->next, SPRITE_ANIMATION_STATE::NONE);
    EXPECT_EQ(sprite_.GetAnimationState()->current, 0);
    LAYER_SPRITE bare;
    bare.StartAnimation("walk");
    EXPECT_EQ(bare.GetAnimationState()->current, SPRITE_ANIMATION_STATE::NONE);
    EXPECT_EQ(bare.AdvanceAnimation(1), 0);
}

}  // namespace

}  // namespace sprite_animation_test
