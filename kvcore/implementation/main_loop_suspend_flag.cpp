/*
 * Defines the flag, starting at 0 so the loop is not suspended.
 */
#include "kvcore/implementation/main_loop_suspend_flag.h"

std::atomic<int32_t> MAIN_LOOP_SUSPEND_FLAG{0};
