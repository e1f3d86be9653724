/*
 * Plays a layer sprite's frame sequences by elapsed time. StartAnimation finds a name in the
 * image's table and starts it, or queues it behind the running sequence; StopAnimation puts a stop
 * in the same queue slot. AdvanceAnimation takes time differences, moves through the phases, takes
 * up the queued entry after an outro and sets the frame.
 */
#include "graphics/core/sprite_animation.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"

namespace {

const CSTRING* PhaseText(const SPRITE_IMAGE* image, const SPRITE_ANIMATION_STATE& state) {
    if (image == nullptr || state.current < 0 || static_cast<size_t>(state.current) >= image->animations.size()) {
        return nullptr;
    }
    return &image->animations[static_cast<size_t>(state.current)].texts[state.phase];
}

uint32_t PhaseLength(const SPRITE_IMAGE* image, const SPRITE_ANIMATION_STATE& state) {
    const CSTRING* text = PhaseText(image, state);
    return text ? static_cast<uint32_t>(text->GetLength()) : 0;
}

// The time each character is shown: speed 4 gives 5 units, and speed 0 still gives 1.
uint16_t StepOf(const SPRITE_ANIMATION& sequence) { return static_cast<uint16_t>(sequence.speed + 1); }

}  // namespace

std::vector<SPRITE_ANIMATION> MakeAnimationTable(SPRITE_ANIMATION* first, SPRITE_ANIMATION* end) {
    std::vector<SPRITE_ANIMATION> table;
    if (first == nullptr || end == nullptr || end <= first) return table;
    table.reserve(static_cast<size_t>(end - first));
    for (SPRITE_ANIMATION* entry = first; entry != end; ++entry) table.push_back(std::move(*entry));
    return table;
}

void LAYER_SPRITE::StartAnimation(const char* name) {
    if (!animation_) animation_.reset(new SPRITE_ANIMATION_STATE());
    SPRITE_ANIMATION_STATE& state = *animation_;
    int32_t found = -1;
    if (image_ && name) {
        for (size_t i = 0; i < image_->animations.size(); ++i) {
            const char* entryName = image_->animations[i].name.GetText();
            if (entryName && std::strcmp(entryName, name) == 0) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // The state counts sequences in a signed byte.
    if (found < 0 || found > INT8_MAX) {
        // An unknown name also withdraws a queued sequence or stop, so a running sequence goes on
        // looping.
        state.next = SPRITE_ANIMATION_STATE::NONE;
        return;
    }
    const uint16_t step = StepOf(image_->animations[static_cast<size_t>(found)]);
    if (state.current < 0) {
        state.current = static_cast<int8_t>(found);
        state.phase = SPRITE_ANIMATION_STATE::INTRO;
        state.elapsed = 0;
        state.step = step;
        state.next = SPRITE_ANIMATION_STATE::NONE;
        // Advancing by 0 shows the first frame at once and passes over an empty intro.
        AdvanceAnimation(0);
    } else {
        state.next = static_cast<int8_t>(found);
        state.nextStep = step;
    }
}

void LAYER_SPRITE::StopAnimation() {
    // Takes effect after the current loop pass and the outro. It replaces a queued sequence, and a
    // later StartAnimation replaces it in turn.
    if (animation_) animation_->next = SPRITE_ANIMATION_STATE::STOP;
}

int32_t LAYER_SPRITE::AdvanceAnimation(uint32_t dt) {
    if (!animation_) return 0;
    SPRITE_ANIMATION_STATE& state = *animation_;
    if (!image_) {
        state.pending += dt;
        return 0;
    }
    uint32_t t = dt + state.pending;
    state.pending = 0;
    // The image may now have fewer sequences. Playback then ends with 0, not with the 1 of a
    // finished sequence.
    if (state.current < 0 || static_cast<size_t>(state.current) >= image_->animations.size()) {
        state.current = SPRITE_ANIMATION_STATE::NONE;
        return 0;
    }
    uint32_t length = PhaseLength(image_.Get(), state);
    // A step of 0 would make every phase end at once, forever.
    if (state.step == 0) state.step = 1;
    // A phase lasts step times its text length. With step 5 and 3 intro characters, elapsed 12 and
    // t 6 make 18, past 15, so the loop phase begins with t 3. An empty text has length 0 and ends
    // at once.
    while (state.elapsed + t >= static_cast<uint32_t>(state.step) * length) {
        const uint32_t span = static_cast<uint32_t>(state.step) * length;
        t = state.elapsed + t - span;
        state.elapsed = 0;
        if (state.phase == SPRITE_ANIMATION_STATE::INTRO) {
            state.phase = SPRITE_ANIMATION_STATE::LOOP;
        } else if (state.phase == SPRITE_ANIMATION_STATE::LOOP) {
            const uint32_t loopLength = static_cast<uint32_t>(state.step) * length;
            if (length != 0 && state.next == SPRITE_ANIMATION_STATE::NONE) {
                // Drops whole passes after a long gap: with a pass of 20, t 50 becomes 10. A t of
                // exactly 20 is left to the next turn, which makes it 0.
                if (t > loopLength) t %= loopLength;
                continue;
            }
            state.phase = SPRITE_ANIMATION_STATE::OUTRO;
        } else {
            // Both NONE and STOP are negative, so either one ends playback here.
            state.current = state.next;
            if (state.current < 0 || static_cast<size_t>(state.current) >= image_->animations.size()) {
                state.current = SPRITE_ANIMATION_STATE::NONE;
                return 1;
            }
            state.next = SPRITE_ANIMATION_STATE::NONE;
            state.phase = SPRITE_ANIMATION_STATE::INTRO;
            state.step = state.nextStep != 0 ? state.nextStep : 1;
        }
        length = PhaseLength(image_.Get(), state);
    }
    state.elapsed += t;
    const CSTRING* text = PhaseText(image_.Get(), state);
    const uint32_t index = state.elapsed / state.step;
    // The character 'C' is 67 and shows frame 2.
    if (text && index < static_cast<uint32_t>(text->GetLength())) SetFrame(static_cast<unsigned char>(text->GetText()[index]) - 65);
    return 0;
}
