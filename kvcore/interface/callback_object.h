// CALLBACK_OBJECT: the framework's callable object, used by events, phase
// callbacks, timers, idle tasks and the other registrations of the kernel.
//
// CALLBACK_OBJECT<R(ARGS...)> is the abstract base of one signature. Two
// concrete forms derive from it:
//   PLAIN_CALLBACK   a plain function with a context word: Invoke calls
//                    function(context, args...);
//   MEMBER_CALLBACK  a member function of a bound object: Invoke calls
//                    (object->*function)(args...).
// A callback object does not own what it is bound to. Whoever is handed a
// callback object (an event connection, a timer, a phase registration)
// owns it and deletes it through the virtual destructor.
//
//     CALLBACK_OBJECT<void(const TIMER_PAYLOAD*)>* a = NewCallback(this, &CACHE_IMP::OnCollect);
//     CALLBACK_OBJECT<void()>* b = NewCallback(context, &OnEvent);  // OnEvent(CONTEXT*)
#pragma once

#include <cstdint>
#include <cstring>

// What a callback calls: the function's bits (a member function pointer
// takes two words) and the bound object. Two targets are equal when both
// fields are.
struct CALLBACK_TARGET {
    void* function[2];
    const void* object;

    bool operator==(const CALLBACK_TARGET& other) const {
        return function[0] == other.function[0] && function[1] == other.function[1] && object == other.object;
    }
    bool operator!=(const CALLBACK_TARGET& other) const { return !(*this == other); }
};

// The part of every callback object that does not depend on the signature.
class CALLBACK_OBJECT_BASE {
public:
    CALLBACK_OBJECT_BASE() = default;
    virtual ~CALLBACK_OBJECT_BASE();
    CALLBACK_OBJECT_BASE(const CALLBACK_OBJECT_BASE&) = delete;
    CALLBACK_OBJECT_BASE& operator=(const CALLBACK_OBJECT_BASE&) = delete;

    // True when the callback's bound object (or context) is `object`.
    virtual bool IsBoundTo(const void* object) const = 0;
    // A spare operation that every callback answers with 0.
    virtual int32_t SpareOperation() const { return 0; }
    // Writes {function, bound object}; the abstract base writes {null, null}.
    virtual void GetTarget(CALLBACK_TARGET* target) const;
};

template <typename SIGNATURE>
class CALLBACK_OBJECT;

template <typename R, typename... ARGS>
class CALLBACK_OBJECT<R(ARGS...)> : public CALLBACK_OBJECT_BASE {
public:
    virtual R Invoke(ARGS... args) = 0;
};

namespace callback_detail {
// Copies a function pointer's (or member function pointer's) bits into a
// target.
template <typename F>
void StoreFunction(CALLBACK_TARGET* target, const F& function) {
    static_assert(sizeof(F) <= sizeof(target->function), "function pointer wider than two words");
    target->function[0] = nullptr;
    target->function[1] = nullptr;
    std::memcpy(target->function, &function, sizeof(F));
}
}  // namespace callback_detail

// A plain function called with its context word first.
template <typename CONTEXT, typename SIGNATURE>
class PLAIN_CALLBACK;

template <typename CONTEXT, typename R, typename... ARGS>
class PLAIN_CALLBACK<CONTEXT, R(ARGS...)> final : public CALLBACK_OBJECT<R(ARGS...)> {
public:
    typedef R (*FUNCTION)(CONTEXT*, ARGS...);

    PLAIN_CALLBACK(CONTEXT* context, FUNCTION function) : context_(context), function_(function) {}

    R Invoke(ARGS... args) override { return function_(context_, args...); }
    bool IsBoundTo(const void* object) const override { return static_cast<const void*>(context_) == object; }
    void GetTarget(CALLBACK_TARGET* target) const override {
        callback_detail::StoreFunction(target, function_);
        target->object = context_;
    }

private:
    CONTEXT* context_;
    FUNCTION function_;
};

// A member function of a bound object; the conversion from the object's
// type to the function's class makes the this-adjustment. The bound object
// is remembered as given, before that conversion.
template <typename T, typename SIGNATURE>
class MEMBER_CALLBACK;

template <typename T, typename R, typename... ARGS>
class MEMBER_CALLBACK<T, R(ARGS...)> final : public CALLBACK_OBJECT<R(ARGS...)> {
public:
    typedef R (T::*FUNCTION)(ARGS...);

    MEMBER_CALLBACK(T* object, FUNCTION function, const void* bound)
        : object_(object), function_(function), bound_(bound) {}

    R Invoke(ARGS... args) override { return (object_->*function_)(args...); }
    bool IsBoundTo(const void* object) const override { return bound_ == object; }
    void GetTarget(CALLBACK_TARGET* target) const override {
        callback_detail::StoreFunction(target, function_);
        target->object = bound_;
    }

private:
    T* object_;
    FUNCTION function_;
    const void* bound_;
};

// New callback objects (the receiver owns them).
template <typename CONTEXT, typename R, typename... ARGS>
CALLBACK_OBJECT<R(ARGS...)>* NewCallback(CONTEXT* context, R (*function)(CONTEXT*, ARGS...)) {
    return new PLAIN_CALLBACK<CONTEXT, R(ARGS...)>(context, function);
}

template <typename OBJECT, typename T, typename R, typename... ARGS>
CALLBACK_OBJECT<R(ARGS...)>* NewCallback(OBJECT* object, R (T::*function)(ARGS...)) {
    return new MEMBER_CALLBACK<T, R(ARGS...)>(static_cast<T*>(object), function, static_cast<const void*>(object));
}
