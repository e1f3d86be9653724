// Small stand-ins for the variants' collaborators: a dynamic object that
// counts its deletion, a watch-hook recorder, and typed models that hold
// one value.
#pragma once

#include "basic/date_time.h"
#include "basic/dynamic_object.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"

#include <string>
#include <vector>

namespace variant_fakes {

// A reference-counted object whose answers the tests switch on by its public fields. By default it
// has no properties and cannot be called, so comparisons have only its address to go by.
class TEST_OBJECT : public DYNAMIC_OBJECT {
public:
    // The counter is not owned and must outlive the object. With null, the deletion is simply not
    // counted.
    explicit TEST_OBJECT(int* deletions = nullptr) : DYNAMIC_OBJECT(6), deletions_(deletions) {}
    ~TEST_OBJECT() override {
        if (deletions_ != nullptr) ++*deletions_;
    }

    IMODEL* GetModel() override { return nullptr; }
    // Answers only for MEMBER_WHICH and only while hasWhich is set; otherwise out keeps its old
    // content.
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != MEMBER_WHICH || !hasWhich) return false;
        out.SetInt(which);
        return true;
    }
    bool SetProperty(uint32_t, const VARIANT&) override { return false; }
    int32_t CallMethod(uint32_t, CALL_ARGS&) override { return NO_SUCH_METHOD; }
    MEMBER_ITERATOR* CreateIterator() override { return nullptr; }
    // Calling is offered for MEMBER_CALL alone, and only while callable is set.
    uint32_t QueryCapability(uint32_t member) override {
        return callable && member == MEMBER_CALL ? (CAN_READ | CAN_CALL) : NOT_DECLARED;
    }

    bool hasWhich = false;
    int32_t which = 0;
    bool callable = false;

private:
    int* deletions_;
};

// Records the notifications of watched variants; the "value object" of a
// watched variant is the variant itself.
class WATCH_RECORDER {
public:
    // current_ is set before the hooks go in, because a notification may arrive as soon as they
    // are installed. Only one recorder may live at a time: a second would take over current_, and
    // its end would remove the hooks for both.
    WATCH_RECORDER() {
        current_ = this;
        SetVariantWatchHooks(&hooks_);
    }
    ~WATCH_RECORDER() {
        SetVariantWatchHooks(nullptr);
        current_ = nullptr;
    }
    // A copy would remove the hooks in its destructor while the first recorder still needs them.
    WATCH_RECORDER(const WATCH_RECORDER&) = delete;
    WATCH_RECORDER& operator=(const WATCH_RECORDER&) = delete;

    // Compares addresses only, so a dead variant's entries also count for a later one at the same
    // address. Clear the list between such variants.
    int CountFor(const VARIANT* v) const {
        int n = 0;
        for (const VARIANT* seen : notified) n += seen == v ? 1 : 0;
        return n;
    }

    std::vector<const VARIANT*> notified;

private:
    // The cast pointer is just a token: it is never used as a VALUE_OBJECT and is cast back in
    // NotifyChanged.
    static VALUE_OBJECT* FindOwner(VARIANT* v) { return reinterpret_cast<VALUE_OBJECT*>(v); }
    static void NotifyChanged(VALUE_OBJECT* owner) {
        current_->notified.push_back(reinterpret_cast<const VARIANT*>(owner));
    }

    // The hooks are plain functions without a context argument, so they find their recorder
    // through this pointer.
    static inline WATCH_RECORDER* current_ = nullptr;
    // Handed out by address, so it has to live until the destructor takes the hooks away.
    const VARIANT_WATCH_HOOKS hooks_{&FindOwner, &NotifyChanged};
};

// A typed model holding one value of its interface's type.
template <typename BASE>
class VALUE_MODEL : public BASE {
public:
    using T = typename BASE::VALUE_TYPE;
    explicit VALUE_MODEL(T initial = T()) : value(initial) {}
    T Get() override { return value; }
    // Counts every call, even one with an equal value, so that a test can tell "not stored" from
    // "stored the same again".
    void Set(MODEL_ARG<T> v) override {
        value = v;
        ++sets;
    }

    T value;
    int sets = 0;
};

using FAKE_BOOL_MODEL = VALUE_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
using FAKE_INT_MODEL = VALUE_MODEL<INT_MODEL>;
using FAKE_QWORD_MODEL = VALUE_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
using FAKE_DOUBLE_MODEL = VALUE_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
using FAKE_CSTRING_MODEL = VALUE_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
using FAKE_WSTRING_MODEL = VALUE_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
using FAKE_DATE_MODEL = VALUE_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
using FAKE_DATETIME_MODEL = VALUE_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
using FAKE_TIME_MODEL = VALUE_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
using FAKE_TIMESPAN_MODEL = VALUE_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
using FAKE_GCOOR_MODEL = VALUE_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;

// A generic (kind 0) model holding a variant, or no value.
class FAKE_GENERIC_MODEL : public UNTYPED_MODEL {
public:
    // The held variant may own a share or a reference, which is given up here.
    ~FAKE_GENERIC_MODEL() override { value.Clear(); }
    bool HoldsValue() override { return hasValue; }
    void GetValue(VARIANT& out) override { out.Assign(value); }
    void SetValue(const VARIANT& v) override {
        value.Assign(v);
        ++sets;
    }

    // Only reported through HoldsValue; GetValue and SetValue work regardless, so the caller has
    // to ask first.
    bool hasValue = true;
    VARIANT value;
    int sets = 0;
};

// A node (kind 14) whose member "value" asked with kind 3 is `member`.
class FAKE_NODE_MODEL : public IMODEL {
public:
    // The length is tested before five characters are read, so a shorter name is not overrun. The
    // kind is noted even when the name does not match.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        lastKind = kind;
        if (length == 5 && std::string(name, 5) == "value") return member;
        return nullptr;
    }
    int32_t GetKind() const override { return MODEL_KIND_NODE; }

    // Not owned; null stands for a node without that member.
    IMODEL* member = nullptr;
    int32_t lastKind = -1;
};

}  // namespace variant_fakes
