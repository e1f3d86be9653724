// CALL_ARGUMENT_VIEW: the argument list through which the interpreter calls
// a command model. It reads and writes the stack through a
// VARIANT_ARRAY_VIEW over the call's arguments and offers the command at
// least its own number of slots, so a result finds room even when the
// caller gave fewer arguments. Finish leaves exactly the slots the command
// wrote as results.
#pragma once

#include "basic/variant_array.h"
#include "basic/variant_array_view.h"

#include <cstdint>

class CALL_ARGUMENT_VIEW : public CALL_ARGS {
public:
    // Over the topmost `argumentCount` values of the stack, for a command
    // of `commandSlots` slots.
    CALL_ARGUMENT_VIEW(VARIANT_ARRAY& stack, int32_t argumentCount, int32_t commandSlots);

    bool GetValue(int32_t i, VARIANT& out) override { return view_.GetValue(i, out); }
    bool GetUnsupported(int32_t i, void* out) override { return view_.GetUnsupported(i, out); }
    bool GetDateTime(int32_t i, DATETIMETYPE& out) override { return view_.GetDateTime(i, out); }
    bool GetTimeSpan(int32_t i, TIMESPAN& out) override { return view_.GetTimeSpan(i, out); }
    bool GetDate(int32_t i, DATETYPE& out) override { return view_.GetDate(i, out); }
    bool GetTime(int32_t i, TIMETYPE& out) override { return view_.GetTime(i, out); }
    bool GetGcoor(int32_t i, GCOOR& out) override { return view_.GetGcoor(i, out); }
    bool GetQword(int32_t i, uint64_t& out) override { return view_.GetQword(i, out); }
    bool GetWString(int32_t i, WSTRING& out) override { return view_.GetWString(i, out); }
    bool GetString(int32_t i, CSTRING& out) override { return view_.GetString(i, out); }
    bool GetDouble(int32_t i, double& out) override { return view_.GetDouble(i, out); }
    bool GetBool(int32_t i, bool& out) override { return view_.GetBool(i, out); }
    bool GetInt(int32_t i, int32_t& out) override { return view_.GetInt(i, out); }

    void SetValue(int32_t i, const VARIANT& value) override { view_.SetValue(i, value); }
    void SetUnsupported(int32_t i, const void* value) override { view_.SetUnsupported(i, value); }
    void SetDateTime(int32_t i, const DATETIMETYPE& value) override { view_.SetDateTime(i, value); }
    void SetTimeSpan(int32_t i, const TIMESPAN& value) override { view_.SetTimeSpan(i, value); }
    void SetDate(int32_t i, const DATETYPE& value) override { view_.SetDate(i, value); }
    void SetTime(int32_t i, const TIMETYPE& value) override { view_.SetTime(i, value); }
    void SetGcoor(int32_t i, const GCOOR& value) override { view_.SetGcoor(i, value); }
    void SetQword(int32_t i, uint64_t value) override { view_.SetQword(i, value); }
    void SetWString(int32_t i, const WSTRING& value) override { view_.SetWString(i, value); }
    void SetString(int32_t i, const CSTRING& value) override { view_.SetString(i, value); }
    void SetDouble(int32_t i, double value) override { view_.SetDouble(i, value); }
    void SetBool(int32_t i, bool value) override { view_.SetBool(i, value); }
    void SetInt(int32_t i, int32_t value) override { view_.SetInt(i, value); }

    // The larger of the argument count and the command's slot count (the
    // frame's own count holds the arguments present).
    int32_t GetArgCount() const override { return slots_; }

    // Keeps the slots written as results (at most the first 32) and removes
    // every other argument slot.
    void Finish();

private:
    VARIANT_ARRAY& stack_;
    VARIANT_ARRAY_VIEW view_;
    int32_t slots_;
};
