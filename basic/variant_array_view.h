// VARIANT_ARRAY_VIEW: the typed window on a value stack through which the
// UI's built-in functions read their arguments and write their outputs.
//
// Index i addresses stack item offset + i. Getters answer false for an
// index outside the stack. Setters take indices 0 to 31 (others are
// ignored): they extend the stack with nil variants up to the item, set
// bit i of the written mask and store the value.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"

#include <cstdint>

class VARIANT;
class VARIANT_ARRAY;

class VARIANT_ARRAY_VIEW {
public:
    // Over the last argCount items of the stack.
    VARIANT_ARRAY_VIEW(VARIANT_ARRAY* stack, int32_t argCount);
    virtual ~VARIANT_ARRAY_VIEW() = default;
    VARIANT_ARRAY_VIEW(const VARIANT_ARRAY_VIEW&) = delete;
    VARIANT_ARRAY_VIEW& operator=(const VARIANT_ARRAY_VIEW&) = delete;

    // Getters, in slot order.
    virtual bool GetValue(int32_t i, VARIANT& out);
    virtual bool GetUnsupported(int32_t i, void* out);
    virtual bool GetDateTime(int32_t i, DATETIMETYPE& out);
    virtual bool GetTimeSpan(int32_t i, TIMESPAN& out);
    virtual bool GetDate(int32_t i, DATETYPE& out);
    virtual bool GetTime(int32_t i, TIMETYPE& out);
    virtual bool GetGcoor(int32_t i, GCOOR& out);
    virtual bool GetQword(int32_t i, uint64_t& out);
    virtual bool GetWString(int32_t i, WSTRING& out);
    virtual bool GetString(int32_t i, CSTRING& out);
    virtual bool GetDouble(int32_t i, double& out);
    virtual bool GetBool(int32_t i, bool& out);
    virtual bool GetInt(int32_t i, int32_t& out);

    // Setters, in slot order.
    virtual void SetValue(int32_t i, const VARIANT& value);
    virtual void SetUnsupported(int32_t i, const void* value);
    virtual void SetTimeSpan(int32_t i, const TIMESPAN& value);
    virtual void SetDateTime(int32_t i, const DATETIMETYPE& value);
    virtual void SetDate(int32_t i, const DATETYPE& value);
    virtual void SetTime(int32_t i, const TIMETYPE& value);
    virtual void SetGcoor(int32_t i, const GCOOR& value);
    virtual void SetQword(int32_t i, uint64_t value);
    virtual void SetWString(int32_t i, const WSTRING& value);
    virtual void SetString(int32_t i, const CSTRING& value);
    virtual void SetDouble(int32_t i, double value);
    virtual void SetBool(int32_t i, bool value);
    virtual void SetInt(int32_t i, int32_t value);

    virtual int32_t GetArgCount() const { return argCount_; }

    int32_t GetOffset() const { return offset_; }
    uint32_t GetWrittenMask() const { return writtenMask_; }

private:
    // The item of argument i, or null when outside the stack.
    VARIANT* Item(int32_t i) const;
    // The item of argument i after extending the stack, or null for an
    // index outside 0..31.
    VARIANT* WritableItem(int32_t i);

    VARIANT_ARRAY* stack_;
    int32_t offset_;
    uint32_t writtenMask_;
    int32_t argCount_;
};
