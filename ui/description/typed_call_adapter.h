// TYPED_CALL_ADAPTER: the functor of a command model that binds an
// ordinary member function with typed parameters and an optional typed
// result. It states the command's signature, reads each parameter from the
// caller's argument list (a missing one keeps its unset or default value),
// calls the function and writes the result into the slot after the
// parameters.
//
// Slot type codes: high byte 1 a parameter, 2 the result; low byte the
// value type below.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

constexpr int32_t SLOT_PARAMETER = 0x100;
constexpr int32_t SLOT_RESULT = 0x200;
constexpr int32_t SLOT_INT = 1;
constexpr int32_t SLOT_BOOL = 2;
constexpr int32_t SLOT_TEXT = 4;
constexpr int32_t SLOT_WIDE_TEXT = 5;
constexpr int32_t SLOT_GCOOR = 7;
constexpr int32_t SLOT_TIME = 8;
constexpr int32_t SLOT_VARIANT = 12;

// A variant slot: owns its value; a copy starts nil.
struct VARIANT_SLOT {
    VARIANT value;
    VARIANT_SLOT() = default;
    VARIANT_SLOT(const VARIANT_SLOT&) {}
    VARIANT_SLOT& operator=(const VARIANT_SLOT&) {
        value.Clear();
        return *this;
    }
    ~VARIANT_SLOT() { value.Clear(); }
};

// How a slot of each type is read, written and left unset.
template <typename T>
struct SLOT_TRAITS;

template <>
struct SLOT_TRAITS<int32_t> {
    static constexpr int32_t CODE = SLOT_INT;
    static int32_t Unset() { return 0; }
    static void Read(CALL_ARGS& args, int32_t i, int32_t& value) { args.GetInt(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const int32_t& value) { args.SetInt(i, value); }
};

template <>
struct SLOT_TRAITS<bool> {
    static constexpr int32_t CODE = SLOT_BOOL;
    static bool Unset() { return false; }
    static void Read(CALL_ARGS& args, int32_t i, bool& value) { args.GetBool(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const bool& value) { args.SetBool(i, value); }
};

template <>
struct SLOT_TRAITS<CSTRING> {
    static constexpr int32_t CODE = SLOT_TEXT;
    static CSTRING Unset() { return CSTRING(); }
    static void Read(CALL_ARGS& args, int32_t i, CSTRING& value) { args.GetString(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const CSTRING& value) { args.SetString(i, value); }
};

template <>
struct SLOT_TRAITS<WSTRING> {
    static constexpr int32_t CODE = SLOT_WIDE_TEXT;
    static WSTRING Unset() { return WSTRING(); }
    static void Read(CALL_ARGS& args, int32_t i, WSTRING& value) { args.GetWString(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const WSTRING& value) { args.SetWString(i, value); }
};

template <>
struct SLOT_TRAITS<GCOOR> {
    static constexpr int32_t CODE = SLOT_GCOOR;
    static GCOOR Unset() {
        GCOOR position;
        position.longitude = GCOOR::UNSET;
        position.latitude = GCOOR::UNSET;
        return position;
    }
    static void Read(CALL_ARGS& args, int32_t i, GCOOR& value) { args.GetGcoor(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const GCOOR& value) { args.SetGcoor(i, value); }
};

template <>
struct SLOT_TRAITS<TIMETYPE> {
    static constexpr int32_t CODE = SLOT_TIME;
    static TIMETYPE Unset() {
        TIMETYPE time;
        time.value = -1;
        return time;
    }
    static void Read(CALL_ARGS& args, int32_t i, TIMETYPE& value) { args.GetTime(i, value); }
    static void Write(CALL_ARGS& args, int32_t i, const TIMETYPE& value) { args.SetTime(i, value); }
};

template <>
struct SLOT_TRAITS<VARIANT_SLOT> {
    static constexpr int32_t CODE = SLOT_VARIANT;
    static VARIANT_SLOT Unset() { return VARIANT_SLOT(); }
    static void Read(CALL_ARGS& args, int32_t i, VARIANT_SLOT& slot) { args.GetValue(i, slot.value); }
    static void Write(CALL_ARGS& args, int32_t i, const VARIANT_SLOT& slot) { args.SetValue(i, slot.value); }
};

// The result type of a command without a result.
struct NO_RESULT {};

class TYPED_CALL_ADAPTER : public CALL_FUNCTOR {
public:
    // The type code of slot `index` (parameters, then the result); 0 past
    // the end.
    virtual int32_t GetSlotType(int32_t index) = 0;
    int32_t GetArgType(int32_t index) override { return GetSlotType(index); }
    // Adapters state no default through the functor interface: always null.
    const void* GetArgDefault(int32_t /*index*/) override { return nullptr; }
};

// A member function of OWNER taking the parameters (by const reference)
// and, unless RESULT is NO_RESULT, a reference to the result. The owner is
// not owned and must outlive the adapter.
template <typename OWNER, typename RESULT, typename... PARAMS>
class MEMBER_CALL_ADAPTER : public TYPED_CALL_ADAPTER {
public:
    static constexpr bool HAS_RESULT = !std::is_same<RESULT, NO_RESULT>::value;
    using FUNCTION = typename std::conditional<HAS_RESULT, void (OWNER::*)(const PARAMS&..., RESULT&),
                                               void (OWNER::*)(const PARAMS&...)>::type;

    // Every parameter required; a missing one keeps its unset value.
    MEMBER_CALL_ADAPTER(OWNER* owner, FUNCTION function)
        : owner_(owner), function_(function), required_(int16_t(sizeof...(PARAMS))),
          initial_(SLOT_TRAITS<PARAMS>::Unset()...) {}
    // The first `required` parameters are required; the others take the
    // given defaults when the caller leaves them out.
    MEMBER_CALL_ADAPTER(OWNER* owner, FUNCTION function, int16_t required, PARAMS... defaults)
        : owner_(owner), function_(function), required_(required), initial_(std::move(defaults)...) {
        UnsetRequired(std::index_sequence_for<PARAMS...>());
    }

    void GetSignature(int16_t* slotCount, int16_t* requiredCount) override {
        *slotCount = int16_t(sizeof...(PARAMS) + (HAS_RESULT ? 1 : 0));
        *requiredCount = int16_t(required_ + (HAS_RESULT ? 1 : 0));
    }
    int32_t Invoke(CALL_ARGS& args) override {
        Call(args, std::index_sequence_for<PARAMS...>());
        return 0;
    }
    int32_t GetSlotType(int32_t index) override {
        static const int32_t codes[] = {(SLOT_PARAMETER | SLOT_TRAITS<PARAMS>::CODE)..., ResultCode()};
        return index >= 0 && index < int32_t(sizeof(codes) / sizeof(codes[0])) ? codes[index] : 0;
    }

private:
    static constexpr int32_t ResultCode() {
        if constexpr (HAS_RESULT) return SLOT_RESULT | SLOT_TRAITS<RESULT>::CODE;
        return 0;
    }

    template <size_t... I>
    void UnsetRequired(std::index_sequence<I...>) {
        ((I < size_t(required_) ? void(std::get<I>(initial_) = SLOT_TRAITS<PARAMS>::Unset()) : void()), ...);
    }

    template <size_t... I>
    void Call(CALL_ARGS& args, std::index_sequence<I...>) {
        std::tuple<PARAMS...> values(std::get<I>(initial_)...);
        (SLOT_TRAITS<PARAMS>::Read(args, int32_t(I), std::get<I>(values)), ...);
        if constexpr (HAS_RESULT) {
            RESULT result = SLOT_TRAITS<RESULT>::Unset();
            (owner_->*function_)(std::get<I>(values)..., result);
            SLOT_TRAITS<RESULT>::Write(args, int32_t(sizeof...(PARAMS)), result);
        } else {
            (owner_->*function_)(std::get<I>(values)...);
        }
    }

    OWNER* owner_;
    FUNCTION function_;
    int16_t required_;
    std::tuple<PARAMS...> initial_;
};
