// The framework's event types: class name (which makes the key), payload,
// and the typed accessor, fire and connect every type gets from
// TYPED_EVENT. Payloads travel by pointer for the duration of the fire.
#pragma once

#include <cstdint>

#include "basic/date_time.h"
#include "basic/kvstring.h"
#include "kvcore/implementation/typed_event.h"

// The payload of types that carry no information: one byte holding 0.
struct EMPTY_EVENT_PAYLOAD {
    uint8_t zero = 0;
};

// Records defined by the parts that fire these events; only a pointer
// passes through here.
struct APPLICATION_WINDOW_EVENT;     // window layer: focus, minimise, restore, close
struct TOUCH_INPUT;                  // window layer: one touch report
struct RELEASECHECKER_CHECK_RECORD;  // release package checker
struct ZONE_INFO;                    // time-zone services: the zone in use before the change
class GPS_DEVICE;                    // removable devices: the GPS receiver that came or went

// Six words copied from the power notification the window layer received.
struct POWER_INFO_CHANGE_PAYLOAD {
    uint32_t words[6];
};

struct UTC_JUMP_PAYLOAD {
    DATETIMETYPE utc;  // the new UTC
    TIMESPAN jump;     // positive when the clock moved forward
};

// The GPS receiver's record: the fix flag, the position in 2^-23 degree
// and the GPS UTC.
struct POSITION_PAYLOAD {
    uint8_t positionValid;
    int32_t latitude;
    int32_t longitude;
    DATETIMETYPE gpsUtc;
};

struct OVU_VERSION_CHANGED_PAYLOAD {
    CSTRING oldVersion;  // empty on the first run
    CSTRING newVersion;
};

// The two arguments of the program director's close request.
struct SHUTDOWN_INITIATED_PAYLOAD {
    int32_t reason;
    int32_t closeCode;
};

// Modes: 0 main loop suspended, 1 low performance, 2 normal.
struct PERFORMANCE_MODE_CHANGED_PAYLOAD {
    int32_t newMode;
    int32_t oldMode;
};

// Power and battery.
DECLARE_EVENT_TYPE(POWER_BEFORE_SUSPEND_EVENT, uint8_t)  // non-zero: the driver is then asked for state 3
DECLARE_EVENT_TYPE(POWER_RESUME_EVENT, EMPTY_EVENT_PAYLOAD)  // the system has resumed from a suspend
DECLARE_EVENT_TYPE(POWER_ON_BATTERY_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(POWER_ON_AC_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(BATTERY_NORMAL_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(BATTERY_FULL_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(SHUTDOWN_BY_CRITICAL_BATTERY_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(BATTERY_CRITICAL_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(BATTERY_LOW_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(POWER_INFO_CHANGE_EVENT, POWER_INFO_CHANGE_PAYLOAD)
DECLARE_EVENT_TYPE(POWER_STATUS_CHANGE_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(EXT_BACKLIGHT_EVENT, int32_t)  // brightness
DECLARE_EVENT_TYPE(EXT_BACKLIGHT_DAY_EVENT, int32_t)
DECLARE_EVENT_TYPE(EXT_BACKLIGHT_NIGHT_EVENT, int32_t)

// Time and time zones.
DECLARE_EVENT_TYPE(TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(CURRENT_TIMEZONE_VALIDITY_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(CURRENT_TIMEZONE_CHANGED_EVENT, ZONE_INFO)
DECLARE_EVENT_TYPE(UTC_CHANGED_EVENT, DATETIMETYPE)  // the new UTC
DECLARE_EVENT_TYPE(UTC_JUMP_EVENT, UTC_JUMP_PAYLOAD)
DECLARE_EVENT_TYPE(TIME_CHANGED_EVENT, POSITION_PAYLOAD)
DECLARE_EVENT_TYPE(POSITION_CHANGED_EVENT, POSITION_PAYLOAD)

// Application window and display.
DECLARE_EVENT_TYPE(APPLICATION_LOST_FOCUS_EVENT, APPLICATION_WINDOW_EVENT)
DECLARE_EVENT_TYPE(APPLICATION_FOCUSED_EVENT, APPLICATION_WINDOW_EVENT)
DECLARE_EVENT_TYPE(APPLICATION_RESTORED_EVENT, APPLICATION_WINDOW_EVENT)
DECLARE_EVENT_TYPE(APPLICATION_MINIMIZED_EVENT, APPLICATION_WINDOW_EVENT)
DECLARE_EVENT_TYPE(TOUCH_EVENT, TOUCH_INPUT)
DECLARE_EVENT_TYPE(ORIENTATION_CHANGED_EVENT, int32_t)  // as the GUI reports it
DECLARE_EVENT_TYPE(THEME_CHANGED_EVENT, uint8_t)        // flag of the theme now in use
DECLARE_EVENT_TYPE(NIGHTMODE_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)

// Program life.
DECLARE_EVENT_TYPE(APPLICATION_CLOSE, int32_t)  // the close code of the close request
DECLARE_EVENT_TYPE(SHUTDOWN_INITIATED, SHUTDOWN_INITIATED_PAYLOAD)
DECLARE_EVENT_TYPE(PERFORMANCE_MODE_CHANGED, PERFORMANCE_MODE_CHANGED_PAYLOAD)

// Content, release packages and files.
DECLARE_EVENT_TYPE(OVU_VERSION_CHANGED_EVENT, OVU_VERSION_CHANGED_PAYLOAD)
DECLARE_EVENT_TYPE(CONTENT_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(RELEASECHECKER_CHECK_EVENT, RELEASECHECKER_CHECK_RECORD)
DECLARE_EVENT_TYPE(FILE_CHECKSUM_ERROR_EVENT, CSTRING)  // the file name
DECLARE_EVENT_TYPE(FILE_RENAME_ERROR_EVENT, CSTRING)
DECLARE_EVENT_TYPE(FILE_DISAPPEARED_ERROR_EVENT, CSTRING)

// Removable devices. The device notice of WM_DEVICECHANGE (its header: size,
// device type, reserved word; the name follows for type 3) and whether the
// device went.
struct REMOVABLE_DEVICE_PAYLOAD {
    const void* notice;
    bool removed;
};
DECLARE_EVENT_TYPE(REMOVABLE_DEVICE_EVENT, REMOVABLE_DEVICE_PAYLOAD)
DECLARE_EVENT_TYPE(GPS_DEVICE_INSERTED_EVENT, GPS_DEVICE)
DECLARE_EVENT_TYPE(GPS_DEVICE_REMOVED_EVENT, GPS_DEVICE)
DECLARE_EVENT_TYPE(SDCARD_CHANGED_EVENT, uint8_t)  // 0
DECLARE_EVENT_TYPE(SDCARD_REMOVED_EVENT, uint8_t)  // 0

// Types with a default payload: FireDefault delivers 0.
class RELEASECHECKER_FAILED_EVENT final : public TYPED_EVENT<RELEASECHECKER_FAILED_EVENT, int32_t> {
public:
    static const char* GetName() { return "RELEASECHECKER_FAILED_EVENT::GetName()"; }
    void FireDefault() override;
};
// The device library's muting finished; it fires them by name.
class MUTE_DONE_EVENT final : public TYPED_EVENT<MUTE_DONE_EVENT, int32_t> {
public:
    static const char* GetName() { return "MUTE_DONE_EVENT::GetName()"; }
    void FireDefault() override;
};
class UNMUTE_DONE_EVENT final : public TYPED_EVENT<UNMUTE_DONE_EVENT, int32_t> {
public:
    static const char* GetName() { return "UNMUTE_DONE_EVENT::GetName()"; }
    void FireDefault() override;
};
