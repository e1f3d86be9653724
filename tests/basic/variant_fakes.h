// Small stand-ins for the variants' collaborators: a dynamic object that
// counts its deletion, a watch-hook recorder, and typed models that hold
// one value.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/imodel.h"
#include "basic/variant.h"

#include <string>
#include <vector>

namespace variant_fakes {

class TEST_OBJECT : public DYNAMIC_OBJECT {
public:
    explicit TEST_OBJECT(int* deletions = nullptr) : DYNAMIC_OBJECT(6), deletions_(deletions) {}
    ~TEST_OBJECT() override {
        if (deletions_ != nullptr) ++*deletions_;
    }

    IMODEL* GetModel() override { return nullptr; }
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != MEMBER_WHICH || !hasWhich) return false;
        out.SetInt(which);
        return true;
    }
    bool SetProperty(uint32_t, const VARIANT&) override { return false; }
    int32_t CallMethod(uint32_t, CALL_ARGS&) override { return NO_SUCH_METHOD; }
    MEMBER_ITERATOR* CreateIterator() override { return nullptr; }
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
    WATCH_RECORDER() {
        current_ = this;
        SetVariantWatchHooks(&hooks_);
    }
    ~WATCH_RECORDER() {
        SetVariantWatchHooks(nullptr);
        current_ = nullptr;
    }
    WATCH_RECORDER(const WATCH_RECORDER&) = delete;
    WATCH_RECORDER& operator=(const WATCH_RECORDER&) = delete;

    int CountFor(const VARIANT* v) const {
        int n = 0;
        for (const VARIANT* seen : notified) n += seen == v ? 1 : 0;
        return n;
    }

    std::vector<const VARIANT*> notified;

private:
    static VALUE_OBJECT* FindOwner(VARIANT* v) { return reinterpret_cast<VALUE_OBJECT*>(v); }
    static void NotifyChanged(VALUE_OBJECT* owner) {
        current_->notified.push_back(reinterpret_cast<const VARIANT*>(owner));
    }

    static inline WATCH_RECORDER* current_ = nullptr;
    const VARIANT_WATCH_HOOKS hooks_{&FindOwner, &NotifyChanged};
};

// A typed model holding one value of its interface's type.
template <typename BASE, typename T>
class VALUE_MODEL : public BASE {
public:
    explicit VALUE_MODEL(T initial = T()) : value(initial) {}
    IMODEL* GetMember(int32_t, const char*, int32_t) override { return nullptr; }
    T Get() override { return value; }
    void Store(const T& v) {
        value = v;
        ++sets;
    }

    T value;
    int sets = 0;
};

#define VARIANT_FAKE_MODEL(NAME, BASE, T, SETARG)          \
    class NAME : public VALUE_MODEL<BASE, T> {              \
    public:                                                 \
        using VALUE_MODEL<BASE, T>::VALUE_MODEL;            \
        void Set(SETARG v) override { this->Store(v); }     \
    }

VARIANT_FAKE_MODEL(FAKE_BOOL_MODEL, BOOL_MODEL, bool, bool);
VARIANT_FAKE_MODEL(FAKE_INT_MODEL, INT_MODEL, int32_t, int32_t);
VARIANT_FAKE_MODEL(FAKE_QWORD_MODEL, QWORD_MODEL, uint64_t, uint64_t);
VARIANT_FAKE_MODEL(FAKE_DOUBLE_MODEL, DOUBLE_MODEL, double, double);
VARIANT_FAKE_MODEL(FAKE_CSTRING_MODEL, CSTRING_MODEL, CSTRING, const CSTRING&);
VARIANT_FAKE_MODEL(FAKE_WSTRING_MODEL, WSTRING_MODEL, WSTRING, const WSTRING&);
VARIANT_FAKE_MODEL(FAKE_DATE_MODEL, DATE_MODEL, DATETYPE, const DATETYPE&);
VARIANT_FAKE_MODEL(FAKE_DATETIME_MODEL, DATETIME_MODEL, DATETIMETYPE, const DATETIMETYPE&);
VARIANT_FAKE_MODEL(FAKE_TIME_MODEL, TIME_MODEL, TIMETYPE, const TIMETYPE&);
VARIANT_FAKE_MODEL(FAKE_TIMESPAN_MODEL, TIMESPAN_MODEL, TIMESPAN, const TIMESPAN&);
VARIANT_FAKE_MODEL(FAKE_GCOOR_MODEL, GCOOR_MODEL, GCOOR, const GCOOR&);

#undef VARIANT_FAKE_MODEL

// A generic (kind 0) model holding a variant, or no value.
class FAKE_GENERIC_MODEL : public IMODEL {
public:
    ~FAKE_GENERIC_MODEL() override { value.Clear(); }
    IMODEL* GetMember(int32_t, const char*, int32_t) override { return nullptr; }
    int32_t GetKind() const override { return MODEL_KIND_GENERIC; }
    bool HasValue() override { return hasValue; }
    void GetValue(VARIANT& out) override { out.InitCopy(value); }
    void SetValue(const VARIANT& v) override {
        value.Assign(v);
        ++sets;
    }

    bool hasValue = true;
    VARIANT value;
    int sets = 0;
};

// A node (kind 14) whose member "value" asked with kind 3 is `member`.
class FAKE_NODE_MODEL : public IMODEL {
public:
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        lastKind = kind;
        if (length == 5 && std::string(name, 5) == "value") return member;
        return nullptr;
    }
    int32_t GetKind() const override { return MODEL_KIND_NODE; }

    IMODEL* member = nullptr;
    int32_t lastKind = -1;
};

}  // namespace variant_fakes
