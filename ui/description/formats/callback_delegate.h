// CALLBACK_DELEGATE: a plain function bound to user data, called with two
// arguments and the delegate itself. The text formatting code keeps such
// delegates and finds them again by function or by identity {user data,
// identity word}. Each pair of argument types is its own class of the same
// layout.
#pragma once

#include <cstdint>

template <typename A, typename B>
class CALLBACK_DELEGATE {
public:
    using FUNCTION = int32_t (*)(void* userData, A a, B b, CALLBACK_DELEGATE* delegate);

    CALLBACK_DELEGATE(FUNCTION function, void* userData, uint32_t identity)
        : function_(function), userData_(userData), identity_(identity) {}
    virtual ~CALLBACK_DELEGATE() = default;
    CALLBACK_DELEGATE(const CALLBACK_DELEGATE&) = delete;
    CALLBACK_DELEGATE& operator=(const CALLBACK_DELEGATE&) = delete;

    // The function's answer; 0 without a function.
    virtual int32_t Invoke(A a, B b) { return function_ != nullptr ? function_(userData_, a, b, this) : 0; }
    virtual bool Matches(FUNCTION function) const { return function_ == function; }
    virtual void GetIdentity(void*& userData, uint32_t& identity) const {
        userData = userData_;
        identity = identity_;
    }

private:
    FUNCTION function_;
    void* userData_;
    uint32_t identity_;
};
