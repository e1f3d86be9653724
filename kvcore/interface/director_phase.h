// The program director's phases: their numbers and their names, in one
// table. The walk goes from First (the repository exists) to CanDestroy
// (objects may go); phases below Running are the start-up phases.
//
// Start-up hooks name the phase that runs them (basic/implementation_registry.h):
// the hook registry with a phase's number is handed to the director for that
// phase. Registry First is the repository's own: its hooks run when First
// is entered, its shutdown functions after the walk has ended.
//
//     HOOK_REGISTRATION g_hook(PHASE_CONFIG_READY, &ReadSettings, nullptr, 100);
#pragma once

#include <cstdint>

// The phase index, 0 to 18; 19 stands for no phase.
typedef int32_t DIRECTOR_PHASE;

enum : DIRECTOR_PHASE {
    PHASE_FIRST = 0,
    PHASE_PRE_INIT = 1,
    PHASE_FILE_SYS_INIT = 2,
    PHASE_CONFIG_READY = 3,
    PHASE_STARTUP = 4,
    PHASE_PRE_LANG_READY = 5,
    PHASE_LANGUAGE_READY = 6,
    PHASE_CONTENT_READY = 7,
    PHASE_PREPARE_FOR_UI = 8,
    PHASE_LOADING_UI = 9,
    PHASE_UI_READY = 10,
    PHASE_RUNNING = 11,
    PHASE_CLOSE_START = 12,
    PHASE_CLOSE_SIGNAL = 13,
    PHASE_NO_MORE_INPUT = 14,
    PHASE_PRE_SINGLE_THREADED = 15,
    PHASE_SINGLE_THREADED = 16,
    PHASE_PRE_CAN_DESTROY = 17,
    PHASE_CAN_DESTROY = 18,
    PHASE_NONE = 19,
    PHASE_COUNT = 19,
};

// The name of each phase, by its number (IPROGRAM_DIRECTOR::GetPhaseName).
inline constexpr const char16_t* PHASE_NAMES[PHASE_COUNT] = {
    u"First",        u"PreInit",          u"FileSysInit",    u"ConfigReady",   u"Startup",
    u"PreLangReady", u"LanguageReady",    u"ContentReady",   u"PrepareForUI",  u"LoadingUI",
    u"UIReady",      u"Running",          u"CloseStart",     u"CloseSignal",   u"NoMoreInput",
    u"PreSingleThreaded", u"SingleThreaded", u"PreCanDestroy", u"CanDestroy",
};
