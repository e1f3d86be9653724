// The command objects of the regional settings: each describes its
// arguments (counts, type codes, stored defaults), reads them by position
// from the call's list, calls its handler on the target and writes the out
// and in-out arguments back. An optional argument the list does not supply
// keeps its stored default.
//
// Type codes: high byte 1 in, 2 out, 3 in-out; low byte 1 integer,
// 2 boolean, 4 8-bit text, 5 wide text, 12 any value.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"

namespace regional_commands {

// The bytes combine direction and type: 0x305 is 3 (in-out) with 5 (wide text), and 0x10C is 1
// (in) with 12 (any value). No code is 0, which GetArgType returns for a position without an
// argument.
constexpr int32_t IN_INT = 0x101;
constexpr int32_t IN_BOOL = 0x102;
constexpr int32_t IN_TEXT = 0x104;
constexpr int32_t IN_ANY = 0x10C;
constexpr int32_t OUT_INT = 0x201;
constexpr int32_t OUT_WTEXT = 0x205;
constexpr int32_t INOUT_WTEXT = 0x305;

// Counts and type codes of one member of the family.
class DESCRIBED_COMMAND : public CALL_FUNCTOR {
public:
    // The list must hold one code per argument up to maxCount, as the two are not compared.
    // maxCount itself must not exceed 4, because GetArgType checks an index against it and not
    // against the array size.
    DESCRIBED_COMMAND(int16_t maxCount, int16_t minCount, std::initializer_list<int32_t> types)
        : max_(maxCount), min_(minCount) {
        int32_t n = 0;
        for (int32_t type : types) {
            // Codes after the fourth are dropped; with fewer, the remaining entries stay 0.
            if (n < 4) types_[n++] = type;
        }
    }
    // Both pointers must be valid, as they are written unchecked. Select language reports 3 and 1,
    // so its last two arguments may be left out.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = max_;
        *requiredCount = min_;
    }
    int32_t GetArgType(int32_t index) override { return index >= 0 && index < max_ ? types_[index] : 0; }
    // Null means that the argument has no stored default. Commands with optional arguments
    // override this.
    const void* GetArgDefault(int32_t) override { return nullptr; }

protected:
    // Arguments are counted from the front, so they can be left out at the end but not in the
    // middle: with 2 supplied, positions 0 and 1 exist and 2 does not.
    static bool Has(CALL_ARGS& args, int32_t index) { return index < args.GetArgCount(); }
    // The value is left untouched when the argument is missing. Callers therefore set it to the
    // default before the call, here and in the two readers below.
    static void ReadInt(CALL_ARGS& args, int32_t index, int32_t& value) {
        if (Has(args, index)) args.GetInt(index, value);
    }
    static void ReadBool(CALL_ARGS& args, int32_t index, bool& value) {
        if (Has(args, index)) args.GetBool(index, value);
    }
    static void ReadText(CALL_ARGS& args, int32_t index, CSTRING& value) {
        if (Has(args, index)) args.GetString(index, value);
    }

private:
    int16_t max_;
    int16_t min_;
    int32_t types_[4] = {0, 0, 0, 0};
};

// The target is a plain pointer that is neither owned nor checked, so it has to outlive the
// command. The same holds for the other command templates here.
template <typename T>
class NO_ARGS_COMMAND : public DESCRIBED_COMMAND {
public:
    NO_ARGS_COMMAND(T* target, void (T::*handler)()) : DESCRIBED_COMMAND(0, 0, {}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS&) override {
        (target_->*handler_)();
        // The handler returns nothing, so the call's result is a fixed 0.
        return 0;
    }

private:
    T* target_;
    void (T::*handler_)();
};

// (integer index, boolean apply = true, boolean with default voice = false)
template <typename T>
class SELECT_LANGUAGE_COMMAND : public DESCRIBED_COMMAND {
public:
    using HANDLER = int32_t (T::*)(int32_t, bool, bool);
    SELECT_LANGUAGE_COMMAND(T* target, HANDLER handler)
        : DESCRIBED_COMMAND(3, 1, {IN_INT, IN_BOOL, IN_BOOL}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        int32_t index = 0;
        // Copies are passed to the readers, so an argument of one call cannot alter the stored
        // defaults for the next.
        bool apply = defaults_[0];
        bool withVoice = defaults_[1];
        ReadInt(args, 0, index);
        ReadBool(args, 1, apply);
        ReadBool(args, 2, withVoice);
        // The handler's own result becomes the result of the call.
        return (target_->*handler_)(index, apply, withVoice);
    }
    const void* GetArgDefault(int32_t index) override {
        // Argument 1 maps to defaults_[0] and argument 2 to defaults_[1]; argument 0 is required
        // and has none. The pointer leads into this object and is valid while the command lives.
        return index == 1 || index == 2 ? &defaults_[index - 1] : nullptr;
    }

private:
    T* target_;
    HANDLER handler_;
    bool defaults_[2] = {true, false};
};

// (integer index, boolean index is a row, integer force = 1)
template <typename T>
class SELECT_VOICE_COMMAND : public DESCRIBED_COMMAND {
public:
    using HANDLER = int32_t (T::*)(int32_t, bool, int32_t);
    // The first two arguments are required, so of the three just force has a default.
    SELECT_VOICE_COMMAND(T* target, HANDLER handler)
        : DESCRIBED_COMMAND(3, 2, {IN_INT, IN_BOOL, IN_INT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        int32_t index = 0;
        bool isRow = false;
        int32_t force = force_;
        ReadInt(args, 0, index);
        // The false set above matters just for a call with too few arguments, since this one is
        // required.
        ReadBool(args, 1, isRow);
        ReadInt(args, 2, force);
        return (target_->*handler_)(index, isRow, force);
    }
    const void* GetArgDefault(int32_t index) override { return index == 2 ? &force_ : nullptr; }

private:
    T* target_;
    HANDLER handler_;
    int32_t force_ = 1;
};

// (8-bit text language key = "")
template <typename T>
class VOICE_FOR_LANGUAGE_COMMAND : public DESCRIBED_COMMAND {
public:
    VOICE_FOR_LANGUAGE_COMMAND(T* target, void (T::*handler)(const CSTRING&))
        : DESCRIBED_COMMAND(1, 0, {IN_TEXT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        // The required count is 0, so a call without arguments reaches the handler with the stored
        // key_, which Invoke copies and leaves unchanged.
        CSTRING key = key_;
        ReadText(args, 0, key);
        (target_->*handler_)(key);
        return 0;
    }
    const void* GetArgDefault(int32_t index) override { return index == 0 ? &key_ : nullptr; }

private:
    T* target_;
    void (T::*handler_)(const CSTRING&);
    CSTRING key_;
};

// (8-bit text voice key, any value, boolean, boolean)
template <typename T>
class TEST_VOICE_COMMAND : public DESCRIBED_COMMAND {
public:
    using HANDLER = void (T::*)(const CSTRING&, const VARIANT&, bool, bool);
    // All four arguments are required, which is why GetArgDefault is not overridden.
    TEST_VOICE_COMMAND(T* target, HANDLER handler)
        : DESCRIBED_COMMAND(4, 4, {IN_TEXT, IN_ANY, IN_BOOL, IN_BOOL}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING key;
        VARIANT value;
        bool flag1 = false;
        bool flag2 = false;
        ReadText(args, 0, key);
        // There is no reading helper for a value of any type, so the presence check is made here.
        if (Has(args, 1)) args.GetValue(1, value);
        ReadBool(args, 2, flag1);
        ReadBool(args, 3, flag2);
        (target_->*handler_)(key, value, flag1, flag2);
        // The handler received the value by reference and it is emptied right after, so a handler
        // that needs it later must take its own copy.
        value.Clear();
        return 0;
    }

private:
    T* target_;
    HANDLER handler_;
};

// (8-bit text key, out wide text)
template <typename T>
class LOCALIZE_COMMAND : public DESCRIBED_COMMAND {
public:
    LOCALIZE_COMMAND(T* target, WSTRING (T::*handler)(const CSTRING&))
        : DESCRIBED_COMMAND(2, 2, {IN_TEXT, OUT_WTEXT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING key;
        ReadText(args, 0, key);
        const WSTRING text = (target_->*handler_)(key);
        // Written without a presence check, because the required count of 2 already covers the out
        // argument.
        args.SetWString(1, text);
        return 0;
    }

private:
    T* target_;
    WSTRING (T::*handler_)(const CSTRING&);
};

// (8-bit text key, out integer)
template <typename T>
class IS_LOCALIZABLE_COMMAND : public DESCRIBED_COMMAND {
public:
    IS_LOCALIZABLE_COMMAND(T* target, int32_t (T::*handler)(const CSTRING&))
        : DESCRIBED_COMMAND(2, 2, {IN_TEXT, OUT_INT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING key;
        ReadText(args, 0, key);
        // Any non-zero result is reduced to 1, so the caller sees just 0 or 1.
        args.SetInt(1, (target_->*handler_)(key) != 0 ? 1 : 0);
        return 0;
    }

private:
    T* target_;
    int32_t (T::*handler_)(const CSTRING&);
};

// (integer LCID, 8-bit text key, out wide text)
template <typename T>
class TRANSLATE_COMMAND : public DESCRIBED_COMMAND {
public:
    TRANSLATE_COMMAND(T* target, WSTRING (T::*handler)(uint32_t, const CSTRING&))
        : DESCRIBED_COMMAND(3, 3, {IN_INT, IN_TEXT, OUT_WTEXT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        int32_t lcid = 0;
        CSTRING key;
        ReadInt(args, 0, lcid);
        ReadText(args, 1, key);
        // The LCID arrives as a signed integer, and the cast hands the same 32 bits to the handler
        // as unsigned: 1033 stays 1033.
        args.SetWString(2, (target_->*handler_)(static_cast<uint32_t>(lcid), key));
        return 0;
    }

private:
    T* target_;
    WSTRING (T::*handler_)(uint32_t, const CSTRING&);
};

// (in-out wide text)
template <typename T>
class UNLOCALIZE_COMMAND : public DESCRIBED_COMMAND {
public:
    UNLOCALIZE_COMMAND(T* target, WSTRING (T::*handler)(const WSTRING&))
        : DESCRIBED_COMMAND(1, 1, {INOUT_WTEXT}), target_(target), handler_(handler) {}
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING text;
        if (Has(args, 0)) args.GetWString(0, text);
        // Position 0 is both source and destination, so the text must be read before this write.
        // When the handler returns its input, the argument keeps its text.
        args.SetWString(0, (target_->*handler_)(text));
        return 0;
    }

private:
    T* target_;
    WSTRING (T::*handler_)(const WSTRING&);
};

}  // namespace regional_commands
