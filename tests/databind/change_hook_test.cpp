/*
 * Tests how a model keeps, calls and frees its change hooks. HOOKED_MODEL fills a model with
 * tracked hooks, and each of these writes its calls and its destruction into one shared TRACE.
 * Change() triggers a notification and returns the names called, in order. The three tests remove
 * hooks outside a notification, during one, and during a nested one. In the last two cases the
 * hook must stay alive until the outermost notification has ended.
 */
#include "databind/change_hook.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace change_hook_test {

using NAMES = std::vector<std::string>;

// What the tracked hooks of one test share: the calls in order and how
// often each hook was destroyed.
struct TRACE {
    NAMES calls;
    // Indexed by the hook's number, and must be sized before the first hook can be destroyed.
    std::vector<int> destroyed;
};

// Records its calls and its destruction; runs `action` during its call and
// reads its own fields after it, so a hook freed during its own call shows.
class TRACKED_HOOK : public CHANGE_HOOK {
public:
    TRACKED_HOOK(TRACE* trace, int index, std::string name) : trace_(trace), index_(index), name_(std::move(name)) {}
    // Writes to the trace, so the trace must outlive the hook.
    ~TRACKED_HOOK() override { ++trace_->destroyed[static_cast<size_t>(index_)]; }

    void OnChanged(const void*, IMODEL*) override {
        trace_->calls.push_back(name_);
        if (action) action();
        // The count is 0 as long as this hook lives; a 1 here means the destructor ran while
        // OnChanged was still on the stack.
        EXPECT_EQ(trace_->destroyed[static_cast<size_t>(index_)], 0) << name_ << " was freed during its own call";
    }
    // Matches by the hook's own address, so two tracked hooks are never taken for each other.
    bool RefersTo(const void* context) const override { return context == this; }
    CHANGE_HOOK_REMOVAL Remove(const CHANGE_HOOK*) override { return {}; }
    CHANGE_HOOK_KEY GetKey() const override { return {nullptr, nullptr}; }

    std::function<void()> action;

private:
    TRACE* trace_;
    int index_;
    std::string name_;
};

// A model with hooks "a", "b", "c"... added in that order.
struct HOOKED_MODEL {
    // Declared before the model and so destroyed after it: hooks freed with the model still write
    // to it.
    TRACE trace;
    std::unique_ptr<INT_VALUE_MODEL> model = std::make_unique<INT_VALUE_MODEL>();
    // An entry dangles once its hook is freed; after that it may serve as an index slot but must
    // not be dereferenced.
    std::vector<TRACKED_HOOK*> hooks;  // owned by the model

    explicit HOOKED_MODEL(int count) {
        trace.destroyed.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            auto hook = std::make_unique<TRACKED_HOOK>(&trace, i, std::string(1, static_cast<char>('a' + i)));
            // The raw pointer is saved before the move, which leaves `hook` empty.
            hooks.push_back(hook.get());
            model->AddChangeHook(std::move(hook));
        }
    }
    // Sets a value that differs from the stored one, so that there is a change to notify, and
    // returns a copy of the calls made during it.
    NAMES Change() {
        trace.calls.clear();
        model->Set(model->Get() + 1);
        return trace.calls;
    }
};

TEST(ChangeHookSlot, EveryHookIsFreedOnceWhenRemovedOrWithItsModel) {
    struct Case {
        const char* name;
        int hooks;
        std::vector<int> removed;  // in this order
        NAMES left;                // called by the next change
    };
    // Removal must keep the order of the rest: taking index 1 out of a, b, c leaves a, c. The
    // cases cover each position as well as emptying the model in different orders.
    const Case cases[] = {
        {"none removed", 3, {}, {"a", "b", "c"}},
        {"the only one", 1, {0}, {}},
        {"the first", 3, {0}, {"b", "c"}},
        {"the middle", 3, {1}, {"a", "c"}},
        {"the last", 3, {2}, {"a", "b"}},
        {"all, last first", 3, {2, 1, 0}, {}},
        {"all, inner chain first", 4, {1, 0, 3, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HOOKED_MODEL m(c.hooks);
        std::vector<int> expected(static_cast<size_t>(c.hooks), 0);
        for (int index : c.removed) {
            m.model->RemoveChangeHook(m.hooks[static_cast<size_t>(index)]);
            expected[static_cast<size_t>(index)] = 1;
            EXPECT_EQ(m.trace.destroyed, expected) << "removing destroys at once outside a notification";
        }
        EXPECT_EQ(m.Change(), c.left);
        // The stranger has its own trace, so its calls and destruction cannot blur the counts of
        // the model's hooks. It lives on the stack, so a model that deleted it would free memory
        // it does not own.
        TRACE strangerTrace{{}, {0}};
        TRACKED_HOOK stranger(&strangerTrace, 0, "stranger");
        m.model->RemoveChangeHook(&stranger);
        m.model->RemoveChangeHook(nullptr);
        EXPECT_EQ(m.trace.destroyed, expected) << "a hook the model does not hold is left alone";
        m.model.reset();
        EXPECT_EQ(strangerTrace.destroyed[0], 0);
        // Hooks removed earlier must still be at 1, not 2, after the model is gone.
        expected.assign(expected.size(), 1);
        EXPECT_EQ(m.trace.destroyed, expected) << "the model destroys the hooks it holds, once each";
    }
}

TEST(ChangeHookSlot, AHookRemovedDuringANotificationIsFreedAfterIt) {
    struct Case {
        const char* name;
        int hooks;
        int actor;    // removes `removed` during its call
        int removed;
        NAMES first;  // called by the change that removes
        NAMES then;   // called by the next change
    };
    // Removal takes effect at once for hooks not yet reached: when a removes c, the running change
    // calls a, b. When c removes a, a has already been called, so the change still shows a, b, c.
    const Case cases[] = {
        {"the only hook, itself", 1, 0, 0, {"a"}, {}},
        {"the first of two, itself", 2, 0, 0, {"a", "b"}, {"b"}},
        {"the second of two, itself", 2, 1, 1, {"a", "b"}, {"a"}},
        {"inside a nested chain, itself", 3, 1, 1, {"a", "b", "c"}, {"a", "c"}},
        {"the first, a later one", 3, 0, 2, {"a", "b"}, {"a", "b"}},
        {"a later one, an earlier one", 3, 2, 0, {"a", "b", "c"}, {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HOOKED_MODEL m(c.hooks);
        TRACKED_HOOK* removed = m.hooks[static_cast<size_t>(c.removed)];
        // Stays at -1 if the action never runs, which a real count of 0 could not be confused
        // with.
        int destroyedInCall = -1;
        m.hooks[static_cast<size_t>(c.actor)]->action = [&] {
            m.model->RemoveChangeHook(removed);
            destroyedInCall = m.trace.destroyed[static_cast<size_t>(c.removed)];
            m.hooks[static_cast<size_t>(c.actor)]->action = nullptr;
        };
        EXPECT_EQ(m.Change(), c.first);
        EXPECT_EQ(destroyedInCall, 0) << "not freed while the notification runs";
        EXPECT_EQ(m.trace.destroyed[static_cast<size_t>(c.removed)], 1) << "freed once the notification ended";
        EXPECT_EQ(m.Change(), c.then);
        m.model.reset();
        EXPECT_EQ(m.trace.destroyed, std::vector<int>(static_cast<size_t>(c.hooks), 1));
    }
}

TEST(ChangeHookSlot, AHookRemovedInANestedNotificationLivesUntilTheOutermostEnds) {
    HOOKED_MODEL m(2);
    int depth = 0;
    // The outer change calls a, which sets 100. The nested change calls a again, which removes
    // itself, then b. Back outside, the outer change goes on to b, giving a, a, b, b.
    m.hooks[0]->action = [&] {
        if (++depth == 1) {
            m.model->Set(100);  // notifies again from inside
            // The hook is already removed here, but its outer call is still running, so it must
            // not be freed when the nested notification ends.
            EXPECT_EQ(m.trace.destroyed[0], 0);
        } else {
            m.model->RemoveChangeHook(m.hooks[0]);
        }
    };
    EXPECT_EQ(m.Change(), (NAMES{"a", "a", "b", "b"}));
    EXPECT_EQ(m.trace.destroyed, (std::vector<int>{1, 0}));
    EXPECT_EQ(m.Change(), (NAMES{"b"}));
}

}  // namespace change_hook_test
