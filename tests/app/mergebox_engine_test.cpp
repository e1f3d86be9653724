/*
 * Tests the engine's own state and what it shares with the rest of the program: the "mergebox"
 * section in the model registry, the error text and result code in it, the status reporter service
 * and the device info provider. Values are read either through the registry, as a UI would find
 * them, or directly from the engine's section, and both must lead to the same models. Several
 * tests then destroy the engine or the repository to check that nothing it published stays
 * reachable.
 */
#include "app/engine/mergebox_engine.h"

#include <cstring>
#include <string>

#include "app/engine/device_info_provider.h"
#include "app/engine/mergebox_status_reporter.h"
#include "app/engine/transfer_job_sink.h"
#include "basic/some_model.h"
#include "databind/viewer_for.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/app/engine_test_support.h"

namespace {

using namespace engine_test;

using TEXT_MODEL = SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>;

// Counts its updates (one comes at once when it attaches).
class TEXT_VIEWER : public VIEWER_FOR<TEXT_MODEL> {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

// Looks a model up by its dotted path from the registry's root. The kind is part of the request,
// and callers cast the result by it.
IMODEL* Find(int32_t kind, const char* path) {
    return GetSysModelLookup()->TryGetModel(kind, path, int32_t(std::strlen(path)), false, 0);
}

// The number passed with a name is its length without the terminator: 10 for "error_type", 6 for
// "result". The casts in these two helpers are unchecked and hold only because the kind asked for
// matches the model type.
std::string ErrorType(MERGEBOX_ENGINE* engine) {
    IMODEL* model = engine->GetSection().GetMember(MODEL_KIND_CSTRING, "error_type", 10);
    return static_cast<TEXT_MODEL*>(model)->Get().GetText();
}

int32_t Result(MERGEBOX_ENGINE* engine) {
    return static_cast<INT_MODEL*>(engine->GetSection().GetMember(MODEL_KIND_INT, "result", 6))->Get();
}

class MergeboxEngine : public ENGINE_ENVIRONMENT {};

TEST_F(MergeboxEngine, AFreshEngineIsIdleAndPublishesItsSectionInTheRegistry) {
    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(IMERGEBOX_ENGINE::NAME().text, "IMERGEBOX_ENGINE::NAME()");
    EXPECT_EQ(repository_->GetImplementationName(engine).GetText(), std::string("MERGEBOX_ENGINE"));
    EXPECT_EQ(engine->GetState(), ENGINE_IDLE);
    EXPECT_TRUE(engine->IsStaticUpdate());
    EXPECT_EQ(engine->GetCachedUpdateDecision(), -1);
    EXPECT_TRUE(engine->GetRootPath().IsEmpty());

    // The section is found in two ways, as a direct child of the root and by path, and the second
    // must give the engine's own object and not a copy.
    ASSERT_NE(sysModel_->GetRoot()->FindChild("mergebox", 8), nullptr);
    EXPECT_EQ(Find(MODEL_KIND_NODE, "mergebox"), &engine->GetSection());
    struct Case {
        const char* path;
        int32_t kind;
    };
    const Case children[] = {{"mergebox.error_type", MODEL_KIND_CSTRING},
                             {"mergebox.error_desc", MODEL_KIND_CSTRING},
                             {"mergebox.progress", MODEL_KIND_INT},
                             {"mergebox.result", MODEL_KIND_INT}};
    for (const Case& c : children) {
        IMODEL* model = Find(c.kind, c.path);
        ASSERT_NE(model, nullptr) << c.path;
        EXPECT_EQ(model->GetKind(), c.kind) << c.path;
        if (c.kind == MODEL_KIND_INT) {
            EXPECT_EQ(static_cast<INT_MODEL*>(model)->Get(), 0) << c.path;
        } else {
            EXPECT_TRUE(static_cast<TEXT_MODEL*>(model)->Get().IsEmpty()) << c.path;
        }
    }
    // Both sinks stop their queues at the first failed job.
    EXPECT_EQ(engine->GetMainSink()->GetQueue(), &engine->GetMainQueue());
    EXPECT_EQ(engine->GetRemoveSink()->GetQueue(), &engine->GetRemoveQueue());

    // Gone with the engine: the registry holds no dangling section.
    DestroyRepository();
    EXPECT_EQ(GetSysModel(), nullptr);
}

// Here the engine is made and deleted by hand while the registry lives on, so the removal must
// come from the engine's destructor. In the test before, the registry goes away together with the
// engine.
TEST_F(MergeboxEngine, TheSectionLeavesTheRegistryWithTheEngine) {
    MERGEBOX_ENGINE* engine = new MERGEBOX_ENGINE();
    EXPECT_EQ(sysModel_->GetRoot()->FindChild("mergebox", 8), &engine->GetSection());
    delete engine;
    EXPECT_EQ(sysModel_->GetRoot()->FindChild("mergebox", 8), nullptr);
    EXPECT_EQ(Find(MODEL_KIND_INT, "mergebox.result"), nullptr);
}

TEST_F(MergeboxEngine, TheStatusReporterResolvesToTheDummy) {
    EXPECT_STREQ(IMERGEBOX_STATUS_REPORTER::NAME().text, "IMERGEBOX_STATUS_REPORTER::NAME()");
    SERVICE_OBJECT* reporter = repository_->GetService(IMERGEBOX_STATUS_REPORTER::NAME());
    ASSERT_NE(dynamic_cast<MERGEBOX_STATUS_REPORTER_DUMMY*>(reporter), nullptr);
    EXPECT_EQ(repository_->GetImplementationName(reporter).GetText(), std::string("MERGEBOX_STATUS_REPORTER_DUMMY"));
    // The service is handed back under the name it was fetched with, before the reports below are
    // sent.
    repository_->ReleaseService(IMERGEBOX_STATUS_REPORTER::NAME(), reporter);
    // Nothing is expected of these calls beyond returning: the dummy has to take the stages 1 to
    // 10 without harm.
    for (int32_t stage = 1; stage <= 10; ++stage) ReportStatus(stage);
}

TEST_F(MergeboxEngine, SetErrorStoresTheCodeAndItsText) {
    struct Case {
        int32_t code;
        const char* text;  // null: the text before stays
    };
    // The order matters, because a code without a text leaves the one before it in place. After 2,
    // code 4 changes only the result and the initialization text stays; 5 brings "Content error.",
    // which 1 keeps. Even 0 does not clear the text, so a reader cannot tell from the text alone
    // that the error is gone.
    const Case cases[] = {
        {2, "An error occured during initialization."},
        {4, nullptr},
        {5, "Content error."},
        {1, nullptr},
        {7, "Update package is invalid."},
        {10, "Not enough space on device."},
        {0, nullptr},
        {11, "Storage media not found."},
        {13, "Not enough space for fingerprint on disk."},
        {-3, nullptr},
    };
    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    std::string expected;
    for (const Case& c : cases) {
        engine->SetError(c.code);
        if (c.text) expected = c.text;
        EXPECT_EQ(Result(engine), c.code);
        EXPECT_EQ(ErrorType(engine), expected) << c.code;
    }
}

TEST_F(MergeboxEngine, AViewerOfTheErrorTextIsToldOnlyOfRealChanges) {
    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    // The count goes from 1 to 2 with the first text and to 3 with the text of code 7. The calls
    // between them change the result at most, which this viewer is not bound to.
    TEXT_VIEWER viewer;
    viewer.BindAndAttach(Find(MODEL_KIND_CSTRING, "mergebox.error_type"));
    ASSERT_EQ(viewer.updates, 1);  // at attach
    engine->SetError(11);
    EXPECT_EQ(viewer.updates, 2);
    engine->SetError(11);  // the same text
    engine->SetError(1);   // no text
    engine->SetError(4);
    EXPECT_EQ(viewer.updates, 2);
    engine->SetError(7);
    EXPECT_EQ(viewer.updates, 3);
    // The viewer is a local, while the model belongs to the engine's section and outlives it, so
    // the two are parted before the viewer goes.
    viewer.Detach();
}

TEST_F(MergeboxEngine, SetRootPathForgetsTheKeptUpdateDecision) {
    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    engine->SetRootPath(Wide("/card/update"));
    EXPECT_EQ(Narrow(engine->GetRootPath()), "/card/update");
    EXPECT_EQ(engine->GetCachedUpdateDecision(), -1);
    // An empty path is taken as a value and clears the root; it is not ignored.
    engine->SetRootPath(WSTRING());
    EXPECT_TRUE(engine->GetRootPath().IsEmpty());
}

class COUNTED_PROVIDER : public DEVICE_INFO_PROVIDER {
public:
    // The count is kept outside the object, so that it can still be read after the provider has
    // been deleted.
    explicit COUNTED_PROVIDER(int* destroyed) : destroyed_(destroyed) {}
    ~COUNTED_PROVIDER() override { ++*destroyed_; }
    void GetOsInfo(CSTRING& name, CSTRING& version, CSTRING& build) override {
        name = CSTRING::ConstructLiteral("Linux");
        version = CSTRING::ConstructLiteral("6");
        build = CSTRING::ConstructLiteral("1");
    }

private:
    int* destroyed_;
};

TEST_F(MergeboxEngine, TheEngineOwnsTheDeviceInfoProvider) {
    MERGEBOX_ENGINE* engine = Engine();
    ASSERT_NE(engine, nullptr);
    int firstDestroyed = 0;
    int secondDestroyed = 0;
    COUNTED_PROVIDER* first = new COUNTED_PROVIDER(&firstDestroyed);
    engine->SetDeviceInfoProvider(first);
    EXPECT_EQ(GetDeviceInfoProvider(), first);
    // Setting the provider already held must not delete it, or the engine would be left with a
    // pointer to a destroyed object.
    engine->SetDeviceInfoProvider(first);  // the same one again
    EXPECT_EQ(firstDestroyed, 0);
    // A replaced provider is not lost.
    engine->SetDeviceInfoProvider(new COUNTED_PROVIDER(&secondDestroyed));
    // Exactly one deletion: the replaced provider is destroyed at the exchange, not kept until the
    // engine goes.
    EXPECT_EQ(firstDestroyed, 1);
    CSTRING name, version, build;
    GetDeviceInfoProvider()->GetOsInfo(name, version, build);
    EXPECT_STREQ(name.GetText(), "Linux");
    // The second provider's destructor writes to a local of this test, so the engine that owns it
    // has to be destroyed while that local still exists. Afterwards the global lookup must give
    // null, not the deleted provider.
    DestroyRepository();
    EXPECT_EQ(secondDestroyed, 1);
    EXPECT_EQ(GetDeviceInfoProvider(), nullptr);
}

}  // namespace
