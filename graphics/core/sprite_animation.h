// The play state of a sprite's named frame sequences: one sequence runs at
// a time through its intro, loop and outro texts (each character a frame,
// 'A' = frame 0); another may be queued behind it, or a stop requested.
#pragma once

#include <cstdint>
#include <vector>

struct SPRITE_ANIMATION;

struct SPRITE_ANIMATION_STATE {
    static constexpr int8_t NONE = -1;
    static constexpr int8_t STOP = -2;
    enum PHASE : uint8_t { INTRO = 0, LOOP = 1, OUTRO = 2 };

    int8_t current = NONE;
    uint8_t phase = INTRO;
    uint32_t elapsed = 0;
    // Time that passed while the sprite had no image.
    uint32_t pending = 0;
    uint16_t step = 0;
    int8_t next = NONE;
    uint16_t nextStep = 0;
};

// A sequence table built at run time from the entries first .. end, which
// it takes over in order (their texts move into the table).
std::vector<SPRITE_ANIMATION> MakeAnimationTable(SPRITE_ANIMATION* first, SPRITE_ANIMATION* end);
