// A list's items seen as a script array: the view forwards to its list,
// iterates the items by number atoms, and keeps its wrapped object, as an
// iterator keeps its view, alive exactly as long as needed.
#include "ui/lists/groups/list_array_view.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace list_array_view_test {
namespace {

// Items are integers; "size" is the count; "append" (writable views only)
// adds its argument.
class INT_LIST : public LIST_ARRAY_OWNER {
public:
    explicit INT_LIST(std::vector<int32_t> items) : items(std::move(items)) {}
    uint32_t GetListName() const override { return GetGlobalAtomTable()->Intern("numbers", false); }
    int32_t GetItemCount() override { return int32_t(items.size()); }
    // The index goes unchecked into the vector, so a caller must stay between 0 and GetItemCount()
    // - 1.
    void GetItemValue(int32_t index, VARIANT& out) override { out.SetInt(items[size_t(index)]); }
    // For an unknown member the answer is false and out stays untouched.
    bool GetArrayProperty(uint32_t member, VARIANT& out) override {
        if (member != GetGlobalAtomTable()->Intern("size", false)) return false;
        out.SetInt(GetItemCount());
        return true;
    }
    // Stores nothing; the answer only echoes whether the view was writable.
    bool SetArrayProperty(uint32_t, const VARIANT&, bool writable) override { return writable; }
    // The check comes before the push, so a refused call leaves the items as they were, and a
    // read-only view gives the same answer as an unknown name. Argument 0 is read without a look
    // at the count, so the frame must hold one.
    int32_t CallArrayMethod(uint32_t member, CALL_ARGS& frame, bool writable) override {
        if (!writable || member != GetGlobalAtomTable()->Intern("append", false)) return DYNAMIC_OBJECT::NO_SUCH_METHOD;
        items.push_back(frame.GetArg(0).AsInt());
        return 0;
    }
    std::vector<int32_t> items;
};

// Tells when it dies.
class WATCHED : public DYNAMIC_OBJECT {
public:
    explicit WATCHED(bool* dead) : DYNAMIC_OBJECT(6), dead_(dead) {}
    ~WATCHED() override { *dead_ = true; }

private:
    // Borrowed: the destructor writes through it, so the bool must outlive the object.
    bool* dead_;
};

TEST(ListArrayViewTest, TheIteratorWalksTheItemsByNumberKeys) {
    struct CASE {
        std::vector<int32_t> items;
    };
    const CASE cases[] = {{{}}, {{7}}, {{7, 8, 9}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.items.size());
        INT_LIST list(c.items);
        LIST_ARRAY_VIEW* view = LIST_ARRAY_VIEW::Construct(list, nullptr);
        // Made before the Release below, so that something else holds the view when the reference
        // from Construct goes. Declared after the list, the iterator also dies before it, and the
        // view with it.
        std::unique_ptr<MEMBER_ITERATOR> it(view->CreateIterator());
        view->Release();   // the iterator keeps it
        ASSERT_NE(it, nullptr);
        std::vector<uint32_t> keys;
        std::vector<int32_t> values;
        // HasItem decides about the first item, so an empty list skips the body; after that Next
        // moves on and tells whether an item is there.
        for (bool valid = it->HasItem(); valid; valid = it->Next()) {
            uint32_t key = 0;
            it->Key(key);
            keys.push_back(key);
            VARIANT value;
            it->Current(value);
            values.push_back(value.AsInt());
        }
        EXPECT_EQ(values, c.items);
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], 0x60000000u + uint32_t(i));
        // Starts at 1 so that the 0 below proves Key writes its argument even past the end.
        uint32_t past = 1;
        it->Key(past);
        EXPECT_EQ(past, 0u) << "no key past the end";
    }
}

TEST(ListArrayViewTest, TheLastIteratorReleasesTheViewAndTheViewItsWrappedObject) {
    INT_LIST list({1, 2});
    bool dead = false;
    auto* wrapped = new WATCHED(&dead);
    LIST_ARRAY_VIEW* view = LIST_ARRAY_VIEW::Construct(list, wrapped);
    wrapped->Release();   // the view holds it now
    EXPECT_FALSE(dead);
    EXPECT_STREQ(view->GetName(), "numbers");
    // With the test's own reference the view now has three holders, so two releases leave it alive
    // and the third frees it together with the wrapped object.
    std::unique_ptr<MEMBER_ITERATOR> first(view->CreateIterator());
    std::unique_ptr<MEMBER_ITERATOR> second(view->CreateIterator());
    view->Release();
    first.reset();
    EXPECT_FALSE(dead) << "one iterator still holds the view";
    second.reset();
    EXPECT_TRUE(dead);
}

TEST(ListArrayViewTest, OnlyTheWritableViewEditsTheList) {
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        INT_LIST list({1});
        LIST_ARRAY_VIEW* view =
            writable ? LIST_ARRAY_VIEW::ConstructWritable(list, nullptr) : LIST_ARRAY_VIEW::Construct(list, nullptr);
        VARIANT size;
        ASSERT_TRUE(view->GetProperty(GetGlobalAtomTable()->Intern("size", false), size));
        EXPECT_EQ(size.AsInt(), 1);
        VARIANT_ARRAY stack;
        VARIANT argument;
        argument.SetInt(5);
        stack.AddCopy(argument);
        // The frame is given the stack's address, so the stack must live through the call;
        // GetArg(0) then yields the 5.
        CALL_ARGS frame(&stack, 0, 1, -1);
        const int32_t answer = view->CallMethod(GetGlobalAtomTable()->Intern("append", false), frame);
        EXPECT_EQ(answer, writable ? 0 : DYNAMIC_OBJECT::NO_SUCH_METHOD);
        EXPECT_EQ(list.items.size(), writable ? 2u : 1u);
        view->Release();
    }
}

}  // namespace
}  // namespace list_array_view_test
