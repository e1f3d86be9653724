/*
 * Builds the surroundings of the viewer tests: a repository whose localization and format store
 * are replaced by doubles, and models hung into the system model by dotted path. SetUp must swap
 * the implementations before the core services are acquired. TearDown takes the models out of the
 * tree and gives the services back before the repository goes, and frees the models last. Globals
 * connect the doubles with the fixture, which fills the translations, reads the reported misses
 * and counts destroyed stores through them.
 */
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"

#include "basic/implementation_registry.h"
#include "config/config_file.h"
#include "basic/text_types.h"
#include "databind/localization/format_store.h"
#include "databind/model_node.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/ui/description/formats/null_localization.h"

namespace viewer_test {
namespace {

// Dictionary 0 as the test fills it; a key without a text has no
// translation (null), as with a loaded language that lacks it.
class FAKE_LOCALIZATION : public NULL_LOCALIZATION {
public:
    const char16_t* Translate(const char* key, int32_t type) override {
        if (type != TYPE_LANGUAGE || key == nullptr) return nullptr;
        auto it = texts.find(key);
        // The pointer leads into the map's own string. Adding other keys leaves it valid, but
        // giving the same key a new text may not.
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    const char16_t* Translate(const WSTRING& key, int32_t type) override {
        // The narrowed key is a temporary, yet the result outlives it, because it points into
        // texts.
        return Translate(WideToLatin1(key).GetText(), type);
    }
    const char16_t* TranslateOrReport(const char* key, int32_t type, bool quiet) override {
        const char16_t* text = Translate(key, type);
        // A null key is recorded as an empty string, since a std::string must not be built from
        // null.
        if (text == nullptr && !quiet) reported.push_back(key ? key : "");
        return text;
    }
    const char16_t* TranslateOrReport(const WSTRING& key, int32_t type) override {
        return TranslateOrReport(WideToLatin1(key).GetText(), type, false);
    }

    std::map<std::string, std::u16string> texts;
    std::vector<std::string> reported;
};

// Set when the repository has the factory create the double, and reset in TearDown so that the
// next test does not see a stale pointer.
FAKE_LOCALIZATION* g_localization = nullptr;

class FAKE_LOCALIZATION_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return g_localization = new FAKE_LOCALIZATION(); }
};

FAKE_LOCALIZATION_FACTORY g_localizationFactory;

// Kept outside the store because a test asks for it when the store is already gone.
int g_storesDestroyed = 0;

// The format store, counted when it goes.
class WATCHED_STORE : public FORMAT_STORE {
public:
    ~WATCHED_STORE() override { ++g_storesDestroyed; }
};

class WATCHED_STORE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new WATCHED_STORE(); }
};

WATCHED_STORE_FACTORY g_storeFactory;

}  // namespace

std::string Narrow(const WSTRING& text) { return ToStd(WideToUtf8(text)); }

WSTRING Wide(const std::string& text) { return Utf8ToWString(text.data(), static_cast<int32_t>(text.size())); }

void ViewerFixture::SetUp() {
    CreateRepository();
    // The doubles stand in for the program's own implementations.
    repository_->RemoveImplementation("ILOCALIZATION::NAME()", "LOCALIZATION");
    repository_->RemoveImplementation("IFORMAT_STORE::NAME()", "FORMAT_STORE");
    // Registered under the interface name whose implementation was just removed, so a lookup by
    // that name finds the double.
    const IMPL_ENTRY entry{&g_localizationFactory, &ILOCALIZATION::NAME(), "FAKE_LOCALIZATION", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    // Destroyed at its last release, so that a test can see the references
    // given back.
    const IMPL_ENTRY store{&g_storeFactory, &IFORMAT_STORE::NAME(), "WATCHED_STORE", IMPL_RELEASE_UNREFERENCED};
    repository_->RegisterImplementations(&executable_, &store, 1);
    repository_->RegisterFactories(&store, 1);
    g_storesDestroyed = 0;
    AcquireCoreServices();
    // A fatal assertion leaves only the function it stands in, so SetUp has to check before it
    // uses the services.
    if (HasFatalFailure()) return;
    // No placeholders for missing models: a missing path is logged and
    // found as nothing, as once the program runs.
    sysModel_->LoadNameLists();
    // The layer that takes the writes of the configuration-bound models.
    config_->AddLayer(config_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    // Takes a reference that TearDown gives back. The factory must have run by now, which the next
    // check confirms.
    ASSERT_NE(repository_->GetService(ILOCALIZATION::NAME()), nullptr);
    ASSERT_NE(g_localization, nullptr);
    store_ = static_cast<IFORMAT_STORE*>(repository_->GetService(IFORMAT_STORE::NAME()));
    ASSERT_NE(store_, nullptr);
}

void ViewerFixture::TearDown() {
    // The guards matter because TearDown also runs after a SetUp that stopped early. Only
    // top-level models are removed here; the others hang below their nodes.
    if (sysModel_) {
        for (const std::string& name : topNames_) sysModel_->RemoveChild(name.c_str());
    }
    ReleaseStore();
    if (repository_ && g_localization) repository_->ReleaseService(ILOCALIZATION::NAME(), g_localization);
    DestroyRepository();
    g_localization = nullptr;
    // The nodes map holds bare pointers to objects that models_ owns, so it is emptied first.
    nodes_.clear();
    models_.clear();
}

void ViewerFixture::AddTranslation(const std::string& key, const std::string& text) {
    g_localization->texts[key] = ToStd(Wide(text));
}

const std::vector<std::string>& ViewerFixture::ReportedMisses() const { return g_localization->reported; }

void ViewerFixture::ReleaseStore() {
    if (repository_ && store_) repository_->ReleaseService(IFORMAT_STORE::NAME(), store_);
    // Makes a second call do nothing, so TearDown may follow a test that has already released the
    // store.
    store_ = nullptr;
}

int ViewerFixture::StoresDestroyed() const { return g_storesDestroyed; }

void ViewerFixture::Attach(IMODEL* model, const std::string& path) {
    // The path is split at its last dot: trip.count goes as "count" below the node "trip". For
    // a.b.c with no node a.b yet, the method makes that node and calls itself to hang it in, which
    // makes "a" in turn.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        sysModel_->SetChild(model, path.c_str());
        topNames_.push_back(path);
        return;
    }
    const std::string parentPath = path.substr(0, dot);
    auto it = nodes_.find(parentPath);
    MODEL_NODE* parent = it == nodes_.end() ? nullptr : it->second;
    if (parent == nullptr) {
        auto node = std::make_unique<MODEL_NODE>();
        parent = node.get();
        // Remembered by path, so that a second model below the same parent shares the node instead
        // of replacing it.
        nodes_[parentPath] = parent;
        Attach(parent, parentPath);
        models_.push_back(std::move(node));
    }
    parent->SetChild(model, path.substr(dot + 1).c_str());
}

}  // namespace viewer_test
