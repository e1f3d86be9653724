/*
 * Reads the debug switches from a settings section and gives access to them through one global
 * pointer. SetDebugOptions stores only the pointer, so the object must live as long as it is
 * installed. Without one, CurrentDebugOptions answers a static default object, so its callers need
 * no null test. ReadDebugOptions fills an object but does not install it.
 */
#include "app/engine/debug_options.h"

#include "app/engine/file_group.h"
#include "basic/debug_logger.h"
#include "basic/settings_store.h"

namespace {

DEBUG_OPTIONS* g_options = nullptr;

}  // namespace

DEBUG_OPTIONS* GetDebugOptions() { return g_options; }

void SetDebugOptions(DEBUG_OPTIONS* options) { g_options = options; }

const DEBUG_OPTIONS& CurrentDebugOptions() {
    static const DEBUG_OPTIONS none;
    return g_options ? *g_options : none;
}

void ReadDebugOptions(DEBUG_OPTIONS& options, SETTINGS_STORE& descriptionFile) {
    SETTINGS_STORE* section = FindSection(descriptionFile, WSTRING::ConstructLiteral(u"debug"));
    if (section == nullptr) {
        LOG(mergebox, 3, "debug options are disabled.");
        // Without the section the options keep the values they came with.
        return;
    }
    struct SWITCH {
        const char16_t* key;
        int32_t DEBUG_OPTIONS::*field;
    };
    // Ties each key to its field through a member pointer; a new switch needs a row here to be
    // read.
    static const SWITCH switches[] = {
        {u"check_checksum_always_succeed", &DEBUG_OPTIONS::checkChecksumAlwaysSucceed},
        {u"check_device_side_device_checksum_always_succeed",
         &DEBUG_OPTIONS::checkDeviceSideDeviceChecksumAlwaysSucceed},
        {u"log_md5s", &DEBUG_OPTIONS::logMd5s},
        {u"log_checksum_check_details", &DEBUG_OPTIONS::logChecksumCheckDetails},
        {u"ignore_md5_file_errors", &DEBUG_OPTIONS::ignoreMd5FileErrors},
        {u"log_free_space_details", &DEBUG_OPTIONS::logFreeSpaceDetails},
        {u"log_space_changes", &DEBUG_OPTIONS::logSpaceChanges},
        {u"log_checksum_generation", &DEBUG_OPTIONS::logChecksumGeneration},
        {u"log_file_gathering", &DEBUG_OPTIONS::logFileGathering},
    };
    for (const SWITCH& s : switches) {
        // Starting from 0 for each row keeps one key's number from carrying over to the next.
        int32_t value = 0;
        section->GetInt(WSTRING::ConstructLiteral(s.key), value);
        options.*s.field = value;
    }
}
