// The program's own command-line options and its exit statuses.
//
//     mergebox [--headless] [--yes] [--root DIR] [--writable DIR] [--device-library NAME] [--screenshot FILE]
//              [--card PATH]... [--card-mount PATH]... update|store-status|auto [system options]
//     mergebox [--headless] [--root DIR] [--writable DIR] --screenshot FILE
//
// Words beginning with "--" are the program's own; a bare word is the mode;
// every other argument ("/x", "-LCID:1033") belongs to the system's command
// line, which the framework reads itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exit statuses beside the engine's result codes (0, 1, 2, 5, 7, 10, 11,
// 13), which a finished step exits with.
enum : int32_t {
    // The program closed before the step ended (a missing "global_cfg.zip",
    // a failed start-up, a close request).
    EXIT_CLOSED_EARLY = 20,
    // Another instance runs with the same writable folder.
    EXIT_OTHER_INSTANCE = 21,
    // The command line or the writable folder cannot be used.
    EXIT_BAD_COMMAND_LINE = 22,
    // The skin handed over to the updater found on the medium.
    EXIT_HANDED_OVER = 23,
};

enum class RUN_MODE { NONE, UPDATE, STORE_STATUS, AUTO };

struct COMMAND_OPTIONS {
    bool help = false;
    bool headless = false;
    // Confirm every question of the UI (always so with --headless).
    bool yes = false;
    RUN_MODE mode = RUN_MODE::NONE;
    std::string root;      // host folder of the device root "\"; empty: the current folder
    std::string writable;  // writable folder; empty: the default
    std::string deviceLibrary;  // the device library's file name; empty: the default
    std::string screenshot;  // picture of the first frame once running; empty: none
    // The storage-card folders (device paths) in order, volumes DSK1:, DSK2:, …;
    // a folder marked as a mount point holds a card only while mounted.
    std::vector<std::string> cards;
    std::vector<bool> cardMountPoints;
};

// Fills `options`; false with `error` set for an unknown option, a missing
// value, a second or unknown mode, or no mode (unless --help or
// --screenshot).
bool ParseCommandOptions(int argc, const char* const* argv, COMMAND_OPTIONS* options, std::string* error);

// The text of --help: the modes, the options, the system options, the
// output and the exit statuses. README.md shows it up to the exit statuses
// and has a table of those with the same words (a test holds the two
// together).
const char* GetUsageText();
