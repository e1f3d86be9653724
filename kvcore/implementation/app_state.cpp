/*
 * Hands out one record, built thread-safely on first use.
 */
#include "kvcore/implementation/app_state.h"

APP_STATE_RECORD& GetAppState() {
    static APP_STATE_RECORD record;
    return record;
}
