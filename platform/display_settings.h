// The display-settings call the system asks about the screen's turn: in
// test mode (CDS_TEST), DM_DISPLAYQUERYORIENTATION asks whether the driver
// can report orientations (the supported ones in displayOrientation) and
// DM_DISPLAYORIENTATION asks for the current one (DMDO_0, DMDO_90,
// DMDO_180, DMDO_270). Linux reports none: every query answers
// DISP_CHANGE_BADMODE and leaves the record untouched. A hook stands in
// for a driver that does (tests, a port to a device that has one).
#pragma once

#include <cstdint>

#include "platform/slots.h"

namespace platform {

constexpr uint32_t DM_DISPLAYORIENTATION = 0x00800000;
constexpr uint32_t DM_DISPLAYQUERYORIENTATION = 0x01000000;
constexpr uint32_t CDS_TEST = 0x00000002;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_BADMODE = -2;
constexpr uint32_t DMDO_0 = 0;
constexpr uint32_t DMDO_90 = 1;
constexpr uint32_t DMDO_180 = 2;
constexpr uint32_t DMDO_270 = 4;

// The part of the display-mode record these queries use.
struct DISPLAY_MODE {
    uint32_t fields = 0;  // DM_* bits naming the question
    uint32_t displayOrientation = 0;
};

int32_t ChangeDisplaySettingsEx(DISPLAY_MODE* mode, uint32_t flags);

}  // namespace platform
