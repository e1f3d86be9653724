// PROCESS_LAUNCHER: starts another program. No shell is ever involved: the
// parameters are split into arguments by the command-line rules (blanks
// separate, double quotes group, a backslash escapes a quote) and the
// program is started directly with them. The program and the directory are
// system paths ('\' or '/'), resolved from the device root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basic/handle_owner.h"
#include "basic/kvstring.h"

class PROCESS_LAUNCHER {
public:
    // Start results.
    static constexpr int32_t STARTED = 0;
    static constexpr int32_t STILL_KEPT = 1;   // a process of this launcher is still kept
    static constexpr int32_t NOT_FOUND = 3;    // no such program or folder, or access denied
    static constexpr int32_t NO_MEMORY = 4;
    static constexpr int32_t NOT_A_PROGRAM = 5;
    static constexpr int32_t BAD_NAME = 6;     // the path is too long
    static constexpr int32_t FAILED = 7;

    // Stores the settings (the directory cleaned by NormalizePath); starts
    // nothing. `useShell` makes `directory` the working folder of the
    // program; without it the directory is not used.
    PROCESS_LAUNCHER(bool useShell, const WSTRING& program, const WSTRING& directory, const WSTRING& parameters);
    // Closes a kept process handle; the process itself runs on.
    virtual ~PROCESS_LAUNCHER();
    PROCESS_LAUNCHER(const PROCESS_LAUNCHER&) = delete;
    PROCESS_LAUNCHER& operator=(const PROCESS_LAUNCHER&) = delete;

    // Starts the program. With `wait`, waits for its end and keeps nothing.
    // Without, keeps its handle, so further calls answer STILL_KEPT and do
    // nothing until the launcher is destroyed. A failed start keeps nothing.
    int32_t Start(bool wait);

    // The kept process (waitable), null when none is kept.
    platform::HANDLE GetProcessHandle() const { return process_.get(); }
    const WSTRING& GetDirectory() const { return directory_; }

private:
    bool useShell_;
    WSTRING program_;
    WSTRING directory_;
    WSTRING parameters_;
    HANDLE_OWNER process_;
};

// Splits a command line into its arguments as UTF-8: blanks (space, tab)
// separate; double quotes group and are dropped; 2n backslashes before a
// quote give n backslashes and the quote groups, 2n+1 give n backslashes
// and a literal quote; other backslashes are kept. "" gives an empty
// argument.
std::vector<std::string> SplitCommandLine(const char16_t* commandLine);

// The host path of a system path: resolved from the device root, UTF-8.
std::string HostPathOf(const WSTRING& path);
