// CHANGE_HOOK: an object owned by a model that is told of every change of
// the model before its viewers are. FUNCTION_HOOK calls a function with a
// context; HOOK_CHAIN runs two hooks in order, which is how a second hook
// joins a model that already has one.
#pragma once

#include <cstdint>

class IMODEL;
class CHANGE_HOOK;

// The notification: the context, the model's new value (of the model's
// value type), the model and the hook itself.
typedef void (*CHANGE_HOOK_FUNCTION)(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);

struct CHANGE_HOOK_KEY {
    CHANGE_HOOK_FUNCTION function;
    void* context;
};

class CHANGE_HOOK {
public:
    CHANGE_HOOK() = default;
    CHANGE_HOOK(const CHANGE_HOOK&) = delete;
    CHANGE_HOOK& operator=(const CHANGE_HOOK&) = delete;
    virtual ~CHANGE_HOOK() = default;

    virtual void OnChanged(const void* value, IMODEL* model) = 0;
    virtual bool RefersTo(const void* context) const = 0;
    // The hook that takes this one's place when `hook` leaves, or null.
    virtual CHANGE_HOOK* Remove(CHANGE_HOOK* hook) = 0;
    virtual CHANGE_HOOK_KEY GetKey() const = 0;
};

class FUNCTION_HOOK : public CHANGE_HOOK {
public:
    FUNCTION_HOOK(CHANGE_HOOK_FUNCTION function, void* context) : function_(function), context_(context) {}

    void OnChanged(const void* value, IMODEL* model) override;
    bool RefersTo(const void* context) const override { return context == context_; }
    CHANGE_HOOK* Remove(CHANGE_HOOK*) override { return nullptr; }
    CHANGE_HOOK_KEY GetKey() const override { return {function_, context_}; }

private:
    CHANGE_HOOK_FUNCTION function_;
    void* context_;
};

// Owns both hooks it still holds.
class HOOK_CHAIN : public CHANGE_HOOK {
public:
    HOOK_CHAIN(CHANGE_HOOK* first, CHANGE_HOOK* second) : first_(first), second_(second) {}
    ~HOOK_CHAIN() override;

    // The first hook, then the second.
    void OnChanged(const void* value, IMODEL* model) override;
    bool RefersTo(const void* context) const override;
    // One of the two leaving: the chain gives up the other and answers it.
    // Else the hook is looked for inside the first, then the second hook;
    // a hook that answers a replacement is destroyed and replaced. Null.
    CHANGE_HOOK* Remove(CHANGE_HOOK* hook) override;
    CHANGE_HOOK_KEY GetKey() const override { return {nullptr, nullptr}; }

    CHANGE_HOOK* GetFirst() const { return first_; }
    CHANGE_HOOK* GetSecond() const { return second_; }

private:
    CHANGE_HOOK* first_;
    CHANGE_HOOK* second_;
};

// The hook slot of a model: adding to an occupied slot chains the existing
// hook first and the new one second; removing destroys the hook.
void AddChangeHook(CHANGE_HOOK*& slot, CHANGE_HOOK* hook);
void RemoveChangeHook(CHANGE_HOOK*& slot, CHANGE_HOOK* hook);
