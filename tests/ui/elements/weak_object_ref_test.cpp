/*
 * Checks two holders that follow an object without keeping it alive: a weak reference to one
 * target, and a list that owns one value per watched object. Both learn of a death through a hook
 * in the listener table, which HookCount reads from outside. The tests end the lifetimes in both
 * orders, target first and holder first, because a hook left behind would run into a freed holder.
 * COUNTED_VALUE makes the moment visible at which the list destroys a value.
 */
#include "ui/elements/watched_object_list.h"
#include "ui/elements/weak_object_ref.h"

#include "basic/dynamic_object.h"
#include "basic/listener_table.h"

#include <gtest/gtest.h>

namespace {

// Answers 0 both when there is no listener table and when the table has no entry for the object.
int32_t HookCount(const DYNAMIC_OBJECT* object) {
    LISTENER_TABLE* table = FindListenerTable();
    const LISTENER_LIST* hooks = table != nullptr ? table->Find(object) : nullptr;
    return hooks != nullptr ? hooks->GetCount() : 0;
}

// A value that counts its destructions.
class COUNTED_VALUE {
public:
    explicit COUNTED_VALUE(int* deaths) : deaths_(deaths) {}
    ~COUNTED_VALUE() { ++*deaths_; }

private:
    int* deaths_;
};

// Setting the same target twice must not add a second hook, and a new target takes the hook off
// the old one.
TEST(WeakObjectRefTest, OneHookPerTargetAndClearedOnDeath) {
    DYNAMIC_OBJECT* first = new DYNAMIC_OBJECT(0);
    DYNAMIC_OBJECT* second = new DYNAMIC_OBJECT(0);
    WEAK_OBJECT_REF reference;
    reference.Set(first);
    reference.Set(first);
    EXPECT_EQ(1, HookCount(first));
    reference.Set(second);
    EXPECT_EQ(0, HookCount(first));
    EXPECT_EQ(1, HookCount(second));
    second->Release();
    EXPECT_EQ(nullptr, reference.Get());
    reference.Set(first);
    EXPECT_EQ(first, reference.Get());
    first->Release();
    EXPECT_EQ(nullptr, reference.Get());
}

TEST(WeakObjectRefTest, DestroyingTheReferenceFirstLeavesNoHook) {
    DYNAMIC_OBJECT* target = new DYNAMIC_OBJECT(0);
    {
        std::unique_ptr<WEAK_OBJECT_REF> reference;
        // Null creates no reference, but on an existing one it clears the target and keeps the
        // allocation.
        EnsureWeakRefAndSet(reference, nullptr);
        EXPECT_EQ(nullptr, reference);
        EnsureWeakRefAndSet(reference, target);
        ASSERT_NE(nullptr, reference);
        EXPECT_EQ(target, reference->Get());
        EXPECT_EQ(1, HookCount(target));
        EnsureWeakRefAndSet(reference, nullptr);
        EXPECT_NE(nullptr, reference);
        EXPECT_EQ(0, HookCount(target));
        EnsureWeakRefAndSet(reference, target);
    }
    EXPECT_EQ(0, HookCount(target));
    target->Release();   // no hook runs into the freed reference
}

TEST(WatchedObjectListTest, EntriesLiveAsLongAsTheirObject) {
    int deaths = 0;
    DYNAMIC_OBJECT* layer = new DYNAMIC_OBJECT(0);
    DYNAMIC_OBJECT* other = new DYNAMIC_OBJECT(0);
    WATCHED_OBJECT_LIST<COUNTED_VALUE> list;
    COUNTED_VALUE* firstValue = list.Add(layer, std::make_unique<COUNTED_VALUE>(&deaths));
    EXPECT_EQ(firstValue, list.Find(layer));
    // A second value for the same object replaces and destroys the first, while the entry and its
    // hook stay single.
    COUNTED_VALUE* secondValue = list.Add(layer, std::make_unique<COUNTED_VALUE>(&deaths));
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(secondValue, list.Find(layer));
    EXPECT_EQ(1, HookCount(layer));
    list.Add(other, std::make_unique<COUNTED_VALUE>(&deaths));
    EXPECT_EQ(2, list.GetCount());

    layer->Release();
    EXPECT_EQ(2, deaths);
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(nullptr, list.Find(layer));

    list.Clear();
    EXPECT_EQ(3, deaths);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, HookCount(other));
    // Clear removed the hook, so this death reaches no entry and the count stays at 3.
    other->Release();
    EXPECT_EQ(3, deaths);
}

TEST(WatchedObjectListTest, DestroyingTheListRemovesEveryHook) {
    int deaths = 0;
    DYNAMIC_OBJECT* objects[3] = {new DYNAMIC_OBJECT(0), new DYNAMIC_OBJECT(0), new DYNAMIC_OBJECT(0)};
    {
        WATCHED_OBJECT_LIST<COUNTED_VALUE> list;
        for (DYNAMIC_OBJECT* object : objects) list.Add(object, std::make_unique<COUNTED_VALUE>(&deaths));
    }
    EXPECT_EQ(3, deaths);
    for (DYNAMIC_OBJECT* object : objects) {
        EXPECT_EQ(0, HookCount(object));
        object->Release();
    }
}

}  // namespace
