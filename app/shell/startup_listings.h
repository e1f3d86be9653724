// Start-up's folder listings. Start-up reads the program's folders (its
// configuration, skin, content and writable folder) and asks for many
// files that are not there, each question a read of the whole folder.
// From before the framework starts until the screen's first frame at
// Running has been laid out (its fonts and text tables are looked up in
// the program's folders), each folder is read once and its listing kept:
// nothing but the program writes them meanwhile, and its own changes are
// applied to the listings. The run's job lists read their folders afresh
// (FOLDER_LISTING_SCOPE::AFRESH) and so see media come and go.
//
// Without a screen the listings go at Running. A screen that takes no
// step within STARTUP_LISTINGS_LAST_MS of Running (a minimised window) does
// not hold them longer, and neither does a close.
#pragma once

#include <cstdint>

constexpr uint32_t STARTUP_LISTINGS_LAST_MS = 250;

// Before the framework starts.
void BeginStartupListings();
