// EMPTY_CALL_ARGS: the argument list of a call made without arguments.
// Every getter answers false and leaves its out value alone, every setter
// does nothing, and the count is 0.
#pragma once

#include "basic/variant_array.h"

// Serves as the CALL_ARGS of a call that brings no values: it has no fields, ignores the index it
// is given and keeps nothing between calls.
struct EMPTY_CALL_ARGS : public CALL_ARGS {
    // False is the sole sign that a value is missing. A caller has to preset its variable or test
    // the result, because the reference still holds what it held before: an int preset to 1 is
    // still 1 after GetInt(0, value).
    bool GetValue(int32_t, VARIANT&) override { return false; }
    bool GetUnsupported(int32_t, void*) override { return false; }
    bool GetDateTime(int32_t, DATETIMETYPE&) override { return false; }
    bool GetTimeSpan(int32_t, TIMESPAN&) override { return false; }
    bool GetDate(int32_t, DATETYPE&) override { return false; }
    bool GetTime(int32_t, TIMETYPE&) override { return false; }
    bool GetGcoor(int32_t, GCOOR&) override { return false; }
    bool GetQword(int32_t, uint64_t&) override { return false; }
    bool GetWString(int32_t, WSTRING&) override { return false; }
    bool GetString(int32_t, CSTRING&) override { return false; }
    bool GetDouble(int32_t, double&) override { return false; }
    bool GetBool(int32_t, bool&) override { return false; }
    bool GetInt(int32_t, int32_t&) override { return false; }

    // A value written here is dropped, so SetInt(0, 5) followed by GetInt(0, value) still answers
    // false.
    void SetValue(int32_t, const VARIANT&) override {}
    void SetUnsupported(int32_t, const void*) override {}
    void SetDateTime(int32_t, const DATETIMETYPE&) override {}
    void SetTimeSpan(int32_t, const TIMESPAN&) override {}
    void SetDate(int32_t, const DATETYPE&) override {}
    void SetTime(int32_t, const TIMETYPE&) override {}
    void SetGcoor(int32_t, const GCOOR&) override {}
    void SetQword(int32_t, uint64_t) override {}
    void SetWString(int32_t, const WSTRING&) override {}
    void SetString(int32_t, const CSTRING&) override {}
    void SetDouble(int32_t, double) override {}
    void SetBool(int32_t, bool) override {}
    void SetInt(int32_t, int32_t) override {}

    int32_t GetArgCount() const override { return 0; }
};
