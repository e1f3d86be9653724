#include <gtest/gtest.h>

#include "basic/memory.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/iandroidovu.h"
#include "kvcore/interface/idebug_functions.h"

namespace {

class NullServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Filled before the repository receives its address. As a member of the fixture it is
        // still there when TearDown deletes the repository.
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        repository_ = new REPOSITORY(&executable_);
    }
    void TearDown() override { delete repository_; }

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
};

// Reports its destruction through a counter outside itself, which can be read after the object is
// gone and must outlive it.
class COUNTED : public SERVICE_OBJECT {
public:
    explicit COUNTED(int* destroyed) : destroyed_(destroyed) {}
    ~COUNTED() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST_F(NullServicesTest, TheNullAndroidBridgeAnswersNeutralValuesAndLosesWhenAnotherExists) {
    auto* android = static_cast<IANDROIDOVU*>(repository_->GetService(IANDROIDOVU::NAME()));
    ASSERT_NE(android, nullptr);
    EXPECT_EQ(repository_->GetImplementationName(android).Compare("ANDROIDOVU_NULL"), 0);
    ANDROIDOVU_OBJECT* object = android->CreateObject();
    // Operations 1 to 12 return the first argument, 42, and the later ones 0. The second argument,
    // 7, is not expected from any of them.
    for (int32_t operation = 1; operation <= ANDROIDOVU_OBJECT::OPERATION_COUNT; ++operation) {
        EXPECT_EQ(object->Invoke(operation, 42, 7), operation <= 12 ? 42 : 0) << operation;
    }
    delete object;

    ANDROIDOVU_SHARED* shared = nullptr;
    android->CreateSharedObject(&shared, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->IsNull(), 1);
    EXPECT_EQ(shared->Invoke(3, 42), 0);
    shared->SetData(AllocMemory(16), true);  // freed with the object (the sanitizer build checks)
    ANDROIDOVU_SHARED* replaced = nullptr;
    // The old object is passed in as the one to replace. The test afterwards releases only the new
    // one and does not touch `shared` again.
    android->CreateSharedObject(&replaced, shared);
    ASSERT_NE(replaced, nullptr);
    replaced->Release();
    EXPECT_EQ(android->Query(5), 0);
    EXPECT_EQ(android->Pass1(5, 6), 5);
    EXPECT_EQ(android->Pass2(8, 6), 8);
    repository_->ReleaseService(IANDROIDOVU::NAME(), android);

    // Class 3: an implementation in any other class wins.
    class REAL_FACTORY : public IMPL_FACTORY {
    public:
        // Null is enough here: the test only lists implementation names and does not ask for the
        // service again.
        SERVICE_OBJECT* Create() override { return nullptr; }
    } real;
    const IMPL_ENTRY entry{&real, &IANDROIDOVU::NAME(), "ANDROIDOVU_REAL", 2};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    // The list belongs to the caller and is deleted below. Index 0 is the preferred
    // implementation, so the new entry must stand there although the null one was registered
    // earlier.
    CSTRINGLIST* names = repository_->ListImplementations(IANDROIDOVU::NAME());
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->GetAt(0).Compare("ANDROIDOVU_REAL"), 0);
    delete names;
}

TEST_F(NullServicesTest, TheEmptyDebugFunctionsPassTheirFirstArgumentAndDestroyWhatTheyAreGiven) {
    auto* debug = static_cast<IDEBUG_FUNCTIONS*>(repository_->GetService(IDEBUG_FUNCTIONS::NAME()));
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(repository_->GetImplementationName(debug).Compare("EMPTY_DEBUG_FUNCTIONS"), 0);
    EXPECT_EQ(debug->Prepare(9), 9);
    int destroyed = 0;
    // Consume takes ownership. The null in the next call must be accepted and leaves the count at
    // 1.
    debug->Consume(1, 2, new COUNTED(&destroyed));
    debug->Consume(1, 2, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(debug->Query(9), 0);
    EXPECT_EQ(debug->Pass1(9, 1), 9);
    EXPECT_EQ(debug->Pass2(10, 1), 10);
    repository_->ReleaseService(IDEBUG_FUNCTIONS::NAME(), debug);
}

}  // namespace
