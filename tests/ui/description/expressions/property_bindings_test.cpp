// The property-binding registry: replacing, removing, switching and the
// deletion of bindings with their objects; and the model binding.
#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "databind/value_models.h"
#include "ui/description/expressions/model_binding.h"
#include "ui/description/expressions/property_bindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace property_bindings_test {
namespace {

// Records every property set on it as "atom=value".
class RECORDING_OBJECT : public PROPERTY_OBJECT {
public:
    // The set is noted before the base class handles it, so the list also holds sets that the base
    // turns down. The value is written through AsInt, so only its integer reading can be compared.
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        sets.push_back(std::to_string(member) + "=" + std::to_string(value.AsInt()));
        return PROPERTY_OBJECT::SetProperty(member, value);
    }
    std::vector<std::string> sets;
};

// A binding that logs what happens to it.
class LOGGING_BINDING : public VIEWER {
public:
    // The log is borrowed and must outlive the binding, because the destructor still writes to it.
    LOGGING_BINDING(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LOGGING_BINDING() override { log_->push_back("delete " + name_); }
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}
    void Attach() override { log_->push_back("attach " + name_); }
    void Detach() override { log_->push_back("detach " + name_); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Two different members, so that one object can carry two bindings side by side.
constexpr uint32_t WIDTH = 0x60000000 + 11;
constexpr uint32_t HEIGHT = 0x60000000 + 12;

class PropertyBindingsTest : public ::testing::Test {
protected:
    // Bindings still registered write their "delete" line into the log here, while that member is
    // still alive. The result is ignored, since a test may have deleted the registry itself.
    void TearDown() override { DeletePropertyBindings(); }

    // Each binding made here writes to the fixture's one log, so the order of events across
    // bindings and objects can be compared.
    std::unique_ptr<VIEWER> Binding(const std::string& name) {
        return std::make_unique<LOGGING_BINDING>(&log, name);
    }

    std::vector<std::string> log;
};

TEST_F(PropertyBindingsTest, ReplacesPerPropertyAndKeepsRegistrationOrder) {
    PROPERTY_BINDINGS* registry = GetPropertyBindings();
    RECORDING_OBJECT* object = new RECORDING_OBJECT();
    EXPECT_EQ(registry->Find(object, WIDTH), nullptr);   // no flag: nothing to find

    registry->Set(object, Binding("w1"), WIDTH);
    registry->Set(object, Binding("h"), HEIGHT);
    EXPECT_TRUE(object->HasFlags(PROPERTY_BINDINGS::HAS_BINDINGS));
    // Same object and same property as "w1": the old binding is deleted within this call and the
    // count stays at 2. The log is compared as a whole, so it also shows that Set neither attaches
    // the new binding nor detaches the old one.
    registry->Set(object, Binding("w2"), WIDTH);
    EXPECT_EQ(log, (std::vector<std::string>{"delete w1"}));
    EXPECT_EQ(registry->GetBindingCount(object), 2u);

    // Emptied so that the next comparison sees the subscribing alone.
    log.clear();
    registry->SubscribeAll(object);
    registry->UnsubscribeAll(object);
    // The replacement took the first one's place.
    EXPECT_EQ(log, (std::vector<std::string>{"attach w2", "attach h", "detach w2", "detach h"}));
    object->Release();
}

TEST_F(PropertyBindingsTest, RemoveDropsTheEntryWithItsLastBinding) {
    PROPERTY_BINDINGS* registry = GetPropertyBindings();
    RECORDING_OBJECT* object = new RECORDING_OBJECT();
    registry->Remove(object, WIDTH);   // nothing registered: nothing happens
    registry->Set(object, Binding("w"), WIDTH);
    registry->Set(object, Binding("h"), HEIGHT);

    // Only the binding of this property goes. The object keeps its entry because "h" is still in
    // it, so the object count stays at 1.
    registry->Remove(object, WIDTH);
    EXPECT_EQ(log, (std::vector<std::string>{"delete w"}));
    EXPECT_EQ(registry->Find(object, WIDTH), nullptr);
    EXPECT_NE(registry->Find(object, HEIGHT), nullptr);
    EXPECT_EQ(registry->GetObjectCount(), 1u);

    registry->Remove(object, HEIGHT);
    EXPECT_EQ(registry->GetObjectCount(), 0u);
    // A set flag therefore means only that the object may have bindings; whether it has one must
    // be asked with Find.
    EXPECT_TRUE(object->HasFlags(PROPERTY_BINDINGS::HAS_BINDINGS));   // the mark stays
    object->Release();
}

TEST_F(PropertyBindingsTest, ObjectsDeathDeletesItsBindingsOnly) {
    PROPERTY_BINDINGS* registry = GetPropertyBindings();
    RECORDING_OBJECT* dying = new RECORDING_OBJECT();
    RECORDING_OBJECT* staying = new RECORDING_OBJECT();
    registry->Set(dying, Binding("d1"), WIDTH);
    registry->Set(dying, Binding("d2"), HEIGHT);
    registry->Set(staying, Binding("s"), WIDTH);

    // This gives up the only reference, so the object dies here. Its two bindings are deleted in
    // the order of their registration and without a "detach" line, as they were never subscribed.
    dying->Release();
    EXPECT_EQ(log, (std::vector<std::string>{"delete d1", "delete d2"}));
    EXPECT_EQ(registry->GetObjectCount(), 1u);
    EXPECT_NE(registry->Find(staying, WIDTH), nullptr);

    log.clear();
    // Clear deletes bindings whose objects are still alive. The later release of "staying" then
    // finds no entry left for it.
    registry->Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"delete s"}));
    EXPECT_EQ(registry->GetObjectCount(), 0u);
    staying->Release();
}

TEST_F(PropertyBindingsTest, GoneRegistryNoLongerHearsOfDeaths) {
    RECORDING_OBJECT* object = new RECORDING_OBJECT();
    GetPropertyBindings()->Set(object, Binding("w"), WIDTH);
    // The answer is true when there was a registry to delete and false when there was none, as the
    // second call below shows. FindPropertyBindings is used for the check because it creates no
    // new registry.
    EXPECT_TRUE(DeletePropertyBindings());
    EXPECT_EQ(log, (std::vector<std::string>{"delete w"}));
    EXPECT_EQ(FindPropertyBindings(), nullptr);
    object->Release();   // must not reach the deleted registry
    EXPECT_FALSE(DeletePropertyBindings());
}

// A binding that says on the error stream when it is deleted.
class ANNOUNCING_BINDING : public VIEWER {
public:
    ~ANNOUNCING_BINDING() override { std::fputs("binding deleted at the end\n", stderr); }
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}
};

// Kept reachable, so that a child's leak check does not count it.
RECORDING_OBJECT* g_boundAtTheEnd = nullptr;

// The program's end deletes a registry still left, with its bindings; one
// deleted before leaves the end nothing to do.
TEST(PropertyBindingsEndTest, TheProgramsEndDeletesARegistryStillLeft) {
    // In this style the child process starts the test program afresh and runs just this test,
    // instead of going on from a fork of the parent with its state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves through std::exit without deleting the registry, so the text can only come
    // from the cleanup that runs at exit.
    EXPECT_EXIT(
        {
            g_boundAtTheEnd = new RECORDING_OBJECT();
            GetPropertyBindings()->Set(g_boundAtTheEnd, std::make_unique<ANNOUNCING_BINDING>(), WIDTH);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "binding deleted at the end");
    // The pattern is anchored at both ends and so covers the whole error output. The binding must
    // be deleted before "registry gone" is written, and a second deletion at exit would add a line
    // and fail the match.
    EXPECT_EXIT(
        {
            g_boundAtTheEnd = new RECORDING_OBJECT();
            GetPropertyBindings()->Set(g_boundAtTheEnd, std::make_unique<ANNOUNCING_BINDING>(), WIDTH);
            DeletePropertyBindings();
            std::fputs("registry gone\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^binding deleted at the end\nregistry gone\n$");
}

TEST_F(PropertyBindingsTest, ModelBindingWritesOnSubscribeAndFollowsWhileSubscribed) {
    INT_VALUE_MODEL model;
    model.Set(4);
    RECORDING_OBJECT* object = new RECORDING_OBJECT();
    PROPERTY_BINDINGS* registry = GetPropertyBindings();
    // The object and the member are given twice: to the binding as the target it writes to, and to
    // the registry as the key it is found under.
    registry->Set(object, std::make_unique<MODEL_BINDING>(&model, object, WIDTH), WIDTH);
    EXPECT_TRUE(object->sets.empty());   // made detached: nothing written yet

    // Attaching writes the current value 4 at once, and the change to 5 follows while attached.
    // The 6 comes after the detaching and must not show up, which leaves exactly two entries.
    registry->SubscribeAll(object);
    model.Set(5);
    registry->UnsubscribeAll(object);
    model.Set(6);
    const std::string w = std::to_string(WIDTH);
    EXPECT_EQ(object->sets, (std::vector<std::string>{w + "=4", w + "=5"}));

    // After the object died a change reaches nothing.
    registry->SubscribeAll(object);
    object->Release();
    // The object's death deleted the attached binding, so the model must have dropped it from its
    // viewers; otherwise this change would call a deleted one. The object's own list is gone too,
    // so only the registry can be checked.
    model.Set(7);
    EXPECT_EQ(registry->GetObjectCount(), 0u);
}

TEST_F(PropertyBindingsTest, ModelBindingOutlivesItsModel) {
    RECORDING_OBJECT* object = new RECORDING_OBJECT();
    auto model = std::make_unique<INT_VALUE_MODEL>();
    GetPropertyBindings()->Set(object, std::make_unique<MODEL_BINDING>(model.get(), object, WIDTH), WIDTH);
    GetPropertyBindings()->SubscribeAll(object);
    // The model dies while the binding is attached to it. The binding stays registered but must
    // forget the model, or GetModel would hand out a dangling pointer.
    model.reset();
    VIEWER* binding = GetPropertyBindings()->Find(object, WIDTH);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->GetModel(), nullptr);
    binding->Attach();   // unbound: nothing to attach to
    EXPECT_FALSE(binding->IsAttached());
    object->Release();
}

}  // namespace
}  // namespace property_bindings_test
