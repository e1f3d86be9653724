// The shell functions that belong to the application object: focus and
// minimised flags, hiding the main window, Unix time and the restart-mode
// file.
#include <atomic>
#include <string>

#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/itime_manager.h"
#include "kvcore/interface/service_ref.h"
#include "platform/host_files.h"
#include "platform/system_time.h"
#include "platform/window.h"
#include "platform/writable_folder.h"

namespace {

// Read by the main loop and the window procedure, possibly on other
// threads.
std::atomic<bool> g_focused{true};
// Stored together with g_focused, and both must be set for the application to count as focused. A
// reader that falls between the two stores therefore gets false.
std::atomic<bool> g_hasFocus{true};
std::atomic<bool> g_minimized{false};

// UnixTimeToTm returns a pointer to this one record, so the next call overwrites the result. No
// lock guards it or the weekday; callers must copy what they want to keep.
UNIX_TM g_tm;
int32_t g_weekday = 0;

constexpr uint64_t SECONDS_1601_TO_1970 = 11644473600ull;

std::string RestartModeFilePath() { return platform::GetWritableFolder() + "/restart_mode.dat"; }

}  // namespace

bool IsApplicationFocused() { return g_focused.load() && g_hasFocus.load(); }

void SetApplicationFocusFlags(bool focused) {
    g_focused.store(focused);
    g_hasFocus.store(focused);
}

bool IsApplicationMinimized() { return g_minimized.load(); }
void SetApplicationMinimized(bool minimized) { g_minimized.store(minimized); }

void HideMainWindow() {
    // The flag is set whether or not a window is found, and before the window is hidden.
    SetApplicationMinimized(true);
    if (platform::HWND window = platform::FindWindow(WIN_APP_MAIN::WINDOW_CLASS, nullptr)) {
        platform::ShowWindow(window, 0);
    }
}

// Prefers the time manager's UTC and falls back on the system clock when that service is missing.
// The result is returned and also stored through the pointer, which may be null.
uint32_t GetCurrentUnixTime(uint32_t* seconds) {
    uint64_t fileTime = 0;
    SERVICE_REF<ITIME_MANAGER> timeManager;
    if (timeManager.Acquire()) {
        DATETIMETYPE utc;
        timeManager->GetUtc(&utc);
        platform::SYSTEM_TIME calendar{};
        calendar.year = static_cast<uint16_t>(utc.date.GetYear());
        calendar.month = static_cast<uint16_t>(utc.date.GetMonth());
        calendar.day = static_cast<uint16_t>(utc.date.GetDay());
        calendar.hour = static_cast<uint16_t>(utc.time.GetHour());
        calendar.minute = static_cast<uint16_t>(utc.time.GetMinute());
        calendar.second = static_cast<uint16_t>(utc.time.GetSecond());
        calendar.milliseconds = static_cast<uint16_t>(utc.time.GetMillisecond());
        if (!platform::SystemTimeToFileTime(calendar, &fileTime)) fileTime = 0;
    } else {
        fileTime = platform::GetSystemTimeAsFileTime();
    }
    // File times count from 1601, so the seconds up to 1970 are taken off: 11644560000 seconds
    // give 86400, one day into 1970. The division drops fractions of a second.
    const uint32_t result =
        static_cast<uint32_t>(fileTime / platform::FILE_TIME_UNITS_PER_SECOND - SECONDS_1601_TO_1970);
    if (seconds) *seconds = result;
    return result;
}

const UNIX_TM* UnixTimeToTm(uint32_t seconds) {
    platform::SYSTEM_TIME calendar{};
    // The seconds are widened to 64 bits before the multiplication, which would overflow 32 bits.
    platform::FileTimeToSystemTime(
        platform::FILE_TIME_UNIX_EPOCH + static_cast<uint64_t>(seconds) * platform::FILE_TIME_UNITS_PER_SECOND,
        &calendar);
    g_tm.second = calendar.second;
    g_tm.minute = calendar.minute;
    g_tm.hour = calendar.hour;
    g_tm.day = calendar.day;
    // Month and year follow the C struct tm: January 2000 is stored as month 0 and year 100.
    g_tm.month = calendar.month - 1;
    g_tm.year = calendar.year - 1900;
    // Kept outside the record, so GetLastUnixTimeWeekday answers for the latest conversion, and
    // gives 0 before the first.
    g_weekday = calendar.dayOfWeek;
    return &g_tm;
}

int32_t GetLastUnixTimeWeekday() { return g_weekday; }

bool WriteRestartModeFile(int32_t mode) {
    const uint32_t value = static_cast<uint32_t>(mode);
    // Stored low byte first whatever the processor's byte order: mode 1 is written as 01 00 00 00.
    // The unsigned copy keeps the shifts well defined for negative modes.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return platform::WriteHostFileAtomically(RestartModeFilePath(), bytes, sizeof(bytes));
}

// Reading uses the file up, so a mode is delivered once. *mode is written only when true is
// returned.
bool ReadRestartModeFile(int32_t* mode) {
    const std::string path = RestartModeFilePath();
    unsigned char bytes[4];
    size_t count = 0;
    if (!platform::ReadHostFile(path, bytes, sizeof(bytes), &count)) return false;
    // Removed before the length is checked, so a file that is too short does not come back at the
    // next start.
    platform::RemoveHostFile(path);
    if (count != sizeof(bytes)) return false;
    *mode = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                 uint32_t(bytes[3]) << 24);
    return true;
}
