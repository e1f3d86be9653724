// The program version as the saved-state markers and the preload files
// carry it: a text of up to four dotted numbers (the build's project
// version) and its packed form, one byte per number, most significant
// first.
#pragma once

#include <cstdint>

// The version text of this build.
const char* GetProgramVersionText();
// PackProgramVersion(GetProgramVersionText()).
uint32_t GetPackedProgramVersion();
// Major, minor and build number each in one byte (cut to 8 bits), then the
// leading two digits of the fourth number ("9.12.44.488600" gives
// 0x090C2C30). Missing numbers count as 0.
uint32_t PackProgramVersion(const char* text);
