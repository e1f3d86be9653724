// The calling convention of the device library "zephal": every export is a
// plain C function returning a status (0 is success, and "yes" for the Is
// queries). The device's 32-bit values and pointers travel pointer-sized.
#pragma once

#include <cstdint>

namespace zephal {

typedef int32_t STATUS;
typedef intptr_t VALUE;

// Wide characters in every buffer the library fills, with the terminator.
constexpr int32_t TEXT_BUFFER_LENGTH = 260;

// The support bits the library reports through ZEP_GetSupportFlags.
enum : uint32_t {
    SUPPORTS_BACKLIGHT = 0x1,
    SUPPORTS_BATTERY = 0x2,
    SUPPORTS_VOLUME = 0x4,
    SUPPORTS_RAW_FRAMEBUFFER = 0x8,
    SUPPORTS_DEVICE_TYPE = 0x10,
    SUPPORTS_SD_PATH = 0x20,
    SUPPORTS_EXTERNAL_PLAYBACK_MUTE = 0x40,
    SUPPORTS_POWER = 0x200,
    SUPPORTS_FMTX = 0x400,
    SUPPORTS_PHONEPROVIDER = 0x800,
    SUPPORTS_SD_NUM_BY_PATH = 0x1000,
    SUPPORTS_TMC = 0x2000,
    SUPPORTS_NETWORK = 0x4000,
};

// Callback blocks handed to ZEP_SetCallbacks. From version 1.3 on, one
// block per group: a header {group, 1, 0} and the group's functions; before
// that a single block of the 4 base, 6 phone and 13 tuner functions.
struct CALLBACK_HEADER {
    int32_t group;
    int32_t version;
    int32_t reserved;
};

constexpr int32_t BASE_CALLBACK_COUNT = 4;
constexpr int32_t PHONE_CALLBACK_COUNT = 6;
constexpr int32_t TMC_CALLBACK_COUNT = 13;
constexpr int32_t OLD_BLOCK_COUNT = BASE_CALLBACK_COUNT + PHONE_CALLBACK_COUNT + TMC_CALLBACK_COUNT;

typedef STATUS (*HOOK_WINDOW_MESSAGE)(uint32_t message);
typedef STATUS (*SUBSCRIBE_EVENT)(const char* name);
typedef STATUS (*FIRE_EVENT)(const char* name);
typedef STATUS (*GET_MAIN_WINDOW)(void** window);
// Phone callbacks pass up to three values, tuner callbacks up to four.
typedef STATUS (*PHONE_CALLBACK)(VALUE, VALUE, VALUE);
typedef STATUS (*TMC_CALLBACK)(VALUE, VALUE, VALUE, VALUE);
typedef STATUS (*NETWORK_CALLBACK)(VALUE status);

struct BASE_CALLBACKS {
    HOOK_WINDOW_MESSAGE onHookWindowMessage;
    SUBSCRIBE_EVENT onSubscribeEvent;
    FIRE_EVENT onFireEvent;
    GET_MAIN_WINDOW onGetMainWindow;
};

struct BASE_BLOCK {
    CALLBACK_HEADER header;
    BASE_CALLBACKS callbacks;
};
struct PHONE_BLOCK {
    CALLBACK_HEADER header;
    PHONE_CALLBACK callbacks[PHONE_CALLBACK_COUNT];
};
struct TMC_BLOCK {
    CALLBACK_HEADER header;
    TMC_CALLBACK callbacks[TMC_CALLBACK_COUNT];
};
struct NETWORK_BLOCK {
    CALLBACK_HEADER header;
    NETWORK_CALLBACK callback;
};
struct OLD_BLOCK {
    BASE_CALLBACKS base;
    PHONE_CALLBACK phone[PHONE_CALLBACK_COUNT];
    TMC_CALLBACK tmc[TMC_CALLBACK_COUNT];
};
static_assert(sizeof(OLD_BLOCK) == OLD_BLOCK_COUNT * sizeof(void*), "23 pointers");

}  // namespace zephal
