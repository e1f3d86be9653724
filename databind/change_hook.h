// CHANGE_HOOK: an object owned by a model that is told of every change of
// the model before its viewers are. FUNCTION_HOOK calls a function with a
// context; HOOK_CHAIN runs two hooks in order, which is how a second hook
// joins a model that already has one. A model keeps its hooks in a
// CHANGE_HOOK_SLOT.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
class CHANGE_HOOK;

// The notification: the context, the model's new value (of the model's
// value type), the model and the hook itself.
typedef void (*CHANGE_HOOK_FUNCTION)(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);

struct CHANGE_HOOK_KEY {
    CHANGE_HOOK_FUNCTION function;
    void* context;
};

// What Remove gives back: the hook that takes the remover's place (or
// null), and the removed hook itself, which the caller destroys.
struct CHANGE_HOOK_REMOVAL {
    std::unique_ptr<CHANGE_HOOK> replacement;
    std::unique_ptr<CHANGE_HOOK> removed;
};

class CHANGE_HOOK {
public:
    CHANGE_HOOK() = default;
    CHANGE_HOOK(const CHANGE_HOOK&) = delete;
    CHANGE_HOOK& operator=(const CHANGE_HOOK&) = delete;
    virtual ~CHANGE_HOOK() = default;

    virtual void OnChanged(const void* value, IMODEL* model) = 0;
    virtual bool RefersTo(const void* context) const = 0;
    // Takes `hook` out of this one; nothing when it is not inside.
    virtual CHANGE_HOOK_REMOVAL Remove(const CHANGE_HOOK* hook) = 0;
    virtual CHANGE_HOOK_KEY GetKey() const = 0;
};

class FUNCTION_HOOK : public CHANGE_HOOK {
public:
    FUNCTION_HOOK(CHANGE_HOOK_FUNCTION function, void* context) : function_(function), context_(context) {}

    void OnChanged(const void* value, IMODEL* model) override;
    bool RefersTo(const void* context) const override { return context == context_; }
    CHANGE_HOOK_REMOVAL Remove(const CHANGE_HOOK*) override { return {}; }
    CHANGE_HOOK_KEY GetKey() const override { return {function_, context_}; }

private:
    CHANGE_HOOK_FUNCTION function_;
    void* context_;
};

// Owns both hooks it still holds.
class HOOK_CHAIN : public CHANGE_HOOK {
public:
    HOOK_CHAIN(std::unique_ptr<CHANGE_HOOK> first, std::unique_ptr<CHANGE_HOOK> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    // The first hook, then the second.
    void OnChanged(const void* value, IMODEL* model) override;
    bool RefersTo(const void* context) const override;
    // One of the two leaving: the chain gives up both, the other as the
    // replacement. Else the hook is looked for inside the first, then the
    // second hook; a hook that answers a replacement is destroyed and
    // replaced, and the chain stays.
    CHANGE_HOOK_REMOVAL Remove(const CHANGE_HOOK* hook) override;
    CHANGE_HOOK_KEY GetKey() const override { return {nullptr, nullptr}; }

    CHANGE_HOOK* GetFirst() const { return first_.get(); }
    CHANGE_HOOK* GetSecond() const { return second_.get(); }

private:
    std::unique_ptr<CHANGE_HOOK> first_;
    std::unique_ptr<CHANGE_HOOK> second_;
};

// The hook slot of a model: adding to an occupied slot chains the existing
// hook first and the new one second; removing destroys the hook.
//
// A notification calls the hooks that were in the slot when it began, in
// the order they were added, skipping those removed meanwhile; a hook
// removed during a notification (its own call included) is destroyed when
// the outermost notification ends.
class CHANGE_HOOK_SLOT {
public:
    CHANGE_HOOK_SLOT() = default;
    CHANGE_HOOK_SLOT(const CHANGE_HOOK_SLOT&) = delete;
    CHANGE_HOOK_SLOT& operator=(const CHANGE_HOOK_SLOT&) = delete;

    // The added hook, borrowed (for RemoveChangeHook); null adds nothing.
    CHANGE_HOOK* Add(std::unique_ptr<CHANGE_HOOK> hook);
    // Nothing when the hook is not in the slot.
    void Remove(const CHANGE_HOOK* hook);
    void Notify(const void* value, IMODEL* model);
    CHANGE_HOOK* Get() const { return hook_.get(); }

private:
    bool WasRemoved(const CHANGE_HOOK* hook) const;

    std::unique_ptr<CHANGE_HOOK> hook_;
    int notifying_ = 0;
    // Removed while notifying; destroyed when the notification ends.
    std::vector<std::unique_ptr<CHANGE_HOOK>> removed_;
};
