/*
 * Checks the table that tells listeners when a DYNAMIC_OBJECT dies, and the list that holds one
 * object's hooks. Hooks and observers write their calls and deletions into a string log, so
 * comparing that log checks order, count and ownership together. The table is reached through
 * global functions, so the fixture deletes it after each of its tests. Releasing an object is what
 * sets off the calls; the last test works on a list alone, without table or object.
 */
#include "basic/listener_table.h"

#include "basic/dynamic_object.h"
#include "basic/hash_primes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class PLAIN_OBJECT : public DYNAMIC_OBJECT {
public:
    PLAIN_OBJECT() : DYNAMIC_OBJECT(6) {}
};

// Logs its death calls and its deletion; matches its owner tag.
class LOGGING_HOOK : public LISTENER_HOOK {
public:
    // The log is borrowed and must outlive the hook, because the destructor still writes to it.
    // Without an owner tag the hook matches only a null argument.
    LOGGING_HOOK(std::vector<std::string>* log, std::string name, const void* owner = nullptr)
        : log_(log), name_(std::move(name)), owner_(owner) {}
    ~LOGGING_HOOK() override { log_->push_back("delete " + name_); }
    void ObjectDied(DYNAMIC_OBJECT* object) override {
        // Looks the table up at call time; the result may be null, which the next line counts as
        // having no entry.
        const LISTENER_TABLE* table = FindListenerTable();
        const bool entryGone = table == nullptr || table->Find(object) == nullptr;
        log_->push_back("died " + name_ + (entryGone ? " (no entry)" : ""));
        // Runs after the log line, so whatever the callback causes appears later in the log. An
        // empty std::function would throw if called, hence the test.
        if (onDied) onDied(object);
    }
    bool Matches(const void* argument) override { return argument == owner_; }

    std::function<void(DYNAMIC_OBJECT*)> onDied;

private:
    std::vector<std::string>* log_;
    std::string name_;
    const void* owner_;
};

class ListenerTableTest : public ::testing::Test {
protected:
    // Runs while the fixture's log still exists, which the destructors of owned hooks and
    // observers need. A test may have deleted the table already, so this call may find none.
    void TearDown() override { DeleteListenerTable(); }
    std::vector<std::string> log;
};

TEST_F(ListenerTableTest, HooksRunNewestFirstThenObserversAfterTheEntryIsGone) {
    LISTENER_TABLE* table = GetListenerTable();
    EXPECT_EQ(table->GetBucketCount(), NextHashPrime(100));
    table->AddObserver(new LOGGING_HOOK(&log, "observer1"));
    table->AddObserver(new LOGGING_HOOK(&log, "observer2"));

    PLAIN_OBJECT* object = new PLAIN_OBJECT();
    // Lives on the stack, so it is added with false: the table must call it but not delete it.
    LOGGING_HOOK unowned(&log, "unowned");
    table->Add(object, new LOGGING_HOOK(&log, "first"), true);
    table->Add(object, &unowned, false);
    EXPECT_NE(object->GetControlWord() & DYNAMIC_OBJECT::LISTENED, 0u);
    // Two hooks on one object share one entry, so the table counts 1 while the entry's list counts
    // 2.
    EXPECT_EQ(table->GetCount(), 1u);
    ASSERT_NE(table->Find(object), nullptr);
    EXPECT_EQ(table->Find(object)->GetCount(), 2);

    // Drops the only reference, so the object dies here. Both hooks are called before the owned
    // one is deleted, and the observers come last, newest first.
    object->Release();
    // The entry leaves the table before its hooks run, so that a hook may
    // unregister itself safely.
    EXPECT_EQ(log, (std::vector<std::string>{"died unowned (no entry)", "died first (no entry)", "delete first",
                                             "died observer2 (no entry)", "died observer1 (no entry)"}));
    EXPECT_EQ(table->GetCount(), 0u);
    log.clear();
    DeleteListenerTable();   // the observers are the table's
    // Observers are deleted in the order they were added, the reverse of the order in which they
    // are called.
    EXPECT_EQ(log, (std::vector<std::string>{"delete observer1", "delete observer2"}));
    EXPECT_EQ(FindListenerTable(), nullptr);
}

TEST_F(ListenerTableTest, RemoveMatchingDeletesOwnedHooksOnceAndDropsTheEmptyEntry) {
    LISTENER_TABLE* table = GetListenerTable();
    PLAIN_OBJECT* object = new PLAIN_OBJECT();
    int ownerA = 0;
    int ownerB = 0;
    LOGGING_HOOK unowned(&log, "unowned", &ownerA);
    table->Add(object, new LOGGING_HOOK(&log, "a1", &ownerA), true);
    table->Add(object, new LOGGING_HOOK(&log, "b", &ownerB), true);
    table->Add(object, &unowned, false);
    table->Add(object, new LOGGING_HOOK(&log, "a2", &ownerA), true);

    // Three of the four hooks carry ownerA. All three leave the list, but only a1 and a2 are
    // logged as deleted, since the table does not own the third.
    table->RemoveMatching(object, &ownerA);
    EXPECT_EQ(log, (std::vector<std::string>{"delete a1", "delete a2"}));
    ASSERT_NE(table->Find(object), nullptr);
    EXPECT_EQ(table->Find(object)->GetCount(), 1);   // back in the one-word form

    // Removes b, the last hook, and with it the object's entry.
    table->RemoveMatching(object, &ownerB);
    EXPECT_EQ(table->Find(object), nullptr);
    EXPECT_EQ(table->GetCount(), 0u);
    EXPECT_NE(object->GetControlWord() & DYNAMIC_OBJECT::LISTENED, 0u);   // the mark stays
    table->RemoveMatching(object, &ownerB);   // nothing left: nothing happens

    log.clear();
    // The object still carries the LISTENED mark, so its death must cope with finding no entry.
    object->Release();   // no hooks left to call
    EXPECT_TRUE(log.empty());
}

TEST_F(ListenerTableTest, HookThatRemovesItselfWhileTheObjectDiesIsDeletedOnce) {
    LISTENER_TABLE* table = GetListenerTable();
    PLAIN_OBJECT* object = new PLAIN_OBJECT();
    int owner = 0;
    LOGGING_HOOK* hook = new LOGGING_HOOK(&log, "weak", &owner);
    // The hook asks for its own removal from inside its call. The entry has already left the
    // table, so RemoveMatching finds nothing and the hook is deleted later, with the rest of its
    // list.
    hook->onDied = [table, &owner](DYNAMIC_OBJECT* dead) { table->RemoveMatching(dead, &owner); };
    table->Add(object, hook, true);
    table->Add(object, new LOGGING_HOOK(&log, "other"), true);
    object->Release();
    EXPECT_EQ(log, (std::vector<std::string>{"died other (no entry)", "died weak (no entry)", "delete weak",
                                             "delete other"}));
}

TEST_F(ListenerTableTest, BucketsGrowToThePrimeNotBelowTheCount) {
    LISTENER_TABLE* table = GetListenerTable();
    const uint32_t initial = table->GetBucketCount();
    std::vector<PLAIN_OBJECT*> objects;
    // One hook serves all the objects, so it must be unowned; an owning entry would delete it at
    // the first death.
    LOGGING_HOOK hook(&log, "shared");
    // The bound is inclusive, so one more object is added than there are buckets, which forces the
    // table to grow.
    for (uint32_t i = 0; i <= initial; ++i) {
        objects.push_back(new PLAIN_OBJECT());
        table->Add(objects.back(), &hook, false);
    }
    EXPECT_EQ(table->GetCount(), initial + 1);
    EXPECT_EQ(table->GetBucketCount(), NextHashPrime(initial + 1));
    // Growing must carry over the entries made before it, so each object is looked up again.
    for (PLAIN_OBJECT* object : objects) EXPECT_NE(table->Find(object), nullptr);
    for (PLAIN_OBJECT* object : objects) object->Release();
    EXPECT_EQ(table->GetCount(), 0u);
    EXPECT_EQ(log.size(), initial + 1);
}

TEST(ListenerList, KeepsOrderAcrossItsForms) {
    std::vector<std::string> log;
    LISTENER_LIST list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHook(0), nullptr);
    int keep = 0;
    int drop = 0;
    LOGGING_HOOK a(&log, "a", &keep);
    list.Add(&a, false);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.IsOwned(0));
    LOGGING_HOOK* b = new LOGGING_HOOK(&log, "b", &drop);
    list.Add(b, true);
    // Takes the list from 2 to 12 hooks, well past its one-hook form.
    for (int i = 0; i < 10; ++i) list.Add(new LOGGING_HOOK(&log, "x" + std::to_string(i), &drop), true);
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_EQ(list.GetHook(0), &a);
    EXPECT_EQ(list.GetHook(1), b);
    EXPECT_TRUE(list.IsOwned(1));

    // Removes b and x0 to x9, 11 hooks in all, deleting them from the oldest on. The hook a has
    // another tag and stays at index 0.
    EXPECT_EQ(list.RemoveMatching(&drop), 11);
    EXPECT_EQ(log.size(), 11u);
    EXPECT_EQ(log.front(), "delete b");
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHook(0), &a);

    list.Add(new LOGGING_HOOK(&log, "c"), true);
    log.clear();
    list.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"delete c"}));   // a is not owned
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
