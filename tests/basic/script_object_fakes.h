// Helpers of the script-object tests: a callable object that records its
// calls, argument builders and a call runner that reads the results back as
// text.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace script_fakes {

// One value as the tests write it: an int, a text, nil, an atom, or an
// object.
struct ARG {
    enum KIND { NIL, INT, TEXT, ATOM, OBJECT } kind;
    int32_t number = 0;
    const char* text = nullptr;
    DYNAMIC_OBJECT* object = nullptr;

    ARG(std::nullptr_t) : kind(NIL) {}
    ARG(int32_t value) : kind(INT), number(value) {}
    ARG(const char* value) : kind(TEXT), text(value) {}
    ARG(DYNAMIC_OBJECT* value) : kind(OBJECT), object(value) {}
    static ARG Atom(uint32_t atom) {
        ARG arg(nullptr);
        arg.kind = ATOM;
        arg.number = static_cast<int32_t>(atom);
        return arg;
    }

    void PushOn(VARIANT_ARRAY& stack) const {
        VARIANT* slot = stack.AddEmpty();
        switch (kind) {
        case NIL: break;
        case INT: slot->SetInt(number); break;
        case TEXT: slot->SetString(text); break;
        case ATOM: slot->SetAtom(static_cast<uint32_t>(number)); break;
        case OBJECT: slot->SetObject(object); break;
        }
    }
};

// "nil", the int, the text, "atom:<id>", "obj" (or the object's name when
// it has one), or "type<n>".
inline std::string Describe(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_NIL: return "nil";
    case VT_INT: return std::to_string(value.GetInt());
    case VT_TEXT: return value.GetText();
    case VT_ATOM: return "atom:" + std::to_string(value.GetAtom());
    case VT_OBJECT:
        return value.GetObject()->GetNameAtom() != 0 ? value.GetObject()->GetName() : "obj";
    default: return "type" + std::to_string(value.GetType());
    }
}

inline std::string Describe(const VARIANT_ARRAY& values, int32_t from = 0) {
    std::string out;
    for (int32_t i = from; i < values.GetCount(); ++i) {
        if (i > from) out += ",";
        out += Describe(values[i]);
    }
    return out;
}

struct CALL_RESULT {
    int32_t returned;
    std::string results;   // what stands in the arguments' place afterwards
    bool sentinelIntact;   // the item below the frame was not touched
};

// Calls the member with the arguments over a stack that holds one item
// below the frame, keeps every result, and describes them.
inline CALL_RESULT Call(DYNAMIC_OBJECT* object, uint32_t member, std::initializer_list<ARG> args) {
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetString("sentinel");
    for (const ARG& arg : args) arg.PushOn(stack);
    CALL_ARGS frame{&stack, 1, static_cast<int32_t>(args.size()), -1};
    const int32_t returned = object->CallMethod(member, frame);
    VARIANT_ARRAY::PopCallArgs(frame, returned);
    const bool intact = stack.GetCount() >= 1 && stack[0].GetType() == VT_TEXT &&
                        std::string(stack[0].GetText()) == "sentinel";
    return {returned, Describe(stack, 1), intact};
}

// A callable object ("__call") that records each call's arguments and runs
// an optional action; it answers "__WHICH" when `which` is set.
class RECORDING_CALLABLE : public DYNAMIC_OBJECT {
public:
    explicit RECORDING_CALLABLE(int* deletions = nullptr) : DYNAMIC_OBJECT(6), deletions_(deletions) {}
    ~RECORDING_CALLABLE() override {
        if (deletions_ != nullptr) ++*deletions_;
    }

    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != MEMBER_WHICH || !hasWhich) return false;
        out.SetInt(which);
        return true;
    }
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        std::vector<std::string> seen;
        for (int32_t i = 0; i < frame.count; ++i) seen.push_back(Describe(frame.GetArg(i)));
        calls.push_back(seen);
        if (frame.count > 0 && frame.GetArg(0).GetType() == VT_OBJECT) firstArgObjects.push_back(frame.GetArg(0).GetObject());
        if (log != nullptr) log->push_back(label);
        return action ? action(frame) : 0;
    }
    uint32_t QueryCapability(uint32_t member) override {
        return member == MEMBER_CALL ? (CAN_READ | CAN_CALL) : NOT_DECLARED;
    }

    std::vector<std::vector<std::string>> calls;
    std::vector<DYNAMIC_OBJECT*> firstArgObjects;
    std::function<int32_t(CALL_ARGS&)> action;
    std::vector<std::string>* log = nullptr;
    std::string label;
    bool hasWhich = false;
    int32_t which = 0;

private:
    int* deletions_;
};

}  // namespace script_fakes
