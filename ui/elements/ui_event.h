// UI_EVENT: the record the input dispatcher hands to layers and elements.
// The flag word keeps the dispatch phase in its top three bits, the source
// in bits 0x700, the dispatch pass in its low six bits; handlers add
// CONSUMED and HANDLER_RAN.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;

enum UI_EVENT_TYPE : uint8_t {
    UI_EVENT_MOVE = 3,
    UI_EVENT_PRESS = 4,
    UI_EVENT_RELEASE = 5,
    UI_EVENT_CANCEL = 9,
    UI_EVENT_DRAGSTART = 10,
    UI_EVENT_DRAGEND = 11,
    UI_EVENT_DRAG = 12,
    UI_EVENT_DRAGENTER = 13,
    UI_EVENT_DRAGLEAVE = 14,
    UI_EVENT_DRAGOVER = 15,
    UI_EVENT_DROP = 16,
};

struct UI_EVENT {
    static constexpr uint32_t PASS_MASK = 0x3F;
    static constexpr uint32_t HANDLER_RAN = 0x40;
    static constexpr uint32_t CONSUMED = 0x80;
    static constexpr uint32_t SOURCE_MASK = 0x700;
    static constexpr uint32_t SOURCE_VOICE = 0x300;
    static constexpr uint32_t PHASE_SHIFT = 29;
    static constexpr uint32_t PHASE_CAPTURE = 1;

    uint8_t type = 0;
    DYNAMIC_OBJECT* target = nullptr;   // borrowed
    uint32_t flags = 0;
    int16_t x = 0;
    int16_t y = 0;

    uint32_t GetPhase() const { return flags >> PHASE_SHIFT; }
    uint32_t GetSource() const { return flags & SOURCE_MASK; }
};
